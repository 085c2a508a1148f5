// Where a browser view goes: the wanted-rectangle check, fractions to pixels, the
// show/hide decision with its reason word, the release rule and the zoom rules.
// Pure functions of their arguments.
#pragma once
#include <string>
#include <string_view>
#include "browser/state.h"
namespace ov::browser {
struct fwPlace {
  bool Show = false;
  std::string Why;
  fwRect R, Cut;
  bool operator==(const fwPlace&) const = default;
};

struct fwFacts {
  bool on = false, open = false, cover = false;
  fwRectF rect;
  bool found = false, minimized = false, fullscreen = false;
  int focus = 0;  // 1 the game's window, 2 the view's own window, 0 anything else
  fwRect client;
  bool ready = false, failed = false;
  fwRectF cut;
};

bool fwValidF(double x, double y, double w, double h, double r);
bool fwMap(fwRect client, fwRectF f, fwRect& out);
fwPlace fwDecide(const fwFacts& in);
bool fwShouldFree(bool running, bool wanted, Clock::time_point lastWant, Clock::time_point now);
bool fwProbeTrue(std::string_view reply);
double fwPhoneZoom(int widthPx, double dpi);
double fwDesktopZoom(int widthPx, double dpi);
double fwTVZoom(int widthPx, double dpi);
}  // namespace ov::browser
