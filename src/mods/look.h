// The UI's colour looks and the built-in site fonts: the route that saves a look and
// the route that serves the fonts and their licence texts.
#pragma once
#include <functional>
#include <string>
namespace ov::http { class Mux; }
namespace ov::mods {
// Changes the program's icon to the look's ("ovblue" for the default), run as a
// background task after a look was saved. Set at start to the desktop helpers' icon
// change; empty (nothing to change) until those land.
extern std::function<void(const std::string& look)> applyVornIcon;
// /api/look and /fonts/.
void lookRoutes(http::Mux& mux);
inline constexpr const char* kFontCache = "max-age=604800";
}  // namespace ov::mods
