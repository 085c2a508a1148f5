#include "shell/desktop_pages.h"
#include <fstream>
#include <gtest/gtest.h>
#include "platform/test_env.h"
namespace ov::shell {
namespace {
namespace fs = std::filesystem;

TEST(B3Under, Table) {
  platform::testing::TempDir tmp;
  fs::path root = tmp.path() / "Shots";
  fs::create_directories(root / "Sub");
  fs::create_directories(tmp.path() / "ShotsMore");
  fs::create_directories(tmp.path() / "outside");
  std::ofstream(root / "Sub" / "a.png") << "x";
  fs::create_directory_symlink(tmp.path() / "outside", root / "away");
  struct Case {
    fs::path path;
    bool in;
  } cases[] = {
      {root, false},                           // the folder is not inside itself
      {root / "", false},                      // nor with a trailing slash
      {root / "Sub" / "a.png", true},
      {root / "Sub" / ".." / "Sub" / "new.png", true},  // need not exist
      {tmp.path() / "ShotsMore" / "a.png", false},  // a sibling whose name begins the same
      {root / ".." / "outside" / "x", false},
      {root / "away" / "x", false},            // a link that leads out
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(b3Under(root, c.path), c.in) << c.path;
  EXPECT_FALSE(b3Under("", root / "Sub"));
  // Letter case matters for the folder: /…/shots is another folder.
  fs::path lower = tmp.path() / "shots";
  EXPECT_FALSE(b3Under(lower, root / "Sub" / "a.png"));
}

TEST(DocumentsDir, FirstExistingThenHome) {
  platform::testing::TempDir tmp;
  fs::create_directories(tmp.path() / "b");
  std::ofstream(tmp.path() / "file") << "x";
  EXPECT_EQ(documentsDirFrom({(tmp.path() / "a").string(), (tmp.path() / "file").string(), (tmp.path() / "b").string()}, "/home/u"),
            tmp.path() / "b");
  EXPECT_EQ(documentsDirFrom({(tmp.path() / "a").string()}, "/home/u"), fs::path("/home/u/Documents"));
  EXPECT_EQ(documentsDirFrom({}, ""), fs::path());
}
}  // namespace
}  // namespace ov::shell
