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
// One tick of one identity at `now`; true when it polled the Hub. Throws ov::Error.
bool tickRun(const std::filesystem::path& G, const std::string& key, const shell::Config& c, Clock::time_point now);

// What a poll brings about, from the run's state at the poll.
struct RunAges {
  bool poked = false;
  bool revChanged = false;  // the poll's revision differs from the one the last sync caught up with
  Clock::duration sinceSync{}, sinceFeeds{}, sinceBoards{};
  bool haveFeeds = false, haveBoards = false;
};
struct SyncPlan {
  bool sync = false, feeds = false, boards = false;
};
SyncPlan planSync(const RunAges& a);
// The host's dealer list is refreshed every 30 s, or at once after a poke.
bool dealerDue(bool poked, Clock::duration sinceDealer);

// What tick returns while there is nothing to do until the settings name a Hub and the
// game folder is found: the loop waits for its wake alone. The settings save and sign-in
// send it, and the Hub watch (hubWatchPass, on the shared ticker) within a second of both
// holding, so the loop reacts as soon as it did when it looked every second.
inline constexpr std::chrono::milliseconds kHubParked = std::chrono::milliseconds::max();

// One pass of the Hub watch: wakes the loop when it waits for its wake alone and there
// is now work for it; true when it sent the wake.
bool hubWatchPass();

class HubLoop {
 public:
  std::function<bool()> idle;  // default: the program only waits for the game
  HubLoop();
  // One pass; returns how long to wait for a wake before the next.
  std::chrono::milliseconds tick(Clock::time_point now);
  bool connected() const { return connected_; }

 private:
  std::chrono::milliseconds step(Clock::time_point now);
  bool connected_ = false;
  bool tried_ = false;
  Clock::time_point lastAttempt_{};
  std::string hub_;  // the normal form of the Hub address of the last connect attempt
  // Attempts in a row whose Hub gave no usable answer (a connect that got none, a host
  // poll whose answer could not be read): the next connect waits longer. Ended by a
  // successful host poll, another Hub or another host identity (a sign-in).
  int unusable_ = 0;
  std::string who_;  // a digest of the host identity the loop last connected as or tried
};
}  // namespace ov::hub
