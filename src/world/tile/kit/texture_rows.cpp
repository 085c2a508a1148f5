/*
 * Finds a texture's family from its name and reads row order and v direction from that family's
 * table row. The functions that take a name go through wtTexOf to the row and turn the picture if
 * the row asks for it; wtMeshV reads the same row for the mesh side. Stored order and v belong
 * together: changing just one of them in a row turns that family upside down in the game.
 */
#include "world/tile/kit/texture_rows.h"

#include <cctype>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {

const std::vector<wtTexRow>& wtTexRows() {
  using R = wtRows;
  using V = wtVFrom;
  using T = wtTurnedBy;
  // The rows must stand in the order of wtTex, because wtTexRowOf uses the enum value as an index.
  // A family added or moved in only one of the two places would give other families the wrong row.
  static const std::vector<wtTexRow> rows{
      {wtTex::ground, "ground picture", R::reversed, V::top, T::writer,
       "ground_X_Y and its looks (ground_X_Y_fall, _winter, _snow, _dust, _frost): the Hub's photo below detail 3, "
       "the painted ground at detail 3; painted first row north, encoded upside down by the tile's texture step, "
       "the ground mesh's v = row / (n − 1)"},
      {wtTex::farGround, "far ground", R::painted, V::bottom, T::writer,
       "far_X_Y and its winter and snow looks: first row the grid's row 0 (north), the far mesh's v = 1 − r / (m − 1)"},
      {wtTex::farPalette, "far palette", R::painted, V::bottom, T::writer,
       "fbld_pal: slot s painted at row 4 × ⌊s / 16⌋, addressed at v = 1 − (⌊s / 16⌋ + 0.5) / 16"},
      {wtTex::farWindows, "far windows", R::painted, V::bottom, T::writer,
       "fbld_win: the lit panes addressed at v = 1 − (8 r + 4.5) / 128"},
      {wtTex::flipSheet, "flip-set sheet", R::reversed, V::top, T::writer,
       "the flip set's names at detail 3 (street3, walk3, the building, city, sign, water, rail and decoration "
       "sheets): encoded upside down, addressed as painted"},
      {wtTex::flipBelow3, "flip-set name below detail 3", R::painted, V::top, T::writer,
       "the flip set's names on a tile below detail 3 (lamp_lit): encoded as painted, addressed as painted"},
      {wtTex::painterSheet, "sheet stored reversed by its painter", R::reversed, V::top, T::painter,
       "m3_… (the material sheets, the barrier sheets among them), bar3, barfab3, lx3_atlas, lx3np_X_Y, the "
       "bld3_surf_… looks, the city sheets' normal maps bld3_cityX_n: painted, then stored upside down by their own "
       "code, addressed as painted"},
      {wtTex::roadLife, "road-life sheet", R::painted, V::bottom, T::writer,
       "rl3_atlas, rl3_decal, rl3_lit: stored as painted, v counted up from the bottom row (rlUV)"},
      {wtTex::tree3, "detail-3 tree atlas", R::painted, V::bottom, T::writer,
       "tree at detail 3: stored as painted, its foliage bright at the top rows; the crowns' tops at v 0.97 and "
       "their feet at 0.03 meet those rows only counted from the bottom"},
      {wtTex::other, "other texture", R::painted, V::top, T::writer,
       "every other texture (the generation-1 and -2 textures, the per-tile sheets, lawns, crops): stored and "
       "addressed as painted"},
  };
  return rows;
}

const wtTexRow& wtTexRowOf(wtTex f) { return wtTexRows()[size_t(f)]; }

// The first match wins. The flip set is asked before the prefixes, so a name in it never reaches
// the tests below, whatever it begins with.
wtTex wtTexOf(std::string_view name, bool detail3) {
  if (auto slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // A bare ".dds" is left as it is, since removing the ending would leave no name.
  if (name.size() > 4 && name.substr(name.size() - 4) == ".dds") name.remove_suffix(4);
  const auto starts = [&](std::string_view p) { return name.substr(0, p.size()) == p; };
  if (wl3FlipSet().count(name) > 0) return detail3 ? wtTex::flipSheet : wtTex::flipBelow3;
  if (starts("ground_")) return wtTex::ground;
  // The digit tells far_12_7 from other names that begin with far_. The cast is needed because
  // isdigit is undefined for negative char values.
  if (starts("far_") && name.size() > 4 && std::isdigit(static_cast<unsigned char>(name[4]))) return wtTex::farGround;
  if (name == "fbld_pal") return wtTex::farPalette;
  if (name == "fbld_win") return wtTex::farWindows;
  if (starts("rl3_")) return wtTex::roadLife;
  // (A flip-set sheet's normal map, "…_n", is painted and stored upside down by the sheet's painter.)
  const bool flipNormal = name.size() > 2 && name.substr(name.size() - 2) == "_n" &&
                          wl3FlipSet().count(name.substr(0, name.size() - 2)) > 0;
  if (starts("m3_") || starts("lx3np_") || starts("bld3_surf_") || name == "bar3" || name == "barfab3" ||
      name == "lx3_atlas" || flipNormal)
    return wtTex::painterSheet;
  // Below detail 3 the same name falls through to other, whose v counts from the top.
  if (name == "tree" && detail3) return wtTex::tree3;
  return wtTex::other;
}

bool wtStoresReversed(wtTex f) { return wtTexRowOf(f).stored == wtRows::reversed; }

ddsImage wtStoredRows(wtTex f, const ddsImage& painted) {
  return wtStoresReversed(f) ? imgFlipRows(painted) : painted;
}

// A painterSheet is stored reversed yet gives false here: its rows arrive already turned, and a
// second turn would restore the painted order.
bool wtWriterReverses(std::string_view name, bool detail3) {
  const wtTexRow& r = wtTexRowOf(wtTexOf(name, detail3));
  return r.turnedBy == wtTurnedBy::writer && r.stored == wtRows::reversed;
}

ddsImage wtWrittenRows(std::string_view name, bool detail3, const ddsImage& pic) {
  return wtWriterReverses(name, detail3) ? imgFlipRows(pic) : pic;
}

// A point a quarter of the way down gets 0.25 in ground and 0.75 in roadLife.
double wtMeshV(wtTex f, double fromTop) { return wtTexRowOf(f).v == wtVFrom::top ? fromTop : 1 - fromTop; }

bool wtShowsAsPainted(const wtTexRow& r, wtGameV g) {
  // Exactly one turn counts, because two cancel out. In ground a point 0.25 from the top has v =
  // 0.25; counted up from the last stored row, which is the painted first row, it lands where it
  // was painted.
  const bool turned = (r.stored == wtRows::reversed) != (r.v == wtVFrom::bottom);
  return g == wtGameV::upFromLastRow ? turned : !turned;
}

}  // namespace ov::tile
