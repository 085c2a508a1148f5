// The map exporter's companion in the real program: the fake exporter mod asks through
// its folder, a savegame of the stand-in install's mapUS becomes a checked map zip.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "fake_exporter.h"
#include "game_home.h"
#include "map_fixture.h"
#include "run_quietly.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testtools::shellOutput;
using Clock = std::chrono::steady_clock;

template <class F>
bool eventually(F f, std::chrono::seconds limit = std::chrono::seconds(30)) {
  for (auto end = Clock::now() + limit; Clock::now() < end;) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(MapExport, RequestThroughTheCompanionFolderBecomesACandidateMap) {
  e2e::GameHome gh;
  const fs::path install = gh.home->path() / "games" / "Farming Simulator 25";
  testmap::buildInstall(install);
  gh.writeConfig({{"hubURL", ""}, {"gameExe", (install / "FarmingSimulator2025.exe").string()}});
  testmap::buildSave(gh.game / "savegame1");
  testmap::buildMods(gh.game / "mods");
  fakeexporter::FakeExporter mod(gh.game);
  e2e::Program p(gh.opts());

  // No companion folder: nothing is written there.
  ASSERT_TRUE(eventually([&] { return p.get("/api/status").json().contains("mapExport"); }));
  // Absence can't be waited for, so the program gets 1.5 s after its status first lists the
  // exporter in which a wrong write would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(fs::exists(mod.dir()));
  mod.createFolder();
  std::optional<std::map<std::string, std::string>> beat;
  // The lambda stores what it read, so beat is the very reading that ended the wait.
  ASSERT_TRUE(eventually([&] { return (beat = mod.companion()).has_value(); }));
  EXPECT_EQ((*beat)["state"], "ready");
  EXPECT_EQ((*beat)["version"], "0.3.0.0");
  EXPECT_EQ((*beat)["heartbeat"].size(), 14u);
  const std::string first = (*beat)["heartbeat"];
  // A value other than the first shows that the file is written again and again, not just once at
  // the start.
  EXPECT_TRUE(eventually([&] { return mod.companion() && (*mod.companion())["heartbeat"] != first; }));

  // A refusal, then the export itself.
  mod.request("elsewhere", (gh.home->path() / "savegame1").string());
  // Both paths end in savegame1, but the one for "elsewhere" lies directly under the home and not
  // in the game's folder, so the folder's name alone is not enough to be accepted.
  mod.request("req1", (gh.game / "savegame1").string(), "River Farm");
  ASSERT_TRUE(eventually([&] { return mod.status("elsewhere").has_value(); }));
  EXPECT_EQ(mod.status("elsewhere")->second, "Export request must select a savegame in this FS25 profile.");
  ASSERT_TRUE(eventually([&] { return mod.status("req1").has_value(); }));
  EXPECT_EQ(*mod.status("req1"), std::make_pair(std::string("working"), std::string("Building a test map copy...")));
  json ms = p.get("/api/status").json()["mapExport"];
  EXPECT_EQ(ms["busy"], true) << ms.dump();
  EXPECT_EQ(ms["last"], "building req1");
  EXPECT_EQ(ms["version"], "0.3.0.0");
  // Waits for any state but "working", so a failed build ends the wait early and shows its message
  // in the comparison below.
  ASSERT_TRUE(eventually([&] { return mod.status("req1")->first != "working"; }, std::chrono::seconds(120)));
  const fs::path zip = gh.game / "OstrevaneMapExports" / "FS25_Ostrevane_req1.zip";
  // canonical throws when the path doesn't exist, so this also needs the zip to be in place once
  // the status says "candidate".
  EXPECT_EQ(*mod.status("req1"),
            std::make_pair(std::string("candidate"),
                           "Test map created. In-game validation is required. " + fs::canonical(zip).string()));
  // The status file is written first, then the program's own record: give it that moment.
  EXPECT_TRUE(eventually([&] {
    ms = p.get("/api/status").json()["mapExport"];
    return ms["busy"] == false;
  })) << ms.dump();
  EXPECT_EQ(ms["last"], "made " + fs::canonical(zip).string());
  EXPECT_TRUE(e2e::logHas(p, "map export: building req1"));
  EXPECT_TRUE(e2e::logHas(p, "map export: made " + fs::canonical(zip).string()));
  // unzip's normal output is thrown away, which leaves just the return code in the text compared.
  EXPECT_EQ(shellOutput("unzip -tq '" + zip.string() + "' >/dev/null"), "rc=0");
  std::vector<std::string> outputs;
  for (const auto& e : fs::directory_iterator(gh.game / "OstrevaneMapExports")) outputs.push_back(e.path().filename());
  // Directory order is unspecified, hence the sort; '.' comes before '_', which puts the zip
  // first. Comparing the whole list also catches leftover work files.
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, (std::vector<std::string>{"FS25_Ostrevane_req1.zip", "FS25_Ostrevane_req1_REPORT.json",
                                               "FS25_Ostrevane_req1_REQUIRED_MODS.txt"}));
  // "River Farm" is the name sent with req1; it has to come out in the mod's description.
  const std::string modDesc = shellOutput("unzip -p '" + zip.string() + "' modDesc.xml");
  EXPECT_NE(modDesc.find("Ostrevane River Farm"), std::string::npos) << modDesc;

  // The same id is never taken again; a new request with the same name stops at the name.
  mod.request("req1", (gh.game / "savegame1").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(mod.status("req1")->first, "candidate");
}
}  // namespace
