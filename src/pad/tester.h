// The controller tester's view of the attached game controllers (ctReadAll in
// pad/services.h): capabilities and names kept for 3 s, positions read on every call.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
namespace ov::pad {
// The friendly name the key store keeps for a controller by its ids; "" when none.
std::string ctOEMName(uint16_t vid, uint16_t pid);
// Tests replace the tester's clock and forget what it read.
void ctSetClock(std::function<std::chrono::steady_clock::time_point()> now);
void ctForget();
}  // namespace ov::pad
