// Pointer, key and text input for the browser views: the bus side's checks and the
// DevTools parameter texts the engine sends for them.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "browser/engine.h"
namespace ov::browser {
// The pointer command of a mod request, or none when the request is refused.
std::optional<fwCmd> fwParseMouse(std::string_view kind, std::string_view x, std::string_view y, std::string_view dy,
                                  std::string_view held, std::string_view unit);
// The "Input.dispatchKeyEvent" parameter texts of one press of a remote key; empty for
// a name that is not a remote key.
std::vector<std::string> fwKeyEvents(std::string_view name);
// A text as a JSON string for a DevTools message; invalid UTF-8 is replaced, never thrown.
std::string fwJSONText(std::string_view s);
// The "Input.dispatchMouseEvent" parameter texts of one mouse command on a page of
// cssW × cssH CSS pixels.
std::vector<std::string> fwMouseParams(const fwCmd& c, double cssW, double cssH);
struct fwSize {
  bool ok = false;
  double w = 0, h = 0;
};
// The page size from the reply of "[innerWidth,innerHeight]".
fwSize fwParseSize(std::string_view reply);
// The user agent of the surface "phone".
inline constexpr std::string_view kPhoneUA =
    "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Mobile "
    "Safari/537.36";
}  // namespace ov::browser
