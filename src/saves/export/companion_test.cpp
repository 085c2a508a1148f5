/*
 * Runs the companion against a throwaway user folder on disk and judges it by the files it leaves:
 * the heartbeat, and a status file for an answered request. Passes are made by hand with a chosen
 * time, and the fixture's build function only records its arguments. A started build runs on the
 * companion's own thread, so a test waits for it to go idle before reading the outcome or the
 * recorded calls. Two further tests cover how often the install folder is looked up and the order
 * of places searched for it.
 */
#include "saves/export/companion.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>

#include "base/error.h"
#include "base/files.h"
#include "bridge/launch.h"
#include "saves/export/export_test_util.h"
#include "saves/export/snapshot.h"
#include "saves/export/xml_tree.h"
#include "saves/services.h"
#include "shell/config.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;
using testutil::put;
using namespace std::chrono_literals;

// The process id in the folder name keeps simultaneous runs apart. comp is declared after calls
// and callsMu and so is destroyed before them: its destructor waits for a running build, which may
// still lock the mutex and append to the list.
class Companion : public testing::Test {
 protected:
  fs::path dir = fs::path(testing::TempDir()) / ("companion_" + std::to_string(::getpid()));
  fs::path user = dir / "FarmingSimulator2025", c = user / "modSettings" / "OstrevaneMapExporter";
  struct Call {
    fs::path save, install, mods, out;
    std::string name, title;
  };
  std::vector<Call> calls;
  std::mutex callsMu;
  meCompanion comp;
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(user / "savegame3");
    comp.wait = 0ms;
    comp.modsFolderOf = [](const std::string& u) { return u + "/mods"; };
    // Runs on the companion's thread, hence the lock. Zip joins the out folder and the name,
    // because the status message of a finished export ends with that path and a test compares it.
    comp.build = [this](const fs::path& s, const fs::path& i, const fs::path& m, const fs::path& o,
                        const std::string& n, const std::string& t) {
      std::lock_guard lock(callsMu);
      calls.push_back({s, i, m, o, n, t});
      meResult r;
      r.Zip = (o / (n + ".zip")).string();
      return r;
    };
  }
  void TearDown() override {
    waitIdle();
    fs::remove_all(dir);
  }
  // An empty install means that the install folder is unknown.
  void pass(const std::string& install = "/games/fs25") { comp.step(user, install, std::chrono::system_clock::now()); }
  // Returns after 20 seconds even when the build still runs, so the expectations that follow
  // report the problem instead of this loop spinning on.
  void waitIdle() {
    for (auto until = std::chrono::steady_clock::now() + 20s; comp.busy() && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(5ms);
  }
  // The texts go into the XML unescaped, so callers pass only what is valid inside an attribute.
  // extra needs a leading space, since it follows a closing quote.
  void request(const std::string& id, const std::string& saveDir, const std::string& extra = "") {
    put(c / "requests" / (id + ".xml"),
        "<exportRequest id=\"" + id + "\" savegameDirectory=\"" + saveDir + "\"" + extra + "/>");
  }
  // "state|message", or "none".
  std::string status(const std::string& id) {
    if (!fs::exists(c / "status" / (id + ".xml"))) return "none";
    xnode s = readXMLFile(c / "status" / (id + ".xml"));
    return attrText(s, "state") + "|" + attrText(s, "message");
  }
};

TEST_F(Companion, HeartbeatOnlyOnceTheFolderExists) {
  // Without the mod's folder a pass must create nothing, not even the parent modSettings.
  pass();
  EXPECT_FALSE(fs::exists(user / "modSettings"));
  fs::create_directories(c);
  auto t = std::chrono::system_clock::now();
  // The install folder is empty here: the heartbeat does not depend on knowing it.
  comp.step(user, "", t);
  xnode hb = readXMLFile(c / "companion.xml");
  EXPECT_EQ(hb.Tag, "companion");
  ASSERT_EQ(hb.Attrs.size(), 3u);
  EXPECT_EQ(hb.Attrs[0].Name + "=" + hb.Attrs[0].Value, "state=ready");
  EXPECT_EQ(hb.Attrs[1].Name + "=" + hb.Attrs[1].Value, "version=0.3.0.0");
  time_t secs = std::chrono::system_clock::to_time_t(t);
  // Fourteen digits and the terminating zero fit in 20 bytes. The stamp is local time, so 5 March
  // 2025, 14:07:09 gives 20250305140709.
  char want[20];
  struct tm lt {};
  localtime_r(&secs, &lt);
  strftime(want, sizeof want, "%Y%m%d%H%M%S", &lt);
  EXPECT_EQ(hb.Attrs[2].Name + "=" + hb.Attrs[2].Value, std::string("heartbeat=") + want);
  // The time is an argument of step, so the heartbeat can be moved on by an hour without waiting.
  comp.step(user, "", t + 3600s);
  EXPECT_NE(attrText(readXMLFile(c / "companion.xml"), "heartbeat"), want);
  // The temporary file must be gone once the heartbeat is in place.
  EXPECT_FALSE(fs::exists(c / "companion.vorn.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat((c / "companion.xml").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: writable by the owner, readable
  // by everyone.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The loop's install lookup: none while the companion folder is missing (the pass does
// nothing then), on every pass while no install folder is known, then once a minute.
TEST_F(Companion, InstallLookupWaitsForTheFolderThenKeepsItsRhythm) {
  meInstallMemo memo;
  int lookups = 0, steps = 0;
  std::string answer, stepped;
  auto lookup = [&] { ++lookups; return answer; };
  auto step = [&](const std::string& install) { ++steps, stepped = install; };
  auto t = std::chrono::steady_clock::now();
  memo.pass(user, lookup, t, step);
  EXPECT_EQ(lookups, 0);
  EXPECT_EQ(steps, 0);

  fs::create_directories(c);
  memo.pass(user, lookup, t += 1s, step);
  memo.pass(user, lookup, t += 1s, step);
  EXPECT_EQ(lookups, 2);  // nothing found: looked up again on the next pass
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(stepped, "");

  answer = "/games/fs25";
  memo.pass(user, lookup, t += 1s, step);
  // The pass before this loop made the third lookup and found a folder. These 59 passes end 59
  // seconds after it, still inside the minute, so the count stays at 3; the pass after the loop
  // comes at 61 seconds and makes the fourth.
  for (int i = 0; i < 59; ++i) memo.pass(user, lookup, t += 1s, step);
  EXPECT_EQ(lookups, 3);
  EXPECT_EQ(stepped, "/games/fs25");
  memo.pass(user, lookup, t += 2s, step);
  EXPECT_EQ(lookups, 4);
  // 2 passes without an install folder, 1 that finds it, 59 within the minute and 1 after it: a
  // pass steps whether or not it looks up.
  EXPECT_EQ(steps, 63);
}

TEST_F(Companion, LeftOverWorkingStatusBecomesInterruptedOnce) {
  fs::create_directories(c);
  meWriteStatus(c, "a", "working", "Building a test map copy...");
  meWriteStatus(c, "b", "candidate", "Test map created. In-game validation is required. /x.zip");
  // An id may not start with a digit, so this file is not taken for a status of the companion and
  // keeps its state.
  meWriteStatus(c, "9bad", "working", "x");
  // A status that does not parse is left byte for byte as it was and does not stop the clean-up of
  // the others.
  put(c / "status" / "broken.xml", "<status");
  pass();
  EXPECT_EQ(status("a"),
            "failed|The previous export was interrupted. Check the output folder before starting a new export.");
  EXPECT_EQ(status("b"), "candidate|Test map created. In-game validation is required. /x.zip");
  EXPECT_EQ(status("9bad"), "working|x");
  EXPECT_EQ(*readFile(c / "status" / "broken.xml"), "<status");
  // Pins the declaration and the order of the attributes, which reading the file back as a tree
  // would not show.
  EXPECT_TRUE(readFile(c / "status" / "a.xml")
                  ->starts_with("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
                                "<status id=\"a\" state=\"failed\" message="));
  // Once per user folder and run: a later "working" is this run's own.
  meWriteStatus(c, "c", "working", "Building a test map copy...");
  pass();
  EXPECT_EQ(status("c"), "working|Building a test map copy...");
}

TEST_F(Companion, RequestChecks) {
  fs::create_directories(c);
  fs::create_directories(dir / "other" / "savegame3");
  fs::create_directories(user / "savegame3_x");
  // The name looks like a save of this profile, but the link leads out of it. The check works on
  // the resolved path, so the linkOut case is refused.
  fs::create_symlink(dir / "other" / "savegame3", user / "savegame7");
  const std::string save = (user / "savegame3").string();
  const std::string invalid = "failed|Invalid export request.";
  const std::string profile = "failed|Export request must select a savegame in this FS25 profile.";
  // A wanted "none" means that no status file is written: either the text is not yet complete XML,
  // or the id in the file name is malformed. The "big" case holds 1 << 20 filler characters plus
  // its markup and so just exceeds kMaxRequestFile.
  struct Case {
    std::string id;
    std::function<void(const std::string& id)> write;
    std::string want;
  } cases[] = {
      {"wrongRoot", [&](auto& id) { put(c / "requests" / (id + ".xml"), "<request id=\"" + id + "\"/>"); }, invalid},
      {"idDiffers", [&](auto&) { request("other", save); fs::rename(c / "requests/other.xml", c / "requests/idDiffers.xml"); },
       invalid},
      {"noId", [&](auto& id) { put(c / "requests" / (id + ".xml"), "<exportRequest savegameDirectory=\"" + save + "\"/>"); },
       invalid},
      {"big", [&](auto& id) { put(c / "requests" / (id + ".xml"), "<exportRequest id=\"" + id + "\" a=\"" + std::string(1 << 20, 'x') + "\"/>"); },
       invalid},
      {"fifo", [&](auto& id) { ::mkfifo((c / "requests" / (id + ".xml")).c_str(), 0644); }, invalid},
      {"link", [&](auto& id) {
         // The target is a valid request with the matching id, so only the symbolic link itself
         // can be the reason for the refusal.
         put(dir / "elsewhere.xml", "<exportRequest id=\"link\" savegameDirectory=\"" + save + "\"/>");
         fs::create_symlink(dir / "elsewhere.xml", c / "requests" / (id + ".xml"));
       },
       invalid},
      {"notXml", [&](auto& id) { put(c / "requests" / (id + ".xml"), "<exportRequest id=\"notXml\""); }, "none"},
      {"otherProfile", [&](auto& id) { request(id, (dir / "other" / "savegame3").string()); }, profile},
      {"underscore", [&](auto& id) { request(id, (user / "savegame3_x").string()); }, profile},
      {"dotdot", [&](auto& id) { request(id, (user / "savegame3" / ".." / ".." / "other" / "savegame3").string()); },
       profile},
      {"linkOut", [&](auto& id) { request(id, (user / "savegame7").string()); }, profile},
      {"driveLetter", [&](auto& id) { request(id, "D:\\\\Games\\\\savegame3"); }, profile},
      {"notSave", [&](auto& id) { request(id, user.string()); }, profile},
      {"badId-1", [&](auto& id) { request(id, save); }, "none"},
      {"1digitFirst", [&](auto& id) { request(id, save); }, "none"},
  };
  for (auto& k : cases) {
    // Renaming, mkfifo and linking need the folder to exist already.
    fs::create_directories(c / "requests");
    k.write(k.id);
  }
  // One pass answers all the cases, because a refusal does not use up the single build a pass may
  // start.
  pass();
  for (auto& k : cases) EXPECT_EQ(status(k.id), k.want) << k.id;
  EXPECT_TRUE(calls.empty());

  // Without an install folder the next request is refused; with one it runs.
  request("noInstall", save);
  // The refusal counts as an answer: the next pass knows the install folder, yet only the request
  // "later" is built.
  pass("");
  EXPECT_EQ(status("noInstall"),
            "failed|Ostrevane Vorn couldn't find the Farming Simulator 25 install folder. Set the game path in "
            "Ostrevane Vorn > Settings and try again.");
  // The title is trimmed to "Big Farm" and then gets its prefix, giving "Ostrevane Big Farm".
  request("later", save, " mapTitle=\"  Big Farm \"");
  pass("/games/fs25");
  waitIdle();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].save, absClean(save));
  EXPECT_EQ(calls[0].title, "Ostrevane Big Farm");
}

TEST_F(Companion, BuildsOneAtATimeWithTheirOutcomes) {
  fs::create_directories(c);
  const std::string save = (user / "savegame3").string();
  // m, cv and release form a gate that holds the build, so the "working" state can be observed for
  // as long as the test needs.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  auto normal = comp.build;
  // Captures locals of the test by reference, so no build may outlive the test body; a waitIdle
  // follows the passes that start one. The name is a fixed prefix and the request id, which tells
  // the builds apart.
  comp.build = [&](const fs::path& s, const fs::path& i, const fs::path& mo, const fs::path& o, const std::string& n,
                   const std::string& t) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    // The text of an ov::Error reaches the status file unchanged, while another exception gets
    // "The exporter stopped: " in front. Both are thrown before normal is called, so only request
    // a is recorded.
    if (n == "FS25_Ostrevane_b") throw Error("Missing required mods: FS25_Silo");
    if (n == "FS25_Ostrevane_c") throw std::logic_error("vector::at");
    return normal(s, i, mo, o, n, t);
  };
  request("a", save);
  request("b", save);
  request("c", save, " mapTitle=\"Coast\"");
  pass();
  EXPECT_EQ(status("a"), "working|Building a test map copy...");
  EXPECT_EQ(status("b"), "none");
  EXPECT_TRUE(comp.busy());
  EXPECT_EQ(comp.status().dump(), R"({"busy":true,"last":"building a","version":"0.3.0.0"})");
  pass();  // a still runs: b waits
  EXPECT_EQ(status("b"), "none");
  {
    // Set under the mutex, so the waiting build can't miss the change between its check and its
    // sleep. It stays true, and the builds of b and c pass the gate at once.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  waitIdle();
  const std::string zip = (user / "OstrevaneMapExports" / "FS25_Ostrevane_a.zip").string();
  EXPECT_EQ(status("a"), "candidate|Test map created. In-game validation is required. " + zip);
  EXPECT_EQ(comp.status()["last"], "made " + zip);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].install, "/games/fs25");
  EXPECT_EQ(calls[0].mods, user / "mods");
  EXPECT_EQ(calls[0].out, user / "OstrevaneMapExports");
  // Request a has no mapTitle, so the default "Map" gets the prefix.
  EXPECT_EQ(calls[0].title, "Ostrevane Map");
  pass();
  waitIdle();
  EXPECT_EQ(status("b"), "failed|Missing required mods: FS25_Silo");
  EXPECT_EQ(comp.status()["last"], "b failed: Missing required mods: FS25_Silo");
  pass();
  waitIdle();
  EXPECT_EQ(status("c"), "failed|The exporter stopped: vector::at");
  EXPECT_EQ(comp.status().dump(), R"({"busy":false,"last":"c failed: vector::at","version":"0.3.0.0"})");
  // Answered requests are never taken again.
  pass();
  waitIdle();
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Companion, LongIdIsAcceptedButTheMapNameIsNot) {
  fs::create_directories(c);
  // The real exporter is used here, since the refusal of the map name is its own.
  comp.build = [](const fs::path& s, const fs::path& i, const fs::path& m, const fs::path& o, const std::string& n,
                  const std::string& t) { return exportMap(s, i, m, o, n, t); };
  // 91 characters is the longest id accepted. The prefix FS25_Ostrevane_ adds 15, and exportMap
  // refuses the resulting name of 106. With 92 characters the request is not even answered.
  const std::string id(91, 'q');
  request(id, (user / "savegame3").string());
  pass();
  waitIdle();
  EXPECT_EQ(status(id), "failed|Map ZIP name must start FS25_ and contain only letters, numbers, underscores.");
  request(std::string(92, 'q'), (user / "savegame3").string());
  pass();
  EXPECT_EQ(status(std::string(92, 'q')), "none");
}

// Sets up an install in four places, then takes away the source that won after each check, so the
// next one in order must answer: configured path, Steam, Epic, fixed folders, and at last nothing.
TEST(InstallFolder, LookupOrder) {
  fs::path dir = fs::path(testing::TempDir()) / ("fs25dir_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto game = [&](const fs::path& f) { fs::create_directories(f / "data" / "maps"); };
  game(dir / "configured");
  game(dir / "lib2" / "steamapps" / "common" / "Farming Simulator 25");
  game(dir / "epic" / "FS25");
  game(dir / "candidate");
  // The library list lies in the Steam folder but names lib2, so the game is found only by
  // following the list.
  put(dir / "steam" / "steamapps" / "libraryfolders.vdf",
      "\"libraryfolders\" { \"1\" { \"path\"  \"" + (dir / "lib2").string() + "\" } }");
  // This entry points to a usable install under another game's name and must be passed over; the
  // next file is not JSON and must not end the search before c.item.
  put(dir / "manifests" / "a.item", "{\"DisplayName\": \"Other game\", \"InstallLocation\": \"" + (dir / "candidate").string() + "\"}");
  put(dir / "manifests" / "b.item", "not json");
  put(dir / "manifests" / "c.item", "{\"DisplayName\": \"Farming Simulator 25\", \"InstallLocation\": \"" + (dir / "epic/FS25").string() + "\"}");
  bridge::LaunchEnv env;
  env.readFile = [](const fs::path& p) { return readFile(p); };
  shell::Config cfg;
  // The blanks and quotes around the path are stripped, and the program itself need not exist: its
  // folder is what counts.
  cfg.GameExe = " \"" + (dir / "configured" / "missing.exe").string() + "\" ";
  env.steamFolders = {"", (dir / "steam").string()};
  env.epicManifests = (dir / "manifests").string();
  env.installFolders = {"", (dir / "nothing").string(), (dir / "candidate").string()};
  EXPECT_EQ(fs25InstallDir(cfg, env), (dir / "configured").string());
  cfg.GameExe = (dir / "nothing" / "x.exe").string();
  EXPECT_EQ(fs25InstallDir(cfg, env), (dir / "lib2" / "steamapps" / "common" / "Farming Simulator 25").string());
  env.steamFolders.clear();
  EXPECT_EQ(fs25InstallDir(cfg, env), (dir / "epic/FS25").string());
  env.epicManifests.clear();
  EXPECT_EQ(fs25InstallDir(cfg, env), (dir / "candidate").string());
  // Leaves only an empty entry and a folder that does not exist, so the result is empty.
  env.installFolders.pop_back();
  EXPECT_EQ(fs25InstallDir(cfg, env), "");
  fs::remove_all(dir);
}
}  // namespace
}  // namespace ov::saves
