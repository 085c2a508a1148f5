/*
 * Runs the watch behind the loading screen. startCover records the start and spawns a task that
 * calls coverCycle about every half second until it returns false. A cycle copies the shared state
 * under the lock, looks at processes and file times without it, lets coverStep decide, and stores
 * the outcome under the lock again. The counter gen ties a task to its cover, so a task from an
 * earlier start ends itself once a newer one has begun.
 */
#include "world/launcher/cover.h"
#include <atomic>
#include <mutex>
#include <system_error>
#include "base/files.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "mods/set_aside.h"
#include "shell/config.h"
#include "shell/state.h"
#include "updates/download.h"
#include "updates/mods_folder.h"
#include "world/launcher/hooks.h"
namespace ov::world {
using namespace std::chrono_literals;

namespace {
// mu guards every field. seen stays true once the game was found running during this cover.
// lastTop means something only while topDone is true, which is why the first undecided cycle
// raises the window at once.
struct CoverState {
  std::mutex mu;
  bool active = false;
  std::string phase;
  WallTime started{}, ended{};
  bool seen = false;
  std::string readyFile, logFile;
  uint64_t gen = 0;
  std::chrono::steady_clock::time_point lastTop{};
  bool topDone = false;
};
CoverState& cover() {
  static CoverState s;
  return s;
}
std::atomic<int> tasks{0};

// An empty path and an unreadable file both give the zero time, which coverStep takes as no
// information rather than as a very old file.
WallTime fileTime(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  return ec ? WallTime{} : fileTimeToSystem(t);
}
// The wall clock can be set back during a load, which would make the span negative; that counts as
// 0, as does a cover that never started.
int64_t wholeSeconds(WallTime from, WallTime to) {
  if (from == WallTime{}) return 0;
  auto s = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
  return s < 0 ? 0 : s;
}
}  // namespace

// The order of the tests settles cases where several hold: a fresh ready file wins even if the
// game has already gone. "closed" needs seen, because right after the start the game isn't in the
// process list yet.
std::pair<std::string, bool> coverStep(WallTime now, WallTime started, bool running, bool seen, WallTime ready,
                                       WallTime log) {
  seen = seen || running;
  // An older ready file belongs to an earlier load. With a start at second 100, a file from second
  // 99 counts and one from 98 doesn't.
  if (ready != WallTime{} && ready > started - 2s) return {"ready", seen};
  if (seen && !running) return {"closed", seen};
  // Both spans must exceed a minute, so a quiet log early in the load isn't mistaken for a game
  // that waits.
  if (running && now - started > 60s && log != WallTime{} && now - log > 60s) return {"waiting", seen};
  if (now - started > 480s) return {"timeout", seen};
  return {"", seen};
}

// A version that is too old is still returned, so startCover can name it in the log.
std::pair<bool, std::string> coverModOK() {
  auto [game, ok] = bridge::findGameFolder(shell::c0());
  if (!ok || game.empty()) return {false, ""};
  auto [file, version] = mods::modVersionIn(updates::modsFolder(game.string()), updates::kModName);
  return {!version.empty() && updates::compareVersions(version, kCoverModVersion) >= 0, version};
}

std::string coverReadyFile() {
  auto [game, ok] = bridge::findGameFolder(shell::c0());
  if (!ok || game.empty()) return "";
  return (shell::vornFolder(game) / "ready.xml").string();
}

bool coverCycle(uint64_t n) {
  auto& s = cover();
  WallTime started;
  bool seen;
  std::string readyFile, logFile;
  {
    std::scoped_lock l(s.mu);
    if (!s.active || s.gen != n) return false;
    started = s.started;
    seen = s.seen;
    readyFile = s.readyFile;
    logFile = s.logFile;
  }
  auto& h = launcherHooks();
  auto list = h.processes();
  const bool running = list && bridge::gameInList(*list);
  auto [result, nowSeen] = coverStep(h.wall(), started, running, seen, fileTime(readyFile), fileTime(logFile));
  bool top = false;
  {
    std::scoped_lock l(s.mu);
    // The lock was released during the slow checks, so another start may have come in between; its
    // state must not receive this cycle's result.
    if (s.gen != n) return false;
    s.seen = nowSeen;
    if (nowSeen && s.phase == "starting") s.phase = "loading";
    const auto mono = h.now();
    if (result.empty() && (!s.topDone || mono - s.lastTop > 1500ms)) {
      s.topDone = true;
      s.lastTop = mono;
      top = true;
    }
  }
  // stopCover locks the same mutex, which isn't recursive, so it is called only after the block
  // above has released it.
  if (!result.empty()) {
    stopCover(result);
    return false;
  }
  // a game window that took the top-most place is covered again within 1.5 s
  if (top) h.topmost(kCoverTitle, true);
  return true;
}

bool startCover() {
  auto [ok, version] = coverModOK();
  if (!ok) {
    shell::logf("Ostrevane World: no loading screen (Ostrevane {} here; it needs {} or newer)", goQuote(version),
                kCoverModVersion);
    return false;
  }
  auto [game, found] = bridge::findGameFolder(shell::c0());
  auto& h = launcherHooks();
  uint64_t n;
  {
    auto& s = cover();
    std::scoped_lock l(s.mu);
    // Raising the number makes a watch task left from an earlier cover end at its next cycle.
    n = ++s.gen;
    s.active = true;
    s.phase = "starting";
    s.started = h.wall();
    s.ended = {};
    s.seen = false;
    s.topDone = false;
    s.readyFile = found && !game.empty() ? (shell::vornFolder(game) / "ready.xml").string() : "";
    s.logFile = found && !game.empty() ? (game / "log.txt").string() : "";
  }
  shell::logf("Ostrevane World: loading screen on (waiting for the map)");
  h.spawn([n] {
    ++tasks;
    auto& hk = launcherHooks();
    for (;;) {
      hk.sleep(500ms);
      if (!coverCycle(n)) break;
    }
    --tasks;
  });
  return true;
}

// Only the call that finds the cover active has an effect, so when the watch and the player both
// stop it, the first reason and end time stay.
void stopCover(const std::string& reason) {
  int64_t secs;
  {
    auto& s = cover();
    std::scoped_lock l(s.mu);
    if (!s.active) return;
    s.active = false;
    s.phase = reason;
    s.ended = launcherHooks().wall();
    secs = wholeSeconds(s.started, s.ended);
  }
  shell::logf("Ostrevane World: loading screen off ({} after {} s)", reason, secs);
  launcherHooks().topmost(kCoverTitle, false);
  launcherHooks().stepAside(kCoverTitle);
}

nlohmann::ordered_json coverSnapshot() {
  auto& s = cover();
  std::scoped_lock l(s.mu);
  // An active cover counts up to now; an ended one keeps its final length.
  const int64_t secs = s.active ? wholeSeconds(s.started, launcherHooks().wall()) : wholeSeconds(s.started, s.ended);
  return {{"active", s.active}, {"phase", s.phase}, {"seconds", secs}};
}

bool coverActive() {
  std::scoped_lock l(cover().mu);
  return cover().active;
}

void coverReset() {
  auto& s = cover();
  std::scoped_lock l(s.mu);
  s.active = false;
  s.phase.clear();
  s.started = s.ended = {};
  s.seen = false;
  // Ends a leftover watch task at its next cycle, even if a new cover has started by then.
  ++s.gen;
}

int coverTasks() { return tasks.load(); }
}  // namespace ov::world
