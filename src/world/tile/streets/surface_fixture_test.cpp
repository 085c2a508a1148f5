// The road surface fixture through the whole tile build: the kinds in the road lines, the
// per-tile fallback textures without a shared set, the one merged mesh on the shared
// surface sheet with it, and the same bytes on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/dds.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

// From the memo where it can (fixture_memo_test_util.h); built each time for the
// determinism tests.
void buildSurfaces(const fs::path& d) { fixtureBuild("surface_d3", 3, d); }
// The byte comparisons go through this one, since files handed out from a memo would match without
// a second build having run.
void buildSurfacesFresh(const fs::path& d) { fixtureBuildFresh("surface_d3", 3, d); }


// The road lines of tile.xml that carry the given text.
int linesWith(const std::string& xml, const std::string& what) {
  // Counts matches rather than lines, so two in one line count twice. The search steps past each
  // match, which means matches never overlap, and the text sought must not be empty or the step
  // would be zero and the loop endless.
  int n = 0;
  for (size_t at = 0; (at = xml.find(what, at)) != std::string::npos; at += what.size()) n++;
  return n;
}

TEST(StreetSurfaceFixture, RoadLinesCarryTheirSurfaceAndRoughness) {
  TempDir d;
  buildSurfaces(d / "t");
  const auto files = folderFiles(d / "t");
  ASSERT_TRUE(files.count("tile.xml"));
  const std::string& xml = files.at("tile.xml");
  EXPECT_EQ(linesWith(xml, "surface=\"sett\""), 2) << xml.substr(0, 3000);
  EXPECT_EQ(linesWith(xml, "surface=\"bricks\""), 1);
  EXPECT_EQ(linesWith(xml, "surface=\"concrete\""), 2);
  EXPECT_EQ(linesWith(xml, "surface=\"gravel\""), 1);
  EXPECT_EQ(linesWith(xml, "surface=\"dirt\""), 1);
  EXPECT_EQ(linesWith(xml, "surface=\"paving_stones\""), 1);
  // Grades 2 and 7 both write 2; no worn kind appears in a line.
  EXPECT_EQ(linesWith(xml, " rough=\"2\""), 2);
  EXPECT_EQ(linesWith(xml, " rough=\"1\""), 2);
  EXPECT_EQ(linesWith(xml, "_bad\""), 0);
}

TEST(StreetSurfaceFixture, WithoutTheSharedSetEachKindKeepsItsOwnTexture) {
  // The stage runs first and its result is dropped afterwards, so the stages behind it find no
  // shared set. The hook has to exist before the build starts.
  StageHook hook("shared", [](wtBuildCtx& c, const auto& orig) {
    orig(c);
    c.shared.reset();
  });
  TempDir d;
  buildSurfaces(d / "t");
  const auto files = folderFiles(d / "t");
  const std::string scene = sceneOf(files);
  // The worn kinds concrete_bad and asphalt_bad do show up here, in mesh and texture names,
  // although the road lines of tile.xml never carry them.
  for (const char* k : {"sett", "bricks", "concrete_bad", "gravel", "dirt", "asphalt_bad", "paving_stones"}) {
    const std::string tex = std::string("surf3_") + k + ".dds";
    EXPECT_NE(scene.find(std::string("roads_surf3_") + k + "\""), std::string::npos) << k;
    ASSERT_TRUE(files.count(tex)) << tex;
    const ddsImage pic = decodeDDS(files.at(tex));
    EXPECT_EQ(pic.W, 64) << tex;
    EXPECT_EQ(pic.H, 64) << tex;
  }
  EXPECT_EQ(scene.find("m3_surf"), std::string::npos);
}

TEST(StreetSurfaceFixture, WithTheSharedSetOneMeshWearsTheSurfaceSheet) {
  TempDir d;
  buildSurfaces(d / "t");
  const auto files = folderFiles(d / "t");
  const std::string scene = sceneOf(files);
  // The trailing underscore separates the per-kind meshes from the merged one, whose name ends
  // after roads_surf3.
  EXPECT_EQ(scene.find("roads_surf3_"), std::string::npos);
  EXPECT_NE(scene.find("\"roads_surf3\""), std::string::npos);
  EXPECT_NE(scene.find("wm3_m3_surf"), std::string::npos);
  // Searching backwards from position 0 can only match at the start, so a result other than 0
  // means the name does not begin with surf3_.
  for (const auto& [name, bytes] : files) EXPECT_NE(name.rfind("surf3_", 0), 0u) << name << " written beside the tile";
  std::smatch m;
  // The set's folder name is read out of the scene's own relative path. It leads one level up from
  // the tile folder t, so the folder is looked for directly under d.
  ASSERT_TRUE(std::regex_search(scene, m, std::regex("\\.\\./(_s3_[0-9a-z]+)/m3_surf\\.dds")));
  const fs::path set = d / m[1].str();
  struct Want {
    const char* file;
    int w, h;
  } want[] = {{"m3_surf.dds", 2048, 1024}, {"m3_surf_n.dds", 2048, 1024}, {"m3_surf_g.dds", 1024, 512}};
  for (const auto& w : want) {
    EXPECT_NE(scene.find(m[1].str() + "/" + w.file), std::string::npos) << w.file;
    ASSERT_TRUE(fs::exists(set / w.file)) << w.file;
    const std::string b = readBytes(set / w.file);
    ASSERT_GT(b.size(), 20u);
    // A DDS file has its height at byte 12 and its width at byte 16, in that order, which is why
    // more than 20 bytes are required before reading.
    uint32_t h = 0, wd = 0;
    std::memcpy(&h, b.data() + 12, 4);
    std::memcpy(&wd, b.data() + 16, 4);
    EXPECT_EQ(int(wd), w.w) << w.file;
    EXPECT_EQ(int(h), w.h) << w.file;
  }
}

TEST(StreetSurfaceFixture, SameBytesOnEveryRunAndWithAnyWorkers) {
  expectSameFilesOnWorkers(buildSurfacesFresh, {1, 4});
}

constexpr const char* kSurfaceChild = "OV_TEST_SURFACE_CHILD_DIR";

// The second-process test below passes this test's full name and the same constant, so renaming
// either has to be done in both places.
TEST(StreetSurfaceFixture, ChildBuild) { childBuild(kSurfaceChild, buildSurfacesFresh); }

TEST(StreetSurfaceFixture, SameBytesFromASecondProcess) {
  auto files = expectSameFilesFromASecondProcess(kSurfaceChild, "StreetSurfaceFixture.ChildBuild", buildSurfacesFresh);
  // Keeps two nearly empty folders from passing as equal.
  EXPECT_GT(files.size(), 3u);
}

}  // namespace
}  // namespace ov::tile
