// Where a browser view goes: the wanted-rectangle check, fractions to pixels, the
// show/hide decision with its reason word, the release rule, the zoom rules and the
// window check's words. Pure functions of their arguments.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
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

// What the window check saw of the view's window and of those in front of it. A fact this
// system does not tell (a window the compositor hides, the top-most mark, the owner, where
// another program's window lies) stays none and is said "unknown", never guessed.
struct fwZSeen {
  std::optional<bool> view;  // the view's own visibility; none: no view
  bool visible = false;
  std::optional<bool> cloaked, topmost, ownerIsGame;
  fwRect rect;
  struct Front {
    std::string exe;  // "" when it cannot be read
    std::optional<bool> topmost;
    std::optional<fwRect> rect;
    bool game = false;
  };
  std::vector<Front> front;  // nearest first
};
// The two lines the window check logs: "view visible=... bounds=WxH" (or "no view"), then
// "visible=... cloaked=... topmost=... owner-is-game=... rect=l,t-r,b; in front of it:...".
std::pair<std::string, std::string> fwWindowCheck(const fwZSeen& s);
}  // namespace ov::browser
