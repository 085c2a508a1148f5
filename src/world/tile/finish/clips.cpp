// Clip distances: stages pick their own, the tile raises them to a floor per node family.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "world/tile/finish/build_passes.h"
#include "world/tile/finish/size_passes.h"

namespace ov::tile {
namespace clips_impl {

// A floor for the names that fit the pattern. A distance already at or above min stays as it is.
struct ClipRow {
  std::string_view pattern;  // a trailing "*" matches every name that begins with the rest
  int64_t min;
};
// The first matching row decides, so the order matters ("bld_steps" before "bld_*").
constexpr ClipRow kRows[] = {
    {"street3p", 1700},     {"roadMarks", 1700},     {"buslane3", 1700},    {"streetLamps", 1700},
    {"powerPoles", 1700},   {"powerWires", 1200},    {"ovwSig_*", 1700},    {"signs", 1200},
    {"signPosts", 1200},    {"streetNames3", 1200},  {"hwySigns3", 2000},   {"street3s", 1700},
    {"street3", 1700},      {"walks3", 1700},        {"walks3v", 1700},     {"sidewalks", 1700},
    {"guardrails", 1700},   {"barriers3", 1200},     {"lawn*", 1700},       {"flowerBeds", 1000},
    {"bld3_fine", 1000},    {"bld3_names*", 1200},   {"bld3_parts*", 1700}, {"bld3_solid", 1700},
    {"bld3_signs", 1200},   {"bld3_walls*", 2500},   {"bld3_core*", 2500},  {"bld3_flat", 2500},
    {"bld3_roofs", 2500},   {"bld_steps", 1000},     {"bld_shutter", 1000}, {"bld_porch", 1200},
    {"bld_steel", 2000},    {"bld_*", 1700},         {"walls*", 2500},      {"roofs_*", 2500},
    {"roads_*", 2500},      {"garage3", 2500},       {"trees*", 2500},      {"bridges*", 2500},
    {"landmarks3", 2500},   {"ovwWater", 2500},      {"ovwWater_sea", 2500}, {"ovwWater_river", 2500},
    {"ovwWaterIce", 2500},  {"wa3Solid", 1700},      {"wa3Pads", 1700},     {"wa3Kit", 1700},
    {"wa3Reeds", 1200},     {"wa3Trees", 2500},      {"wa3Tender", 2000},   {"ovwDraw_*", 2500},
    {"tunnel3*", 1700},     {"rl3Kit", 1200},        {"rl3KitC", 1200},     {"rl3Decal", 1000},
    {"rlLeaves", 900},      {"rlSlush", 1000},       {"rlWeigh*", 1200},    {"rail3Struct", 2500},
    {"rail3*", 1700},       {"ovwRX*", 1200},        {"air3Lit", 2500},     {"air3Rwy", 2500},
    {"air3*", 1700},        {"lx3Farm", 2500},       {"lx3Plants", 2500},   {"lx3Piste", 2500},
    {"lx3Deco", 1700},      {"lx3Crop_*", 1700},     {"lx3Sign", 1200},     {"lampPools", 1700},
    {"ovwPuddles", 1000},   {"bld3_inter", 2500},    {"winGlass*", 1500},   {"winSolid*", 1500},
    {"winRooms", 1500},     {"wetStreaks", 1200},    {"xmasLit", 1700},     {"xmasDeco", 1000},
    {"pumpkins", 900},      {"pumpkinsLit", 1000},   {"deco3", 1200},
};
// Ties the table to its row count: adding or removing a row fails to compile until this number
// changes too. The order of the rows is not checked.
static_assert(std::size(kRows) == 83);

// With a star, the name is cut to the stem's length before the compare, so a shorter name fails
// and one equal to the stem passes, as "ovwSig_" does for "ovwSig_*".
bool matches(std::string_view pattern, std::string_view name) {
  if (!pattern.empty() && pattern.back() == '*') return name.substr(0, pattern.size() - 1) == pattern.substr(0, pattern.size() - 1);
  return name == pattern;
}

}  // namespace clips_impl

int64_t wl3ClipFor(std::string_view name, int64_t clip) {
  // Must come before the lookup, or std::max would turn a 0 for "deco3" into 1200.
  if (clip <= 0) return clip;
  // "rail3Struct" gets 2500 from its own row; if that row stood after "rail3*", the search would
  // stop there and give 1700.
  for (const auto& r : clips_impl::kRows)
    if (clips_impl::matches(r.pattern, name)) return std::max(clip, r.min);
  return clip;
}

// The family name goes before the mesh name, so a node whose mesh is called "street3s2" still gets
// 1700 through the family "street3s", while the mesh name alone fits no row. A second run changes
// nothing, since std::max keeps what was raised.
void wl3Clips(wtTileIn& t, std::vector<wsNode>& nodes) {
  if (t.detail() < 3) return;
  for (auto& n : nodes)
    if (n.Mesh && !n.NonRender) n.ClipDist = wl3ClipFor(n.Family.empty() ? n.Mesh->Name : n.Family, n.ClipDist);
}

}  // namespace ov::tile
