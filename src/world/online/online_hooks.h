// What online play reaches outside the World, as replaceable functions: the tests put
// doubles in, start-up gives the real ones (the voice setting and party live in the phone).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
namespace ov::world {

struct OnlineHooks {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(const std::string&)> openBrowser;  // the default browser; failures ignored
  std::function<bool()> voiceCallsOn;                   // the setting "Real voice on calls"
  std::function<std::set<std::string>()> partySet;      // ids of the voice party's members
  std::function<void(std::function<void()>)> spawn;     // runs a task of its own
  std::function<std::string(const std::string&)> modsFolder;  // of a game folder; "" when unknown
};
OnlineHooks& onlineHooks();
// The real functions back in place (the voice setting off and no party until start-up
// gives them).
void resetOnlineHooks();
// Numbers of a request field: a decimal number; missing, unparsable or not finite is 0.
double onlineNumber(std::string_view text);
// The same truncated toward zero, clamped into the 64-bit range.
int64_t onlineInteger(std::string_view text);
}  // namespace ov::world
