/*
 * Turns a remote's or pointer's input, given as text, into JSON parameter strings for key and
 * mouse events, and reads a page size back out of a JSON reply. Pointer input takes two steps:
 * fwParseMouse checks the raw strings and yields a command with positions as fractions of the
 * view, then fwMouseParams scales it by the view's CSS size. Nothing here keeps state or sends
 * anything; bad input gives an empty result.
 */
#include "browser/input.h"

#include <cmath>
#include <cstdio>

#include "base/json.h"
#include "base/text.h"
namespace ov::browser {
namespace {
struct RemoteKey {
  const char *name, *key, *code;
  int vk;
  const char* text;  // nullptr: types nothing
};
constexpr RemoteKey kRemoteKeys[] = {
    {"up", "ArrowUp", "ArrowUp", 38, nullptr},
    {"down", "ArrowDown", "ArrowDown", 40, nullptr},
    {"left", "ArrowLeft", "ArrowLeft", 37, nullptr},
    {"right", "ArrowRight", "ArrowRight", 39, nullptr},
    {"enter", "Enter", "Enter", 13, "\r"},
    {"space", " ", "Space", 32, " "},
    {"k", "k", "KeyK", 75, "k"},
    {"f", "f", "KeyF", 70, "f"},
    {"m", "m", "KeyM", 77, "m"},
    {"backspace", "Backspace", "Backspace", 8, nullptr},
    {"chup", "PageUp", "PageUp", 33, nullptr},
    {"chdown", "PageDown", "PageDown", 34, nullptr},
    {"guide", "g", "KeyG", 71, "g"},
};


// Drops the sign of a rounded zero for zero or one decimals: -0.04 with one decimal prints as
// "-0.0" and is returned as "0.0".
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s == "-0" || s == "-0.0") s.erase(0, 1);
  return s;
}

void skipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}
bool expect(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}
}  // namespace

// Invalid UTF-8 is replaced instead of making dump throw. The result includes its quotes, so
// callers paste it in as a whole JSON value.
std::string fwJSONText(std::string_view s) {
  return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<fwCmd> fwParseMouse(std::string_view kind, std::string_view xs, std::string_view ys,
                                  std::string_view dys, std::string_view held, std::string_view unit) {
  if (kind != "down" && kind != "up" && kind != "move" && kind != "wheel") return std::nullopt;
  double x, y;
  if (!parseDouble(xs, x) || !parseDouble(ys, y)) return std::nullopt;
  // A slight overshoot at the edge is accepted and clamped below: 1.03 becomes 1.0, while 1.2
  // rejects the event. NaN needs its own test because it passes every range comparison.
  if (std::isnan(x) || std::isnan(y) || x < -0.05 || x > 1.05 || y < -0.05 || y > 1.05) return std::nullopt;
  double dy = 0;
  // A bad wheel distance only becomes 0; unlike a bad position, it doesn't reject the command.
  if (!parseDouble(dys, dy) || std::isnan(dy) || dy > 5000 || dy < -5000) dy = 0;
  const bool page = unit == "page";
  // In page units dy counts view heights, so the limit is 3 rather than 5000.
  if (page && (dy > 3 || dy < -3)) dy = 0;
  fwCmd c;
  c.Op = "mouse";
  c.Kind = std::string(kind);
  c.X = std::clamp(x, 0.0, 1.0);
  c.Y = std::clamp(y, 0.0, 1.0);
  c.DY = dy;
  c.Held = held == "1";
  c.Page = page;
  return c;
}

// Names match exactly, and an unknown one gives an empty list. The order matters: key down, then
// the character if the key types one, then key up. So "enter" gives three events and "up" two.
std::vector<std::string> fwKeyEvents(std::string_view name) {
  for (const auto& k : kRemoteKeys) {
    if (name != k.name) continue;
    const std::string four = ",\"key\":" + fwJSONText(k.key) + ",\"code\":" + fwJSONText(k.code) +
                             ",\"windowsVirtualKeyCode\":" + std::to_string(k.vk) +
                             ",\"nativeVirtualKeyCode\":" + std::to_string(k.vk);
    std::vector<std::string> ev;
    ev.push_back("{\"type\":\"rawKeyDown\"" + four + "}");
    if (k.text)
      ev.push_back("{\"type\":\"char\"" + four + ",\"text\":" + fwJSONText(k.text) + ",\"unmodifiedText\":" + fwJSONText(k.text) +
                   "}");
    ev.push_back("{\"type\":\"keyUp\"" + four + "}");
    return ev;
  }
  return {};
}

std::vector<std::string> fwMouseParams(const fwCmd& c, double cssW, double cssH) {
  const std::string at = ",\"x\":" + fixed(cssW * c.X, 1) + ",\"y\":" + fixed(cssH * c.Y, 1);
  std::vector<std::string> out;
  if (c.Kind == "down") {
    // Moves the pointer to the spot with no button held before pressing there.
    out.push_back("{\"type\":\"mouseMoved\"" + at + ",\"button\":\"none\",\"buttons\":0}");
    out.push_back("{\"type\":\"mousePressed\"" + at + ",\"button\":\"left\",\"buttons\":1,\"clickCount\":1}");
  } else if (c.Kind == "up") {
    out.push_back("{\"type\":\"mouseReleased\"" + at + ",\"button\":\"left\",\"buttons\":0,\"clickCount\":1}");
  } else if (c.Kind == "move") {
    if (c.Held) out.push_back("{\"type\":\"mouseMoved\"" + at + ",\"button\":\"left\",\"buttons\":1}");
    else out.push_back("{\"type\":\"mouseMoved\"" + at + ",\"button\":\"none\",\"buttons\":0}");
  } else if (c.Kind == "wheel") {
    double d = c.DY;
    // Half a page on a view 800 high becomes 400 pixels.
    if (c.Page) d *= cssH;
    // Distances under half a pixel would print as 0, so no event is made. The negated test lets
    // NaN through, which isfinite then stops.
    if (!(d > -0.5 && d < 0.5) && std::isfinite(d))
      out.push_back("{\"type\":\"mouseWheel\"" + at + ",\"deltaX\":0,\"deltaY\":" + fixed(d, 0) + "}");
  }
  return out;
}

// Scans the text for "value":[w,h] without a full JSON parse; "value": [1280, 720] gives 1280 by
// 720. A "value" followed by another shape, a negative number included, is passed over and the
// search goes on.
fwSize fwParseSize(std::string_view s) {
  static constexpr std::string_view kKey = "\"value\"";
  for (size_t pos = s.find(kKey); pos != std::string_view::npos; pos = s.find(kKey, pos + 1)) {
    size_t i = pos + kKey.size();
    skipSpace(s, i);
    if (!expect(s, i, ':')) continue;
    skipSpace(s, i);
    if (!expect(s, i, '[')) continue;
    skipSpace(s, i);
    double w, h;
    size_t j = i;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
    if (j == i) continue;
    const bool wOK = parseDouble(s.substr(i, j - i), w);
    i = j;
    skipSpace(s, i);
    if (!expect(s, i, ',')) continue;
    skipSpace(s, i);
    j = i;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
    if (j == i) continue;
    const bool hOK = parseDouble(s.substr(i, j - i), h);
    i = j;
    skipSpace(s, i);
    if (!expect(s, i, ']')) continue;
    // The first match decides.
    if (!wOK || !hOK || w < 50 || w > 10000 || h < 50 || h > 10000) return {};
    return {true, w, h};
  }
  return {};
}
}  // namespace ov::browser
