// The Hub loop: connect, register and refresh the host, then poll every active
// identity. Written as tick(now) so tests drive it with their own clock.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include "shell/config.h"
namespace ov::hub {
using Clock = std::chrono::system_clock;

// One connect of the host (info, account, profile); throws ov::Error.
void hubConnect();
// One tick of one identity at `now`; throws ov::Error.
void tickRun(const std::filesystem::path& G, const std::string& key, const shell::Config& c, Clock::time_point now);

class HubLoop {
 public:
  std::function<bool()> idle;  // default: the program only waits for the game
  HubLoop();
  // One pass; returns how long to wait for a wake before the next.
  std::chrono::milliseconds tick(Clock::time_point now);
  bool connected() const { return connected_; }

 private:
  bool connected_ = false;
  bool tried_ = false;
  Clock::time_point lastAttempt_{};
};
}  // namespace ov::hub
