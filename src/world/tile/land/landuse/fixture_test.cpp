// The land-use fixture built through the driver: its tile.xml lines and nodes, and the
// same files on one worker and on four.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tri_helpers.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using namespace testutil;

wtTileIn landFixture() {
  wtTileIn t = wtDecodeTileIn(testutil::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen2_land.json"));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  return t;
}

TEST(LandFixture, FarmTileAndSameFilesOnOneAndFourWorkers) {
  const wtTileIn t = landFixture();
  const testutil::TempDir d;
  wtSetWorkers(1);
  buildTileFiles(t, d.path / "one", 0.25);
  wtSetWorkers(4);
  buildTileFiles(t, d.path / "four", 0.25);
  wtSetWorkers(0);
  const auto a = testutil::folderFiles(d.path / "one"), b = testutil::folderFiles(d.path / "four");
  ASSERT_TRUE(a.count("tile.xml"));
  const std::string& xml = a.at("tile.xml");
  std::string scene;
  for (const auto& [name, bytes] : a)
    if (fs::path(name).extension() == ".i3d") scene += bytes;
  // In the pass's order.
  size_t at = 0;
  for (const char* line : {"<field k=\"corn\" typ=\"0\"", "crop=\"corn\"/>", "<field k=", "typ=\"1\"",
                           "crop=\"barley\"/>", "<crops dir=\"\" kinds=\"", "<wind ", "d=\"97.8\" i=\"0\"/>",
                           "d=\"130.0\" i=\"1\"/>", "<steam ", "<lift k=\"chair_lift\" name=\"Summit &quot;Express&quot;\" p=\"",
                           "<wild ", "<place k=\"golf\" name=\"Prairie &lt;Links&gt;\"", "<place k=\"natpark\"",
                           "<landAssets dir=\"\" models=\"lx3_models.i3d\" litter=\""}) {
    const size_t next = xml.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << xml;
    at = next;
  }
  for (const char* node : {"lx3Crop_corn_g", "lx3Crop_corn_t", "lx3Crop_corn_s", "lx3Farm", "lx3Deco", "lx3Piste",
                           "lx3Sign"})
    EXPECT_NE(scene.find("name=\"" + std::string(node) + "\""), std::string::npos) << node;
  EXPECT_EQ(scene.find("lx3Farm_gb"), std::string::npos);
  // The soy field lies wholly on the mapped parking lot: no triangles, no record, no line.
  EXPECT_EQ(xml.find("x=\"115.0\" z=\"100.0\""), std::string::npos) << xml;
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name;
  }
}

// The fixture with its shared set: the tile folder and the set folder beside it below p.
void buildLandWithSet(const fs::path& p) {
  wtTileIn t = landFixture();
  t.NoShare = false;
  buildTileFiles(t, p / "tile", 0.25);
}

constexpr const char* kLandChild = "OV_TEST_LAND_CHILD_DIR";

TEST(LandFixture, ChildBuild) { childBuild(kLandChild, buildLandWithSet); }

// With the shared set the crop and asset lines name its folder, which lies beside the
// tile with the land atlas and the soil sheet; a second process writes the same bytes.
// The second process builds the tile afresh and paints the land sheets afresh (the tests'
// memo keeps none of them); the other families' sheets it reads from the memo, as this
// process does: their own fixtures' second processes paint those.
TEST(LandFixture, SharedSetFolderAndSameFilesFromASecondProcess) {
  const auto files = expectSameFilesFromASecondProcess(kLandChild, "LandFixture.ChildBuild", buildLandWithSet, false);
  ASSERT_TRUE(files.count("tile/tile.xml"));
  const std::string& xml = files.at("tile/tile.xml");
  const auto at = xml.find("  <landAssets dir=\"");
  ASSERT_NE(at, std::string::npos) << xml;
  const auto from = at + std::string("  <landAssets dir=\"").size();
  const std::string set = xml.substr(from, xml.find('"', from) - from);
  EXPECT_EQ(set.rfind("_s3_", 0), 0u) << set;
  EXPECT_NE(xml.find("  <crops dir=\"../" + set + "/\" kinds=\""), std::string::npos) << xml;
  for (const char* f : {"lx3_atlas.dds", "lx3c_soil.dds", "lx3_models.i3d"})
    EXPECT_TRUE(files.count(set + "/" + f)) << f;
  // The crop stage sheets stay in the set; the tile carries none of its own.
  for (const auto& [rel, bytes] : files) EXPECT_NE(rel.rfind("tile/lx3c_", 0), 0u) << rel;
}

// The plan triangles of a mesh that face up or down (walls have no plan).
std::vector<std::array<wl3P, 3>> planTris(const wsMesh& m) {
  std::vector<std::array<wl3P, 3>> out;
  for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
    std::array<wl3P, 3> t;
    for (size_t j = 0; j < 3; ++j) t[j] = {m.P[m.Idx[k + j]][0], m.P[m.Idx[k + j]][2]};
    const double a = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0]);
    if (std::abs(a) > 1e-6) out.push_back(t);
  }
  return out;
}

// The pistes cross the street and reach the houses beside it: their snow keeps off the
// street, its sidewalks and the houses' parts, also where a narrow walk passes between
// the corners of a piste triangle.
TEST(LandFixture, PistesKeepOffWalksBuildingsAndStreets) {
  std::map<std::string, std::set<size_t>> over;  // mesh → the piste triangles over it
  size_t pistes = 0;
  StageHook hook("wl3Grass", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    ASSERT_TRUE(c.out);
    std::vector<std::array<wl3P, 3>> snow;
    for (const auto& n : c.out->nodes)
      if (n.mesh && n.mesh->Name == "lx3Piste") snow = planTris(*n.mesh);
    pistes = snow.size();
    wl3P lo{1e9, 1e9}, hi{-1e9, -1e9};
    for (const auto& s : snow)
      for (const auto& p : s)
        for (size_t k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    const auto away = [&](const std::array<wl3P, 3>& t) {
      for (size_t k = 0; k < 2; ++k)
        if (std::max({t[0][k], t[1][k], t[2][k]}) < lo[k] || std::min({t[0][k], t[1][k], t[2][k]}) > hi[k]) return true;
      return false;
    };
    for (const auto& n : c.out->nodes) {
      if (!n.mesh) continue;
      const std::string& name = n.mesh->Name;
      if (name != "walks3" && name != "walks3v" && name != "street3s" && name.rfind("bld3_", 0) != 0) continue;
      for (const auto& t : planTris(*n.mesh))
        for (size_t i = 0; i < snow.size() && !away(t); ++i)
          if (wl3TrisOverlap(0.01, snow[i], t)) over[name].insert(i);
    }
  });
  const testutil::TempDir d;
  buildTileFiles(landFixture(), d.path / "t", 0.25);
  EXPECT_GT(pistes, 500u);
  for (const auto& [name, tris] : over)
    ADD_FAILURE() << tris.size() << " of " << pistes << " piste triangles over " << name;
}

TEST(LandFixture, NoLandLinesBelowTheRealLook) {
  wtTileIn t = landFixture();
  t.V = 1;
  const testutil::TempDir d;
  buildTileFiles(t, d.path / "g1", 0.25);
  const std::string xml = testutil::readBytes(d.path / "g1" / "tile.xml");
  for (const char* el : {"<field ", "<crops ", "<wind ", "<steam ", "<lift ", "<landAssets "})
    EXPECT_EQ(xml.find(el), std::string::npos) << el;
}

}  // namespace
}  // namespace ov::tile
