// Same bytes whatever the workers and the process: a tile built on each worker count in
// turn, or in a second process of the test binary (which paints its own shared sheets),
// writes the files of the first build.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "world/tile/test_util.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile::testutil {

// Every regular file below dir by its path relative to dir, with its bytes.
inline std::map<std::string, std::string> folderFiles(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), dir).string()] = readBytes(e.path());
  return out;
}

using BuildInto = std::function<void(const std::filesystem::path&)>;

// What a fresh fixture build (fixtureBuildFresh, fixture_memo_test_util.h) inside the
// helpers below is for: one of the builds on each worker count, which the fixture memo
// may serve with a build it holds from that same count; or the first process's build,
// which it may serve with one another process made. Any other build is built.
enum class SameBytesRole { none, onWorkers, firstProcess };
inline thread_local SameBytesRole tSameBytesRole = SameBytesRole::none;
class SameBytesRoleScope {
 public:
  explicit SameBytesRoleScope(SameBytesRole r) : saved_(tSameBytesRole) { tSameBytesRole = r; }
  ~SameBytesRoleScope() { tSameBytesRole = saved_; }
  SameBytesRoleScope(const SameBytesRoleScope&) = delete;
  SameBytesRoleScope& operator=(const SameBytesRoleScope&) = delete;

 private:
  SameBytesRole saved_;
};

// The start of a command line whose program paints its own shared sheets instead of
// reading the tests' memo (sheet_memo.h): a second process that read the first one's
// sheets would show nothing about painting them the same.
inline constexpr const char* kPaintAfresh = "env -u OV_TEST_SHEET_MEMO ";

// Builds into a fresh folder on each worker count; every build has the first one's files.
// Returns the first build's files. (A fixture build on a count the memo holds a build of
// is read from it.)
inline std::map<std::string, std::string> expectSameFilesOnWorkers(const BuildInto& build,
                                                                   std::initializer_list<int> workers) {
  std::map<std::string, std::string> first;
  const SameBytesRoleScope role(SameBytesRole::onWorkers);
  for (int w : workers) {
    wtSetWorkers(w);
    TempDir d;
    build(d / "t");
    auto got = folderFiles(d / "t");
    EXPECT_FALSE(got.empty());
    if (first.empty()) first = got;
    EXPECT_EQ(got.size(), first.size()) << "with " << w << " workers";
    for (auto& [name, bytes] : first) EXPECT_TRUE(got[name] == bytes) << name << " with " << w << " workers";
  }
  wtSetWorkers(0);
  return first;
}

// The child half: a test that builds into the folder named by `env`, skipped when the
// test binary was not started by expectSameFilesFromASecondProcess.
inline void childBuild(const char* env, const BuildInto& build) {
  const char* dir = std::getenv(env);
  if (!dir) GTEST_SKIP() << "run as the second process of a same-bytes test";
  build(dir);
}

// Whether the second process of a same-bytes test paints the shared sheets afresh when
// its test does not say: yes, unless the run sets OV_TEST_CHILD_SHEETS=memo. make test sets
// it for the tests it runs from the unsanitized tree: there the second process reads the
// sheets the tests' memo keeps and the test compares the tile's own files, while painting
// the whole set the same in another process is shown by a test whose second process
// always paints afresh, WaterLifeFixture.SameTileAndSetFoldersFromASecondProcess.
inline bool childPaintsAfresh() {
  const char* v = std::getenv("OV_TEST_CHILD_SHEETS");
  return !(v && std::string_view(v) == "memo");
}

// Builds here, then starts this test binary again to run only `childTest` with `env`
// naming a second folder; both folders hold the same files. Returns this build's files.
// The second process paints every shared sheet afresh unless `paintAfresh` is false: then
// it reads the sheets the tests' memo keeps, and paints afresh only those it does not.
// (The first folder's fixture build is read from the memo when another process made it.)
inline std::map<std::string, std::string> expectSameFilesFromASecondProcess(const char* env,
                                                                            const std::string& childTest,
                                                                            const BuildInto& build,
                                                                            bool paintAfresh = childPaintsAfresh()) {
  TempDir d;
  {
    const SameBytesRoleScope role(SameBytesRole::firstProcess);
    build(d / "here");
  }
  const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto res = runCmd(std::string(paintAfresh ? kPaintAfresh : "") + env + "='" + (d / "child").string() + "' '" + self +
                    "' --gtest_filter=" + childTest);
  EXPECT_EQ(res.status, 0) << res.out;
  auto here = folderFiles(d / "here");
  EXPECT_TRUE(here == folderFiles(d / "child"));
  return here;
}

}  // namespace ov::tile::testutil
