/*
 * Holds the one set of replaceable functions through which online play gets the time, the browser,
 * threads and the phone's state, and reads numbers from request text. onlineHooks hands out the
 * shared set by reference, so a replaced member is seen by the callers that follow.
 */
#include "world/online/online_hooks.h"
#include <cmath>
#include <cstdint>
#include <thread>
#include "base/text.h"
#include "shell/open_url.h"
#include "updates/mods_folder.h"
namespace ov::world {
namespace {
// voiceCallsOn and partySet stay empty here; until they are filled, their two wrappers below
// throw.
OnlineHooks realOnlineHooks() {
  OnlineHooks h;
  h.now = [] { return std::chrono::steady_clock::now(); };
  h.openBrowser = [](const std::string& address) {
    try {
      shell::openBrowser(address);
    } catch (...) {
      // a browser that does not open changes no reply
    }
  };
  h.spawn = [](std::function<void()> f) {
    // An exception leaving a std::thread ends the process, hence the catch inside the thread.
    // Being detached, the task cannot be joined, so it must own what it uses.
    std::thread([f = std::move(f)] {
      try {
        f();
      } catch (...) {
        // a background task never ends the program
      }
    }).detach();
  };
  h.modsFolder = [](const std::string& game) { return updates::modsFolder(game); };
  return h;
}
}  // namespace

OnlineHooks& onlineHooks() {
  static OnlineHooks h = realOnlineHooks();
  return h;
}
void resetOnlineHooks() { onlineHooks() = realOnlineHooks(); }

bool onlineVoiceCallsOn() {
  return hookNeed(onlineHooks().voiceCallsOn, "World: OnlineHooks voiceCallsOn", "app/wiring.cpp")();
}
std::set<std::string> onlinePartySet() {
  return hookNeed(onlineHooks().partySet, "World: OnlineHooks partySet", "app/wiring.cpp")();
}

double onlineNumber(std::string_view text) {
  double v = 0;
  return parseDouble(text, v) && std::isfinite(v) ? v : 0;
}
int64_t onlineInteger(std::string_view text) {
  double v = std::trunc(onlineNumber(text));
  // As a double this limit rounds up to 2^63, one above INT64_MAX. Casting such a value would be
  // undefined, so the ends are handled before the cast.
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(v);
}
}  // namespace ov::world
