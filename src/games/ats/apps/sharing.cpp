/*
 * Holds the sharing switches in a small JSON file and tells the Hub when sharing starts, goes on
 * or ends. The tick compares the switches, the game's state and what the Hub last accepted, then
 * hands the sends that are due to a detached thread. That thread posts them without holding a lock
 * and notes each success in the shared state, which is how a later tick knows there is something
 * to take back. Changing a switch clears the send times, so the next free tick acts on it without
 * waiting out an interval.
 */
#include "games/ats/apps/sharing.h"
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/hub_call.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/logbook/milestones.h"
#include "games/ats/phone_req.h"
#include "games/ats/services.h"
#include "games/ats/session.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// Held over the whole read, change and write in atsXMoreCfg, so two changes at once can't undo
// each other. As a function's static it exists from its first use, whatever the order of
// initialisation.
std::mutex& moreCfgMu() {
  static std::mutex m;
  return m;
}

std::atomic<int> moreCfgReads{0};

atsMoreSettings moreCfgReadLocked() {
  ++moreCfgReads;
  atsMoreSettings s;
  json j = atsReadDataFile(atsMoreCfgFile());
  if (!j.is_object()) return s;
  readJSON(j, "shareStats", s.shareStats);
  readJSON(j, "shareMap", s.shareMap);
  readJSON(j, "prefsSync", s.prefsSync);
  return s;
}

// statsOn and followOn say what the Hub last accepted, not how the switches stand. The times are
// those of the last attempt, successful or not; an empty one means due at once.
struct ShareState {
  bool busy = false, statsOn = false, followOn = false;
  std::optional<Steady::time_point> lastStats, lastFollow;
};
std::mutex shareMu;
ShareState share;

// flag names the ShareState member that takes the value of on once the Hub has accepted the post,
// so one loop serves both kinds of sharing.
struct ShareSend {
  std::string path;
  std::optional<json> body;  // none: the statistics, gathered when the send runs
  bool on = false;
  bool ShareState::*flag = nullptr;
};

// The strict form leaves out the exact limit: 5 s after an attempt an off-send still waits,
// whereas statistics are due at exactly 600 s.
bool shareSince(const std::optional<Steady::time_point>& last, Steady::time_point now, std::chrono::seconds s,
                bool strictly) {
  if (!last) return true;
  return strictly ? now - *last > s : now - *last >= s;
}

void shareRun(const std::vector<ShareSend>& sends) {
  try {
    for (const auto& s : sends) {
      json body;
      if (s.body) {
        body = *s.body;
      } else {
        json m = atsXMilestones();
        body = {{"share", true}};
        for (const char* k : {"miles", "jobs", "states", "cities", "clean"}) body[k] = m.value(k, json(0));
      }
      bool ok = true;
      // Caught per send, so a refused statistics post doesn't keep the position post behind it
      // from going out.
      try {
        atsXHubDo("POST", s.path, body);
      } catch (const std::exception&) {
        ok = false;  // not shown: the flag stays and the tick tries again
      }
      if (ok) {
        std::scoped_lock l(shareMu);
        share.*s.flag = s.on;
      }
    }
  } catch (const std::exception& e) {
    shell::logf("ATS: sharing failed ({})", oneLine(e.what()));
  }
  // Cleared after the flags are written, so the tick that gets past busy already sees the results
  // of this round.
  std::scoped_lock l(shareMu);
  share.busy = false;
}
}  // namespace

fs::path atsMoreCfgFile() { return atsDataDir() / "more.json"; }

atsMoreSettings atsMoreCfgLoad() {
  std::scoped_lock l(moreCfgMu());
  return moreCfgReadLocked();
}

// An empty argument means not given, and with none given this only reports the switches. Any text
// atsTruthy doesn't accept turns a switch off: "yes" does, while "On" and "1" turn it on.
json atsXMoreCfg(const std::vector<bridge::Field>& f) {
  std::string stats = atsArg(f, "shareStats"), map = atsArg(f, "shareMap"), sync = atsArg(f, "prefsSync");
  bool given = !stats.empty() || !map.empty() || !sync.empty();
  atsMoreSettings s;
  {
    std::scoped_lock l(moreCfgMu());
    s = moreCfgReadLocked();
    if (!stats.empty()) s.shareStats = atsTruthy(stats);
    if (!map.empty()) s.shareMap = atsTruthy(map);
    if (!sync.empty()) s.prefsSync = atsTruthy(sync);
    if (given) {
      // Only switches that are on are written; a missing key reads back as off.
      nlohmann::ordered_json j = nlohmann::ordered_json::object();  // the keys in their fixed order
      if (s.shareStats) j["shareStats"] = true;
      if (s.shareMap) j["shareMap"] = true;
      if (s.prefsSync) j["prefsSync"] = true;
      try {
        fs::create_directories(atsDataDir());
        writeFileAtomic(atsMoreCfgFile(), j.dump());
      } catch (const std::exception&) {
        throw Error("couldn't save that");
      }
    }
  }
  if (given) {
    auto word = [](bool b) { return b ? "on" : "off"; };
    shell::logf("ATS: leaderboard sharing {}, co-driver map {}, settings sync {}", word(s.shareStats),
                word(s.shareMap), word(s.prefsSync));
    // The more.json lock is already released here. Without the reset, new statistics sharing could
    // wait up to 600 s after an earlier send.
    std::scoped_lock l(shareMu);
    share.lastStats.reset();
    share.lastFollow.reset();
  }
  return {{"shareStats", s.shareStats}, {"shareMap", s.shareMap}, {"prefsSync", s.prefsSync}};
}

void atsXShareTick() {
  const bool active = atsActive();
  {
    // With the truck game closed and nothing shared, nothing is sent whatever the
    // switches say: the settings file is not read (this runs every second while the
    // game is closed).
    std::scoped_lock l(shareMu);
    if (share.busy || (!active && !share.statsOn && !share.followOn)) return;
  }
  atsMoreSettings cfg = atsMoreCfgLoad();
  auto now = atsNow();
  std::optional<json> pos;
  {
    // The position is copied out under the lock, as t refers to shared state. A sample exactly 10
    // s old is too old, and fabs makes reversing at -10 come out as 22.36936.
    std::scoped_lock l(atsMu());
    const auto& t = atsState().latestTele;
    if (t && t->truck && !t->paused && now - t->at < std::chrono::seconds(10))
      pos = json{{"share", true}, {"x", t->truck->x}, {"z", t->truck->z}, {"speed", std::fabs(t->truck->speed) * 2.236936}};
  }
  std::vector<ShareSend> sends;
  {
    std::scoped_lock l(shareMu);
    // Checked again because the lock was free while the settings and telemetry were read.
    if (share.busy) return;
    using std::chrono::seconds;
    // With the switch on and the game closed neither branch applies, so the Hub keeps the
    // statistics it has. Taking them back needs no running game.
    if (cfg.shareStats && active && shareSince(share.lastStats, now, seconds(600), false)) {
      share.lastStats = now;
      sends.push_back({"/api/ats/stats", std::nullopt, true, &ShareState::statsOn});
    } else if (!cfg.shareStats && share.statsOn && shareSince(share.lastStats, now, seconds(5), true)) {
      share.lastStats = now;
      sends.push_back({"/api/ats/stats", json{{"share", false}}, false, &ShareState::statsOn});
    }
    // A position is also taken back when the game closes. If the game is active but paused, pos is
    // empty and neither branch sends.
    if (cfg.shareMap && active && pos && shareSince(share.lastFollow, now, seconds(15), false)) {
      share.lastFollow = now;
      sends.push_back({"/api/ats/follow", *pos, true, &ShareState::followOn});
    } else if (share.followOn && (!cfg.shareMap || !active) && shareSince(share.lastFollow, now, seconds(5), true)) {
      share.lastFollow = now;
      sends.push_back({"/api/ats/follow", json{{"share", false}}, false, &ShareState::followOn});
    }
    if (sends.empty()) return;
    // Set under the same lock as the check above, so two ticks can't both start a thread.
    share.busy = true;
  }
  std::thread(shareRun, std::move(sends)).detach();
}

void atsShareResetForTest() {
  // A send still running would write into the fresh state: wait for it first.
  for (int i = 0; i < 2000; ++i) {
    {
      std::scoped_lock l(shareMu);
      if (!share.busy) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::scoped_lock l(shareMu);
  share = ShareState{};
}

int atsMoreCfgReadsForTest() { return moreCfgReads.load(); }

bool atsShareBusyForTest() {
  std::scoped_lock l(shareMu);
  return share.busy;
}
}  // namespace ov::ats
