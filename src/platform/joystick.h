// Game controllers as the controller tester reads them: numbered slots, each with its
// capabilities (axis ranges, buttons, hat) and its position. Readings are unsigned and
// ranges start where the device says, as the tester's rows show them.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
namespace ov::platform {
namespace fs = std::filesystem;

// Capability flags of JoyCaps::flags.
inline constexpr uint32_t kJoyHasZ = 0x01, kJoyHasR = 0x02, kJoyHasU = 0x04, kJoyHasV = 0x08, kJoyHasPov = 0x10,
                          kJoyPovCts = 0x40;
inline constexpr uint32_t kJoyPovCentred = 65535;

struct JoyCaps {
  uint16_t vid = 0, pid = 0;
  std::string product;                 // the device's own name, may be empty
  std::array<uint32_t, 6> min{}, max{};  // X, Y, Z, R, U, V
  uint32_t buttons = 0;
  uint32_t flags = 0;
  uint32_t axes = 0;  // the number of axes; 0 when not said
};

struct JoyPos {
  std::array<uint32_t, 6> axis{};  // X, Y, Z, R, U, V
  uint32_t buttons = 0;            // bit 0 = button 1
  uint32_t pov = kJoyPovCentred;   // hundredths of a degree, clockwise from up
};

class Joysticks {
 public:
  virtual ~Joysticks() = default;
  // The number of slots; the slots are 0 .. slots()-1.
  virtual int slots() = 0;
  // False for an empty slot or a failed read.
  virtual bool position(int slot, bool continuousPov, JoyPos& out) = 0;
  virtual bool caps(int slot, JoyCaps& out) = 0;
};

// The event devices of a folder that have an X axis and a joystick or gamepad button,
// one slot each, sorted by path.
class EvdevJoysticks : public Joysticks {
 public:
  explicit EvdevJoysticks(fs::path dir = "/dev/input");
  int slots() override;
  bool position(int slot, bool continuousPov, JoyPos& out) override;
  bool caps(int slot, JoyCaps& out) override;

 private:
  fs::path dir_;
  std::vector<fs::path> devices_;
};

// The joysticks the program reads; tests replace them (nullptr restores the system's).
Joysticks& joysticks();
void setJoysticks(Joysticks* j);
}  // namespace ov::platform
