/*
 * Checks the settings record through real saves and loads, and the game search through folders and
 * process lists made for each case. Most checks run over small tables, where a row holds an input
 * and the expected answer. Tests that touch files or process lists create an AtsEnv first, and the
 * paths they use come from it or from atsSettingsFile. Discovery tests copy env.disc and replace
 * only the roots or documents they need.
 */
#include "games/ats/settings.h"
#include <thread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "games/ats/ats_test_env.h"
namespace ov::ats {
namespace {
using testing::AtsEnv;
using testing::put;

TEST(AtsSettings, ReadRules) {
  AtsEnv env;
  // Nothing has been saved yet, so this load has to come back with the defaults.
  atsSettings none = atsLoad();
  EXPECT_EQ(none.hotkey(), "F7");
  EXPECT_EQ(none.scale(), 1);
  EXPECT_FALSE(none.Off);
  // Both ends of the range, 0.5 and 2, are kept as stored; 0.4 and 3 fall just outside and read as
  // 1.
  struct Case { double stored, reads; } scales[] = {{0, 1}, {0.4, 1}, {3, 1}, {0.5, 0.5}, {2, 2}, {1.2, 1.2}, {-1, 1}};
  for (auto c : scales) {
    atsSettings s;
    s.Scale = c.stored;
    EXPECT_EQ(s.scale(), c.reads) << c.stored;
  }
  // The refused keys differ from good ones by one detail each, such as letter case, a blank, a
  // third modifier or a missing final key.
  struct Key { const char* key; bool ok; } keys[] = {
      {"F7", true},          {"Ctrl+P", true},       {"Alt+F2", true},        {"Ctrl+Shift+Home", true},
      {"F12", true},         {"9", true},            {"PageDown", true},      {"ctrl+p", false},
      {"F13", false},        {"F0", false},          {"Ctrl+Alt+Shift+P", false}, {"Ctrl + P", false},
      {" F7", false},        {"", false},            {"Ctrl+", false},        {"p", false}};
  for (auto k : keys) {
    EXPECT_EQ(hotkeyOK(k.key), k.ok) << k.key;
    atsSettings s;
    s.Hotkey = k.key;
    // The stored text is untouched by the check, so a refused key shows up only as F7 from the
    // accessor.
    EXPECT_EQ(s.hotkey(), k.ok ? k.key : "F7") << k.key;
  }
}

TEST(AtsSettings, FileKeysOrderAndEmptyLeftOut) {
  AtsEnv env;
  atsSave([](atsSettings& s) {
    s.Hotkey = "Ctrl+P";
    s.Scale = 1.5;
    s.ShotsOff = true;
    s.DismissedDX11Ver = "1.2";
  });
  auto text = readFile(atsSettingsFile());
  ASSERT_TRUE(text);
  // Compares the exact text, which pins the key order and the two-space indent as well as the
  // values. Flags left false must not appear.
  EXPECT_EQ(*text, "{\n  \"hotkey\": \"Ctrl+P\",\n  \"scale\": 1.5,\n  \"shotsOff\": true,\n  \"dismissedDx11\": \"1.2\"\n}");
  // Keys the record does not know are dropped at the next save; known ones carried.
  put(atsSettingsFile(), R"({"hotkey":"F2","extra":1,"dismissedDx11":"9"})");
  atsSave([](atsSettings& s) { s.Drafts = true; });
  // Compares parsed values, so key order plays no part here.
  EXPECT_EQ(nlohmann::json::parse(*readFile(atsSettingsFile())),
            nlohmann::json::parse(R"({"hotkey":"F2","drafts":true,"dismissedDx11":"9"})"));
}

TEST(AtsSettings, DamagedFiles) {
  AtsEnv env;
  // The binary row gives its length explicitly, because a plain C string would end at the leading
  // zero byte. The 1e400 row overflows a double, which the parser treats as an error, so the whole
  // text is refused.
  struct Case { std::string text; std::string hotkey; double scale; } cases[] = {
      {"", "F7", 1},
      {std::string("\x00\xff\xfe binary", 10), "F7", 1},
      {"[1,2]", "F7", 1},
      {R"({"hotkey":"Alt+F2","scale":"big"})", "Alt+F2", 1},  // a wrong type costs only that key
      {R"({"hotkey":5,"scale":1.5})", "F7", 1.5},
      {R"({"scale":1e400})", "F7", 1},
      {R"({"hotkey":"Alt+F2")", "F7", 1},  // cut short: nothing
  };
  for (auto& c : cases) {
    put(atsSettingsFile(), c.text);
    atsSettings s = atsLoad();
    EXPECT_EQ(s.hotkey(), c.hotkey) << c.text;
    EXPECT_EQ(s.scale(), c.scale) << c.text;
  }
}

// Eight threads save ten times each, and each thread sets one field of its own. If the read
// happened outside the lock, a saver could write back an old copy and wipe another thread's field.
TEST(AtsSettings, ParallelSaversKeepEachOthersFields) {
  AtsEnv env;
  std::vector<std::thread> ts;
  // i is captured by value, since the loop goes on changing it while the threads run.
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([i] {
      // Repeating the save makes the threads overlap more, so a lost update is likelier to show.
      for (int k = 0; k < 10; ++k)
        atsSave([&](atsSettings& s) {
          switch (i) {
            case 0: s.Drafts = true; break;
            case 1: s.TMPAllow = true; break;
            case 2: s.ShotsOff = true; break;
            case 3: s.OverlayOff = true; break;
            case 4: s.Hotkey = "F2"; break;
            case 5: s.Scale = 1.3; break;
            case 6: s.Installed = "1.0"; break;
            default: s.InstalledDir = "/x"; break;
          }
        });
    });
  // All threads must be done before the file is read for the final check.
  for (auto& t : ts) t.join();
  atsSettings s = atsLoad();
  EXPECT_TRUE(s.Drafts && s.TMPAllow && s.ShotsOff && s.OverlayOff);
  EXPECT_EQ(s.Hotkey, "F2");
  EXPECT_EQ(s.Scale, 1.3);
  EXPECT_EQ(s.Installed, "1.0");
  EXPECT_EQ(s.InstalledDir, "/x");
  // No temporary file of the atomic write may be left beside the settings.
  for (auto& e : fs::directory_iterator(atsSettingsFile().parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(AtsSettings, FailedWriteIsReportedAndLeavesTheFile) {
  AtsEnv env;
  fs::create_directories(atsSettingsFile());  // a folder where the file belongs: the rename fails
  std::string err;
  // The returned record carries the change although nothing reached the disk, so err is the only
  // sign of failure here.
  atsSettings s = atsSave([](atsSettings& s) { s.Drafts = true; }, &err);
  EXPECT_TRUE(s.Drafts);
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(fs::is_directory(atsSettingsFile()));
  // Without an err pointer the same failure has to go to the log instead.
  atsSave([](atsSettings& s) { s.Drafts = true; });
  bool logged = false;
  // Only the fixed start of the line is compared, because the reason after it comes from the
  // system.
  for (auto& l : env.log())
    if (l.rfind("ATS: settings not saved: ", 0) == 0) logged = true;
  EXPECT_TRUE(logged);
}

TEST(AtsDiscovery, InstallFolders) {
  AtsEnv env;
  fs::path steam = env.root() / "steam", lib2 = env.root() / "lib2", other = env.root() / "other";
  fs::path g1 = env.game("steam/steamapps/common/American Truck Simulator");
  fs::path g2 = env.game("lib2/steamapps/common/American Truck Simulator");
  fs::path ets = env.game("ets", "eurotrucks2.exe");
  // The list names the root itself and a second library, so the first game folder is offered more
  // than once and must still appear once.
  put(steam / "steamapps" / "libraryfolders.vdf",
      "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" + steam.string() + "\" }\n \"1\" { \"path\"  \"" + lib2.string() +
          "\" }\n}\n");
  fs::create_directories(other);
  atsDiscovery d = env.disc;
  d.steamRoots = {steam.string(), steam.string() + "/"};  // the same root found twice
  const atsGame& ats = atsGames()[0];
  auto dirs = atsInstallDirs(d, "", ats);
  EXPECT_EQ(dirs, (std::vector<std::string>{g1.string(), g2.string()}));
  // The typed folder comes first; one without the executable is not listed; any row's
  // executable counts.
  EXPECT_EQ(atsInstallDirs(d, other.string(), ats)[0], g1.string());
  // The row asked for is the first one, yet a folder with the other game's executable is accepted.
  EXPECT_EQ(atsInstallDirs(d, ets.string(), ats)[0], ets.string());
  // The trailing "/." is cleaned away, so the typed folder moves to the front and is not listed
  // again from its library.
  EXPECT_EQ(atsInstallDirs(d, g2.string() + "/.", ats), (std::vector<std::string>{g2.string(), g1.string()}));
  // A damaged or binary library list leaves the root alone.
  put(steam / "steamapps" / "libraryfolders.vdf", std::string("\"path\" \"\x01\xff", 11));
  // The second library was known only through the list, so its game folder disappears with it.
  EXPECT_EQ(atsInstallDirs(d, "", ats), (std::vector<std::string>{g1.string()}));
  EXPECT_FALSE(atsLooksInstalled(""));
  EXPECT_FALSE(atsLooksInstalled(other.string()));
}

TEST(AtsDiscovery, DocumentsRendererProfiles) {
  AtsEnv env;
  fs::path docs1 = env.root() / "docs1", docs2 = env.root() / "docs2";
  fs::path ats = docs2 / "American Truck Simulator";
  fs::create_directories(docs1);
  fs::create_directories(ats / "profiles" / "A1");
  fs::create_directories(ats / "profiles" / "B2");
  put(ats / "profiles" / "file.txt", "x");
  atsDiscovery d = env.disc;
  // One folder that does not exist, one without the game's folder and one with it: the search must
  // pass over the first two.
  d.documents = {(env.root() / "none").string(), docs1.string(), docs2.string()};
  std::string docs = atsDocsDir(d, atsGames()[0]);
  EXPECT_EQ(docs, ats.string());
  // Two folders are counted; file.txt beside them is not.
  EXPECT_EQ(atsProfiles(docs), 2);
  EXPECT_EQ(atsProfiles(""), 0);
  EXPECT_EQ(atsDocsDir(d, atsGames()[1]), "");
  // The rows cover a missing closing newline's opposite cases too: CRLF ends, tabs and indentation
  // are accepted, while another command, a longer variable name or a capital U is not. With two
  // matching lines the first wins, giving vulkan_1.
  struct Case { std::string cfg, want; } cases[] = {
      {"uset r_device \"DX11\"\n", "dx11"},
      {"# prism3d variable config data\r\nuset g_x 1\r\n  uset\tr_device gl\r\n", "gl"},
      {"uset r_device_x \"dx11\"\n", ""},
      {"set r_device \"dx11\"\n", ""},
      {"uset  r_device  \"vulkan_1\"  \nuset r_device dx11\n", "vulkan_1"},
      {"Uset r_device dx11\n", ""},
      {"uset r_device \"\"\n", ""},
      {std::string("\x00\xff uset r_device", 16), ""},
  };
  for (auto& c : cases) {
    put(ats / "config.cfg", c.cfg);
    EXPECT_EQ(atsRenderer(docs), c.want) << c.cfg;
  }
  EXPECT_EQ(atsRenderer(""), "");
  // A documents folder without a config file gives an empty renderer, not an error.
  fs::remove(ats / "config.cfg");
  EXPECT_EQ(atsRenderer(docs), "");
}

TEST(AtsDiscovery, RunningChecks) {
  AtsEnv env;
  // Full paths, upper case and a trailing blank still match, but "amtrucks" without its extension
  // does not. The row with eurotrucks2.exe shows that the other game does not count for the first
  // row.
  struct Case { std::vector<std::string> procs; bool game, tmp; } cases[] = {
      {{"bash", "AMTRUCKS.EXE"}, true, false},
      {{"C:\\Games\\ATS\\bin\\win_x64\\amtrucks.exe"}, true, false},
      {{"/usr/bin/amtrucks.exe "}, true, false},
      {{"truckersmp launcher.exe"}, false, true},
      {{"TruckersMP-CLI.exe", "eurotrucks2.exe"}, false, true},
      {{"amtrucks"}, false, false},
  };
  for (auto& c : cases) {
    env.setProcs(c.procs);
    EXPECT_EQ(atsRunning(atsGames()[0]), std::make_pair(true, c.game)) << c.procs[0];
    EXPECT_EQ(atsTMPRunning(), c.tmp) << c.procs[0];
  }
  env.setProcs({"eurotrucks2.exe"});
  EXPECT_EQ(atsRunning(atsGames()[1]), std::make_pair(true, true));
  atsProcList = [] () -> std::vector<std::string> { throw std::runtime_error("no list"); };
  // The first false means the list was not read; a game that is merely absent gives true and
  // false.
  EXPECT_EQ(atsRunning(atsGames()[0]), std::make_pair(false, false));
  EXPECT_FALSE(atsTMPRunning());
}

TEST(AtsGames, LookupFallsBackToTheFirstRow) {
  EXPECT_EQ(atsGameRow("ets2").name, "Euro Truck Simulator 2");
  EXPECT_FALSE(atsGameRow("ets2").enabled);
  EXPECT_EQ(atsGameRow("").id, "ats");
  // Ids are compared with their case, so "ETS2" is unknown and gets the first row.
  EXPECT_EQ(atsGameRow("ETS2").id, "ats");
}
}  // namespace
}  // namespace ov::ats
