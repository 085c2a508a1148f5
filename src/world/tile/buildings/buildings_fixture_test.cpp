// The detail-3 building fixture through the whole tile build: the nodes and settings
// the generators leave in the core's output, the driveway wishes and decoration notes,
// the hidden core walls, the rooftop and smoke lines of tile.xml, the files the scene
// names, and the same bytes with one or four workers and from a second process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

wtTileIn fixture() { return fixtureTile("buildings_d3"); }

TEST(BuildingsFixture, NodesWishesNotesAndLines) {
  bool seen = false;
  StageHook hook("wl2Build", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    ASSERT_TRUE(c.out);
    seen = true;
    const wl2Out& o = *c.out;
    struct N {
      const char* name;
      const char* tex;
      const char* spec;
      bool isStatic, shadows;
      int64_t clip;
    } want[] = {
        {"bld3_walls_q0", "bld3_surf.dds", "0.12 1 0", false, true, 1500},
        {"bld3_walls_q1", "bld3_surf.dds", "0.12 1 0", false, true, 1500},
        {"bld3_parts_q0", "bld3_parts.dds", "0.35 1 0", false, true, 900},
        {"bld3_roofs", "bld3_surf.dds", "0.12 1 0", true, true, 1500},
        {"bld3_flat", "bld3_flat.dds", "0.15 1 0", true, true, 1500},
        {"bld3_solid", "bld3_parts.dds", "0.35 1 0", true, true, 900},
        {"bld3_towers", "bld3_parts.dds", "0.35 1 0", false, true, 2500},
        {"bld3_core", "concrete.dds", "0.2 1 0", true, false, 1500},
        {"bld3_coreN", "concrete.dds", "0.2 1 0", true, false, 1500},
        {"bld3_fine", "bld3_parts.dds", "0.35 1 0", false, false, 350},
        {"bld3_signs", "bld3_signs.dds", "0.25 1 0", false, true, 700},
        {"windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500},
    };
    for (auto& w : want) {
      const wl2Node* n = nullptr;
      for (auto& x : o.nodes)
        if (x.mesh && x.mesh->Name == w.name) n = &x;
      ASSERT_TRUE(n) << w.name;
      EXPECT_EQ(n->tex, w.tex) << w.name;
      EXPECT_EQ(n->spec, w.spec) << w.name;
      EXPECT_EQ(n->isStatic, w.isStatic) << w.name;
      EXPECT_EQ(n->shadows, w.shadows) << w.name;
      EXPECT_EQ(n->clip, w.clip) << w.name;
      for (const auto& p : n->mesh->P)
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << w.name;
    }
    // The garage houses' wishes reached the output, the street pass laid drives.
    EXPECT_FALSE(o.drives.empty());
    ASSERT_TRUE(o.ex && o.ex->wd);
    const auto& nt = *o.ex->wd;
    EXPECT_FALSE(nt.keep.empty());
    EXPECT_FALSE(nt.shops.empty());
    EXPECT_FALSE(nt.front.empty());
    EXPECT_LE(nt.keep.size(), kWd3MaxKeep);
    EXPECT_TRUE(o.ex->props.empty());  // moved into the tile's lines
  });
  TempDir d;
  auto t = fixture();
  buildTileFiles(t, d / "t", t.MPU);
  ASSERT_TRUE(seen);
  const auto xml = readBytes(d / "t" / "tile.xml"), i3d = readBytes(d / "t" / "tile.i3d");
  EXPECT_TRUE(std::regex_search(xml, std::regex(R"(\n  <smoke x="-?\d+\.\d\d" y="-?\d+\.\d\d" z="-?\d+\.\d\d"/>)")));
  EXPECT_TRUE(std::regex_search(xml, std::regex(R"(\n  <roofAC x="[^"]+" y="[^"]+" z="[^"]+" ry="[^"]+" k="[012]"/>)")));
  // The hidden core walls stay in the scene without being drawn.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(i3d, m, std::regex(R"(<Shape [^>]*name="bld3_coreN"[^>]*>)"))) << "bld3_coreN";
  EXPECT_NE(m.str().find("nonRenderable=\"true\""), std::string::npos) << m.str();
  // Every file the scene names is there.
  const std::regex file(R"re(filename="([^"]+)")re");
  size_t files = 0;
  for (auto it = std::sregex_iterator(i3d.begin(), i3d.end(), file); it != std::sregex_iterator(); ++it, files++)
    EXPECT_TRUE(fs::exists(d / "t" / (*it)[1].str())) << (*it)[1].str();
  EXPECT_GT(files, 5u);
  if (haveTool("/usr/bin/xmllint"))
    for (const char* f : {"tile.xml", "tile.i3d"}) {
      auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "t" / f).string() + "'");
      EXPECT_EQ(res.status, 0) << f << ": " << res.out;
    }
}

// The fixture built into folder d.
void buildFixture(const fs::path& d) { fixtureBuildFresh("buildings_d3", 3, d); }

TEST(BuildingsFixture, SameBytesWithOneAndFourWorkers) {
  expectSameFilesOnWorkers(buildFixture, {1, 4});
}

constexpr const char* kChild = "OV_TEST_BUILDINGS_CHILD_DIR";

TEST(BuildingsFixture, ChildBuild) {
  childBuild(kChild, buildFixture);
}

TEST(BuildingsFixture, SameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kChild, "BuildingsFixture.ChildBuild", buildFixture);
}

}  // namespace
}  // namespace ov::tile
