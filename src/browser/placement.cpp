/*
 * Turns window facts and wanted fractions into a pixel rectangle and a show or hide decision.
 * fwDecide walks through the reasons to hide, then uses fwMap for the view and again for the
 * cut-out; fwMap in turn relies on fwValidF to refuse bad fractions. The zoom, release, probe and
 * window check helpers stand apart from that path. Nothing here keeps state between calls.
 */
#include "browser/placement.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/json.h"
namespace ov::browser {
namespace {
int roundPx(double v) { return int(std::round(v)); }  // halves away from zero

double zoomRule(int widthPx, double dpi, double base, double floor) {
  // Written as !(dpi > 0) so that NaN also ends here, with a neutral zoom of 1.
  if (widthPx < 1 || !(dpi > 0)) return 1;
  // At 144 dpi a width of 300 pixels is 200 CSS pixels; against a base of 393 that gives 0.509
  // after rounding to three places.
  double z = double(widthPx) / (dpi / 96.0 * base);
  z = std::max(std::min(z, 1.0), floor);
  return std::round(z * 1000) / 1000;
}
}  // namespace

bool fwValidF(double x, double y, double w, double h, double r) {
  // The finite check comes first because NaN fails every comparison and would slip past the range
  // test.
  for (double v : {x, y, w, h, r})
    if (!std::isfinite(v) || v < -0.01 || v > 1.01) return false;
  return w >= 0.02 && h >= 0.02 && x + w <= 1.02 && y + h <= 1.02;
}

bool fwMap(fwRect client, fwRectF f, fwRect& out) {
  // Cleared up front, so a refusal leaves an empty rectangle and not an old one.
  out = {};
  if (client.W <= 0 || client.H <= 0 || !fwValidF(f.X, f.Y, f.W, f.H, f.R)) return false;
  const double left = std::max(0.0, f.X), top = std::max(0.0, f.Y);
  const double right = std::min(1.0, f.X + f.W), bottom = std::min(1.0, f.Y + f.H);
  // The edges are rounded and the size is their difference, so two areas that share a fractional
  // edge also share the pixel edge, without a gap or overlap.
  const int x0 = roundPx(client.W * left), y0 = roundPx(client.H * top);
  const int x1 = roundPx(client.W * right), y1 = roundPx(client.H * bottom);
  const int w = x1 - x0, h = y1 - y0;
  if (w < 32 || h < 32) return false;
  int r = roundPx(client.H * f.R);
  r = std::clamp(r, 0, std::max(0, std::min(w, h) / 2));
  out = {client.X + x0, client.Y + y0, w, h, r};
  return true;
}

// The first matching reason wins, so the order of the tests is part of the result: a closed view
// without a game reports "closed", not "nogame".
fwPlace fwDecide(const fwFacts& in) {
  auto no = [](const char* why) { return fwPlace{false, why, {}, {}}; };
  if (!in.on) return no("off");
  if (!in.open) return no("closed");
  if (in.cover) return no("covered");
  if (!in.found) return no("nogame");
  if (in.minimized) return no("minimized");
  if (in.fullscreen) return no("fullscreen");
  if (in.focus == 0) return no("nofocus");
  if (in.failed) return no("failed");
  fwRect r;
  if (!fwMap(in.client, in.rect, r)) return no("norect");
  // The rectangle is already returned while hidden, so the caller knows the target place before
  // the view is ready.
  if (!in.ready) return fwPlace{false, "starting", r, {}};
  fwPlace p{true, "", r, {}};
  fwRect c;
  // A cut-out that is empty or fails to map is ignored; it does not hide the view.
  if (in.cut.W > 0 && in.cut.H > 0 && fwMap(in.client, in.cut, c)) {
    const int l = std::max(c.X, r.X), t = std::max(c.Y, r.Y);
    const int rr = std::min(c.X + c.W, r.X + r.W), b = std::min(c.Y + c.H, r.Y + r.H);
    // The cut-out is clipped to the view and stored relative to its top left corner. An overlap
    // thinner than two pixels is dropped.
    if (rr - l >= 2 && b - t >= 2) p.Cut = {l - r.X, t - r.Y, rr - l, b - t, 0};
  }
  return p;
}

bool fwShouldFree(bool running, bool wanted, Clock::time_point lastWant, Clock::time_point now) {
  // A default lastWant means no want was recorded, so it does not count as a very old one.
  return running && !wanted && lastWant != Clock::time_point{} && now - lastWant >= std::chrono::seconds(60);
}

bool fwProbeTrue(std::string_view reply) {
  json j = parseJSON(reply);
  if (!j.is_object()) return false;
  auto r = j.find("result");
  if (r == j.end() || !r->is_object()) return false;
  auto v = r->find("value");
  // The type is tested before the read, so the string "true" or the number 1 counts as false.
  return v != r->end() && v->is_boolean() && v->get<bool>();
}

double fwPhoneZoom(int widthPx, double dpi) { return zoomRule(widthPx, dpi, 393, 0.5); }
double fwDesktopZoom(int widthPx, double dpi) { return zoomRule(widthPx, dpi, 1000, 0.4); }
double fwTVZoom(int widthPx, double dpi) { return zoomRule(widthPx, dpi, 1280, 0.25); }
namespace {
std::string seen(const std::optional<bool>& b) { return b ? (*b ? "true" : "false") : "unknown"; }
std::string corners(const fwRect& r) {
  return fmt::format("{},{}-{},{}", r.X, r.Y, r.X + r.W, r.Y + r.H);
}
}  // namespace

std::pair<std::string, std::string> fwWindowCheck(const fwZSeen& s) {
  std::string view = "no view";
  if (s.view) view = fmt::format("view visible={} bounds={}x{}", *s.view, s.rect.W, s.rect.H);
  std::string front;
  for (const auto& f : s.front)
    front += fmt::format(" [{} top={} {} game={}]", f.exe.empty() ? "unknown" : f.exe, seen(f.topmost),
                         f.rect ? corners(*f.rect) : "unknown", f.game);
  return {view, fmt::format("visible={} cloaked={} topmost={} owner-is-game={} rect={}; in front of it:{}", s.visible,
                            s.cloaked ? (*s.cloaked ? "1" : "0") : "unknown", seen(s.topmost), seen(s.ownerIsGame),
                            corners(s.rect), front.empty() ? " none" : front)};
}
}  // namespace ov::browser
