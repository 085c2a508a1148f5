#include "bridge/proton_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace ov::bridge {
namespace {
namespace fs = std::filesystem;

// A prefix on disk: names the game writes in another letter case still find the folder.
TEST(ProtonPath, FindsStepsIgnoringCaseAndMapsBack) {
  std::string tmpl = ::testing::TempDir() + "ovprotonXXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path pfx = fs::path(tmpl) / "pfx";
  const fs::path docs = pfx / "drive_c/users/steamuser/Documents/My Games/FarmingSimulator2025";
  fs::create_directories(docs / "mods");
  fs::create_directories(fs::path(tmpl) / "games" / "Mods");
  fs::create_directories(pfx / "dosdevices");
  fs::create_directory_symlink(fs::path(tmpl) / "games", pfx / "dosdevices" / "d:");
  const std::string game = docs.string();

  EXPECT_EQ(protonPath("C:\\Users\\steamuser\\Documents\\My Games\\FarmingSimulator2025\\MODS", game),
            (docs / "mods").string());
  EXPECT_EQ(protonPath("C:\\USERS\\nobody\\Mods", game), (pfx / "drive_c/users/nobody/Mods").string())
      << "a missing step keeps the rest as written";
  EXPECT_EQ(protonPath("d:\\mods", game), (pfx / "dosdevices/d:/Mods").string());

  struct Case { std::string local, want; } back[] = {
      {(docs / "mods").string(), "C:\\users\\steamuser\\Documents\\My Games\\FarmingSimulator2025\\mods"},
      {(fs::path(tmpl) / "games" / "Mods").string(), "D:\\Mods"},
      {(pfx / "dosdevices/d:/Mods").string(), "D:\\Mods"},
      {"/home/me/mods", "Z:\\home\\me\\mods"},
      {"relative/mods", "relative/mods"},
  };
  for (const auto& c : back) EXPECT_EQ(gamePathFor(c.local, game), c.want) << c.local;
  for (const std::string& local : {(docs / "mods").string(), (pfx / "dosdevices/d:/Mods").string()})
    EXPECT_EQ(protonPath(gamePathFor(local, game), game), local) << "there and back";
  // the game runs natively: nothing to map
  EXPECT_EQ(gamePathFor("/home/me/mods", "/home/me/FS25"), "/home/me/mods");
  fs::remove_all(tmpl);
}
}  // namespace
}  // namespace ov::bridge
