// The texture table against the files: for each family, a mark near the top-left of the
// painted picture (the north-west of a ground picture) goes through the family's own
// writer into stored rows, and a mesh of the family carries the UV of the point that is
// to show it; the table's row must say where the mark was stored, how the v was written,
// and so where the mark lands under either way a game may count v. A writer or mesh that
// turns its rows without its row, or a row changed without them, fails here.
#include "world/tile/kit/texture_rows.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "render.h"
#include "shapes_reader.h"
#include "tile_scene.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/far/far_bld.h"
#include "world/tile/far/far_palette.h"
#include "world/tile/far/far_tile.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/land/stages.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/sheets.h"
#include "world/tile/test_util.h"
#include "world/tile/tile_build_test_util.h"
#include "world/tile/water/life.h"
#include "world/tile/water/sheets.h"

namespace {
using namespace ov::tile;
using namespace ov::tile::testutil;
namespace fs = std::filesystem;

using RGB = std::array<double, 3>;
double dist(const RGB& a, const RGB& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
// The mean of the 3 × 3 texels around a point given as fractions of the picture.
RGB around(const ddsImage& im, double fx, double fy) {
  const int cx = std::clamp(int(fx * im.W), 1, im.W - 2), cy = std::clamp(int(fy * im.H), 1, im.H - 2);
  RGB m{0, 0, 0};
  for (int y = cy - 1; y <= cy + 1; y++)
    for (int x = cx - 1; x <= cx + 1; x++)
      for (int k = 0; k < 3; k++) m[size_t(k)] += im.at(x, y)[k] / 9.0;
  return m;
}

// A picture of one colour with its top-left eighth by eighth marked red: a ground photo
// whose north-west corner is marked.
ddsImage marked(int side) {
  ddsImage p = flatPicture(side, side, 96, 124, 64);
  for (int y = 0; y < side / 8; y++)
    for (int x = 0; x < side / 8; x++) p.at(x, y)[0] = 224, p.at(x, y)[1] = 36, p.at(x, y)[2] = 30;
  return p;
}

std::vector<tileview::ShapeMesh> meshesOf(const fs::path& shapes) { return tileview::readShapes(readBytes(shapes)); }
const tileview::ShapeMesh& meshNamed(const std::vector<tileview::ShapeMesh>& ms, const std::string& prefix) {
  for (const auto& m : ms)
    if (m.name.rfind(prefix, 0) == 0 && !m.P.empty()) return m;
  throw std::runtime_error("no mesh " + prefix);
}
// The UV of a mesh's vertex at the ground's north-west corner (x = z = 0).
std::array<float, 2> cornerUV(const tileview::ShapeMesh& m) {
  for (size_t i = 0; i < m.P.size(); i++)
    if (m.P[i][0] == 0 && m.P[i][2] == 0) return m.UV.at(i);
  throw std::runtime_error(m.name + ": no vertex at the north-west corner");
}

struct Family {
  std::string what;
  std::string name;  // the texture's name, as its family is found by
  bool detail3 = false;
  wtTex family = wtTex::other;
  wtRows rows = wtRows::painted;  // what today's files hold: the rows stored
  wtVFrom v = wtVFrom::top;       // and the way the meshes count v
  ddsImage stored;                // the written DDS, decoded: its rows as stored
  std::array<float, 2> uv{};      // the UV the family's mesh wrote for the point
  double px = 0, py = 0;          // where that point is in the painted picture, from its top left
  RGB mark{}, mirror{};           // the painted colour there, and at the point mirrored top to bottom
  // The point in the painted picture that the UV is to show.
  Family& shows(const ddsImage& painted, double x, double y, double markX, double markY) {
    px = x, py = y;
    mark = around(painted, markX, markY), mirror = around(painted, markX, 1 - markY);
    return *this;
  }
};
Family family(std::string what, std::string name, bool detail3, wtTex f, wtRows rows, wtVFrom v) {
  Family out;
  out.what = std::move(what), out.name = std::move(name), out.detail3 = detail3, out.family = f, out.rows = rows;
  out.v = v;
  return out;
}

// A small tile (5 × 5 heights, two trees) on a photo with a marked north-west corner, built
// by the program's driver at a detail: its ground and its tree texture. In a temperate
// lowland, where the ground stays green and the trees stand.
struct BuiltTile {
  TempDir dir;
  fs::path tile;
  std::string ground;
  std::vector<tileview::ShapeMesh> meshes;
  explicit BuiltTile(int64_t detail, const ddsImage& photo = marked(64)) {
    wtTileIn t = makeTile(2, 5, 6);
    placeTile(t, 9.5, 48.5);
    ground = fmt::format("ground_{}_{}", t.X, t.Y);
    t.Img = jpegText(photo);
    t.Detail = detail;
    t.DetailSet = true;
    tile = dir / "g3" / "t";
    buildTileFiles(t, tile, 0.25);
    meshes = meshesOf(tile / "tile.i3d.shapes");
  }
  ddsImage texture(const std::string& name) const {
    const fs::path file = tile / (name + ".dds");
    if (!fs::exists(file)) {
      std::string there;
      for (const auto& e : fs::directory_iterator(tile)) there += " " + e.path().filename().string();
      throw std::runtime_error(file.string() + " not written; the tile has" + there);
    }
    return decodeDDS(readBytes(file));
  }
};

// The ground mesh's north-west corner shows the photo's first row and column.
Family groundOf(const BuiltTile& b, bool detail3) {
  Family f = family(detail3 ? "the ground at detail 3" : "the ground at detail 0", b.ground, detail3, wtTex::ground,
                    wtRows::reversed, wtVFrom::top);
  f.stored = b.texture(b.ground);
  f.uv = cornerUV(meshNamed(b.meshes, "ground"));
  return f.shows(marked(64), 0, 0, 1.0 / 16, 1.0 / 16);
}

// A flat far tile of 3 × 3 heights on a photo, its colours kept as sent.
wfTileIn farInput(const ddsImage& photo) {
  wfTileIn in;
  in.v = 2, in.z = 12, in.x = 2048, in.y = 1361, in.units = 1000, in.n = 3, in.hmin = 212, in.hq = 0.1;
  in.h = base64(std::string(2 * 9, '\0'));
  in.img = jpegText(photo);
  in.ph = "as sent";
  return in;
}

// The far mesh's north-west corner shows the far picture's first row and column.
Family farGround() {
  TempDir d;
  buildFarFiles(farInput(marked(64)), d / "far", 1);
  Family f = family("the far ground", "far_2048_1361", false, wtTex::farGround, wtRows::painted, wtVFrom::bottom);
  f.stored = decodeDDS(readBytes(d / "far" / "far_2048_1361.dds"));
  f.uv = cornerUV(meshNamed(meshesOf(d / "far" / "far.i3d.shapes"), "far"));
  return f.shows(marked(64), 0, 0, 1.0 / 16, 1.0 / 16);
}

// One tall block coloured #000000: palette slot 32, the first block of the painted third row.
Family farPalette() {
  TempDir d;
  wfbIn a;
  a.v = 2, a.state = "ready", a.z = 12, a.x = 2048, a.y = 1361, a.units = 800, a.hmin = 100;
  wfbBldIn b;
  b.p = {{100, 100}, {130, 100}, {130, 130}, {100, 130}};
  b.h = 40, b.g = 120, b.hasG = true, b.k = "office", b.c = "#000000";
  a.b.push_back(b);
  buildFarBldFiles(a, d / "farb", 1);
  Family f = family("the far palette", "fbld_pal", false, wtTex::farPalette, wtRows::painted, wtVFrom::bottom);
  f.stored = decodeDDS(readBytes(d / "farb" / "fbld_pal.dds"));
  f.uv = meshNamed(meshesOf(d / "farb" / "fbld.i3d.shapes"), "fb_").UV.at(0);
  return f.shows(wfbPalette(), 0.5 / 16, 2.5 / 16, 0.5 / 16, 2.5 / 16);
}

// A flip-set sheet as the shared set encodes it: the water atlas, whose cell 1 (top row)
// the water meshes show at wa3Mid.
Family flipSheet() {
  wl3SharedSet set;
  wa3AddShared(set);
  Family f = family("a flip-set sheet", "wa3_atlas", true, wtTex::flipSheet, wtRows::reversed, wtVFrom::top);
  f.stored = decodeDDS(set.files.bytes("wa3_atlas"));
  f.uv = wa3Mid(1);
  return f.shows(wa3Textures().atlas, 0.375, 0.125, 0.375, 0.125);
}

// A road-life sheet as the shared set encodes it, and a flat fill of its top row of cells
// where the road-life meshes put it (rlUV).
Family roadLife() {
  wl3SharedSet set;
  rl3AddShared(set);
  const rl3Cell cell = rl3Fill(2);
  const double px = (cell[0] + 32) / 512.0, py = (cell[1] + 32) / 512.0;
  Family f = family("a road-life sheet", "rl3_atlas", true, wtTex::roadLife, wtRows::painted, wtVFrom::bottom);
  f.stored = decodeDDS(set.files.bytes("rl3_atlas"));
  f.uv = rlUV(cell, 0.5, 0.5);
  return f.shows(rl3Sheets().at("rl3_atlas"), px, py, px, py);
}

// The detail-3 tree atlas as the driver writes it, and the top of a tree's crown, which
// is to show the foliage its painter lights at the top rows.
Family tree3(const BuiltTile& b) {
  wsMesh m;
  wl3AddTree(m, 0, 4, 10, 0, 10, 12);
  size_t top = 0;
  for (size_t i = 0; i < m.P.size(); i++)
    if (m.P[i][1] > m.P[top][1]) top = i;
  Family f = family("the tree atlas", "tree", true, wtTex::tree3, wtRows::painted, wtVFrom::bottom);
  f.stored = b.texture("tree");
  f.uv = m.UV[top];
  return f.shows(wl3TreeTexture(), m.UV[top][0], 0.03, m.UV[top][0], 0.03);
}

TEST(TextureRows, AMarkedTexelLandsWhereTheTableSays) {
  const BuiltTile d0(0), d3(3);
  std::vector<Family> families{groundOf(d0, false), groundOf(d3, true), farGround(), farPalette(),
                               flipSheet(),         roadLife(),         tree3(d3)};
  for (const Family& f : families) {
    SCOPED_TRACE(f.what);
    const wtTexRow& row = wtTexRowOf(f.family);
    EXPECT_EQ(wtTexOf(f.name, f.detail3), f.family);
    EXPECT_EQ(row.stored, f.rows);
    EXPECT_EQ(row.v, f.v);
    ASSERT_GT(dist(f.mark, f.mirror), 40) << "the mark and its mirror look alike";
    // Which end of the stored rows holds the mark.
    const RGB top = around(f.stored, f.px, f.py), bottom = around(f.stored, f.px, 1 - f.py);
    const bool storedPainted = dist(top, f.mark) < dist(bottom, f.mark);
    EXPECT_EQ(storedPainted, row.stored == wtRows::painted)
        << "stored " << top[0] << " " << top[1] << " " << top[2] << " at the top, " << bottom[0] << " " << bottom[1]
        << " " << bottom[2] << " at the bottom; painted " << f.mark[0] << " " << f.mark[1] << " " << f.mark[2];
    // How the mesh's v counts.
    EXPECT_NEAR(f.uv[0], f.px, 0.04);
    const double v = f.uv[1];
    EXPECT_NEAR(v, row.v == wtVFrom::top ? f.py : 1 - f.py, 0.04);
    EXPECT_EQ(wtMeshV(f.family, f.py), row.v == wtVFrom::top ? f.py : 1 - f.py);
    // Where the mark lands under each way of counting.
    for (wtGameV g : {wtGameV::upFromLastRow, wtGameV::downFromFirstRow}) {
      const double storedRow = g == wtGameV::upFromLastRow ? 1 - v : v;
      const RGB seen = around(f.stored, f.uv[0], storedRow);
      const bool asPainted = dist(seen, f.mark) < dist(seen, f.mirror);
      EXPECT_EQ(asPainted, wtShowsAsPainted(row, g)) << (g == wtGameV::upFromLastRow ? "v up" : "v down");
    }
  }
}

// The viewer reads every texture by one way of counting v, so the two grounds show as such
// a game shows them: a detail-0 tile and a far tile, each on a photo whose north band is
// red, drawn from above (north up). Under v counted up from the last stored row, the
// game's, both bands lie north; under v counted down from the first row both lie south,
// and the viewer names both grounds mirrored.
TEST(TextureRows, OneRuleShowsTheDetailGroundAgainstTheFarGround) {
  ddsImage band = flatPicture(64, 64, 96, 124, 64);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 64; x++) band.at(x, y)[0] = 224, band.at(x, y)[1] = 36, band.at(x, y)[2] = 30;
  const BuiltTile built(0, band);
  TempDir d;
  buildFarFiles(farInput(band), d / "far", 1);
  // Whether the north band of the top view is the red one.
  auto redNorth = [](const tileview::TileScene& scene) {
    tileview::RenderOptions opt;
    opt.view = tileview::View::top;
    opt.size = 64;
    const auto img = tileview::renderTile(scene, opt);
    auto red = [&](int y) {
      const uint8_t* p = img.at(32, y);
      return p[0] > p[1] + 60;
    };
    EXPECT_NE(red(3), red(60)) << "one band red, the other not";
    return red(3);
  };
  for (wtGameV g : {wtGameV::upFromLastRow, wtGameV::downFromFirstRow}) {
    const bool up = g == wtGameV::upFromLastRow;
    SCOPED_TRACE(up ? "v up from the last row" : "v down from the first row");
    const auto tile = tileview::loadTile(built.tile, "tile.i3d", g);
    const auto far = tileview::loadTile(d / "far", "far.i3d", g);
    EXPECT_EQ(redNorth(far), up);
    EXPECT_EQ(redNorth(tile), up);
    // The viewer names the families it draws mirrored.
    for (const auto& [scene, f] : {std::pair{&tile, wtTex::ground}, std::pair{&far, wtTex::farGround}}) {
      const std::string family(wtTexRowOf(f).label);
      EXPECT_EQ(std::any_of(scene->mirrored.begin(), scene->mirrored.end(),
                            [&](const std::string& m) { return m.rfind(family + ": ", 0) == 0; }),
                !up)
          << family;
    }
  }
}

// A ground photo marked as a player would mark one to see its way up: a red band along its
// first rows (north), a yellow square at its first row and column (north-west) and a blue
// one at its last row and column (south-east), on green.
ddsImage markedPhoto(int side) {
  ddsImage p = flatPicture(side, side, 96, 124, 64);
  const int m = side / 8;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      uint8_t* q = p.at(x, y);
      if (x < m && y < m)
        q[0] = 236, q[1] = 214, q[2] = 40;  // yellow
      else if (y < m / 2)
        q[0] = 224, q[1] = 36, q[2] = 30;  // red
      else if (x >= side - m && y >= side - m)
        q[0] = 40, q[1] = 60, q[2] = 220;  // blue
    }
  return p;
}
// Which of the marks a colour is nearest.
std::string markOf(const RGB& c) {
  const std::pair<const char*, RGB> marks[] = {
      {"yellow", {236, 214, 40}}, {"red", {224, 36, 30}}, {"blue", {40, 60, 220}}, {"green", {96, 124, 64}}};
  const char* best = "";
  double d = 1e9;
  for (const auto& [name, col] : marks)
    if (dist(c, col) < d) d = dist(c, col), best = name;
  return best;
}

// The marked photo through each ground the program builds on it: the texels that its
// meshes' UVs at the world's north-west and south-east corners and at the middle of the
// north edge read under the game's rule (V = 1 − stored row / height) are the photo's
// north-west (yellow), south-east (blue) and north band (red).
TEST(TextureRows, ThePhotosNorthWestLandsAtTheWorldsNorthWest) {
  const ddsImage photo = markedPhoto(64);
  const BuiltTile d0(0, photo), d3(3, photo);
  TempDir far;
  buildFarFiles(farInput(photo), far / "far", 1);
  struct Ground {
    const char* what;
    ddsImage stored;
    std::vector<tileview::ShapeMesh> meshes;
    const char* mesh;
  } grounds[] = {
      {"detail 0", d0.texture(d0.ground), d0.meshes, "ground"},
      {"detail 3", d3.texture(d3.ground), d3.meshes, "ground"},
      {"the far ground", decodeDDS(readBytes(far / "far" / "far_2048_1361.dds")), meshesOf(far / "far" / "far.i3d.shapes"),
       "far"},
  };
  for (const Ground& g : grounds) {
    SCOPED_TRACE(g.what);
    const tileview::ShapeMesh& m = meshNamed(g.meshes, g.mesh);
    float x0 = m.P[0][0], x1 = x0, z0 = m.P[0][2], z1 = z0;
    for (const auto& p : m.P)
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[2]), z1 = std::max(z1, p[2]);
    // The mark that the texel at the UV of the vertex nearest (x, z) shows under the game's
    // rule, with its colour and UV.
    const auto seenAt = [&](float x, float z) {
      size_t best = 0;
      for (size_t i = 0; i < m.P.size(); i++)
        if (std::hypot(m.P[i][0] - x, m.P[i][2] - z) < std::hypot(m.P[best][0] - x, m.P[best][2] - z)) best = i;
      const auto uv = m.UV.at(best);
      const RGB c = around(g.stored, uv[0], 1 - uv[1]);
      return markOf(c) + fmt::format(" ({:.0f} {:.0f} {:.0f} at u {} v {})", c[0], c[1], c[2], uv[0], uv[1]);
    };
    const auto is = [](const std::string& seen, const std::string& mark) { return seen.rfind(mark + " ", 0) == 0; };
    EXPECT_PRED2(is, seenAt(x0, z0), "yellow") << "the world's north-west";
    EXPECT_PRED2(is, seenAt(x1, z1), "blue") << "the world's south-east";
    EXPECT_PRED2(is, seenAt((x0 + x1) / 2, z0), "red") << "the world's north edge";
  }
}

// Every family has its row, in order; a texture's family by its name.
TEST(TextureRows, EveryNameFindsItsFamily) {
  const auto& rows = wtTexRows();
  for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(size_t(rows[i].family), i);
  struct Case {
    const char* name;
    bool detail3;
    wtTex family;
  } cases[] = {
      {"ground_17201_11390", false, wtTex::ground},
      {"ground_17201_11390_winter.dds", true, wtTex::ground},
      {"far_2048_1361.dds", false, wtTex::farGround},
      {"far_2048_1361_snow", false, wtTex::farGround},
      {"far_g.dds", true, wtTex::other},
      {"fbld_pal.dds", false, wtTex::farPalette},
      {"fbld_win.dds", false, wtTex::farWindows},
      {"../_s3_abc/street3.dds", true, wtTex::flipSheet},
      {"lamp_lit.dds", false, wtTex::flipBelow3},
      {"lamp_lit.dds", true, wtTex::flipSheet},
      {"../_s3_abc/m3_bar.dds", true, wtTex::painterSheet},
      {"bld3_cityA_n", true, wtTex::painterSheet},
      {"bld3_surf_snow", true, wtTex::painterSheet},
      {"bld3_surf", true, wtTex::flipSheet},
      {"lx3_atlas", true, wtTex::painterSheet},
      {"lx3np_3_5", true, wtTex::painterSheet},
      {"bar3", true, wtTex::painterSheet},
      {"rl3_decal", true, wtTex::roadLife},
      {"tree.dds", true, wtTex::tree3},
      {"tree.dds", false, wtTex::other},
      {"walls_atlas.dds", false, wtTex::other},
  };
  for (const auto& c : cases) EXPECT_EQ(wtTexOf(c.name, c.detail3), c.family) << c.name << " " << c.detail3;
  // Writers by name turn the flip set's sheets at detail 3 only, the ground pictures at
  // every detail, and never a painter's.
  EXPECT_TRUE(wtWriterReverses("street3", true));
  EXPECT_FALSE(wtWriterReverses("street3", false));
  EXPECT_FALSE(wtWriterReverses("m3_bar", true));
  for (bool d3 : {false, true}) {
    EXPECT_TRUE(wtWriterReverses("ground_1_2", d3)) << d3;
    EXPECT_TRUE(wtWriterReverses("ground_1_2_frost", d3)) << d3;
  }
}

}  // namespace
