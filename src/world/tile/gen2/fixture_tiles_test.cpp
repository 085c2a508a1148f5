// The generation-2 fixture tiles (tests/fixtures/tile/input/gen2_*.json) through the
// whole build at detail 0, 2 and 3: the tile.xml lines the game reads (roads, lamps,
// the tree grid) against golden excerpts, and the nodes each fixture calls for with
// their materials and texture files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/ground/seasons.h"
#include "world/tile/tile_build_test_util.h"

namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

fs::path fixtures() { return fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile"; }

// The lines of tile.xml that the golden excerpts hold.
std::string excerpt(const std::string& xml) {
  std::istringstream in(xml);
  std::string out, line;
  while (std::getline(in, line))
    if (line.rfind("  <road ", 0) == 0 || line.rfind("  <lamp ", 0) == 0 || line.rfind("  <treeGrid", 0) == 0)
      out += line + "\n";
  return out;
}

// Set OV_RECORD_GOLDEN=1 to write the excerpts afresh (then read them before committing).
void checkGolden(const fs::path& file, const std::string& got) {
  if (std::getenv("OV_RECORD_GOLDEN")) {
    std::ofstream(file, std::ios::binary) << got;
    return;
  }
  ASSERT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(got, readBytes(file)) << file;
}

struct NodeWant {
  const char* name;
  const char* tex;  // the texture file beside the tile; none for the shared detail-3 sheets
};

TEST(Gen2Fixtures, StreetsAndBuildingsTiles) {
  struct Case {
    const char* fixture;
    std::vector<NodeWant> below3;  // nodes present at detail 0 and 2
    std::vector<NodeWant> at3;     // nodes present at detail 3
  } cases[] = {
      {"gen2_streets",
       {{"roads_road_res", "road_res.dds"}, {"roads_road2d", "road2d.dds"}, {"roads_road_mw", "road_mw.dds"},
        {"roads_gravel2", "gravel2.dds"}, {"roads_dirt2", "dirt2.dds"}, {"roads_road4", "road4.dds"},
        {"roads_road2ow", "road2ow.dds"}, {"roads_road_lane", "road_lane.dds"}, {"roads_road2", "road2.dds"},
        {"bridges", "concrete.dds"}, {"guardrails", "steel.dds"}, {"sidewalks", "sidewalk.dds"},
        {"streetLamps", "metal.dds"}, {"lampsLit", "lamp_lit.dds"}, {"powerPoles", "wood.dds"},
        {"powerWires", "wire.dds"}, {"roadMarks", "paint.dds"}, {"signs", "signs_atlas.dds"},
        {"signPosts", "steel.dds"}},
       // The gravel track wears its surface kind at detail 3, merged onto the shared surface sheet.
       {{"roads_surf3", nullptr}, {"wm3_m3_surf", nullptr}, {"bridges3", "lm3_atlas.dds"}}},  // the asphalt: see below
      {"gen2_buildings",
       {{"walls", "walls_atlas.dds"}, {"walls_metal", "wall_metal.dds"}, {"windowsLit", "window_lit.dds"},
        {"roofs_roof_shingle", "roof_shingle.dds"}, {"roofs_parapet", "concrete.dds"}, {"roofs_roof_flat", "roof_flat.dds"},
        {"roofs_roof_metal", "roof_metal.dds"}},
       {{"walls_metal", "wall_metal.dds"}}},
  };
  for (const auto& c : cases)
    for (int64_t detail : {0, 2, 3}) {
      SCOPED_TRACE(std::string(c.fixture) + " at detail " + std::to_string(detail));
      TempDir d;
      fixtureBuild(c.fixture, detail, d / "t");
      const auto xml = readBytes(d / "t" / "tile.xml"), i3d = readBytes(d / "t" / "tile.i3d");
      checkGolden(fixtures() / "golden" / (std::string(c.fixture) + "_d" + std::to_string(detail) + ".xml"),
                  excerpt(xml));
      for (const auto& n : detail < 3 ? c.below3 : c.at3) {
        const std::string at = "name=\"" + std::string(n.name) + "\"";
        EXPECT_NE(i3d.find(at), std::string::npos) << n.name;
        EXPECT_EQ(i3d.find(at), i3d.rfind(at)) << n.name << " appears once";
        if (n.tex) EXPECT_TRUE(fs::is_regular_file(d / "t" / n.tex)) << n.tex;
      }
      if (haveTool("/usr/bin/xmllint"))
        for (const char* f : {"tile.xml", "tile.i3d"}) {
          auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "t" / f).string() + "'");
          EXPECT_EQ(res.status, 0) << f << ": " << res.out;
        }
    }
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
using namespace testutil;

// The streets fixture at detail 3 wears the shared material sheets: its asphalt moves to
// the m3 asphalt materials in the set's folder, and after the prune every DDS file of
// the tile folder is one a material names (or a season texture). At detail 0 nothing
// of this happens.
TEST(Gen2Fixtures, DetailThreeWearsTheMaterialSheets) {
  for (int64_t detail : {0, 3}) {
    SCOPED_TRACE(detail);
    TempDir d;
    fixtureBuild("gen2_streets", detail, d / "t");
    const auto xml = readBytes(d / "t" / "tile.xml"), i3d = readBytes(d / "t" / "tile.i3d");
    if (detail == 0) {
      EXPECT_EQ(i3d.find("wm3_"), std::string::npos);
      EXPECT_EQ(xml.find("shared=\""), std::string::npos);
      continue;
    }
    const size_t sh = xml.find("shared=\"_s3_");
    ASSERT_NE(sh, std::string::npos);
    const std::string set = xml.substr(sh + 8, xml.find('"', sh + 8) - sh - 8);
    const bool a = i3d.find("name=\"wm3_m3_asph_a\"") != std::string::npos;
    const bool b = i3d.find("name=\"wm3_m3_asph_b\"") != std::string::npos;
    EXPECT_TRUE(a || b);
    const std::string sheet = a ? "m3_asph_a" : "m3_asph_b";
    for (const std::string f : {sheet + ".dds", sheet + "_n.dds", sheet + "_g.dds"})
      EXPECT_NE(i3d.find("filename=\"../" + set + "/" + f + "\""), std::string::npos) << f;
    const size_t m = i3d.find("name=\"wm3_" + sheet + "\"");
    const std::string mat = i3d.substr(m, i3d.find("</Material>", m) - m);
    EXPECT_NE(mat.find("specularColor=\"0.22 1 0\""), std::string::npos) << mat;
    EXPECT_NE(mat.find("<Normalmap"), std::string::npos) << mat;
    EXPECT_NE(mat.find("<Glossmap"), std::string::npos) << mat;
    EXPECT_TRUE(i3d.find("name=\"roads_asphalt3\"") != std::string::npos ||
                i3d.find("name=\"roads_asphalt3n\"") != std::string::npos);
    EXPECT_EQ(i3d.find("filename=\"asphalt3.dds\""), std::string::npos);
    for (const auto& e : fs::directory_iterator(d / "t")) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && n.substr(n.size() - 4) == ".dds" && !wg3IsSeasonTex(n))
        EXPECT_NE(i3d.find("filename=\"" + n + "\""), std::string::npos) << n << " is named by no material";
    }
  }
}

}  // namespace
}  // namespace ov::tile
