// Twenty small material pictures (bricks, vinyl siding, plaster, architectural
// shingles, ribbed metal panels), each with the size in metres one copy covers:
// decoded once per process, sampled with wrap-around bilinear filtering, tinted into
// band painters of the surface sheet and laid out as the metal wall texture.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

struct w3RealTexSrc {
  double w = 0, h = 0;   // metres one copy of the picture covers
  const char* src = "";  // how the picture was made
  const char* b64 = "";  // baseline JPEG, standard base64
};
const std::map<std::string, w3RealTexSrc, std::less<>>& w3RealSources();

struct w3RealTex {
  int W = 0, H = 0;
  std::vector<double> p;  // 3 per pixel, rows from the top
  double tw = 0, th = 0;
  w3RGB mean;
  // Colour at (u, v), one unit per picture, repeating, bilinear; v grows downward.
  w3RGB at(double u, double v) const;
};
// The decoded picture, or nothing for an unknown name or one that failed to decode.
const w3RealTex* w3RealGet(std::string_view name);

// A band painter at band coordinates (u 0..4 across, v 0..1 up the repeat).
using w3BandPainter = std::function<w3RGB(double u, double v)>;
// The picture repeated to fit the band and tinted toward target with strength k;
// mode 1 lays lap siding as ten courses per band repeat.
std::optional<w3BandPainter> w3RealBand(std::string_view name, int mode, int64_t seed, double k, w3RGB target);
// The real-picture painter of a surface band, or nothing for a band without one.
std::optional<w3BandPainter> w3RealSurf(int64_t band);

inline constexpr const char* kW3RealMetalNames[8] = {"rpanel_galvalume",  "rpanel_polar_white", "rpanel_tan",
                                                     "rpanel_ash_grey",   "rpanel_barn_red",    "rpanel_light_stone",
                                                     "rpanel_fern_green", "rpanel_hawaiian_blue"};

}  // namespace ov::tile
