// The view window's facts as the input and placement code reads them: DPI, client size,
// the physical left button, the cursor, and the game window. A headless view has no
// window, so this is a fixed double that the engine (and tests) fill in.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
namespace ov::platform {
struct ScreenRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

struct GameWindowFacts {
  bool found = false, minimized = false, fullscreen = false;
  int focus = 0;  // 1 the game's window, 2 the view's own window, 0 anything else
  ScreenRect client;
};

// A view's window as the tick drives it: made hidden, shown at a rectangle in the
// z-order, hidden, shaped by a region, raised. A headless page has nothing to draw it
// with, so every operation only succeeds and is recorded (the last 256) for tests; the
// window is never in front and never full screen.
class ViewWindow {
 public:
  ViewWindow();
  uint64_t id() const { return id_; }
  static constexpr uint64_t kTopmost = ~uint64_t(0);
  void show(ScreenRect r, uint64_t insertAfter);
  void hide();
  void setRegion(int w, int h, int radius, ScreenRect cut);
  void raise(uint64_t insertAfter);
  bool visible() const;
  ScreenRect rect() const;
  // Windows above this one (id and process id), top first; none here.
  std::vector<std::pair<uint64_t, int>> above() const;
  void setAbove(std::vector<std::pair<uint64_t, int>> a);
  std::vector<std::string> ops() const;
  void clearOps();

  int dpi() const;  // 96 when unknown (0)
  ScreenRect clientSize() const;
  bool leftButtonDown() const;
  bool cursor(int& x, int& y, bool& visible) const;
  GameWindowFacts game() const;

  void setDPI(int d);
  void setClient(ScreenRect r);
  void setLeftButton(bool down);
  void setCursor(int x, int y, bool visible);
  void setGame(const GameWindowFacts& g);

 private:
  void record(std::string op);
  uint64_t id_;
  bool visible_ = false;
  ScreenRect rect_;
  std::vector<std::pair<uint64_t, int>> above_;
  std::vector<std::string> ops_;
  mutable std::mutex mu_;
  int dpi_ = 96;
  ScreenRect client_;
  bool left_ = false;
  int cx_ = 0, cy_ = 0;
  bool cursorVisible_ = true;
  GameWindowFacts game_;
};
}  // namespace ov::platform
