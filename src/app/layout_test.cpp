// The floors of the source tree: base and platform stand alone, shell stands only on
// them, and only the composition root (app/) reaches every module.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <gtest/gtest.h>
namespace ov::app {
namespace {
namespace fs = std::filesystem;

struct Include {
  std::string file, top;  // "hub/signin.cpp", "shell"
};

// Every `#include "dir/..."` of the sources under src/<folder>.
std::vector<Include> includesOf(const std::string& folder) {
  std::vector<Include> found;
  fs::path root = fs::path(OV_SOURCE_DIR) / "src";
  for (auto& e : fs::recursive_directory_iterator(root / folder)) {
    if (!e.is_regular_file()) continue;
    auto ext = e.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("#include \"")) continue;
      std::string inc = line.substr(10, line.find('"', 10) - 10);
      if (inc.find('/') == std::string::npos) continue;  // a header beside the file
      found.push_back({fs::relative(e.path(), root).string(), inc.substr(0, inc.find('/'))});
    }
  }
  return found;
}

std::vector<std::string> outside(const std::string& folder, const std::set<std::string>& allowed) {
  std::vector<std::string> bad;
  for (auto& i : includesOf(folder))
    if (!allowed.contains(i.top)) bad.push_back(i.file + " includes " + i.top + "/");
  return bad;
}

TEST(Layout, ShellStandsOnlyOnBaseAndPlatform) {
  EXPECT_EQ(outside("shell", {"base", "platform", "shell"}), std::vector<std::string>{});
}

TEST(Layout, BaseAndPlatformStandAlone) {
  EXPECT_EQ(outside("base", {"base"}), std::vector<std::string>{});
  EXPECT_EQ(outside("platform", {"base", "platform"}), std::vector<std::string>{});
}

TEST(Layout, NothingIncludesApp) {
  for (auto& e : fs::directory_iterator(fs::path(OV_SOURCE_DIR) / "src")) {
    if (!e.is_directory() || e.path().filename() == "app") continue;
    for (auto& i : includesOf(e.path().filename().string()))
      EXPECT_NE(i.top, "app") << i.file;
  }
}
}  // namespace
}  // namespace ov::app
