#include "platform/joystick.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ov::platform {
namespace {
// The event codes behind the six axes, in the order X, Y, Z, R (rudder), U, V.
constexpr int kJoyAbsCodes[6] = {ABS_X, ABS_Y, ABS_Z, ABS_RZ, ABS_RX, ABS_RY};
constexpr uint32_t kJoyAxisFlags[6] = {0, 0, kJoyHasZ, kJoyHasR, kJoyHasU, kJoyHasV};
// Joystick buttons start at BTN_JOYSTICK, gamepad buttons at BTN_GAMEPAD; both blocks
// together are the 32 buttons the tester shows.
constexpr int kJoyFirstButton = BTN_JOYSTICK;
constexpr int kJoyButtonCodes = 32;

bool joyBit(const unsigned char* bits, int n) { return bits[n / 8] & (1u << (n % 8)); }

struct JoyFd {
  int fd = -1;
  explicit JoyFd(const fs::path& p) : fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)) {}
  ~JoyFd() {
    if (fd >= 0) ::close(fd);
  }
  JoyFd(const JoyFd&) = delete;
  JoyFd& operator=(const JoyFd&) = delete;
};

struct JoyBits {
  unsigned char abs[(ABS_MAX + 8) / 8] = {};
  unsigned char key[(KEY_MAX + 8) / 8] = {};
  bool read(int fd) {
    return ::ioctl(fd, EVIOCGBIT(EV_ABS, sizeof abs), abs) >= 0 && ::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof key), key) >= 0;
  }
  bool isJoystick() const {
    if (!joyBit(abs, ABS_X)) return false;
    for (int i = 0; i < kJoyButtonCodes; i++)
      if (joyBit(key, kJoyFirstButton + i)) return true;
    return false;
  }
};

// The hat's two axes as a direction in hundredths of a degree.
uint32_t joyHat(int x, int y) {
  if (x == 0 && y == 0) return kJoyPovCentred;
  static const uint32_t dirs[3][3] = {{31500, 27000, 22500}, {0, kJoyPovCentred, 18000}, {4500, 9000, 13500}};
  return dirs[std::clamp(x, -1, 1) + 1][std::clamp(y, -1, 1) + 1];
}

std::atomic<Joysticks*> joyOverride{nullptr};
}  // namespace

EvdevJoysticks::EvdevJoysticks(fs::path dir) : dir_(std::move(dir)) {}

int EvdevJoysticks::slots() {
  devices_.clear();
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("event") || !it->is_character_file(ec)) continue;
    JoyFd f(it->path());
    JoyBits bits;
    if (f.fd >= 0 && bits.read(f.fd) && bits.isJoystick()) devices_.push_back(it->path());
  }
  std::sort(devices_.begin(), devices_.end());
  return int(devices_.size());
}

bool EvdevJoysticks::caps(int slot, JoyCaps& out) {
  if (slot < 0 || size_t(slot) >= devices_.size()) return false;
  JoyFd f(devices_[size_t(slot)]);
  JoyBits bits;
  if (f.fd < 0 || !bits.read(f.fd)) return false;
  out = JoyCaps{};
  input_id id{};
  if (::ioctl(f.fd, EVIOCGID, &id) >= 0) {
    out.vid = id.vendor;
    out.pid = id.product;
  }
  char name[256] = {};
  if (::ioctl(f.fd, EVIOCGNAME(sizeof name - 1), name) >= 0) out.product = name;
  for (int a = 0; a < 6; a++) {
    if (!joyBit(bits.abs, kJoyAbsCodes[a])) continue;
    input_absinfo info{};
    if (::ioctl(f.fd, EVIOCGABS(kJoyAbsCodes[a]), &info) < 0) continue;
    // The device's signed range, moved to start at 0 as the tester's readings do.
    out.min[size_t(a)] = 0;
    out.max[size_t(a)] = uint32_t(int64_t(info.maximum) - int64_t(info.minimum));
    out.flags |= kJoyAxisFlags[a];
    out.axes++;
  }
  for (int i = 0; i < kJoyButtonCodes; i++)
    if (joyBit(bits.key, kJoyFirstButton + i)) out.buttons++;
  if (joyBit(bits.abs, ABS_HAT0X) && joyBit(bits.abs, ABS_HAT0Y)) out.flags |= kJoyHasPov;
  return true;
}

bool EvdevJoysticks::position(int slot, bool, JoyPos& out) {
  if (slot < 0 || size_t(slot) >= devices_.size()) return false;
  JoyFd f(devices_[size_t(slot)]);
  JoyBits bits;
  if (f.fd < 0 || !bits.read(f.fd) || !bits.isJoystick()) return false;
  out = JoyPos{};
  for (int a = 0; a < 6; a++) {
    if (!joyBit(bits.abs, kJoyAbsCodes[a])) continue;
    input_absinfo info{};
    if (::ioctl(f.fd, EVIOCGABS(kJoyAbsCodes[a]), &info) < 0) continue;
    out.axis[size_t(a)] = uint32_t(std::clamp<int64_t>(int64_t(info.value) - info.minimum, 0, UINT32_MAX));
  }
  unsigned char keys[(KEY_MAX + 8) / 8] = {};
  if (::ioctl(f.fd, EVIOCGKEY(sizeof keys), keys) >= 0) {
    int n = 0;  // the buttons the device has, numbered in code order
    for (int i = 0; i < kJoyButtonCodes; i++) {
      if (!joyBit(bits.key, kJoyFirstButton + i)) continue;
      if (joyBit(keys, kJoyFirstButton + i)) out.buttons |= 1u << n;
      n++;
    }
  }
  input_absinfo hx{}, hy{};
  if (joyBit(bits.abs, ABS_HAT0X) && ::ioctl(f.fd, EVIOCGABS(ABS_HAT0X), &hx) >= 0 &&
      ::ioctl(f.fd, EVIOCGABS(ABS_HAT0Y), &hy) >= 0)
    out.pov = joyHat(hx.value, hy.value);
  return true;
}

Joysticks& joysticks() {
  if (Joysticks* j = joyOverride.load()) return *j;
  static EvdevJoysticks system;
  return system;
}
void setJoysticks(Joysticks* j) { joyOverride.store(j); }
}  // namespace ov::platform
