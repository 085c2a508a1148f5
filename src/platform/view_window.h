// The view window's facts as the input and placement code reads them: DPI, client size,
// the physical left button, the cursor, and the game window. A headless view has no
// window, so this is a fixed double that the engine (and tests) fill in.
#pragma once
#include <mutex>
namespace ov::platform {
struct ScreenRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

struct GameWindowFacts {
  bool found = false, minimized = false, fullscreen = false;
  int focus = 0;  // 1 the game's window, 2 the view's own window, 0 anything else
  ScreenRect client;
};

class ViewWindow {
 public:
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
  mutable std::mutex mu_;
  int dpi_ = 96;
  ScreenRect client_;
  bool left_ = false;
  int cx_ = 0, cy_ = 0;
  bool cursorVisible_ = true;
  GameWindowFacts game_;
};
}  // namespace ov::platform
