// The memo of whole tile builds the fixture tests share: a build read back from it
// leaves the same folders, modes and result as the build itself, and the memo steps
// aside for fresh builds, replaced build steps, folders holding something already, and
// no memo folder; inside the determinism helpers it serves only a build of the same
// worker count or, for the first process's build, another process's. (Two detail-3
// builds for the set folder; the rest at detail 0.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/kit/disk_room_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/tile_build_test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

// Every file and folder below root with its mode, and every file's bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    const auto mode = std::to_string(unsigned(e.symlink_status().permissions() & fs::perms::mask));
    out[rel] = e.is_directory() ? "dir " + mode : "file " + mode + " " + readBytes(e.path());
  }
  return out;
}

void expectSameResult(const wtBuilt& a, const wtBuilt& b) {
  EXPECT_EQ(a.HMin, b.HMin);
  EXPECT_EQ(a.Size, b.Size);
  EXPECT_EQ(a.Verts, b.Verts);
  EXPECT_EQ(a.Tris, b.Tris);
  EXPECT_EQ(a.Roads, b.Roads);
  EXPECT_EQ(a.Bld, b.Bld);
  EXPECT_EQ(a.Trees, b.Trees);
  EXPECT_EQ(a.Bytes, b.Bytes);
  EXPECT_EQ(a.Synth, b.Synth);
  EXPECT_EQ(a.Partial, b.Partial);
  EXPECT_EQ(a.Attr, b.Attr);
  EXPECT_EQ(a.Shapes, b.Shapes);
  EXPECT_EQ(a.Materials, b.Materials);
  EXPECT_EQ(a.Look, b.Look);
}

wtTileIn smallTile(int64_t detail, int64_t x = 17294) {
  auto t = makeTile(2, x, 11390, 9);
  t.Detail = detail;
  t.DetailSet = true;
  return t;
}

TEST(FixtureMemo, ABuildReadBackLeavesTheSameFoldersModesAndResult) {
  const RoomyDisk roomy;
  TempDir memo, plain, first, again;
  // Detail 3: the tile's folder and the shared set's folder beside it.
  const auto t = smallTile(3);
  const wtBuilt want = buildTileFiles(t, plain / "t", t.MPU);
  const auto tree = treeOf(plain.path);
  ASSERT_TRUE(std::any_of(tree.begin(), tree.end(), [](auto& kv) { return kv.first.rfind("_s3_", 0) == 0; }));

  const wtBuilt made = memoBuildIn(memo.path, t, "small tile", first / "t");
  EXPECT_TRUE(treeOf(first.path) == tree);
  expectSameResult(made, want);
  EXPECT_EQ(made.Dir, (first / "t").string());

  // Read back: another tile under the same recipe gets the first one's files, which
  // shows they came from the memo (a real recipe names everything the bytes depend on).
  const auto other = smallTile(3, 17295);
  // The folder may have another name than the first build's.
  const wtBuilt read = memoBuildIn(memo.path, other, "small tile", again / "g3" / "tile");
  std::map<std::string, std::string> renamed;
  for (const auto& [k, v] : treeOf(again / "g3")) renamed[k.rfind("tile", 0) == 0 ? "t" + k.substr(4) : k] = v;
  EXPECT_TRUE(renamed == tree);
  expectSameResult(read, want);
  EXPECT_EQ(read.Dir, (again / "g3" / "tile").string());
  EXPECT_EQ(read.I3D, (again / "g3" / "tile" / "tile.i3d").string());
}

TEST(FixtureMemo, StepsAsideWhereItWouldNotBeTheBuildAskedFor) {
  const RoomyDisk roomy;
  TempDir memo, want, seed;
  const auto t = smallTile(0), other = smallTile(0, 17295);
  buildTileFiles(other, want / "t", other.MPU);
  memoBuildIn(memo.path, t, "tile", seed / "t");  // the memo now holds t under "tile"

  // A fresh build is built whatever the memo holds.
  {
    TempDir d;
    memoBuildIn(memo.path, other, "tile", d / "t", true);
    EXPECT_TRUE(treeOf(d.path) == treeOf(want.path));
  }
  // No memo folder, or something in the set folder already: built plainly.
  {
    TempDir d;
    memoBuildIn("", other, "tile", d / "t");
    EXPECT_TRUE(treeOf(d.path) == treeOf(want.path));
  }
  {
    TempDir d;
    writeBytes(d / "note", "x");
    memoBuildIn(memo.path, other, "tile", d / "t");
    EXPECT_EQ(readBytes(d / "note"), "x");
    EXPECT_TRUE(folderFiles(d / "t") == folderFiles(want / "t"));
  }
  // A replaced build step: a hook, or an assignment, for as long as it stands.
  EXPECT_TRUE(buildStagesAreTheDrivers());
  {
    int runs = 0;
    StageHook hook("tileXml", [&](wtBuildCtx& c, const auto& orig) {
      ++runs;
      orig(c);
    });
    EXPECT_FALSE(buildStagesAreTheDrivers());
    TempDir d;
    memoBuildIn(memo.path, other, "tile", d / "t");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(treeOf(d.path) == treeOf(want.path));
  }
  EXPECT_TRUE(buildStagesAreTheDrivers());
  {
    const auto saved = wtBuildStage("shapes");
    wtBuildStage("shapes") = [saved](wtBuildCtx& c) { saved(c); };
    EXPECT_FALSE(buildStagesAreTheDrivers());
    wtBuildStage("shapes") = saved;
  }
  EXPECT_TRUE(buildStagesAreTheDrivers());
}

// The child half of the test below: the memo in the folder named by the variable gets
// the small tile's build from a process of its own, on four workers.
constexpr const char* kSeedChild = "OV_TEST_FIXTURE_MEMO_SEED_DIR";
TEST(FixtureMemo, SeedChild) {
  const char* memo = std::getenv(kSeedChild);
  if (!memo) GTEST_SKIP() << "run by FixtureMemo.AFreshBuildOfADeterminismTestIsReadOnlyWhereItStandsForOne";
  const RoomyDisk roomy;
  TempDir d;
  wtSetWorkers(4);
  memoBuildIn(memo, smallTile(0), "tile", d / "t");
  wtSetWorkers(0);
}

TEST(FixtureMemo, AFreshBuildOfADeterminismTestIsReadOnlyWhereItStandsForOne) {
  const RoomyDisk roomy;
  TempDir mine, theirs, want, seed;
  const auto t = smallTile(0), other = smallTile(0, 17295);
  buildTileFiles(other, want / "t", other.MPU);
  // No count chosen: the memo's build is made on four workers.
  memoBuildIn(mine.path, t, "tile", seed / "t");
  ASSERT_FALSE(treeOf(seed.path) == treeOf(want.path));
  auto res = runCmd(std::string(kSeedChild) + "='" + theirs.path.string() + "' '" +
                    std::filesystem::read_symlink("/proc/self/exe").string() + "' --gtest_filter=FixtureMemo.SeedChild");
  ASSERT_EQ(res.status, 0) << res.out;

  // Asks for `other` under t's recipe: t's files come back where the memo served.
  const auto readBack = [&](const fs::path& memo, SameBytesRole role, int workers) {
    const SameBytesRoleScope scope(role);
    wtSetWorkers(workers);
    TempDir d;
    memoBuildIn(memo, other, "tile", d / "t", true);
    wtSetWorkers(0);
    const auto got = treeOf(d.path);
    EXPECT_TRUE(got == treeOf(seed.path) || got == treeOf(want.path));
    return got == treeOf(seed.path);
  };
  struct Case {
    const char* what;
    const TempDir& memo;
    SameBytesRole role;
    int workers;  // 0: none chosen; 9 is never the count of none chosen
    bool read;
  };
  const Case cases[] = {
      {"on workers, the memo's count", mine, SameBytesRole::onWorkers, 4, true},
      {"on workers, another count", mine, SameBytesRole::onWorkers, 1, false},
      {"outside the helpers", mine, SameBytesRole::none, 4, false},
      {"first process, made by this process", mine, SameBytesRole::firstProcess, 4, false},
      {"first process, made by another, same count", theirs, SameBytesRole::firstProcess, 4, true},
      {"first process, made by another, no count chosen", theirs, SameBytesRole::firstProcess, 0, true},
      {"first process, made by another, another count", theirs, SameBytesRole::firstProcess, 9, false},
  };
  for (const Case& c : cases) EXPECT_EQ(readBack(c.memo.path, c.role, c.workers), c.read) << c.what;
}

}  // namespace
}  // namespace ov::tile
