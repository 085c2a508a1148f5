// The dating chat's phone kind: every operation of the app on one request.
#include <algorithm>
#include <string>
#include <vector>
#include "base/error.h"
#include "base/text.h"
#include "games/ats/apps/bramb.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// An opened chat shows at most the last 60 messages, while saving keeps up to 120 for each match.
constexpr size_t kBrambShownMsgs = 60, kBrambQueue = 3, kBrambDeckCards = 4;

// Default reply callback. The reply worker calls it after releasing atsBrambMu(), with the full
// reply; just the notice is cut to 140, the chat keeps the longer text.
void brambNotice(const std::string& name, const std::string& reply) {
  atsPush("notify", {{"title", "Bramblo"}, {"body", name + ": " + clip(reply, 140)}, {"app", "bramblo"}, {"with", name}});
}


// Builds the app's start page from the state without changing or saving it.
json brambStateOp(atsBrambState& st) {
  json matches = json::array();
  for (const auto& m : st.matches) {
    const atsBrambProfile* p = atsBrambProf(m->name);
    // A match whose name has no built-in profile is left out of the list but stays in the state.
    if (!p) continue;
    // A match without messages is dated by when it was made, otherwise by its last message.
    json e = {{"name", m->name},   {"age", p->age},     {"photo", "bramb/" + p->photo + ".jpg"},
              {"new", m->fresh},   {"unread", m->unread}, {"gone", m->gone},
              {"super", m->super}, {"typing", m->typing}, {"t", m->msgs.empty() ? m->t : m->msgs.back().t}};
    if (!m->msgs.empty()) {
      e["last"] = m->msgs.back().text;
      e["lastMe"] = m->msgs.back().me;
    }
    matches.push_back(std::move(e));
  }
  auto deck = atsBrambDeckLocked(st);
  // Counts deck profiles that pass the fixed hash test. No random draw is involved, so the number
  // is the same on each request until a swipe or a new player profile changes its input.
  int likes = int(std::count_if(deck.begin(), deck.end(), [&](const atsBrambProfile* p) { return atsBrambLikesYou(*p, st.me); }));
  return {{"me", atsBrambMeJSON(st.me)},       {"matches", std::move(matches)},
          {"left", deck.size()},            {"likes", likes},
          {"ai", atsBrambAIAvailable()},    {"count", atsBrambLoad().profiles.size()}};
}

// Opening a chat is what marks it read. The state is saved just when there was something to clear,
// so repeated polling does not rewrite the file.
json brambChatOp(atsBrambState& st, const std::string& name) {
  auto m = atsBrambMatchOf(st, name);
  const atsBrambProfile* p = atsBrambProf(name);
  if (!m || !p) throw Error("that chat isn't here any more");
  if (m->fresh || m->unread) {
    m->fresh = false;
    m->unread = 0;
    atsBrambSaveLocked();
  }
  json msgs = json::array();
  // With 75 messages this starts at index 15; with 60 or fewer it starts at 0.
  size_t from = m->msgs.size() > kBrambShownMsgs ? m->msgs.size() - kBrambShownMsgs : 0;
  for (size_t i = from; i < m->msgs.size(); i++) msgs.push_back(atsBrambMsgJSON(m->msgs[i]));
  json out = {{"name", name},   {"msgs", std::move(msgs)}, {"typing", m->typing},
              {"gone", m->gone}, {"card", atsBrambCard(*p)}, {"opener", p->opener}};
  if (!m->gone) out["quick"] = atsBrambQuick(*m, st.me);
  return out;
}

// Stores the player's message at once and leaves the answer to the reply worker, so the request
// returns before any reply exists.
json brambSendOp(atsBrambState& st, const std::string& name, const std::string& typed) {
  auto m = atsBrambMatchOf(st, name);
  if (!m || m->gone) throw Error("that chat has ended");
  std::string text = trimSpace(clip(typed, 500));
  if (text.empty()) throw Error("type a message");
  auto v = atsBrambModerate(text);
  if (!v.allowed) throw Error("That message wasn't sent. Keep it friendly.");
  // The masked text is what gets stored, shown and answered; the typed original is not kept.
  m->msgs.push_back({true, false, v.text, atsUnixNow()});
  m->fresh = false;
  atsBrambSaveLocked();
  // One task at most answers a chat. While it runs, new messages wait in the queue, and a fourth
  // waiting one pushes out the oldest, which stays in the chat but gets no answer of its own.
  if (m->typing) {
    m->queue.push_back(v.text);
    while (m->queue.size() > kBrambQueue) m->queue.pop_front();
  } else {
    // Set under the lock this request holds, so the next send already sees it and queues instead
    // of starting a second task.
    m->typing = true;
    atsBrambStartReply(name, v.text, v.flagged);
  }
  return {{"ok", true}};
}

// Checks everything that can throw before touching the state, so a refused form leaves the old
// profile as it was.
json brambSetMeOp(atsBrambState& st, const std::vector<bridge::Field>& f) {
  std::string name = trimSpace(clip(atsArg(f, "name"), 30));
  if (name.empty()) throw Error("type a first name");
  if (auto v = atsBrambModerate(name); !v.allowed || v.flagged) throw Error("pick another name");
  int64_t age = 0;
  // Text that is no number becomes 0 and so ends in the same age error as 17 or 100.
  if (!parseInt(atsArg(f, "age"), age)) age = 0;
  if (age < 18 || age > 99) throw Error("Bramblo is for adults: 18 to 99");
  std::string show = atsArg(f, "show");
  std::string job = trimSpace(clip(atsArg(f, "job"), 40));
  // Unlike a name, a refused job is no error: it is saved as empty.
  auto jv = atsBrambModerate(job);
  st.me = {true, name, age, atsArg(f, "g") == "f" ? "f" : "m", show == "m" || show == "all" ? show : "f",
           jv.allowed ? jv.text : ""};
  atsBrambSaveLocked();
  return {{"me", atsBrambMeJSON(st.me)}};
}
}  // namespace

// The lock is held for the whole request, so operations never interleave with each other or with
// the worker's locked steps. The operations below must not take it again.
json atsBrambReq(const std::vector<bridge::Field>& f) {
  std::scoped_lock l(atsBrambMu());
  auto& app = atsBrambAppLocked();
  // Set only when empty, so that a callback installed earlier, as the tests do, stays.
  if (!app.onReply) app.onReply = brambNotice;
  auto& st = atsBrambStLocked();
  const std::string op = atsArg(f, "op"), name = atsArg(f, "name");
  if (op == "state") return brambStateOp(st);
  if (op == "deck") {
    auto deck = atsBrambDeckLocked(st);
    json cards = json::array();
    for (size_t i = 0; i < deck.size() && i < kBrambDeckCards; i++) cards.push_back(atsBrambCard(*deck[i]));
    return {{"cards", std::move(cards)}, {"left", deck.size()}};
  }
  if (op == "swipe") {
    const atsBrambProfile* p = atsBrambProf(name);
    if (!p || !st.me.made) throw Error("that profile isn't here");
    // A second swipe on the same profile changes nothing and just tells whether a match with it
    // exists now.
    if (st.seen.count(name)) return {{"matched", atsBrambMatchOf(st, name) != nullptr}};
    return {{"matched", atsBrambSwipeLocked(*p, atsTruthy(atsArg(f, "like")), atsTruthy(atsArg(f, "super")))}};
  }
  if (op == "chat") return brambChatOp(st, name);
  if (op == "send") return brambSendOp(st, name, atsArg(f, "text"));
  if (op == "unmatch") {
    auto it = std::find_if(st.matches.begin(), st.matches.end(), [&](const auto& m) { return m->name == name; });
    if (it != st.matches.end()) {
      st.matches.erase(it);
      // Keeps the profile out of the deck after the match is erased. A reply still being prepared
      // finds its match missing and is dropped.
      st.seen[name] = "gone";
      atsBrambSaveLocked();
    }
    return json::object();
  }
  if (op == "reset") {
    // Clears the player, the swipes and the matches together; a running reply task then no longer
    // finds its match.
    st = atsBrambFresh();
    atsBrambSaveLocked();
    return json::object();
  }
  if (op == "setMe") return brambSetMeOp(st, f);
  throw Error("not available yet");
}
}  // namespace ov::ats
