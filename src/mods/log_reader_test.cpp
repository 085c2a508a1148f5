#include "mods/log_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "mods/doctor.h"
#include "shell/state.h"
#include "updates/updates_test_env.h"

namespace ov::mods {
namespace {
const std::map<std::string, std::string> kInstalled = {{"fs25_plow", "FS25_Plow"}, {"fs25_tractor", "FS25_Tractor"}};
const std::string S = "2025-03-04 10:11:12 ";
const std::string M = R"(C:/Users/x/Documents/My Games/FarmingSimulator2025/mods/)";

// The one finding of a log, as "group|kind|sev|count|time|text".
std::vector<std::string> findings(const LrReport& r) {
  std::vector<std::string> out;
  for (auto& g : r.groups)
    for (auto& it : g.items)
      out.push_back(g.mod + "|" + it.kind + "|" + it.sev + "|" + std::to_string(it.count) + "|" + it.time + "|" + it.text);
  return out;
}

TEST(LrRead, EachRule) {
  struct Case { std::string log; std::vector<std::string> want; } cases[] = {
      // script error with a place inside a mod
      {S + "Error: " + M + "FS25_Plow/scripts/Plow.lua:42: attempt to index nil\n",
       {"FS25_Plow|script|bad|1|10:11:12|FS25_Plow has a script error in scripts/Plow.lua line 42: attempt to index nil"}},
      // ... in the game's own code
      {S + "dataS/scripts/vehicles/Vehicle.lua:10: boom\n",
       {"|script|bad|1|10:11:12|A script error in the game's own code (Vehicle.lua line 10): boom. Often a mod made it "
        "happen; check the other mods listed here."}},
      // ... elsewhere, long detail cut
      {S + "x/y.lua:3: " + std::string(200, 'd') + "\n",
       {"|script|bad|1|10:11:12|A mod has a script error in y.lua line 3: " + std::string(160, 'd') + "..."}},
      // missing texture / file / resource
      {S + "Error: Missing dds file '" + M + "FS25_Plow.zip/textures/a_diffuse.dds'\n",
       {"FS25_Plow|missing|bad|1|10:11:12|FS25_Plow is missing a texture: textures/a_diffuse.dds"}},
      {S + "Error: Can't load resource '" + M + R"(FS25_Plow\\sounds\x.ogg')" + "\n",
       {"FS25_Plow|missing|bad|1|10:11:12|FS25_Plow is missing a file: /sounds/x.ogg"}},
      {S + "Error: Missing png file 'data/x.png'\n", {}},  // no mod: nothing
      // xml that does not open
      {S + "Error: Failed to open xml file '" + M + "FS25_A/modDesc.xml'\n",
       {"FS25_A|load|bad|1|10:11:12|FS25_A has no modDesc.xml where the game looks for it. Usually the zip has a folder "
        "inside it, or the download is broken. The game doesn't load this mod."}},
      {S + "Error: Failed to open xml file '" + M + "FS25_A/xml/a.xml'\n",
       {"FS25_A|missing|bad|1|10:11:12|FS25_A is missing a file: xml/a.xml"}},
      // refused mod names
      {S + "Error: Invalid mod name 'FS25_Plow (2)'\n",
       {"FS25_Plow (2)|duplicate|warn|1|10:11:12|\"FS25_Plow (2)\" looks like a second copy of a mod (its name has a "
        "copy number). The game skips it. Take the copy out of your mods folder."}},
      {S + "Error: Invalid mod name 'FS25_Plow conflicted copy'\n",
       {"FS25_Plow conflicted copy|duplicate|warn|1|10:11:12|\"FS25_Plow conflicted copy\" looks like a second copy of "
        "a mod (its name has a copy number). The game skips it. Take the copy out of your mods folder."}},
      {S + "Error: Invalid mod name '2cool'\n",
       {"2cool|load|warn|1|10:11:12|\"2cool\" in your mods folder isn't loaded: mod names can only use letters, "
        "numbers and _, and can't start with a number."}},
      // removed function, configurations, ground slots
      // the pattern needs "Error: Name is": the line is an error of the mod it names
      {S + "Error: 'FS25_Plow.spec' Vehicle.oldFn is not available anymore\n",
       {"FS25_Plow|error|bad|1|10:11:12|FS25_Plow wrote an error into the log: 'FS25_Plow.spec' Vehicle.oldFn is not "
        "available anymore"}},
      {S + "Error: g_currentMission.oldFn is not available anymore in 'FS25_Plow.spec'\n",
       {"FS25_Plow|old|bad|1|10:11:12|FS25_Plow uses g_currentMission.oldFn, which FS25 removed. It was probably made "
        "for an older game version; look for an update."}},
      {S + "Warning: Maximum number of configurations are reached for wheel. Only 64 configurations allowed\n",
       {"|limit|warn|1|10:11:12|A mod has more \"wheel\" choices than the game allows (64). Only the first 64 show up "
        "in the shop."}},
      {S + "Error: addDensityMapHeightType \"sand\": maximum number (15) reached\n",
       {"|limit|warn|1|10:11:12|The map's ground material slots are full (15), so \"sand\" can't be added. Too many "
        "mods or the map add ground materials."}},
      // duplicates and conflicts
      {S + "Warning: Duplicated saveId 'big' in 'wheel' configurations\n",
       {"|duplicate|warn|1|10:11:12|A mod has the same wheel choice id twice (\"big\"). Saves can load the wrong one."}},
      {S + "Warning: configuration name 'color' is already in use\n",
       {"|duplicate|warn|1|10:11:12|A mod adds the choice type \"color\", but another mod already added one with that "
        "name."}},
      {S + "Warning: Duplicate l10n entry 'x' in mod 'FS25_B'\n",
       {"FS25_B|duplicate|info|1|10:11:12|FS25_B has some texts twice (the second one is ignored)."}},
      {S + "Error: Specialization 'turnOn' already exists for vehicle type 'FS25_C.tractor'\n",
       {"FS25_C|conflict|warn|1|10:11:12|FS25_C adds \"turnOn\" to a vehicle that already has it. The log shows two "
        "things adding the same part; one of them is ignored."}},
      {S + "Error: Function 'getX' already registered as function in type 'FS25_C.tractor'\n",
       {"FS25_C|conflict|warn|1|10:11:12|FS25_C: the function \"getX\" is added twice to the same vehicle. The log shows "
        "two scripts changing the same thing."}},
      {S + "Warning: Could not register store category type 'TOOLS'. Already exists\n",
       {"|conflict|info|1|10:11:12|Two mods add the same shop category \"TOOLS\". Only the first one is used."}},
      {S + "Warning: Tension belt type 'x' already exists\n",
       {"|conflict|info|1|10:11:12|Two mods add the same tension belt type \"x\". Only the first one is used."}},
      {S + "Warning: Construction tab 'y' already exists\n",
       {"|conflict|info|1|10:11:12|Two mods add the same build menu tab \"y\". Only the first one is used."}},
      // slow assets
      {S + "Warning: Texture '" + M + "FS25_D/a.png' has non-power-of-two dimensions 1000x1000\n",
       {"FS25_D|perf|info|1|10:11:12|FS25_D: 1 texture has sizes that aren't a power of two (like 1000x1000 instead of "
        "1024x1024). They load slower and use more video memory."}},
      {S + "DevWarning: CPU mip generation code activated for texture '" + M + "FS25_D/a.png'\n" + S +
           "DevWarning: CPU mip generation code activated for texture '" + M + "FS25_D/b.png'\n",
       {"FS25_D|perf|info|2|10:11:12|FS25_D: 2 textures have no mipmaps (often .png instead of .dds), so the game "
        "builds them at load time."}},
      {S + "Warning: GLS '" + M + "FS25_D/s.ogg' contains raw audio format\n",
       {"FS25_D|perf|info|1|10:11:12|FS25_D: 1 sound is stored uncompressed (raw), which uses more memory."}},
      {S + "Warning: '" + M + "FS25_D/m.i3d' contains non-binary indexed triangle sets: " + M + "FS25_D/m.i3d \n",
       {"FS25_D|perf|info|1|10:11:12|FS25_D: 1 model isn't saved in the binary format, so they load slower."}},
      {S + "Warning: Texture 'data/a.png' has non-power-of-two dimensions 10x10\n", {}},
      // failed to load
      {S + "Warning (" + M + "FS25_E/x.xml): Failed to load 12 items from C:/Users/bob/x v1.5\n",
       {"FS25_E|load|warn|1|10:11:12|FS25_E couldn't load something (x.xml): Failed to load # items from .../x v#"}},
      {S + "Error: Failed to load 'FS25_Plow.vehicle'\n",
       {"FS25_Plow|load|warn|1|10:11:12|FS25_Plow couldn't load something: Failed to load 'FS#_Plow.vehicle'"}},
      {S + "DevWarning: Failed to load x\n", {}},  // no rule for it
      // an error no rule explains still counts, as on the Scan tab; a warning doesn't
      {S + "Error: something else\n", {"|error|bad|1|10:11:12|The game wrote an error that names no mod: something else"}},
      {S + "Warning: something else\n", {}},
      // ... but one that names its mod does, as it does there
      {S + "Warning: FS25_Plow: an odd value\n",
       {"FS25_Plow|warning|warn|1|10:11:12|FS25_Plow wrote a warning into the log: FS25_Plow: an odd value"}},
      // a mod the game couldn't load is named whole in the line: the error is that mod's, not
      // the one loaded before it
      {S + "Load mod: FS25_Plow\n" + S + "Error: Can't open zip file 'FS25_Broken.zip'\n",
       {"FS25_Broken|error|bad|1|10:11:12|FS25_Broken wrote an error into the log: Can't open zip file 'FS25_Broken.zip'"}},
  };
  for (auto& c : cases) EXPECT_EQ(findings(lrReadText(c.log, kInstalled)), c.want) << c.log;
}

// A method error names the mod of its call stack; a line that names no mod stays unnamed,
// whatever mod the game loaded before it.
TEST(LrRead, MethodErrorsAndTheModLoadedBefore) {
  // A method error, stack lines, then the script error: one finding timed at the method error.
  auto r = lrReadText("2025-03-04 10:00:01 Error: Running LUA method 'update'.\n=[C]:-1\n\n"
                      "2025-03-04 10:00:02 " + M + "FS25_Plow/a.lua:7: bad value\n", kInstalled);
  EXPECT_EQ(findings(r), std::vector<std::string>{"FS25_Plow|script|bad|1|10:00:01|FS25_Plow has a script error in a.lua line 7: bad value"});
  // Followed by an ordinary line: the method finding under the mod of the first frame that names one.
  r = lrReadText(S + "Load mod: FS25_Plow\n" + S + "Error: Running LUA method 'draw'.\n" + S + "LUA call stack:\n" +
                     "  =[C]:-1\n  =" + M + "FS25_Tractor/b.lua:3 draw\n  =" + M + "FS25_Plow/c.lua:1\n" + S + "FS25_Tractor ok\n",
                 kInstalled);
  EXPECT_EQ(findings(r), std::vector<std::string>{"FS25_Tractor|script|bad|1|10:11:12|A script error happened while "
                                                  "the game ran 'draw'. The log doesn't say which script."});
  // Without a frame that names a mod, it names none, whatever was loading.
  r = lrReadText(S + "Load mod: FS25_Tractor\n" + S + "Error: Running LUA method 'draw'.\n" + S + "FS25_Tractor ok\n",
                 kInstalled);
  EXPECT_EQ(findings(r), std::vector<std::string>{"|script|bad|1|10:11:12|A script error happened while "
                                                  "the game ran 'draw'. The log doesn't say which script."});
  // Two in a row give two findings; the last line still counts.
  r = lrReadText(S + "Error: Running LUA method 'a'.\n" + S + "Error: Running LUA method 'b'.\n", {});
  ASSERT_EQ(r.total, 2);
  EXPECT_EQ(r.groups[0].items[0].text, "A script error happened while the game ran 'b'. The log doesn't say which script.");
  // "Load mod:" then lines that name no mod: none is pinned on the mod loaded before them.
  for (const std::string& line : {std::string("Error: x.y is not available anymore"), std::string("Error: Out of memory in the shader pool"),
                                  std::string("Warning: Tension belt type 'x' already exists")}) {
    r = lrReadText(S + "Load mod: FS25_Tractor\n" + S + line + "\n", kInstalled);
    ASSERT_EQ(r.groups.size(), 1u) << line;
    EXPECT_EQ(r.groups[0].mod, "") << line;
  }
  // A stamp with its blank only sets the time.
  r = lrReadText("2025-03-04 09:09:09 \nError: x.y is not available anymore\n", {});
  EXPECT_EQ(r.lines, 2);
  EXPECT_EQ(findings(r).at(0).substr(0, 20), "|old|bad|1|09:09:09|");
}

TEST(LrRead, CountingGroupingAndOrder) {
  std::string log;
  for (int i = 0; i < 10; ++i)
    log += "2025-03-04 10:00:0" + std::to_string(i) + " Error: Missing dds file '" + M + "FS25_Plow/t.dds'\n";
  for (int i = 0; i < 10; ++i) log += "2025-03-04 11:00:0" + std::to_string(i) + " " + M + "FS25_B/s.lua:1: oops\n";
  for (const char* f : {"a", "a", "a", "b"})
    log += S + "Warning: Texture '" + M + "FS25_Plow/" + f + ".png' has non-power-of-two dimensions 3x3\n";
  auto r = lrReadText(log, kInstalled);
  ASSERT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(r.groups[0].mod, "FS25_Plow");  // its latest finding is the newest
  ASSERT_EQ(r.groups[0].items.size(), 2u);
  EXPECT_EQ(r.groups[0].items[0].kind, "perf");
  EXPECT_EQ(r.groups[0].items[0].count, 2);
  EXPECT_EQ(r.groups[0].items[0].text.substr(0, 24), "FS25_Plow: 2 textures ha");
  EXPECT_EQ(r.groups[0].items[1].count, 1);  // the same missing path reported once
  EXPECT_EQ(r.groups[0].bad, 1);
  EXPECT_EQ(r.groups[0].warn, 0);
  EXPECT_EQ(r.groups[1].items[0].count, 10);
  EXPECT_EQ(r.groups[1].items[0].time, "11:00:09");
  EXPECT_EQ(r.kinds, (std::map<std::string, int64_t>{{"missing", 1}, {"perf", 1}, {"script", 1}}));
  EXPECT_EQ(r.total, 3);
  EXPECT_EQ(r.lines, 24);
  EXPECT_EQ(r.toJSON().dump().substr(0, 40), R"({"ok":true,"found":true,"at":0,"lines":2)");
}

TEST(LrRead, OddInput) {
  auto r = lrReadText("", {});
  EXPECT_EQ(r.toJSON().dump(), R"({"ok":true,"found":true,"at":0,"lines":0,"groups":[],"kinds":{},"total":0})");
  // CR-only line ends make one line; CR LF is one line end.
  EXPECT_EQ(lrReadText("a\rb\rc", {}).lines, 1);
  EXPECT_EQ(lrReadText("a\r\nb\r\n", {}).lines, 2);
  // Invalid UTF-8 and binary data give text the page can show.
  r = lrReadText(S + "Error: Invalid mod name 'x\xff\xfe'\n" + std::string("\0\x01\x02\n", 4), {});
  EXPECT_EQ(r.lines, 2);
  EXPECT_NO_THROW(r.toJSON().dump());
  // A line over 1 MiB ends the reading with what was found before it.
  std::string log = S + "Error: Invalid mod name '2a'\n" + std::string(kLrMaxLine + 10, 'x') + "\n" + S +
                    "Error: Invalid mod name '3b'\n";
  r = lrReadText(log, {});
  EXPECT_EQ(r.total, 1);
  EXPECT_TRUE(r.found);
  // A line of exactly 1 MiB is still read.
  r = lrReadText(std::string(kLrMaxLine, 'y') + "\n" + S + "Error: Invalid mod name '3b'\n", {});
  EXPECT_EQ(r.total, 1);
  EXPECT_EQ(r.lines, 2);
  // A read error ends the reading too.
  int calls = 0;
  r = lrRead([&](char* b, size_t) -> size_t {
    if (calls++) throw std::runtime_error("io");
    std::memcpy(b, "Error: Invalid mod name '4c'\n", 29);
    return 29;
  }, {});
  EXPECT_EQ(r.total, 1);
}

TEST(LrModFile, Paths) {
  EXPECT_EQ(lrModFile(R"(C:\g\mods\FS25_A.zip\\x\\\y.dds)"), std::make_pair(std::string("FS25_A"), std::string("/x/y.dds")));
  EXPECT_EQ(lrModFile("/MODS/FS25_B/a//b"), std::make_pair(std::string("FS25_B"), std::string("a/b")));
  EXPECT_EQ(lrModFile("data/x"), std::make_pair(std::string(), std::string()));
  for (auto [f, t] : {std::pair{"a.DDS", true}, {"x/b.jpeg", true}, {"c.tga", true}, {"d.ogg", false},
                      {"e", false}, {"dir.png/file", false}})
    EXPECT_EQ(lrIsTexture(f), t) << f;
}

// The tab's report is the doctor's reading of the game folder: no folder known, no log,
// the mods of the folder named, and the stored report served until a read scans again.
TEST(LogReaderRoutes, TheDoctorsReadingOfTheGameFolder) {
  updates::testing::Env env;
  modDoctorForget();
  auto setGame = [](const std::string& g) {
    std::scoped_lock l(shell::state().mu);
    shell::state().game = g;
    shell::state().gameOK = !g.empty();
  };
  http::Mux mux;
  logReaderRoutes(mux);
  auto call = [&](const std::string& method, const std::string& path, const std::string& origin = "") {
    http::Request req;
    req.method = method;
    req.path = req.target = path;
    req.headers.emplace("Host", "127.0.0.1:47321");
    if (!origin.empty()) req.headers.emplace("Origin", origin);
    http::Response res;
    mux.serve(req, res);
    return res;
  };
  auto read = [&] { return nlohmann::json::parse(call("POST", "/api/logreader/read").body); };

  setGame("");
  auto res = call("GET", "/api/logreader");
  EXPECT_EQ(res.headers.find("Cache-Control")->second, "no-store");
  EXPECT_EQ(res.body, R"({"ok":false,"error":"Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings.",)"
                      R"("found":false,"at":0,"lines":0,"groups":[],"kinds":{},"total":0})");
  const fs::path game = env.path("game");
  fs::create_directories(game / "mods" / "FS25_Folder");
  std::ofstream(game / "mods" / "FS25_Folder" / "modDesc.xml") << "<modDesc/>";
  std::ofstream(game / "mods" / "FS25_Zip.zip") << "zip";
  setGame(game.string());
  EXPECT_EQ(call("POST", "/api/logreader/read").body, R"({"ok":true,"found":false,"at":0,"lines":0,"groups":[],"kinds":{},"total":0})");
  // Blame through the mods of the folder: a quoted Name.member of a mod there.
  std::ofstream(game / "log.txt") << S << "Error: Failed to load 'fs25_zip.thing'\n"
                                  << S << "Error: x is not available anymore in 'FS25_Folder.y'\n";
  auto j = read();
  ASSERT_EQ(j["groups"].size(), 2u);
  EXPECT_EQ(j["groups"][0]["mod"], "FS25_Folder");
  EXPECT_EQ(j["groups"][1]["mod"], "FS25_Zip");
  EXPECT_GT(j["at"].get<int64_t>(), 0);

  // Only the last 64 MiB are read: a finding before that window is not seen.
  {
    std::ofstream f(game / "log.txt", std::ios::binary | std::ios::trunc);
    f << S << "Error: Invalid mod name '1early'\n";
    std::string filler(1 << 20, 'x');
    filler.back() = '\n';
    for (int i = 0; i < 64; ++i) f << filler;
    f << S << "Error: Invalid mod name '2late'\n";
  }
  j = read();
  EXPECT_EQ(j["total"], 1);
  EXPECT_EQ(j["groups"][0]["mod"], "2late");

  std::ofstream(game / "log.txt", std::ios::trunc) << S << "Error: Invalid mod name '9x'\n";
  EXPECT_EQ(read()["groups"][0]["mod"], "9x");
  // The stored report is served until a POST reads again, and it is the Scan tab's reading.
  std::ofstream(game / "log.txt", std::ios::trunc) << S << "Error: Invalid mod name '8y'\n";
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/api/logreader").body)["groups"][0]["mod"], "9x");
  EXPECT_EQ(call("GET", "/api/logreader/read").status, 403);
  EXPECT_EQ(call("POST", "/api/logreader/read", "https://evil.example").status, 403);
  EXPECT_EQ(read()["groups"][0]["mod"], "8y");
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/api/logreader").body)["groups"][0]["mod"], "8y");
  ASSERT_TRUE(modDoctorLast());
  EXPECT_EQ(modDoctorLast()->Log.Errors, 1);
  modDoctorForget();
}
}  // namespace
}  // namespace ov::mods
