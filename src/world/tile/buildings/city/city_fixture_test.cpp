// The downtown fixture through the whole tile build: the four city sheet nodes and
// their materials, glass layers, flat roofs, lit windows, the spire and dome on the
// parts nodes, the building parts' name atlas; nothing of it at detail 0; the same
// bytes with one and four workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <cmath>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/buildings/building_ops.h"
#include "world/tile/buildings/city/scene_material_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

struct CitySeen {
  bool ran = false;
  std::map<std::string, wl2Node> nodes;
  std::set<std::string> texs;
  std::string i3d;
  bool names = false;
};

CitySeen buildCity(int64_t detail, const fs::path& dir) {
  CitySeen s;
  StageHook hook("wl2Build", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    if (!c.out) return;
    s.ran = true;
    for (const auto& n : c.out->nodes)
      if (n.mesh && !n.mesh->Idx.empty()) s.nodes[n.mesh->Name] = n;
    for (const auto& [k, v] : c.out->texs) s.texs.insert(k);
  });
  auto t = fixtureTile("city", detail);
  buildTileFiles(t, dir, t.MPU);
  s.i3d = readBytes(dir / "tile.i3d");
  s.names = fs::exists(dir / "shopnames3p.dds");
  return s;
}

const CitySeen& city3() {
  static TempDir d;
  static const CitySeen s = buildCity(3, d / "t");
  return s;
}

std::string cityShapeTag(const std::string& i3d, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(i3d, m, std::regex("<Shape [^>]*name=\"" + name + "\"[^>]*>"))) return "";
  return m.str();
}

TEST(CityFixture, PlanTierTwoAndTheSheetNodes) {
  auto t = fixtureTile("city");
  EXPECT_GE(wl3PlanTier(t, t.MPU), 2);
  const CitySeen& s = city3();
  ASSERT_TRUE(s.ran);
  struct Sheet {
    const char* name;
    const char* spec;
  } sheets[] = {{"bld3_cityA", "0.6 1 0"}, {"bld3_cityB", "0.2 1 0"}, {"bld3_cityG", "0.3 1 0"}, {"bld3_cityC", "0.25 1 0"}};
  int present = 0;
  for (auto& sh : sheets) {
    auto it = s.nodes.find(sh.name);
    if (it == s.nodes.end()) continue;
    ++present;
    const wl2Node& n = it->second;
    EXPECT_EQ(n.tex, std::string(sh.name) + ".dds");
    EXPECT_EQ(n.spec, sh.spec);
    EXPECT_FALSE(n.isStatic);
    EXPECT_TRUE(n.shadows);
    EXPECT_EQ(n.clip, 2500);
    const std::string tag = cityShapeTag(s.i3d, sh.name);
    ASSERT_FALSE(tag.empty()) << sh.name;
    EXPECT_NE(tag.find("clipDistance=\"2500\""), std::string::npos) << tag;
    EXPECT_NE(s.i3d.find(std::string(sh.name) + ".dds"), std::string::npos) << sh.name;
    // The sheet, its normal map and its gloss map, all from the shared set's folder.
    const SceneMaterial mat = sceneMaterialOf(s.i3d, sh.name);
    ASSERT_TRUE(mat.found) << sh.name;
    EXPECT_TRUE(std::regex_match(mat.texture, std::regex("\\.\\./_s3_[0-9a-z]+/" + std::string(sh.name) + "\\.dds")))
        << mat.texture;
    const std::string dir = mat.texture.substr(0, mat.texture.rfind('/') + 1);
    EXPECT_EQ(mat.normal, dir + sh.name + "_n.dds");
    EXPECT_EQ(mat.gloss, dir + sh.name + "_g.dds");
    EXPECT_FALSE(mat.blend);
    for (const auto& p : n.mesh->P) ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
  }
  // Glass (kind 0-2) on A, masonry on B, the ground floors on G.
  EXPECT_TRUE(s.nodes.count("bld3_cityA"));
  EXPECT_TRUE(s.nodes.count("bld3_cityB"));
  EXPECT_TRUE(s.nodes.count("bld3_cityG"));
  EXPECT_GE(present, 3);
}

TEST(CityFixture, GlassRoofsLightsAndCrowns) {
  const CitySeen& s = city3();
  ASSERT_TRUE(s.ran);
  EXPECT_TRUE(s.nodes.count("winGlassG"));  // shop and lobby glazing at tier 2
  EXPECT_TRUE(s.nodes.count("winSolidG"));
  EXPECT_TRUE(s.nodes.count("winRooms"));
  // In the scene the frame layers start hidden and the glass layers blend; both show
  // their sheet with its gloss map and no normal map.
  int solid = 0;
  for (const auto& [name, n] : s.nodes) {
    const bool isSolid = name.rfind("winSolid", 0) == 0, isGlass = name.rfind("winGlass", 0) == 0;
    if (!isSolid && !isGlass) continue;
    solid += isSolid;
    const std::string line = sceneShapeLine(s.i3d, name);
    ASSERT_FALSE(line.empty()) << name;
    EXPECT_EQ(line.find("visibility=\"false\"") != std::string::npos, isSolid) << line;
    const SceneMaterial mat = sceneMaterialOf(s.i3d, name);
    ASSERT_TRUE(mat.found) << name;
    EXPECT_EQ(mat.blend, isGlass) << name;
    if (name.size() == 9 && name[8] != 'P') {
      const std::string sheet = std::string("bld3_city") + name[8];
      EXPECT_TRUE(mat.texture.size() > sheet.size() && mat.texture.find("/" + sheet + ".dds") != std::string::npos)
          << name << " " << mat.texture;
      EXPECT_EQ(mat.gloss, mat.texture.substr(0, mat.texture.size() - 4) + "_g.dds") << name;
      EXPECT_EQ(mat.normal, "") << name;
    }
  }
  EXPECT_GE(solid, 1);
  EXPECT_TRUE(s.nodes.count("bld3_flat"));
  EXPECT_TRUE(s.nodes.count("windowsLit"));
  // The spire's tip (36 m above the ground) and the dome's apex (20 m) on the
  // quarter parts nodes.
  // The ground under the flat tile: the plinths reach 0.4 m below it.
  ASSERT_TRUE(s.nodes.count("bld3_cityG"));
  double ground = INFINITY;
  for (const auto& p : s.nodes.at("bld3_cityG").mesh->P) ground = std::min(ground, double(p[1]) + 0.4);
  bool tip = false, apex = false;
  for (const auto& [name, n] : s.nodes) {
    if (name.rfind("bld3_parts_q", 0) != 0) continue;
    for (const auto& p : n.mesh->P) {
      tip = tip || std::fabs(p[1] - (ground + 36)) < 0.01;
      apex = apex || std::fabs(p[1] - (ground + 20)) < 0.01;
    }
  }
  EXPECT_TRUE(tip);
  EXPECT_TRUE(apex);
  // The named part's board on its own atlas.
  EXPECT_TRUE(s.texs.count("shopnames3p"));
  EXPECT_TRUE(s.nodes.count("bld3_names_p"));
  EXPECT_TRUE(s.names);
  if (haveTool("/usr/bin/xmllint")) {
    TempDir d;
    writeBytes(d / "tile.i3d", s.i3d);
    auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "tile.i3d").string() + "'");
    EXPECT_EQ(res.status, 0) << res.out;
  }
}

// The material pass splits the flat roofs by kind and the road paint by colour; every
// piece is drawn as far as the node it came from: roofs to 2,500 m, paint to 1,700 m.
TEST(CityFixture, RoofKindsAndPaintPiecesKeepTheirClipDistances) {
  const std::string& i3d = city3().i3d;
  const std::regex shape(R"re(<Shape [^>]*name="((bld3_flat|street3p)[a-z]*)"[^>]*>)re");
  std::set<std::string> roofs, paint;
  for (auto it = std::sregex_iterator(i3d.begin(), i3d.end(), shape); it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str(), name = (*it)[1].str();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tag, m, std::regex(R"re(clipDistance="(\d+)")re"))) << tag;
    const int64_t clip = std::stoll(m[1].str());
    if ((*it)[2].str() == "bld3_flat") {
      roofs.insert(name);
      EXPECT_EQ(clip, 2500) << name;
    } else {
      paint.insert(name);
      EXPECT_GE(clip, 1700) << name;
    }
  }
  EXPECT_GE(roofs.size(), 2u) << "flat roofs of several kinds";
  EXPECT_TRUE(paint.count("street3pw") && paint.count("street3py")) << "white and yellow paint";
}

TEST(CityFixture, NothingAtDetailZero) {
  TempDir d;
  const CitySeen s = buildCity(0, d / "t");
  for (const char* n : {"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC", "winGlassG", "bld3_names_p"})
    EXPECT_EQ(s.nodes.count(n), 0u) << n;
  EXPECT_EQ(s.i3d.find("bld3_city"), std::string::npos);
  EXPECT_FALSE(s.names);
}

void buildCityFixture(const fs::path& d) {
  auto t = fixtureTile("city");
  buildTileFiles(t, d, t.MPU);
}

TEST(CityFixture, SameBytesWithOneAndFourWorkers) { expectSameFilesOnWorkers(buildCityFixture, {1, 4}); }
}  // namespace
}  // namespace ov::tile
