/*
 * Keeps the phone's sharing settings in a file, reports the live trip to the Hub and answers chat
 * messages while the player drives. atsAppsTick compares the switch and the telemetry with what
 * the Hub last accepted and sends the difference on a detached thread. The auto-reply runs its
 * checks on the caller's thread and leaves just the sending to another. Both send through
 * replaceable functions, and each part guards its state with its own mutex.
 */
#include "games/ats/logbook/apps.h"
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/logbook/drafts.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/services.h"
#include "hub/hub_request.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// A function-local static is built on first use, so the lock is ready even for a call made during
// static initialisation.
std::mutex& appsMu() {
  static std::mutex m;
  return m;
}
fs::path appsPath() { return atsDataDir() / "apps.json"; }

// The caller must hold appsMu. A missing or odd file gives the defaults, and list entries that
// aren't integers are dropped one by one.
atsAppsSettings appsReadLocked() {
  atsAppsSettings s;
  json j = atsReadDataFile(appsPath());
  if (!j.is_object()) return s;
  readJSON(j, "share", s.share);
  readJSON(j, "autoReply", s.autoReply);
  if (auto a = j.find("shared"); a != j.end() && a->is_array())
    for (const json& t : *a)
      if (t.is_number_integer()) s.shared.push_back(t.get<int64_t>());
  // The list runs from oldest to newest, so the front is cut: of 310 entries the first 10 go.
  if (s.shared.size() > kSharedKept) s.shared.erase(s.shared.begin(), s.shared.end() - kSharedKept);
  return s;
}

// busy is set while a send is under way, sharing is the last state the Hub accepted, and last is
// when the latest send began, whether or not it succeeded.
struct ConvoyState {
  bool busy = false, sharing = false;
  std::optional<Steady::time_point> last;
};
std::mutex convoyMu;
ConvoyState convoy;

std::mutex repliedMu;
// When each sender was last answered; guarded by repliedMu.
std::map<std::string, Steady::time_point> replied;

void appsHubCallDefault(const std::string& method, const std::string& path, const json* body, json* result) {
  shell::Config c = shell::c0();
  if (hub::hubToken(c).empty()) throw Error(kSignIn);
  hub::hubDo(c, method, path, body ? hub::Body(*body) : hub::Body(hub::NoBody{}), result);
}

void autoReplySendDefault(const std::string& to) {
  // Runs on a detached thread, where an exception that got out would end the whole process.
  try {
    atsLogbookRunPhone("msgSend", {{"to", to}, {"text", kDrivingText}});
    shell::logf("ATS: auto-reply sent (driving)");
  } catch (const std::exception& e) {
    shell::logf("ATS: auto-reply not sent ({})", oneLine(e.what()));
  }
}
}  // namespace

std::function<void(const std::string&, const std::string&, const json*, json*)> atsAppsHubCall = appsHubCallDefault;
std::function<void(const std::string&)> atsAutoReplySend = autoReplySendDefault;

atsAppsSettings atsAppsLoad() {
  std::scoped_lock l(appsMu());
  return appsReadLocked();
}

atsAppsSettings atsAppsSave(const std::function<void(atsAppsSettings&)>& change) {
  std::scoped_lock l(appsMu());
  atsAppsSettings s = appsReadLocked();
  // Runs with the settings lock held, so the callback must not load or save the settings itself:
  // the mutex is not recursive and would deadlock.
  change(s);
  if (s.shared.size() > kSharedKept) s.shared.erase(s.shared.begin(), s.shared.end() - kSharedKept);
  json j = json::object();
  // Switches that are off are left out of the file, and reading takes a missing key as off.
  if (s.share) j["share"] = true;
  if (s.autoReply) j["autoReply"] = true;
  if (!s.shared.empty()) j["shared"] = s.shared;
  try {
    fs::create_directories(atsDataDir());
    writeFileAtomic(appsPath(), j.dump());
  } catch (const std::exception&) {
    // Not reported: the reply still shows the switches as changed.
  }
  return s;
}

std::optional<atsLiveTrip> atsLiveTripNow() {
  if (!atsActive()) return std::nullopt;
  auto now = atsNow();
  std::scoped_lock l(atsMu());
  const auto& t = atsState().latestTele;
  // Telemetry exactly 30 s old still counts as live.
  if (!t || now - t->at > std::chrono::seconds(30)) return std::nullopt;
  atsLiveTrip trip;
  if (t->job) {
    trip.src = clip(fixUTF8(trimSpace(t->job->srcCity)), 60);
    trip.dst = clip(fixUTF8(trimSpace(t->job->dstCity)), 60);
  }
  // Metres per second to miles per hour, without the sign for reversing: -26.8224 becomes 60.
  if (t->truck) trip.mph = atsRound(std::fabs(t->truck->speed) * 2.236936);
  return trip;
}

void atsAppsTick() {
  auto trip = atsLiveTripNow();
  {
    // With no trip to share and none shared, nothing is sent whatever the switch says: the
    // settings file is not read (this runs every second while the truck game is closed).
    std::scoped_lock l(convoyMu);
    if (convoy.busy || (!trip && !convoy.sharing)) return;
  }
  bool share = atsAppsLoad().share;
  auto now = atsNow();
  json body;
  {
    std::scoped_lock l(convoyMu);
    // Checked again because the lock was released for reading the settings file, and another tick
    // may have started a send meanwhile.
    if (convoy.busy) return;
    // A share waits 60 s from the start of the previous send, even a failed one. The stop below
    // has no such wait, so a failed stop goes out again on the next tick.
    if (share && trip && (!convoy.last || now - *convoy.last >= std::chrono::seconds(60)))
      body = {{"share", true}, {"src", trip->src}, {"dst", trip->dst}, {"speed", trip->mph}};
    else if (convoy.sharing && (!share || !trip))
      body = {{"share", false}};
    else
      return;
    // Set under the same lock as the check, so two ticks can't both start a send.
    convoy.busy = true;
    convoy.last = now;
  }
  // The body is copied into the thread because this function returns before the send is done.
  std::thread([body] {
    bool ok = true;
    try {
      atsAppsHubCall("POST", "/api/ats/convoy", &body, nullptr);
    } catch (const std::exception&) {
      ok = false;  // not shown: the next tick sends again
    }
    std::scoped_lock l(convoyMu);
    convoy.busy = false;
    // After a failed stop sharing stays true, and that is what makes the next tick try again.
    if (ok) convoy.sharing = body["share"].get<bool>();
  }).detach();
}

json atsAppsCfgReq(const std::vector<bridge::Field>& f) {
  std::string share = atsArg(f, "share"), autoReply = atsArg(f, "autoReply");
  // A request with neither field only reads the settings; nothing is saved, logged or sent.
  if (share.empty() && autoReply.empty()) {
    atsAppsSettings s = atsAppsLoad();
    return {{"share", s.share}, {"autoReply", s.autoReply}};
  }
  atsAppsSettings s = atsAppsSave([&](atsAppsSettings& s) {
    if (!share.empty()) s.share = atsTruthy(share);
    if (!autoReply.empty()) s.autoReply = atsTruthy(autoReply);
  });
  shell::logf("ATS: convoy sharing {}, auto-reply {}", s.share ? "on" : "off", s.autoReply ? "on" : "off");
  // Passes the change on without waiting for the loop, on its own thread so the reply isn't held
  // up by the Hub.
  std::thread([] {
    try {
      atsAppsTick();
    } catch (const std::exception&) {
      // The loop's next tick tries again.
    }
  }).detach();
  return {{"share", s.share}, {"autoReply", s.autoReply}};
}

json atsConvoyList() {
  json r;
  atsAppsHubCall("GET", "/api/ats/convoy", nullptr, &r);
  json drivers = json::array();
  if (r.is_object())
    if (auto d = r.find("drivers"); d != r.end() && d->is_array())
      for (const json& x : *d)
        if (x.is_object()) drivers.push_back(x);
  return {{"drivers", drivers}, {"share", atsAppsLoad().share}};
}

bool atsAutoReply(const std::string& from, const std::string& with) {
  if (from.empty()) return false;
  // A chat ID that is neither empty nor the sender's own stands for something other than a
  // one-to-one chat, such as a group.
  if (!with.empty() && with != from) return false;
  if (!atsAppsLoad().autoReply || !atsActive()) return false;
  auto now = atsNow();
  {
    std::scoped_lock l(atsMu());
    const auto& t = atsState().latestTele;
    if (!t || !t->truck || t->paused || now - t->at >= std::chrono::seconds(10)) return false;
    // 13.4112 m/s is 30 mph, and exactly that speed gets no reply. Written as a negated
    // comparison, it also turns away a speed that is not a number.
    if (!(std::fabs(t->truck->speed) > 13.4112)) return false;
  }
  {
    std::scoped_lock l(repliedMu);
    auto it = replied.find(from);
    if (it != replied.end() && now - it->second < std::chrono::seconds(600)) return false;
    // Noted before the sending, so a second message arriving meanwhile gets no second reply. A
    // failed send uses up the 600 s as well.
    replied[from] = now;
    // Keeps the map small by forgetting everyone but this sender, so the others may be answered
    // again before their 600 s are over.
    if (replied.size() > 500) replied = {{from, now}};
  }
  // Copied here so the thread doesn't read the global while it is being replaced.
  auto send = atsAutoReplySend;
  std::thread([send, from] {
    if (send) send(from);
  }).detach();
  return true;
}

void atsAppsResetForTest() {
  {
    std::scoped_lock l(convoyMu);
    convoy = ConvoyState{};
  }
  std::scoped_lock l(repliedMu);
  replied.clear();
}
}  // namespace ov::ats
