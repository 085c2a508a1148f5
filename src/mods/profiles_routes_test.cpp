/*
 * Sends requests straight into a Mux holding the /api/modprofiles routes and compares the JSON
 * that comes back. The fixture lays out a game folder in a temporary directory, points the
 * process-wide hooks and the shared shell state at it, and puts them back when the test ends.
 * Since a copy answers "started" and goes on in the background, tests poll the job through the
 * same GET route before they look at the copied files.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/route_test_util.h"
#include "mods/profiles.h"
#include "mods/services.h"
#include "platform/fake_platform.h"
#include "platform/test_env.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::mods {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;

// Members are built in the order written and destroyed in reverse, so tmp has to stay first: game,
// mods and fake all take their paths from it.
struct Routes {
  platform::testing::TempDir tmp;
  fs::path game = tmp.path() / "game";
  fs::path mods = game / "mods";
  platform::FakeBackend fake{tmp.path() / "home"};
  platform::ScopedBackend use{fake};
  // These three copy the hooks before the constructor body replaces them; saved any later, they
  // would hold the test's own lambdas.
  std::function<fs::path()> savedState = mpStatePath;
  std::function<bool()> savedRunning = mpGameRunning;
  std::function<uint64_t(const fs::path&)> savedFree = mpDiskFree;
  http::Mux mux;
  Routes() {
    fake.createFolders();
    fs::create_directories(mods);
    fs::create_directories(game / "mods_profiles");
    writeFileAtomic(game / "gameSettings.xml", "<gameSettings>\n</gameSettings>\n");
    // The lambda captures this, so the hook must not outlive the fixture; the destructor puts the
    // saved one back.
    mpStatePath = [this] { return tmp.path() / "state" / "modprofiles.json"; };
    mpGameRunning = [] { return false; };
    // A throw stands for free space that can't be told, and a copy is expected to go ahead all the
    // same.
    mpDiskFree = [](const fs::path&) -> uint64_t { throw Error("unknown"); };
    modProfilesRoutes(mux);
    setGame(game.string());
  }
  ~Routes() {
    // First, while the hooks and the game folder still hold: the poll needs the game set, and a
    // running copy may still use the hooks.
    waitIdle();
    mpStatePath = savedState;
    mpGameRunning = savedRunning;
    mpDiskFree = savedFree;
    setGame("");
  }
  // Writes both fields under the state's lock so that no request sees one without the other; an
  // empty string means no game and turns gameOK off.
  static void setGame(const std::string& g) {
    std::scoped_lock l(shell::state().mu);
    shell::state().game = g;
    shell::state().gameOK = !g.empty();
  }
  // json::parse throws on a body that isn't JSON, so such a reply fails the test at once.
  json get() { return json::parse(http::testing::serveGet(mux, "/api/modprofiles").body); }
  json post(const std::string& route, const json& body) {
    return json::parse(http::testing::serveCall(mux, "POST", "/api/modprofiles/" + route, body.dump()).body);
  }
  // Lets a copy job still running finish before the folders go.
  void waitIdle() {
    // Gives up without an error after 1000 rounds of 20 ms, about 20 seconds of sleep. A reply
    // with no "job", as when no game is set, counts as idle.
    for (int i = 0; i < 1000 && get().value("job", json::object()).value("running", false); ++i)
      std::this_thread::sleep_for(20ms);
  }
};

TEST(ProfileRoutes, StateWithoutGameAndWithAnEmptyFolder) {
  Routes r;
  Routes::setGame("");
  auto res = http::testing::serveGet(r.mux, "/api/modprofiles");
  EXPECT_EQ(http::testing::header(res, "Cache-Control"), "no-store");
  EXPECT_EQ(json::parse(res.body),
            json({{"ok", false}, {"error", "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings."}}));
  Routes::setGame(r.game.string());
  json s = r.get();
  EXPECT_TRUE(s["ok"]);
  // No mods come as null and not as an empty array, so a reader of this reply has to accept both.
  EXPECT_TRUE(s["mods"].is_null());
  EXPECT_EQ(s["active"], "Default");
  // Here "current" is the folder's path, while the current of MpList is a profile's name.
  EXPECT_EQ(s["current"], r.mods.string());
  EXPECT_EQ(s["prev"], "");
  EXPECT_FALSE(s["canUndoMove"]);
  EXPECT_FALSE(s.contains("picked"));
  EXPECT_FALSE(s.contains("lastMove"));
  // Compared whole: before the first copy the job has neither a name nor a result.
  EXPECT_EQ(s["job"], json({{"running", false}, {"done", 0}, {"total", 0}}));
  EXPECT_EQ(s["profiles"][0]["name"], "Default");
  EXPECT_EQ(s["backups"], (r.game / "ostrevane_backups").string());

  fs::create_directories(shell::configDir());
  // Blanks alone count as nothing picked, and blanks around a path are cut. Both writes show in
  // the very next GET.
  writeFileAtomic(shell::configDir() / "config.json", R"({"modsFolder": "   "})");
  EXPECT_FALSE(r.get().contains("picked"));
  writeFileAtomic(shell::configDir() / "config.json", R"({"modsFolder": " /srv/picked "})");
  EXPECT_EQ(r.get()["picked"], "/srv/picked");
}

TEST(ProfileRoutes, SwitchUndoOpenAndRefusals) {
  Routes r;
  fs::create_directories(r.game / "mods_profiles" / "A");
  fs::create_directories(r.game / "mods_profiles" / "B");
  EXPECT_EQ(r.post("undo", {{"what", "switch"}}), json({{"ok", false}, {"error", "There's no switch to undo"}}));
  // mpUndoMove words this with a small first letter; the reply carries it with a capital.
  EXPECT_EQ(r.post("undo", {{"what", "move"}}), json({{"ok", false}, {"error", "There's no move to undo"}}));
  // mpSwitch compares names without trimming, so the blanks have to be gone before it is called.
  json sw = r.post("switch", {{"name", " A "}});
  ASSERT_TRUE(sw["ok"]) << sw;
  EXPECT_TRUE(sw["result"]["backup"].get<std::string>().starts_with("gameSettings-"));
  ASSERT_TRUE(r.post("switch", {{"name", "B"}})["ok"]);
  // An empty "what" undoes the switch. Going Default, A, B and back leaves A active and B as prev,
  // the profile just left.
  EXPECT_EQ(r.post("undo", {{"what", ""}}), json({{"ok", true}, {"result", "Switched back to A."}}));
  json s = r.get();
  EXPECT_EQ(s["active"], "A");
  EXPECT_EQ(s["prev"], "B");

  // The name is found whatever its case, and the fake backend only notes the path it was asked to
  // open.
  EXPECT_EQ(r.post("open", {{"name", "b"}}), json({{"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(r.fake.opened().back(), (r.game / "mods_profiles" / "B").string());
  EXPECT_EQ(r.post("open", {{"name", "nobody"}}), json({{"ok", false}, {"error", "That folder isn't there"}}));
  EXPECT_EQ(r.post("create", json::array()), json({{"ok", false}, {"error", "Bad request"}}));
  // "mods" has to be an array; a lone string is refused as a whole and not taken as one name.
  EXPECT_EQ(r.post("create", {{"name", "X"}, {"how", "copy"}, {"mods", "a.zip"}}), json({{"ok", false}, {"error", "Bad request"}}));
  EXPECT_EQ(r.post("create", {{"name", "X"}, {"how", "empty"}})["result"],
            "Made the \"X\" profile (empty). Put mods in it, then switch to it.");
  // a folder of other things is no profile's: refused, and nothing is listed
  const fs::path etc = r.tmp.path() / "etc";
  fs::create_directories(etc);
  writeFileAtomic(etc / "hostname", "pc");
  EXPECT_EQ(r.post("create", {{"name", "Etc"}, {"how", "empty"}, {"dir", etc.string()}}),
            json({{"ok", false}, {"error", etc.string() + " holds other things and no mods: pick an empty folder or one with mods in it"}}));
  // Kept in a variable because a loop straight over r.get()["profiles"] would, before C++23, walk
  // a temporary that is already destroyed.
  const json after = r.get();
  for (const auto& p : after["profiles"]) EXPECT_NE(p["name"], "Etc");

  auto res = http::testing::serveCall(r.mux, "GET", "/api/modprofiles/switch");
  EXPECT_EQ(res.status, 403);
  // Only the start of the body is compared, which leaves the rest of its wording free.
  EXPECT_EQ(res.body.substr(0, 2), "no");
  res = http::testing::serveCall(r.mux, "POST", "/api/modprofiles/switch", "{}", "http://evil.example");
  EXPECT_EQ(res.status, 403);
}

// Holds the copy inside the free-space hook, so what happens during a copy can be tested without
// relying on timing.
TEST(ProfileRoutes, CopyJobProgressAndRefusalsWhileItRuns) {
  Routes r;
  writeFileAtomic(r.mods / "big.zip", std::string(3 << 20, 'b'));
  writeFileAtomic(r.mods / "small.zip", "s");
  std::mutex mu;
  std::condition_variable cv;
  bool release = false, inside = false;
  mpDiskFree = [&](const fs::path&) -> uint64_t {  // runs on the copy's own task, before any byte
    std::unique_lock l(mu);
    inside = true;
    cv.notify_all();
    // The wait lets go of mu, so the test can read inside and set release while the copy stands
    // still here.
    cv.wait(l, [&] { return release; });
    throw Error("unknown");
  };
  // A bad name is answered right away, before any job is started.
  EXPECT_EQ(r.post("create", {{"name", "bad/name"}, {"how", "copy"}, {"mods", {"big.zip"}}}),
            json({{"ok", false}, {"error", "Use 1-32 letters, numbers, spaces, - or _ for the name"}}));
  EXPECT_EQ(r.post("create", {{"name", " Copy "}, {"how", "copy"}, {"mods", {"big.zip", "small.zip"}}}),
            json({{"ok", true}, {"result", "started"}}));
  {
    std::unique_lock l(mu);
    // The limit makes a copy that never begins fail the test instead of hanging it.
    ASSERT_TRUE(cv.wait_for(l, 30s, [&] { return inside; }));
  }
  json s = r.get();
  EXPECT_TRUE(s["job"]["running"]);
  EXPECT_EQ(s["job"]["name"], "Copy");
  EXPECT_EQ(r.post("switch", {{"name", "Default"}}), json({{"ok", false}, {"error", "Wait for the copy to finish"}}));
  EXPECT_EQ(r.post("create", {{"name", "Other"}, {"how", "copy"}, {"mods", {"small.zip"}}}),
            json({{"ok", false}, {"error", "A copy is already running"}}));
  {
    // Set under the lock, or the change could fall between the waiter's check and its sleep and
    // the wake-up would be lost.
    std::scoped_lock l(mu);
    release = true;
  }
  cv.notify_all();
  r.waitIdle();
  s = r.get();
  // Both files together: 3145728 + 1 = 3145729 bytes. The job's name is trimmed, while the result
  // text quotes it as typed.
  const int64_t total = (3 << 20) + 1;
  EXPECT_EQ(s["job"], json({{"running", false},
                            {"name", "Copy"},
                            {"done", total},
                            {"total", total},
                            {"result", "Copied 2 mods (3 MB) into \" Copy \". Your mods folder wasn't changed."}}));
  EXPECT_EQ(fs::file_size(r.game / "mods_profiles" / "Copy" / "big.zip"), size_t(3 << 20));
}

TEST(ProfileRoutes, CopyOfModsAlreadyThereEndsWithZeroProgressAndItsMessage) {
  Routes r;
  writeFileAtomic(r.mods / "a.zip", "aaaa");
  const fs::path own = r.tmp.path() / "own";
  fs::create_directories(own);
  writeFileAtomic(own / "a.zip", "old");
  ASSERT_EQ(r.post("create", {{"name", "Own"}, {"how", "copy"}, {"mods", {"a.zip"}}, {"dir", own.string()}})["result"],
            "started");
  r.waitIdle();
  json job = r.get()["job"];
  // The only chosen mod is in the target already, so no bytes are planned and both counters stay
  // at 0.
  EXPECT_EQ(job["done"], 0);
  EXPECT_EQ(job["total"], 0);
  EXPECT_EQ(job["result"], "Copied 0 mods (1 KB) into \"Own\". Your mods folder wasn't changed. 1 was already there.");
}
}  // namespace
}  // namespace ov::mods
