// The desktop's top-level windows as the in-game browser's game finder sees them. The
// Linux desktop gives a program no portable view of another program's windows, so the
// system one lists each process as one visible window (1920 x 1080 at 0,0) and takes
// the window last looked at as the one in front; tests put in a double.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "platform/view_window.h"
namespace ov::platform {
struct DesktopWindow {
  uint64_t id = 0;
  int pid = 0;
  bool visible = true, owned = false, tool = false, iconic = false, topmost = false;
  ScreenRect client;  // screen coordinates of the client area
};

class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  // Top-level windows, top of the z-order first.
  virtual std::vector<DesktopWindow> windows() = 0;
  virtual std::optional<DesktopWindow> window(uint64_t id) = 0;
  // Lower-cased file name of the process image, or "".
  virtual std::string imageOf(int pid) = 0;
  virtual uint64_t foreground() = 0;
  virtual void setForeground(uint64_t id) = 0;
  virtual bool exclusiveFullscreen() = 0;
};

DesktopWindows& desktopWindows();
// nullptr restores the system one.
void setDesktopWindowsForTests(DesktopWindows* d);
// The image name of a command line's first word: after the last '/' or '\', lower-cased.
std::string imageNameOf(std::string_view argv0);
}  // namespace ov::platform
