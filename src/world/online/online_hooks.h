// What online play reaches outside the World, as replaceable functions: the tests put
// doubles in; the World gives its own, and the program's wiring the phone's voice
// setting and party (app/wiring.cpp wireWorld), which the World cannot reach.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/hooks.h"
namespace ov::world {

struct OnlineHooks {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(const std::string&)> openBrowser;  // the default browser; failures ignored
  std::function<bool()> voiceCallsOn;                   // the setting "Real voice on calls"
  std::function<std::set<std::string>()> partySet;      // ids of the voice party's members
  std::function<void(std::function<void()>)> spawn;     // runs a task of its own
  std::function<std::string(const std::string&)> modsFolder;  // of a game folder; "" when unknown

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("now", now, "openBrowser", openBrowser, "voiceCallsOn", voiceCallsOn, "partySet", partySet,
                        "spawn", spawn, "modsFolder", modsFolder);
  }
};
OnlineHooks& onlineHooks();
// The World's own functions back in place, and the phone's voice setting and party
// empty until the wiring gives them.
void resetOnlineHooks();
// The phone's voice setting and the voice party's members through their hooks; each
// throws ov::Error "World: OnlineHooks <hook> is not filled (app/wiring.cpp)" when its
// hook is not filled.
bool onlineVoiceCallsOn();
std::set<std::string> onlinePartySet();
// Numbers of a request field: a decimal number; missing, unparsable or not finite is 0.
double onlineNumber(std::string_view text);
// The same truncated toward zero, clamped into the 64-bit range.
int64_t onlineInteger(std::string_view text);
}  // namespace ov::world
