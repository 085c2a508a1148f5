// The phone's call requests over the bus: the Hub's call features (legs, mailbox,
// voicemail, history, calls by code) and the phone's buttons for the call page.
#include <array>
#include <thread>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "phone/call_voice.h"
#include "phone/chat_kinds.h"
#include "phone/hub_handlers.h"
#include "phone/hub_json.h"
#include "shell/open_url.h"
#include "shell/state.h"
namespace ov::phone {
using nlohmann::json;
using namespace std::chrono_literals;
using hub::ciFind;
using hub::ciText;
using hub::ciTruth;
namespace {
// Presses of the reopen button within this time of the last opening don't open another page.
constexpr auto kReopenGap = 5s;
// How far ahead of now a host's callFeatures request sets phoneAudioUntil.
constexpr auto kPhoneAudio = 90s;
// A longer mailbox is refused as a whole, while a longer history is cut to its first kHistoryRows
// entries.
constexpr size_t kMailboxMax = 30;
constexpr size_t kHistoryRows = 30;

// A revision field of a leg switch: missing or empty is 0, else a decimal integer of 0 or more.
int64_t legEpoch(const Request& req, std::string_view name) {
  // Signs, spaces and letters are refused. The limit of 18 digits keeps the sum below the int64_t
  // maximum of about 9.2e18, so the loop can't overflow. "120" builds up as 1, 12, 120.
  const std::string s = req.get(name);
  if (s.empty()) return 0;
  if (s.size() > 18) throw Error("invalid call revision");
  int64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') throw Error("invalid call revision");
    v = v * 10 + (ch - '0');
  }
  return v;
}

// A history text for one "|"-separated row.
std::string rowText(std::string s) {
  // A bar inside a text would shift the columns after it, and a line break would split the row:
  // "a|b" becomes "a/b".
  for (char& ch : s) {
    if (ch == '|') ch = '/';
    else if (ch == '\n' || ch == '\r') ch = ' ';
  }
  return s;
}

void callSpeaker(bool host, Response& reply, const Request& req) {
  if (!host) throw Error(kGuestVoice);
  const std::string on = req.get("on");
  auto& v = voiceCur();
  // Held from the comparison to the change, so the setting can't land on a call that replaced the
  // one checked.
  std::scoped_lock l(v.mu);
  // The test for an empty id matters: with no call on, a request without an id would otherwise
  // match.
  if (v.id.empty() || req.get("id") != v.id || !callEpochMatches(req.get("epoch"), v.epoch))
    throw Error("call changed");
  if (on != "true" && on != "false") throw Error("invalid speaker setting");
  v.speaker = on == "true";
  reply.add("on", on);
}

void callFeatures(bool host, Response& reply, const Config& c) {
  json r = phoneHub(c, "POST", "/api/calls/features", json::object());
  // Both are read before the shared state or the reply is touched, so a malformed answer throws
  // and changes nothing.
  const bool waiting = ciTruth(r, "waiting"), voicemail = ciTruth(r, "voicemail");
  // A guest gets the two Hub features too, but with speaker false and without moving the host's
  // audio time.
  if (host) {
    auto& v = voiceCur();
    std::scoped_lock l(v.mu);
    v.phoneAudioUntil = voiceNow() + kPhoneAudio;
  }
  reply.add("waiting", waiting);
  reply.add("voicemail", voicemail);
  reply.add("speaker", host);
}

void callMailbox(Response& reply, const Config& c) {
  json r = phoneHub(c, "POST", "/api/calls/mailbox", json::object());
  const json& items = hubList(r, "items");
  if (items.size() > kMailboxMax) throw Error("invalid mailbox size");
  // Rows are gathered first, so a bad entry throws while the reply is still empty. Field numbers
  // start at 1: two items give id1 and id2 with n 2.
  std::vector<std::array<std::string, 4>> rows;
  for (const auto& it : items) {
    const json& m = hubRec(it, "items");
    rows.push_back({ciText(m, "id"), ciText(m, "with"), ciText(m, "name"), ciText(m, "text")});
  }
  reply.add("n", int64_t(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    reply.add("id" + n, rows[i][0]);
    reply.add("with" + n, rows[i][1]);
    reply.add("name" + n, rows[i][2]);
    reply.add("text" + n, rows[i][3]);
  }
}

void callMute(bool host, Response& reply, const Request& req) {
  if (!host) throw Error(kGuestVoice);
  const std::string f = req.get("on");
  // Unlike the speaker switch, which accepts just "true" and "false", other values here mean
  // unmute.
  const bool on = f == "true" || f == "1";
  auto& r = call2State();
  std::scoped_lock l(r.mu);
  const std::string id = req.get("id");
  // An empty id stands for the current call; a given one must match, and the revision is checked
  // either way.
  if ((!id.empty() && id != r.id) || !callEpochMatches(req.get("epoch"), r.epoch))
    throw Error("that call isn't on right now");
  r.muteWanted = on;
  // Counts up even when the wanted state is the same as before, so a repeated request can be told
  // from an old one.
  r.muteSeq++;
  reply.add("on", on);
}

void callReopen(bool host, const Request& req) {
  if (!host) throw Error(kGuestVoice);
  // Carries the decision out of the locked block, so the page is opened and the state rewritten
  // with the lock released.
  bool open = false;
  {
    auto& r = call2State();
    std::scoped_lock l(r.mu);
    const std::string id = req.get("id");
    if (r.id.empty() || (!id.empty() && id != r.id) || !callEpochMatches(req.get("epoch"), r.epoch))
      throw Error("that call isn't on right now");
    const auto now = voiceNow();
    // The zero time means the call has not been reopened yet and passes whatever the clock reads.
    // After an opening at second 10, a press at 15 is still held back, as the gap must be
    // exceeded.
    if (r.reopened == VClock::time_point{} || now - r.reopened > kReopenGap) {
      r.reopened = r.opened = now;
      if (r.state == "closed") r.tab.clear();  // the new page may claim the call
      open = true;
    }
  }
  if (open) {
    openCallPageSoon(true);
    shell::logf("voice call: opening the call page again (asked from the phone)");
  }
  // Runs for presses inside the gap too, when no page is opened.
  calls2Rewrite();
}

void callHistory(Response& reply, const Config& c) {
  json r = phoneHub(c, "GET", "/api/calls/history");
  const json& calls = hubList(r, "calls");
  std::vector<std::string> rows;
  for (const auto& it : calls) {
    // Stops before looking at the next entry, so a malformed one past the limit doesn't fail the
    // request.
    if (rows.size() == kHistoryRows) break;
    const json& h = hubRec(it, "calls");
    // The order of the eight columns is what a reader relies on: id, with, name, state, out,
    // start, dur, friend. The four texts go through rowText; the rest are numbers or 1 and 0,
    // which can't contain a bar.
    rows.push_back(rowText(ciText(h, "id")) + "|" + rowText(ciText(h, "with")) + "|" + rowText(ciText(h, "name")) +
                   "|" + rowText(ciText(h, "state")) + "|" + (ciTruth(h, "out") ? "1" : "0") + "|" +
                   std::to_string(hubInt(h, "start")) + "|" + std::to_string(hubInt(h, "dur")) + "|" +
                   (ciTruth(h, "friend") ? "1" : "0"));
  }
  for (size_t i = 0; i < rows.size(); ++i) reply.add("c" + std::to_string(i + 1), rows[i]);
  reply.add("n", int64_t(rows.size()));
}
}  // namespace

// Returns false for a kind it doesn't handle, with the reply untouched, and true once the request
// is done. Failures are thrown, so false never means that a request failed.
bool handleCalls9(bool host, Response& reply, const Config& c, const Request& req) {
  const std::string& k = req.Kind;
  if (k == "callLeg") {
    // Both revisions are parsed before the Hub is called, so a malformed one sends nothing. A
    // missing one goes out as 0.
    const int64_t epoch = legEpoch(req, "epoch"), fg = legEpoch(req, "foregroundEpoch");
    phoneHub(c, "POST", "/api/calls/leg",
             {{"id", req.get("id")}, {"foreground", req.get("foreground")}, {"op", req.get("op")},
              {"action", req.get("action")}, {"epoch", epoch}, {"foregroundEpoch", fg}});
  } else if (k == "callMailbox") {
    callMailbox(reply, c);
  } else if (k == "callSpeaker") {
    callSpeaker(host, reply, req);
  } else if (k == "callFeatures") {
    callFeatures(host, reply, c);
  } else if (k == "callVoicemail") {
    phoneHub(c, "POST", "/api/calls/voicemail", {{"id", req.get("id")}, {"text", req.get("text")}});
  } else {
    return false;
  }
  return true;
}

// Same contract as handleCalls9: false leaves the request to the caller, errors are thrown.
bool handleCalls2(bool host, Response& reply, const Config& c, const Request& req) {
  const std::string& k = req.Kind;
  if (k == "callMute") {
    callMute(host, reply, req);
  } else if (k == "callStart") {
    const std::string code = req.get("code");
    // Takes just a start by code. With no code, or with a "to" beside it, the request is passed
    // back before the Hub is asked.
    if (code.empty() || !req.get("to").empty()) return false;
    json r = phoneHub(c, "POST", "/api/calls/start", {{"code", code}});
    // All three are read before the first is added, so a bad answer leaves no partial reply.
    const std::string id = ciText(r, "id"), with = ciText(r, "with"), name = ciText(r, "name");
    reply.add("id", id);
    reply.add("with", with);
    reply.add("name", name);
  } else if (k == "callReopen") {
    callReopen(host, req);
  } else if (k == "callHistory") {
    callHistory(reply, c);
  } else {
    return false;
  }
  return true;
}
}  // namespace ov::phone
