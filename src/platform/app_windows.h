// The launcher's own windows on an X11 desktop (XWayland included): visible top-level
// windows with their titles through xdotool, the "above" state through wmctrl and
// minimising through xdotool, each by argument vector. Elsewhere the calls fail, which
// the callers ignore. Also the detached start of a program (the app window).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
namespace ov::platform {

struct TitledWindow {
  uint64_t id = 0;
  std::string title;
};
// Visible top-level windows with their titles; throws ov::Error when xdotool is
// missing or no X display is reachable.
std::vector<TitledWindow> titledWindows();
// Throws ov::Error on failure.
void setAbove(uint64_t id, bool on);
void minimiseWindow(uint64_t id);
// Brings a window to the front and waits (bounded) until it is active; throws ov::Error.
void raiseWindow(uint64_t id);
// The active window; 0 when it cannot be told.
uint64_t activeWindow();
// Presses a key chord in xdotool's words ("super+alt+g") on the active window; throws ov::Error.
void sendKeys(const std::string& chord);

// Starts program with the arguments (no shell), does not wait; a waiter thread reaps
// it. Throws ov::Error "start <program>: <reason>".
void startDetached(const std::string& program, const std::vector<std::string>& args);
}  // namespace ov::platform
