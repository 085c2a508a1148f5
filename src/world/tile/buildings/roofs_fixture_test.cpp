// The roof fixture through the whole tile build: every roof shape where its footprint,
// kind, storeys and mapped shape call for it, the rooftop gear of the flat blocks, the
// panels the ground photo shows, the room boxes, the house numbers, and the same bytes
// with one or four workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/image.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

// The buildings of the fixture in the order of its "bld" list (make_roofs.py).
const std::vector<std::string> kNames = {"plain", "l",      "t",       "tent",    "leanto", "shed61", "shed40",
                                         "six",   "rh3",    "rh9",     "hn_half", "hn_12a", "church", "flat39",
                                         "flat100", "flat500", "tall", "solar",   "dark",   "light"};

// The fixture with its ground photo, as the program hands both to the build.
wtTileIn roofsTile() {
  wtTileIn t = fixtureTile("gen2_roofs");
  const Picture p = decodePicture(readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen2_roofs_photo.png"));
  t.Aer = ddsImage(p.width, p.height);
  t.Aer.Pix = p.rgba;
  t.AerState = "1";
  return t;
}

struct Box {
  double x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY, top = 0;
  bool holds(double x, double z, double grow) const {
    return x >= x0 - grow && x <= x1 + grow && z >= z0 - grow && z <= z1 + grow;
  }
};

// Each building's footprint box in metres and its mapped height above the ground.
std::map<std::string, Box> boxesOf(const wtTileIn& t) {
  std::map<std::string, Box> r;
  for (size_t k = 0; k < t.Bld.size() && k < kNames.size(); k++) {
    Box b;
    for (const auto& p : t.Bld[k].Pts) {
      b.x0 = std::min(b.x0, p[0] * t.MPU), b.x1 = std::max(b.x1, p[0] * t.MPU);
      b.z0 = std::min(b.z0, p[1] * t.MPU), b.z1 = std::max(b.z1, p[1] * t.MPU);
    }
    b.top = 102.5 + t.Bld[k].Height;
    r[kNames[k]] = b;
  }
  return r;
}

// The points of a node over one footprint box (grown by `grow` metres).
std::vector<std::array<float, 3>> pointsOver(const wl2Out& o, const std::string& node, const Box& b, double grow = 1) {
  std::vector<std::array<float, 3>> r;
  const wl2Node* n = nodeNamed(o, node);
  if (!n) return r;
  for (const auto& p : n->mesh->P)
    if (b.holds(p[0], p[2], grow)) r.push_back(p);
  return r;
}

// The highest points of a building's pitched roof: their spread along x and z, and
// where they lie.
struct Top {
  size_t points = 0;
  double y = -INFINITY, x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
};
Top topOf(const wl2Out& o, const Box& b) {
  Top t;
  const auto pts = pointsOver(o, "bld3_roofs", b);
  t.points = pts.size();
  for (const auto& p : pts) t.y = std::max<double>(t.y, p[1]);
  for (const auto& p : pts)
    if (p[1] > t.y - 1e-3)
      t.x0 = std::min<double>(t.x0, p[0]), t.x1 = std::max<double>(t.x1, p[0]), t.z0 = std::min<double>(t.z0, p[2]),
      t.z1 = std::max<double>(t.z1, p[2]);
  return t;
}

enum class Shape { kRidgeAlongX, kRidgeAlongZ, kApex, kCross, kHighEdgeAlongX, kFlat };

TEST(RoofsFixture, ShapesGearPanelsRoomsAndNumbers) {
  const wtTileIn t = roofsTile();
  const auto boxes = boxesOf(t);
  ASSERT_EQ(boxes.size(), kNames.size());
  bool seen = false;
  StageHook hook("wl2Build", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    ASSERT_TRUE(c.out);
    seen = true;
    const wl2Out& o = *c.out;
    // Roof shapes: a gable or hip has a ridge line, a tent one apex, a cross roof ridges
    // both ways, a skillion its high edge along one wall; flat roofs lie in bld3_flat.
    const struct {
      const char* name;
      Shape shape;
    } want[] = {
        {"plain", Shape::kRidgeAlongX},  // parallel to the 10 m door wall
        {"l", Shape::kCross},
        {"t", Shape::kCross},
        {"tent", Shape::kApex},
        {"leanto", Shape::kHighEdgeAlongX},
        {"shed61", Shape::kRidgeAlongX},
        {"shed40", Shape::kRidgeAlongZ},
        {"six", Shape::kFlat},  // a mapped gable, but blocks above three storeys stay flat
        {"rh3", Shape::kRidgeAlongX},
        {"rh9", Shape::kRidgeAlongX},
        {"hn_half", Shape::kRidgeAlongZ},
        {"hn_12a", Shape::kApex},  // hipped from the 10 m wall: the hips meet in a point
        {"church", Shape::kFlat},  // 3001 m²
        {"flat39", Shape::kFlat},
        {"flat100", Shape::kFlat},
        {"flat500", Shape::kFlat},
        {"tall", Shape::kFlat},
        {"solar", Shape::kRidgeAlongX},
        {"dark", Shape::kRidgeAlongX},
        {"light", Shape::kRidgeAlongX},
    };
    std::map<std::string, Top> tops;
    for (const auto& w : want) {
      SCOPED_TRACE(w.name);
      const Box& b = boxes.at(w.name);
      const Top top = topOf(o, b);
      tops[w.name] = top;
      const double dx = top.x1 - top.x0, dz = top.z1 - top.z0;
      switch (w.shape) {
        case Shape::kFlat:
          EXPECT_EQ(top.points, 0u);
          EXPECT_FALSE(pointsOver(o, "bld3_flat", b, 0).empty());
          break;
        case Shape::kRidgeAlongX:
          EXPECT_LT(dz, 0.05);
          EXPECT_GT(dx, 1);
          EXPECT_GT(top.z0, b.z0 + 1);
          EXPECT_LT(top.z0, b.z1 - 1);
          break;
        case Shape::kRidgeAlongZ:
          EXPECT_LT(dx, 0.05);
          EXPECT_GT(dz, 1);
          break;
        case Shape::kApex:
          EXPECT_LT(dx, 0.05);
          EXPECT_LT(dz, 0.05);
          EXPECT_TRUE(b.holds(top.x0, top.z0, -1)) << "inside the footprint";
          break;
        case Shape::kCross:
          EXPECT_GT(dx, 1);
          EXPECT_GT(dz, 1);
          break;
        case Shape::kHighEdgeAlongX:
          EXPECT_LT(dz, 0.05);
          EXPECT_GE(dx, b.x1 - b.x0);
          EXPECT_TRUE(std::abs(top.z0 - b.z0) < 0.5 || std::abs(top.z0 - b.z1) < 0.5) << top.z0;
          break;
      }
    }
    // The mapped roof height steepens the roof over the same 10 m span.
    EXPECT_GT(tops["rh9"].y - tops["rh3"].y, 2);

    // Rooftop gear grows with the roof: the 39 m² block keeps only its roof unit, the
    // larger blocks get more; the 20-storey block carries items over 4 m high.
    const auto above = [&](const std::string& name, double by) {
      const Box& b = boxes.at(name);
      size_t n = 0;
      for (const char* node : {"bld3_parts_q0", "bld3_parts_q1", "bld3_fine", "bld3_towers"})
        for (const auto& p : pointsOver(o, node, b, 0)) n += p[1] > b.top - 102.5 + by;
      return n;
    };
    EXPECT_LT(above("flat39", 0.5), above("flat100", 0.5));
    EXPECT_LT(above("flat100", 0.5), above("flat500", 0.5));
    EXPECT_EQ(above("flat39", 1.5), 0u);
    EXPECT_GT(above("tall", 4), 0u);
    size_t units = 0;
    for (const auto& l : o.xmlMore) {
      double x, y, z;
      if (std::sscanf(l.c_str(), "  <roofAC x=\"%lf\" y=\"%lf\" z=\"%lf\"", &x, &y, &z) == 3 && boxes.at("flat39").holds(x, z, 0))
        units++;
    }
    EXPECT_EQ(units, 1u);

    // Solar panels: one quad over the patch of the solar house's street-side slope,
    // none on the all-dark and the all-light roofs.
    const wl2Node* solar = nodeNamed(o, "solar3");
    ASSERT_TRUE(solar);
    EXPECT_EQ(solar->mesh->Idx.size(), 6u);
    EXPECT_EQ(pointsOver(o, "solar3", boxes.at("solar"), 0).size(), solar->mesh->P.size());
    for (const auto& p : solar->mesh->P) EXPECT_LT(p[2], 200) << "on the slope toward the street";
    EXPECT_TRUE(o.texs.count("solar3"));

    // House numbers: three figures of "1/2", none of "12a".
    const wl2Node* num = nodeNamed(o, "hnum3");
    ASSERT_TRUE(num);
    EXPECT_EQ(num->mesh->Idx.size(), 18u);
    EXPECT_EQ(pointsOver(o, "hnum3", boxes.at("hn_half"), 1).size(), num->mesh->P.size());
    EXPECT_TRUE(o.texs.count("hnum3"));

    // Room boxes behind the windows of houses and blocks.
    EXPECT_GT(trisOf(o, "winRooms"), 0u);
    for (const char* name : {"plain", "flat500"}) EXPECT_FALSE(pointsOver(o, "winRooms", boxes.at(name), 0).empty()) << name;
  });
  TempDir d;
  buildTileFiles(t, d / "t", t.MPU);
  ASSERT_TRUE(seen);
  if (haveTool("/usr/bin/xmllint"))
    for (const char* f : {"tile.xml", "tile.i3d"}) {
      auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "t" / f).string() + "'");
      EXPECT_EQ(res.status, 0) << f << ": " << res.out;
    }
  for (const char* f : {"solar3.dds", "hnum3.dds"}) EXPECT_TRUE(fs::exists(d / "t" / f)) << f;
}

void buildRoofs(const fs::path& d) {
  const wtTileIn t = roofsTile();
  buildTileFiles(t, d, t.MPU);
}

TEST(RoofsFixture, SameBytesWithOneAndFourWorkers) { expectSameFilesOnWorkers(buildRoofs, {1, 4}); }

constexpr const char* kRoofsChild = "OV_TEST_ROOFS_CHILD_DIR";

TEST(RoofsFixture, ChildBuild) { childBuild(kRoofsChild, buildRoofs); }

TEST(RoofsFixture, SameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kRoofsChild, "RoofsFixture.ChildBuild", buildRoofs);
}

}  // namespace
}  // namespace ov::tile
