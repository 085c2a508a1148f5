// The call page's claim and reports, the voice state of the host's active call in
// calls.xml, and its 2-s rewrite.
#include "phone/call_voice.h"
#include <algorithm>
#include <thread>
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "bridge/bus.h"
#include "shell/state.h"
namespace ov::phone {
using nlohmann::json;
using namespace std::chrono_literals;
namespace {
std::mutex gClockMu;
std::function<VClock::time_point()> gClock;

constexpr auto kOpening = 25s;   // a page being opened or a new call may take this long
constexpr auto kCurrent = 8s;    // an owner whose last report is older is gone

bool isSet(VClock::time_point t) { return t != VClock::time_point{}; }

// Voice and muted of the tracked call, with the record lock held.
void markTracked(Call2State& r, std::vector<XCall>& calls, bool on) {
  for (auto& c : calls) {
    if (c.state != "active" || c.id != r.id) continue;
    c.voice = call2VoiceLocked(on);
    c.muted = r.muted && r.claimed;
  }
}

std::once_flag gWatchOnce;
}  // namespace

bool voiceCallsOn() {
  std::scoped_lock l(shell::state().mu);
  return shell::state().cfg.VoiceCalls;
}

VClock::time_point voiceNow() {
  std::scoped_lock l(gClockMu);
  return gClock ? gClock() : VClock::now();
}

void setVoiceClock(std::function<VClock::time_point()> now) {
  std::scoped_lock l(gClockMu);
  gClock = std::move(now);
}

Call2State& call2State() {
  static Call2State s;
  return s;
}

void call2Track(const std::vector<XCall>& calls) {
  auto& r = call2State();
  std::string id;
  int64_t epoch = 0;
  for (const auto& c : calls)
    if (c.state == "active") {
      id = c.id;
      epoch = c.epoch;
    }
  if (id == r.id && epoch == r.epoch) return;
  r.id = id;
  r.epoch = epoch;
  r.since = voiceNow();
  r.tab.clear();
  r.state.clear();
  r.seen = {};
  r.mic = r.muted = r.claimed = r.muteWanted = false;
  r.muteSeq = r.endSeq = r.endTaken = 0;
}

bool call2EndPressed(const std::string& id, int64_t epoch) {
  auto& r = call2State();
  std::scoped_lock l(r.mu);
  if (id.empty() || id != r.id || epoch != r.epoch) return false;
  r.endSeq++;
  return true;
}

std::string call2VoiceLocked(bool voiceOn) {
  auto& r = call2State();
  if (!voiceOn) return "off";
  const auto now = voiceNow();
  if (r.claimed) {
    if (r.state != "closed" && isSet(r.seen) && now - r.seen <= kCurrent) {
      if (r.state == "failed") return "failed";
      if (r.state == "connected") return r.mic ? "connected" : "nomic";
      return "connecting";
    }
    if (isSet(r.opened) && r.opened > r.seen && now - r.opened < kOpening) return "opening";
    return "closed";
  }
  const auto from = std::max(r.since, r.opened);
  return now - from < kOpening ? "opening" : "closed";
}

void call2Opened() {
  auto& r = call2State();
  std::scoped_lock l(r.mu);
  r.opened = voiceNow();
}

void calls2DecorateHost(std::vector<XCall>& calls) {
  const bool on = voiceCallsOn();
  auto& r = call2State();
  std::scoped_lock l(r.mu);
  call2Track(calls);
  markTracked(r, calls, on);
}

void calls2Remember(const fs::path& folder, const std::vector<XCall>& calls) {
  auto& r = call2State();
  std::scoped_lock l(r.mu);
  r.folder = folder;
  r.calls = calls;
}

void calls2Rewrite() {
  std::scoped_lock fileLock(hub::callsFileLock());
  const bool on = voiceCallsOn();
  auto& r = call2State();
  std::scoped_lock l(r.mu);
  if (r.folder.empty() || r.calls.empty()) return;
  std::vector<XCall> copy = r.calls;
  markTracked(r, copy, on);
  std::string sig = hub::calls2Sig(copy);
  if (sig == r.sig) return;
  // Remembered before the write: a failed write is tried again only after the next change.
  r.sig = std::move(sig);
  try {
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    bridge::writeXMLFile(r.folder / "calls.xml", hub::callsDoc(copy, nowMs));
  } catch (const std::exception&) {
    // The previous calls.xml stays; the phone sees the next change.
  }
}

void startCalls2Watch() {
  std::call_once(gWatchOnce, [] {
    std::thread([] {
      for (;;) {
        std::this_thread::sleep_for(2s);
        try {
          bool tracked;
          {
            auto& r = call2State();
            std::scoped_lock l(r.mu);
            tracked = !r.id.empty();
          }
          if (tracked) calls2Rewrite();
        } catch (const std::exception& e) {
          shell::logf("calls: {}", e.what());
        }
      }
    }).detach();
  });
}

namespace {
// The fields of a report; false when the body is not an object of these types.
struct Report {
  std::string id, tab, state;
  int64_t epoch = 0;
  int64_t endSeq = 0;  // the last End press the window took
  bool mic = false, muted = false;
};
// Absent or null leaves v alone; another type than a 64-bit integer is false.
bool reportInt(const json& o, const char* key, int64_t& v) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return false;
  v = it->get<int64_t>();
  return true;
}
bool readReport(const std::string& body, Report& out) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  return reportInt(j, "epoch", out.epoch) && reportInt(j, "endSeq", out.endSeq) && reportText(j, "id", out.id) &&
         reportText(j, "tab", out.tab) && reportText(j, "state", out.state) && reportFlag(j, "mic", out.mic) &&
         reportFlag(j, "muted", out.muted);
}

std::string normState(const std::string& s) {
  if (s == "closed" || s == "failed" || s == "starting" || s == "connected" || s == "connecting") return s;
  return "connecting";
}
}  // namespace

void voiceStateAPI(const http::Request& req, http::Response& res) {
  startCalls2Watch();
  Report rep;
  if (!readReport(req.body, rep)) return res.text(400, "bad request");
  rep.state = normState(rep.state);
  json out = {{"owner", false}, {"mute", false}, {"muteSeq", 0}};
  {
    auto& r = call2State();
    std::scoped_lock l(r.mu);
    if (!rep.id.empty() && rep.id == r.id && rep.epoch == r.epoch && !rep.tab.empty()) {
      // A window that can open a microphone takes the call from one that found none once
      // it started: the player is heard from the window that can hear them. The owner
      // learns it with its next report.
      if (rep.state == "starting" && rep.mic && !r.tab.empty() && r.tab != rep.tab && r.claimed && !r.mic &&
          r.state != "starting" && r.state != "closed")
        r.state = "closed";
      out["owner"] = claimPage(r, rep.tab, rep.state, [&] {
        r.mic = rep.mic;
        r.muted = rep.muted;
      });
      out["mute"] = r.muteWanted;
      out["muteSeq"] = r.muteSeq;
      // An End pressed in another window reaches the owner: it mutes as End does there.
      // One it took is not given again: a page reloaded after the user unmuted stays so.
      if (out["owner"] == true) {
        r.endTaken = std::max(r.endTaken, std::min(rep.endSeq, r.endSeq));
        if (r.endSeq > r.endTaken) out["endSeq"] = r.endSeq;
      }
    }
  }
  calls2Rewrite();
  res.send("application/json", out.dump());
}

void installCallHooks() {
  hub::setCallHooks({voiceUpdate, calls2DecorateHost, calls2Remember});
}
}  // namespace ov::phone
