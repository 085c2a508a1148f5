#include "platform/view_window.h"
namespace ov::platform {
int ViewWindow::dpi() const {
  std::scoped_lock l(mu_);
  return dpi_ > 0 ? dpi_ : 96;
}
ScreenRect ViewWindow::clientSize() const {
  std::scoped_lock l(mu_);
  return client_;
}
bool ViewWindow::leftButtonDown() const {
  std::scoped_lock l(mu_);
  return left_;
}
bool ViewWindow::cursor(int& x, int& y, bool& visible) const {
  std::scoped_lock l(mu_);
  x = cx_;
  y = cy_;
  visible = cursorVisible_;
  return true;
}
GameWindowFacts ViewWindow::game() const {
  std::scoped_lock l(mu_);
  return game_;
}
void ViewWindow::setDPI(int d) {
  std::scoped_lock l(mu_);
  dpi_ = d;
}
void ViewWindow::setClient(ScreenRect r) {
  std::scoped_lock l(mu_);
  client_ = r;
}
void ViewWindow::setLeftButton(bool down) {
  std::scoped_lock l(mu_);
  left_ = down;
}
void ViewWindow::setCursor(int x, int y, bool visible) {
  std::scoped_lock l(mu_);
  cx_ = x;
  cy_ = y;
  cursorVisible_ = visible;
}
void ViewWindow::setGame(const GameWindowFacts& g) {
  std::scoped_lock l(mu_);
  game_ = g;
}
}  // namespace ov::platform
