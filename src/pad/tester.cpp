/*
 * Turns the attached joysticks' raw readings into JSON rows for the tester. ctReadAll drives it:
 * under one mutex it refreshes the shared memory of capabilities and names when that is stale,
 * then asks for fresh positions and lets ctRow shape the rows. A slot whose position can't be read
 * loses its row at once and marks the memory stale, so the following call looks at the slots anew.
 */
#include "pad/tester.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "bridge/registry.h"
#include "pad/services.h"
#include "platform/joystick.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kCtMaxSlots = 16;
constexpr const char* kCtAxisNames[6] = {"X", "Y", "Z", "R (rudder)", "U", "V"};
// X and Y carry no flag because ctRow lists them without a check; the test on flags starts at
// index 2.
constexpr uint32_t kCtAxisFlags[6] = {0, 0, platform::kJoyHasZ, platform::kJoyHasR, platform::kJoyHasU,
                                      platform::kJoyHasV};

// caps and names run in parallel by slot number; an empty caps entry means the slot did not answer
// at the last refresh.
struct CtMemory {
  std::mutex mu;  // the tester's lock: one whole read at a time
  std::vector<std::optional<platform::JoyCaps>> caps;
  std::vector<std::string> names;
  std::optional<Clock::time_point> readAt;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};
CtMemory& ctMemory() {
  static CtMemory m;
  return m;
}

// The order of the tests matters: an empty range leaves before the division, and a reading at or
// below low leaves before the unsigned subtraction could wrap. 32768 in 0 to 65535 gives about
// 0.5.
double ctScale(uint32_t raw, uint32_t low, uint32_t high) {
  if (high <= low || raw <= low) return 0;
  if (raw < high) return double(raw - low) / double(high - low);
  return 1;
}

nlohmann::json ctRow(int slot, const std::string& name, const platform::JoyCaps& caps, const platform::JoyPos& pos) {
  nlohmann::json row = {{"id", slot + 1}, {"name", name}};
  if (caps.vid != 0) row["vid"] = caps.vid;
  if (caps.pid != 0) row["pid"] = caps.pid;
  nlohmann::json axes = nlohmann::json::array();
  for (size_t a = 0; a < 6; a++) {
    if (a >= 2 && !(caps.flags & kCtAxisFlags[a])) continue;
    // caps.axes caps the list, X and Y included, and 0 means no limit: with 3 axes and Z, R and U
    // flagged, the row stops after Z.
    if (a >= 2 && caps.axes != 0 && axes.size() >= caps.axes) continue;
    axes.push_back({{"name", kCtAxisNames[a]}, {"value", ctScale(pos.axis[a], caps.min[a], caps.max[a])}, {"raw", pos.axis[a]}});
  }
  row["axes"] = std::move(axes);
  nlohmann::json buttons = nlohmann::json::array();
  // The mask has 32 bits, so buttons beyond that are left out; shifting by 32 or more would be
  // undefined.
  for (uint32_t b = 0; b < std::min<uint32_t>(caps.buttons, 32); b++) buttons.push_back(bool(pos.buttons & (1u << b)));
  row["buttons"] = std::move(buttons);
  const bool hasPov = caps.flags & platform::kJoyHasPov;
  row["pov"] = hasPov && pos.pov != platform::kJoyPovCentred && pos.pov <= 36000 ? int64_t(pos.pov) : -1;
  row["hasPov"] = hasPov;
  return row;
}
}  // namespace

std::string ctOEMName(uint16_t vid, uint16_t pid) {
  const std::string key = fmt::format(
      "System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\VID_{:04X}&PID_{:04X}", vid,
      pid);
  for (auto root : {bridge::RegRoot::CurrentUser, bridge::RegRoot::LocalMachine}) {
    std::string name = bridge::regRead(root, key, "OEMName");
    if (!name.empty()) return name;
  }
  return "";
}

void ctSetClock(std::function<Clock::time_point()> now) {
  CtMemory& m = ctMemory();
  std::scoped_lock l(m.mu);
  // The clock is called with the lock held, so it must not call back into the tester.
  m.now = now ? std::move(now) : [] { return Clock::now(); };
}

void ctForget() {
  CtMemory& m = ctMemory();
  std::scoped_lock l(m.mu);
  m.caps.clear();
  m.names.clear();
  m.readAt.reset();
}

nlohmann::json ctReadAll() {
  nlohmann::json rows = nlohmann::json::array();
  platform::Joysticks& joy = platform::joysticks();
  CtMemory& m = ctMemory();
  std::scoped_lock l(m.mu);
  const int n = joy.slots();
  if (n <= 0) return rows;
  const int count = std::min(n, kCtMaxSlots);
  const auto now = m.now();
  // At exactly 3 s the memory still counts as fresh. A controller plugged in meanwhile shows up
  // after the next refresh.
  if (!m.readAt || now - *m.readAt > 3s) {
    m.caps.assign(size_t(count), std::nullopt);
    m.names.assign(size_t(count), "");
    for (int s = 0; s < count; s++) {
      platform::JoyPos probe;
      platform::JoyCaps caps;
      if (!joy.position(s, false, probe) || !joy.caps(s, caps)) continue;
      std::string name = ctOEMName(caps.vid, caps.pid);
      if (name.empty()) name = caps.product;
      if (name.empty()) name = fmt::format("Game controller {}", s + 1);
      m.names[size_t(s)] = clip(name, 80);
      m.caps[size_t(s)] = caps;
    }
    m.readAt = now;
  }
  // The slot count may have grown since the refresh, hence the second bound.
  for (int s = 0; s < count && size_t(s) < m.caps.size(); s++) {
    if (!m.caps[size_t(s)]) continue;
    const platform::JoyCaps& caps = *m.caps[size_t(s)];
    platform::JoyPos pos;
    if (!joy.position(s, caps.flags & platform::kJoyPovCts, pos)) {
      m.readAt.reset();  // unplugged: the next call reads the capabilities again
      continue;
    }
    rows.push_back(ctRow(s, m.names[size_t(s)], caps, pos));
  }
  return rows;
}
}  // namespace ov::pad
