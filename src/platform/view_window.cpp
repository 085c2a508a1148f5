/*
 * Keeps a view window's state in memory, with one mutex over everything but the id. Showing,
 * hiding, shaping and raising each append a line of text to a log, and show and hide also change
 * the stored state. The setters supply what the getters hand back as copies, so a caller never
 * holds a reference into data another thread may change.
 */
#include "platform/view_window.h"

#include <atomic>
namespace ov::platform {
namespace {
// Starts at 1, so 0 is free to mean no window; atomic, so views made on different threads get
// different ids.
std::atomic<uint64_t> nextWindow{1};
std::string rectText(ScreenRect r) {
  return std::to_string(r.X) + "," + std::to_string(r.Y) + " " + std::to_string(r.W) + "x" + std::to_string(r.H);
}
}  // namespace

ViewWindow::ViewWindow() : id_(nextWindow++) {}

// Call with mu_ held: it takes no lock itself, and std::mutex can't be locked twice by one thread.
// The 257th entry pushes out the oldest.
void ViewWindow::record(std::string op) {
  if (ops_.size() >= 256) ops_.erase(ops_.begin());
  ops_.push_back(std::move(op));
}
void ViewWindow::show(ScreenRect r, uint64_t insertAfter) {
  std::scoped_lock l(mu_);
  visible_ = true;
  rect_ = r;
  // Showing overwrites a client size set earlier, so call setClient after show to make the two
  // differ.
  client_ = {0, 0, r.W, r.H};
  record("show " + rectText(r) + " after " + (insertAfter == kTopmost ? std::string("top") : std::to_string(insertAfter)));
}
void ViewWindow::hide() {
  std::scoped_lock l(mu_);
  visible_ = false;
  record("hide");
}
void ViewWindow::setRegion(int w, int h, int radius, ScreenRect cut) {
  std::scoped_lock l(mu_);
  std::string op = "region " + std::to_string(w) + "x" + std::to_string(h);
  if (radius > 0) op += " r" + std::to_string(radius);
  if (cut.W > 0 && cut.H > 0) op += " cut " + rectText(cut);
  // With neither a radius nor a cut the size is dropped too: 800x600 with radius 12 gives "region
  // 800x600 r12", with radius 0 "region none".
  if (radius <= 0 && !(cut.W > 0 && cut.H > 0)) op = "region none";
  record(op);
}
void ViewWindow::raise(uint64_t insertAfter) {
  std::scoped_lock l(mu_);
  record("raise after " + (insertAfter == kTopmost ? std::string("top") : std::to_string(insertAfter)));
}
bool ViewWindow::visible() const {
  std::scoped_lock l(mu_);
  return visible_;
}
ScreenRect ViewWindow::rect() const {
  std::scoped_lock l(mu_);
  return rect_;
}
std::vector<std::pair<uint64_t, int>> ViewWindow::above() const {
  std::scoped_lock l(mu_);
  return above_;
}
void ViewWindow::setAbove(std::vector<std::pair<uint64_t, int>> a) {
  std::scoped_lock l(mu_);
  above_ = std::move(a);
}
std::vector<std::string> ViewWindow::ops() const {
  std::scoped_lock l(mu_);
  return ops_;
}
void ViewWindow::clearOps() {
  std::scoped_lock l(mu_);
  ops_.clear();
}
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
