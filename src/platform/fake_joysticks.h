// Scripted joystick slots for tests: each slot empty or a controller with its
// capabilities and position; a test may unplug one or make its reads fail.
#pragma once
#include <optional>
#include <vector>

#include "platform/joystick.h"
namespace ov::platform {

class FakeJoysticks : public Joysticks {
 public:
  struct Slot {
    JoyCaps caps;
    JoyPos pos;
    bool capsFail = false;
  };
  int count = 0;                            // what slots() says
  std::vector<std::optional<Slot>> slot;    // by slot number; missing or empty = nothing there
  std::vector<int> capsReads;               // slots whose capabilities were read, in order
  std::vector<bool> continuousAsked;        // the flag of every position query

  int slots() override { return count; }
  bool position(int s, bool continuousPov, JoyPos& out) override {
    continuousAsked.push_back(continuousPov);
    if (s < 0 || size_t(s) >= slot.size() || !slot[size_t(s)]) return false;
    out = slot[size_t(s)]->pos;
    return true;
  }
  bool caps(int s, JoyCaps& out) override {
    capsReads.push_back(s);
    if (s < 0 || size_t(s) >= slot.size() || !slot[size_t(s)] || slot[size_t(s)]->capsFail) return false;
    out = slot[size_t(s)]->caps;
    return true;
  }
};

// Puts the double in place for the scope.
struct ScopedJoysticks {
  explicit ScopedJoysticks(Joysticks& j) { setJoysticks(&j); }
  ~ScopedJoysticks() { setJoysticks(nullptr); }
  ScopedJoysticks(const ScopedJoysticks&) = delete;
  ScopedJoysticks& operator=(const ScopedJoysticks&) = delete;
};
}  // namespace ov::platform
