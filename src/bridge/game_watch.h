// Watching the game's process: start and stop, closing with the game, and whether
// the program only waits for the game.
#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "bridge/services.h"
#include "base/sync.h"
namespace ov::bridge {
using Clock = std::chrono::system_clock;   // what is shown or written
using Steady = std::chrono::steady_clock;  // every duration rule

class ProcLister {
 public:
  virtual ~ProcLister() = default;
  // Executable names; throws ov::Error when the list cannot be read.
  virtual std::vector<std::string> Processes() = 0;
};
// The platform's process list. Each listing is kept for recentProcesses.
class SysProcs : public ProcLister {
 public:
  std::vector<std::string> Processes() override;
};
// The names the last SysProcs listing found when it is at most maxAge old, else a new
// listing: for checks that need no fresher list than the game watch's, every 4 s.
std::vector<std::string> recentProcesses(Steady::duration maxAge, Steady::time_point now = Steady::now());

// After the last '/' or '\', trimmed, lower-cased.
std::string baseName(std::string_view path);
bool gameInList(const std::vector<std::string>& names);

class GameWatcher {
 public:
  explicit GameWatcher(std::shared_ptr<ProcLister> lister);
  // "started", "stopped" or ""; `now` is what the session reports, `mono` times the close.
  std::string step(Clock::time_point now, Steady::time_point mono);
  std::pair<Clock::time_point, Clock::time_point> session() const;
  std::pair<bool, bool> state() const;  // list works, running
  bool idle(bool openedWithGame) const;
  bool shouldClose(bool closeWithGame, Steady::time_point mono) const;
  void setLister(std::shared_ptr<ProcLister> l);

 private:
  mutable ChangedMutex mu_;  // its changes count for the status reply
  std::shared_ptr<ProcLister> lister_;
  bool works_ = false, running_ = false, seenRunning_ = false;
  Clock::time_point started_{}, stopped_{};
  Steady::time_point stoppedMono_{};
};

GameWatcher& gameWatcher();
bool gameRunningNow();
void markUISeen();
// Sets the UI-seen time explicitly (tests); markUISeen uses now.
void setUISeen(Steady::time_point t);
bool vornIdle();
bool vornIdleAt(Steady::time_point now);
bool downloadsBusy();

// One pass of the watch at `now`; returns the event. The loop runs it every 4 s.
std::string gameWatchPass(Clock::time_point now, Steady::time_point mono);
void gameWatchLoop();  // puts the pass on the shared ticker, every 4 s
}  // namespace ov::bridge
