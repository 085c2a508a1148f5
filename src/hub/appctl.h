// The farm-control relay: the Hub's command queue for the farm game on this PC
// is long-polled and written as appctl/cmds.xml for the mod; the mod's results and
// farm state go back through two bus kinds (handleAppCtlOp).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "base/sync.h"
#include "shell/config.h"
namespace ov::hub {
namespace fs = std::filesystem;

// Whitespace runs made one blank, trimmed, at most 200 characters.
std::string appCtlText(std::string_view s);

// What pass() returns while the relay lacks a Hub, its sign-in or the game's folder: the
// loop then waits for its wake alone, which the watch (appCtlWatchPass, on the shared
// ticker) sends within a second of all three being there.
inline constexpr std::chrono::milliseconds kAppCtlParked = std::chrono::milliseconds::max();

// What one pass of the loop sees of the program.
struct AppCtlInput {
  shell::Config cfg;
  fs::path G;       // the game's user folder
  bool found = false;
  bool beamFallback = false;  // G is the folder kept for BeamNG
  bool idle = false;
};

class AppCtlRelay {
 public:
  using Clock = std::chrono::steady_clock;
  // Commands leave the file at the first rewrite this long after they arrived.
  static constexpr auto kKeep = std::chrono::seconds(90);
  static constexpr int kWait = 20;  // seconds the Hub may hold a poll

  explicit AppCtlRelay(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}
  // One pass of the loop; returns how long to sleep before the next one.
  std::chrono::milliseconds pass(const AppCtlInput& in);
  // One long poll; throws the Hub's error.
  void pollOnce(const fs::path& G, int wait, const shell::Config& c);
  // Rewrites the file; the caller holds mu(). Throws ov::Error.
  void writeLocked(const fs::path& G);
  std::mutex& mu() { return mu_; }
  // Whether the loop, waiting for its wake alone, should get it now: the settings name
  // a Hub and its sign-in, and the game's folder is known (found).
  bool wakeWanted(const shell::Config& c, bool found) const;

 private:
  struct Cmd {
    std::string id, act, target, text;
    Clock::time_point at;
  };
  std::function<Clock::time_point()> now_;
  std::mutex mu_;
  std::vector<Cmd> pending_;
  bool watch_ = false;
  fs::path lastG_;
  int64_t seq_ = 0;
  std::atomic<bool> parked_{false};  // the last pass returned kAppCtlParked
};
// The process's one relay.
AppCtlRelay& appCtlRelay();
// One pass of the farm-control watch: notifies wake when the relay waits for it and now
// has what it needs (read from the program's state); true when it sent the wake.
bool appCtlWatchPass(AppCtlRelay& relay, Wake& wake);
}  // namespace ov::hub
