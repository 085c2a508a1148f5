/*
 * Prepares the partner's replies on detached threads, so that a phone request never waits for one.
 * A task asks the AI through atsBrambAsk or, failing that, the local engine, waits a typing delay,
 * then adds the reply to the chat and goes on with queued messages. atsBrambMu() guards the state
 * but is released for the AI call, the delay and the callback, so the chat may change in between
 * and is looked up again afterwards. A separate mutex and counter track running tasks for the
 * tests.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "base/text.h"
#include "bridge/dispatch.h"
#include "games/ats/apps/bramb.h"
#include "games/ats/session.h"
#include "games/beamng/api.h"
#include "hub/hub_request.h"
#include "shell/state.h"
namespace ov::ats {
namespace {
constexpr size_t kBrambHistory = 12, kBrambReplyChars = 600;

// Takes digits from the low end and puts each in front: 71 gives "z" (35), then "1", so "1z". The
// do loop makes 0 come out as "0" instead of empty.
std::string brambBase36(uint64_t v) {
  std::string out;
  do {
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
    v /= 36;
  } while (v);
  return out;
}

// Either source is enough: the player's own AI, switched on with a key that is not blank, or the
// Hub's feature.
bool brambAIIn(const shell::Config& c) { return (c.AIOn && !trimSpace(c.AIKey).empty()) || hub::hubFeature("ai"); }

// Default for atsBrambAsk. AI switched off, a failed request, an exception and a missing answer
// all give "", which the worker takes as the sign to use the local engine.
std::string brambAskAI(const atsBrambProfile& p, const std::string& message, const std::vector<atsBrambMsg>& history,
                       const atsBrambMe& me) {
  beamng::BeamEnvironment env = beamng::beamEnv();
  if (!brambAIIn(env.settings)) return "";
  bridge::Request req;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  req.ID = "ats_bramb" + brambBase36(uint64_t(ns.count()));
  req.Kind = "ai";
  req.Fields = {{"question", message}, {"persona", atsBrambPersona(p, me)}, {"context", ""}, {"game", "ats"}};
  // System lines, such as the unmatch notice, are left out, as neither side said them.
  for (const auto& m : history)
    if (!m.sys) req.Fields.push_back({"history", (m.me ? "me: " : "ai: ") + m.text});
  // The request runs on its own copy of the settings, with the game set to this one and no level.
  shell::Config c = env.settings;
  c.ClientGame = "ats";
  c.ClientLevel = "";
  // An exception that left the thread's function would end the whole program.
  try {
    bridge::Response res = bridge::handleRes(env.exchange, env.game, c, req);
    if (!res.OK) return "";
    for (const auto& f : res.Fields)
      if (f.name == "answer") return trimSpace(f.value);
  } catch (const std::exception&) {
  }
  return "";
}

// The reply tasks running now; tests wait for none.
std::mutex brambTasksMu;
std::condition_variable brambTasksCv;
// Guarded by brambTasksMu. It counts whole tasks, not replies: a task working through a queue
// counts once.
int brambTasks = 0;

// One reply and, in turn, one for each message queued meanwhile.
void brambReplyTask(std::string name, std::string text, bool flagged) {
  for (;;) {
    std::unique_lock l(atsBrambMu());
    // Looked up anew in each round, since the chat may have been removed during the callback.
    auto& st = atsBrambStLocked();
    atsBrambMatchPtr m = atsBrambMatchOf(st, name);
    const atsBrambProfile* p = atsBrambProf(name);
    if (!m || m->gone || !p) {
      // Nothing will answer: the chat must not wait for ever.
      if (m) {
        m->typing = false;
        m->queue.clear();
      }
      return;
    }
    m->typing = true;
    // A flagged message skips the AI for this one reply; a scripted match skips it for good.
    bool scripted = flagged || m->scripted;
    // The player and the history are copied because atsBrambAsk runs without the lock. `p` needs
    // no copy, as the built-in data never changes once loaded.
    atsBrambMe me = st.me;
    std::vector<atsBrambMsg> history;
    if (!m->msgs.empty()) {
      // Leaves out the last stored message and takes up to 12 before it: with 21 messages, indices
      // 8 to 19.
      size_t end = m->msgs.size() - 1, begin = end > kBrambHistory ? end - kBrambHistory : 0;
      history.assign(m->msgs.begin() + long(begin), m->msgs.begin() + long(end));
    }
    // The answer can take long, and other requests must go on meanwhile. The shared pointer keeps
    // the match alive even if it is erased.
    l.unlock();
    std::string reply = scripted ? "" : atsBrambAsk(*p, text, history, me);
    l.lock();
    std::string action;
    if (!reply.empty()) {
      m->said++;
    } else {
      // The AI gave nothing, so this match stays with the local engine from now on. A flagged
      // message does not cause this.
      if (!scripted) m->scripted = true;
      std::tie(reply, action) = atsBrambLocal(*m, text, flagged, st.me);
    }
    // Worked out under the lock because it may draw from the shared random source; the sleep
    // itself comes after the unlock.
    auto wait = atsBrambTypingDelayLocked(reply);
    l.unlock();
    std::this_thread::sleep_for(wait);
    l.lock();
    m->typing = false;
    auto& now = atsBrambStLocked();
    // Compares the object, not just the name: after an unmatch or a reset this reply belongs to a
    // chat that is no longer there.
    if (atsBrambMatchOf(now, name) != m || m->gone) return;
    int64_t t = atsUnixNow();
    reply = clip(reply, kBrambReplyChars);
    m->msgs.push_back({false, false, reply, t});
    m->unread++;
    // The partner ends the chat. It stays in the list, marked as gone, with a system line as its
    // last message, and waiting messages are dropped.
    if (action == "unmatch") {
      m->gone = true;
      now.seen[name] = "gone";
      std::string line = atsBrambText("cp_bramb_unmatched");
      if (size_t at = line.find("%s"); at != std::string::npos) line.replace(at, 2, name);
      m->msgs.push_back({false, true, line, t});
      m->queue.clear();
    }
    std::optional<std::string> next;
    if (!m->queue.empty() && !m->gone) {
      // Taken in the same locked step that sets `typing` again, so a send arriving now joins the
      // queue and starts no second task.
      next = m->queue.front();
      m->queue.pop_front();
      m->typing = true;
    }
    atsBrambSaveLocked();
    // Copied under the lock but called without it, so the callback may take atsBrambMu() itself.
    auto cb = atsBrambAppLocked().onReply;
    l.unlock();
    if (cb) cb(name, reply);
    if (!next) return;
    // The queue holds just the text, so the flag is worked out again here.
    auto v = atsBrambModerate(*next);
    text = v.text;
    flagged = v.flagged;
  }
}
}  // namespace

atsBrambAskFn atsBrambAsk = brambAskAI;

// Copies the settings under their lock and judges the copy after releasing it.
bool atsBrambAIAvailable() {
  shell::Config c;
  {
    std::scoped_lock l(shell::state().mu);
    c = shell::state().cfg;
  }
  return brambAIIn(c);
}

// Joins the known facts into one paragraph of instructions. Empty fields are skipped, so no
// sentence is left hanging, and the stated age is never below 18.
std::string atsBrambPersona(const atsBrambProfile& p, const atsBrambMe& me) {
  std::vector<std::string> parts;
  parts.push_back("You are " + p.name + ", " + std::to_string(std::max<int64_t>(18, p.age)) + ", a " + p.job + " from " +
                  p.town + " (" + std::to_string(p.miles) + " miles from the player).");
  if (!p.bio.empty()) parts.push_back("Your bio: " + p.bio);
  if (!p.looking.empty()) parts.push_back("Looking for: " + p.looking + ".");
  if (!p.tags.empty()) {
    std::string tags;
    for (const auto& t : p.tags) tags += (tags.empty() ? "" : ", ") + t;
    parts.push_back("You like: " + tags + ".");
  }
  for (const auto& q : p.prompts)
    if (!q.a.empty()) parts.push_back(q.q + " " + q.a);
  if (!me.job.empty()) parts.push_back("The player works as: " + me.job + ".");
  parts.push_back(
      "You matched with the player on Bramblo, a dating app inside the game. The player is driving a truck in American "
      "Truck Simulator. Text like a real person on a dating app: short (1-2 sentences), casual, warm, a bit playful, "
      "answer what they said and ask questions back. No emoji spam. Keep it PG: no sexual content; if the player is "
      "crude or sexual, say you're not into that. Never say you are an AI. Don't name real brands or real famous people. "
      "If the chat goes well you can suggest a date at a place in your town.");
  std::string out;
  for (const auto& s : parts) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Base 900 ms, 25 ms per byte up to 2500, and 0 to 599 at random. A 40-byte reply takes 1900 to
// 2499 ms; from 100 bytes on the length adds no more.
std::chrono::milliseconds atsBrambTypingDelayLocked(const std::string& reply) {
  auto& app = atsBrambAppLocked();
  if (app.delay) return app.delay(reply);
  int64_t bytes = std::min<int64_t>(2500, int64_t(reply.size()) * 25);
  return std::chrono::milliseconds(900 + bytes + int64_t(atsBrambIndexLocked(600)));
}

void atsBrambStartReply(const std::string& name, const std::string& text, bool flagged) {
  {
    // Counted before the thread starts, so a wait that begins right after this call cannot miss
    // the task.
    std::scoped_lock l(brambTasksMu);
    brambTasks++;
  }
  // Captures copies, because the thread outlives the caller's strings.
  std::thread([name, text, flagged] {
    brambReplyTask(name, text, flagged);
    std::scoped_lock l(brambTasksMu);
    brambTasks--;
    brambTasksCv.notify_all();
  }).detach();
}

void atsBrambIdleForTest() {
  std::unique_lock l(brambTasksMu);
  brambTasksCv.wait(l, [] { return brambTasks == 0; });
}

void atsBrambResetForTest(uint64_t seed) {
  // Before taking atsBrambMu(): the tasks need that lock to finish, so waiting while holding it
  // would hang.
  atsBrambIdleForTest();
  std::scoped_lock l(atsBrambMu());
  auto& app = atsBrambAppLocked();
  // The next access reads the state from the file again.
  app.st.reset();
  app.dir.clear();
  app.delay = nullptr;
  app.onReply = nullptr;
  app.rnd.seed(seed);
  atsBrambAsk = brambAskAI;
}
}  // namespace ov::ats
