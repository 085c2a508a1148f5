/*
 * Turns process lists into start and stop events, and derives from them whether the program idles
 * or should close. The shared ticker runs gameWatchPass, which steps the watcher, calls the
 * feature hooks for an event and then checks the closing rule. Session times come from the wall
 * clock, while delays use the steady clock, so setting the clock does not disturb them. The
 * watcher, the time the page was seen and the last process listing have separate locks.
 */
#include "bridge/game_watch.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/sync.h"
#include "base/text.h"
#include "bridge/bus_state.h"
#include "bridge/feature_hooks.h"
#include "platform/platform.h"
#include "shell/idle.h"
#include "shell/state.h"

namespace ov::bridge {
using namespace std::chrono_literals;

namespace {
// names and at change together under mu; at is empty until the first listing succeeds.
struct KeptListing {
  std::mutex mu;
  std::vector<std::string> names;
  std::optional<Steady::time_point> at;
};
KeptListing& keptListing() {
  static KeptListing k;
  return k;
}

// The scan runs before the lock is taken, so a slow one holds up no reader, and one that throws
// leaves the previous listing in place. The age counts from the time passed in, not from the end
// of the scan.
std::vector<std::string> listProcesses(Steady::time_point at) {
  std::vector<std::string> names;
  for (auto& p : platform::processImages()) names.push_back(p.image);
  auto& k = keptListing();
  std::scoped_lock l(k.mu);
  k.names = names;
  k.at = at;
  return names;
}
}  // namespace

std::vector<std::string> SysProcs::Processes() { return listProcesses(Steady::now()); }

std::vector<std::string> recentProcesses(Steady::duration maxAge, Steady::time_point now) {
  {
    auto& k = keptListing();
    std::scoped_lock l(k.mu);
    // A listing dated after now is refused: its negative age, say -1 s, would otherwise pass the
    // maxAge test.
    if (k.at && *k.at <= now && now - *k.at <= maxAge) return k.names;
  }
  // The block above has released the lock by now; listProcesses takes the same mutex, which cannot
  // be locked twice by one thread.
  return listProcesses(now);
}

std::string baseName(std::string_view path) {
  auto pos = path.find_last_of("/\\");
  if (pos != std::string_view::npos) path = path.substr(pos + 1);
  return toLowerASCII(trimSpace(path));
}

bool gameInList(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    // Only a name with the year in it can be the game's; most of the list is not.
    if (n.find("2025") == std::string::npos) continue;
    // The whole name must match, so farmingsimulator2025.exe.bak gets past the year filter but is
    // refused here.
    std::string b = baseName(n);
    if (b == "farmingsimulator2025game.exe" || b == "farmingsimulator2025.exe") return true;
  }
  return false;
}

GameWatcher::GameWatcher(std::shared_ptr<ProcLister> lister) : lister_(std::move(lister)) {}

void GameWatcher::setLister(std::shared_ptr<ProcLister> l) {
  std::scoped_lock lk(mu_);
  lister_ = std::move(l);
}

std::string GameWatcher::step(Clock::time_point now, Steady::time_point mono) {
  std::shared_ptr<ProcLister> lister;
  {
    // The copied pointer lets the listing run without mu_ and keeps the lister alive if setLister
    // replaces it meanwhile.
    std::scoped_lock lk(mu_);
    lister = lister_;
  }
  std::vector<std::string> names;
  bool ok = true;
  try {
    names = lister->Processes();
  } catch (const std::exception&) {
    ok = false;  // a list that cannot be read is no event
  }
  std::scoped_lock lk(mu_);
  if (!ok) {
    // running_ stays as it was, so a game still there when the list works again causes no second
    // "started".
    works_ = false;
    return "";
  }
  works_ = true;
  bool in = gameInList(names);
  if (in && !running_) {
    seenRunning_ = true;
    started_ = now;
    running_ = true;
    return "started";
  }
  if (!in && running_) {
    stopped_ = now;
    stoppedMono_ = mono;
    running_ = false;
    return "stopped";
  }
  return "";
}

std::pair<Clock::time_point, Clock::time_point> GameWatcher::session() const {
  // Declared before the lock, so it is still in force when the lock is released.
  ReadOnlyScope quiet;
  std::scoped_lock lk(mu_);
  return {started_, stopped_};
}

std::pair<bool, bool> GameWatcher::state() const {
  ReadOnlyScope quiet;
  std::scoped_lock lk(mu_);
  return {works_, running_};
}

bool GameWatcher::idle(bool openedWithGame) const {
  ReadOnlyScope quiet;
  std::scoped_lock lk(mu_);
  return openedWithGame && works_ && !running_;
}

bool GameWatcher::shouldClose(bool closeWithGame, Steady::time_point mono) const {
  ReadOnlyScope quiet;
  std::scoped_lock lk(mu_);
  // A game stopped at 12 s gives false at 41 s and true from 42 s on. seenRunning_ keeps a program
  // that never saw the game from closing, and a list that failed last time blocks the close as
  // well.
  return closeWithGame && seenRunning_ && works_ && !running_ && mono - stoppedMono_ >= 30s;
}

GameWatcher& gameWatcher() {
  static GameWatcher w(std::make_shared<SysProcs>());
  return w;
}

// Makes a new listing and leaves the watcher's state alone; a list that cannot be read counts as
// not running.
bool gameRunningNow() {
  try {
    return gameInList(SysProcs().Processes());
  } catch (const std::exception&) {
    return false;
  }
}

namespace {
ChangedMutex uiMu;  // its changes count for the status reply
Steady::time_point uiSeen{};  // zero: never seen
constexpr auto kSeenHolds = 120s;  // the program is not idle this long after the page was seen
}  // namespace

void markUISeen() { setUISeen(Steady::now()); }

void setUISeen(Steady::time_point t) {
  {
    // A mark while the last one still holds changes nothing the status shows (the page
    // polls every few seconds): it is not counted as a change.
    ReadOnlyScope quiet;
    std::scoped_lock l(uiMu);
    if (uiSeen != Steady::time_point{} && t >= uiSeen && t - uiSeen < kSeenHolds) {
      uiSeen = t;
      return;
    }
  }
  // Reached for a first mark, a reset to zero, an earlier time or a mark 120 s or more after the
  // last. These can change the idle answer, so the lock is taken outside the quiet scope.
  std::scoped_lock l(uiMu);
  uiSeen = t;
}

FeatureHooks& featureHooks() {
  static FeatureHooks h;
  return h;
}

bool otherGameActive() {
  for (const auto& active : featureHooks().otherGameActive)
    if (active()) return true;
  return false;
}

bool vornIdleAt(Steady::time_point now) {
  // The hooks are asked before any lock is taken here and outside the quiet scope.
  if (otherGameActive()) return false;
  ReadOnlyScope quiet;  // reads only: the status reply stays
  bool openWith;
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    openWith = st.cfg.OpenWithGame;
  }
  if (!gameWatcher().idle(openWith)) return false;
  std::scoped_lock l(uiMu);
  // Zero needs its own test: the steady clock may start near zero, and now minus zero could then
  // be under 120 s.
  return uiSeen == Steady::time_point{} || now - uiSeen >= kSeenHolds;
}

bool vornIdle() { return vornIdleAt(Steady::now()); }

bool downloadsBusy() {
  auto& b = busShared();
  std::scoped_lock l(b.mu);
  for (auto& [id, d] : b.downloads)
    if (d.state == "downloading") return true;
  return false;
}

std::string gameWatchPass(Clock::time_point now, Steady::time_point mono) {
  std::string ev = gameWatcher().step(now, mono);
  if (ev == "started") {
    shell::logf("Farming Simulator 25 started - connecting");
    // step has released the watcher's lock, so a reaction may ask the watcher for its state.
    for (const auto& react : featureHooks().gameStarted) react();
  } else if (ev == "stopped") {
    shell::logf("Farming Simulator 25 closed");
    auto [started, stopped] = gameWatcher().session();
    for (const auto& react : featureHooks().gameStopped) react(started, stopped);
  }
  bool closeWith = shell::c0().CloseWithGame;
  // On the pass that sees the stop the delay is still 0 s, so closing waits for a later one. A
  // running download or another active game only postpones it, as the rule is tested again on the
  // next pass.
  if (gameWatcher().shouldClose(closeWith, mono) && !downloadsBusy() && !otherGameActive()) {
    shell::logf("closing with the game");
    shell::quitVorn();
  }
  return ev;
}

void gameWatchLoop() {
  // Only waits between passes: it shares the ticker's thread with the other watches.
  sharedTicker().every("game watch", 4s, [] { gameWatchPass(Clock::now(), Steady::now()); });
}
}  // namespace ov::bridge
