// Seasons of the ground: fall and winter copies of the ground texture, the seasons line
// of tile.xml, the seasonal shared sheets and the seasonal file names.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtTileIn;

struct wg3RGBs {
  double r = 0, g = 0, b = 0;
};
// Season 1 fall, 2 winter; any other code leaves the colour.
wg3RGBs wg3SeasonPix(int season, double r, double g, double b);
// A seasonal copy of the picture after up to `halvings` halvings (never below 8 px wide).
ddsImage wg3SeasonImg(const ddsImage& pic, int season, int halvings);
// Adds the fall and winter copies of the ground picture and the seasons line. limit is
// the largest edge of the copies (at least 256); set is the shared sheet set, if any.
void wg3Seasons(const wtTileIn& t, wl2Out& out, const ddsImage& picture, int limit, const wl3SharedSet* set);
// Paints fallen leaves over a tileable picture spanning `metres`.
void lx3FallLeaves(ddsImage& pic, double metres);
// File names the prune of unused tile textures keeps.
bool wg3IsSeasonTex(std::string_view file);
// The decoration's part of the seasons line (land/decoration, wd3SeasonPart); the build
// driver fills the hook (wtInstallStages), and without it the seasons fail.
std::function<std::string(const wtTileIn&, const wl2Out&, const wl3SharedSet*)>& wg3SeasonPartHook();
}  // namespace ov::tile
