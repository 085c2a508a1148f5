/*
 * Runs the Savegames routes against a temporary game folder and a fake Hub and compares the
 * replies with the exact texts and numbers the page receives. The fixture registers the routes on
 * its own mux, and each test lays out slots on disk, sends requests through that mux and then
 * looks at the JSON, the folder or the requests the Hub recorded. Several tests depend on their
 * order, since a copy, removal or restore changes which slots are free for the next call.
 */
#include "saves/savegame_routes.h"

#include <array>
#include <gtest/gtest.h>
#include <random>
#include <nlohmann/json.hpp>

#include "base/route_test_util.h"
#include "fake_hub.h"
#include "platform/test_env.h"
#include "saves/save_pictures.h"
#include "saves/test_saves.h"
#include "shell/desktop_pages.h"
#include "shell/state.h"
#include "world/tile/kit/png_writer.h"
namespace ov::saves {
namespace {
using namespace ov::saves::testing;
using http::testing::serveCall;
using nlohmann::json;

// Members are built in the order they are declared, so hub has to stand before signedIn, which
// needs its address.
struct Routes : ::testing::Test {
  platform::testing::TempDir dir;
  // The game counts as not running at the start; a test switches that through fakeRunning().
  RunningProbe probe{false};
  fs::path folder;
  http::Mux mux;
  fakehub::FakeHub hub;
  SignedInTo signedIn{hub.url()};
  void SetUp() override {
    folder = dir.path();
    // The lambda reads the member at each call, so a test can clear or change folder after the
    // routes are registered.
    savegameRoutesIn(mux, [this] { return folder; });
    // Keeps a picture cached by an earlier test from answering for the same slot number here.
    sgPictureCacheReset();
  }
  // Expects status 200 even for refused operations, because a refusal travels as "error" in the
  // body. The 403 checks therefore call serveCall directly.
  json post(const std::string& path, const std::string& body) {
    auto res = serveCall(mux, "POST", path, body);
    EXPECT_EQ(res.status, 200) << path;
    EXPECT_EQ(http::testing::header(res, "Cache-Control"), "no-store") << path;
    // With exceptions off, a body that isn't JSON gives a discarded value instead of a parse
    // exception.
    return json::parse(res.body, nullptr, false);
  }
};

TEST_F(Routes, PostGuardComesFirst) {
  // The open route is missing from this list; its GET refusal is checked in the unreadable save
  // test.
  for (const char* path : {"/api/saves/rename", "/api/saves/copy", "/api/saves/remove", "/api/saves/restore",
                           "/api/saves/share", "/api/saves/unshare", "/api/saves/import"}) {
    auto get = serveCall(mux, "GET", path);
    EXPECT_EQ(get.status, 403) << path;
    EXPECT_EQ(get.body, "no\n") << path;
    auto foreign = serveCall(mux, "POST", path, "{}", "http://evil.example");
    EXPECT_EQ(foreign.status, 403) << path;
  }
  // An empty body leaves slot at 0, which passes the guard and is refused by the slot check.
  EXPECT_EQ(post("/api/saves/copy", "")["error"], "That isn't a save slot");
  fakeRunning() = true;
  // The same request now gets another answer, which shows that the running game is checked before
  // the slot number.
  EXPECT_EQ(post("/api/saves/copy", "")["error"], "Close Farming Simulator 25 first");
  EXPECT_EQ(post("/api/saves/copy", "not json")["error"], "Close Farming Simulator 25 first");
}

TEST_F(Routes, ListReply) {
  // An empty path is how the source says that no game folder is known.
  folder.clear();
  auto none = json::parse(serveCall(mux, "GET", "/api/saves").body);
  EXPECT_EQ(none["ok"], false);
  EXPECT_EQ(none["error"], "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings.");
  folder = dir.path();
  makeSlot(folder, 2, {.name = "Two"});
  auto res = serveCall(mux, "GET", "/api/saves");
  EXPECT_EQ(http::testing::header(res, "Content-Type"), "application/json");
  auto j = json::parse(res.body);
  EXPECT_EQ(j["ok"], true);
  ASSERT_EQ(j["saves"].size(), 1u);
  EXPECT_EQ(j["saves"][0]["name"], "Two");
  EXPECT_EQ(j["saves"][0]["farm"], "Home");
  EXPECT_EQ(j["removed"], json::array());
  // Only slot 2 is taken, so the lowest free one is 1.
  EXPECT_EQ(j["free"], 1);
  EXPECT_EQ(j["running"], false);
  EXPECT_EQ(j["signedIn"], true);
  EXPECT_EQ(j["hub"], hub.url());
}

// Each save says how many of its mods the mods folder lacks (content packs aside), so
// the page can mark the save that won't load as it is.
TEST_F(Routes, ListCountsTheMissingModsOfEachSave) {
  // Two bytes are enough, since the list goes by file name and does not need a readable zip. The
  // unzipped folder below counts as installed as well.
  putFile(folder / "mods" / "FS25_Have.zip", "PK");
  fs::create_directories(folder / "mods" / "FS25_Unzipped");
  // Slot 2 lacks nothing because fs25_unzipped matches FS25_Unzipped whatever the letter case.
  // Slot 3 lacks only FS25_Gone, as pdlc_pack is a content pack. Slot 4 names FS25_Gone twice, but
  // it counts once and gives 2 together with FS25_Other.
  struct Case { int slot; std::vector<std::array<std::string, 3>> mods; int missing; } cases[] = {
      {1, {}, 0},
      {2, {{"FS25_Have", "Have", "1"}, {"fs25_unzipped", "Unzipped", "1"}}, 0},
      {3, {{"FS25_Have", "Have", "1"}, {"FS25_Gone", "Gone", "1"}, {"pdlc_pack", "Pack", "1"}}, 1},
      {4, {{"FS25_Gone", "Gone", "1"}, {"FS25_Gone", "Gone", "1"}, {"FS25_Other", "Other", "2"}}, 2},
  };
  for (const auto& c : cases) {
    CareerSpec spec{.name = "S" + std::to_string(c.slot)};
    for (const auto& m : c.mods) spec.mods.push_back({m[0], m[1], m[2]});
    makeSlot(folder, c.slot, spec);
  }
  auto j = json::parse(serveCall(mux, "GET", "/api/saves").body);
  for (const auto& c : cases) {
    // Looked up by slot number, so the test does not depend on the order of the list.
    const json* save = nullptr;
    for (const auto& x : j["saves"])
      if (x["slot"] == c.slot) save = &x;
    ASSERT_NE(save, nullptr) << c.slot;
    EXPECT_EQ((*save)["missing"], c.missing) << c.slot;
  }
}

// The steps build on each other: the copy of slot 3 fills slot 1, the removal empties slot 3, and
// the restore needs the id the removal returned.
TEST_F(Routes, OperationsThroughTheRoutes) {
  makeSlot(folder, 3, {.name = "Big farm"});
  // A name of blanks only counts as no name.
  EXPECT_EQ(post("/api/saves/rename", R"({"slot":3,"name":"  "})")["error"], "Type a name");
  EXPECT_EQ(post("/api/saves/rename", R"({"slot":3,"name":"Renamed"})"), json({{"ok", true}}));
  EXPECT_EQ(post("/api/saves/copy", R"({"slot":3})"), json({{"ok", true}, {"slot", 1}}));
  json removed = post("/api/saves/remove", R"({"slot":3})");
  ASSERT_EQ(removed["ok"], true);
  EXPECT_TRUE(removed["id"].get<std::string>().starts_with("savegame3_"));
  // The save returns to slot 3, where it came from, although slot 2 is free and lower.
  EXPECT_EQ(post("/api/saves/restore", json{{"id", removed["id"]}}.dump()), json({{"ok", true}, {"slot", 3}}));
  // The right prefix alone is not enough for an id.
  EXPECT_EQ(post("/api/saves/restore", R"({"id":"savegame3_x"})")["error"], "That isn't a removed save");
}

// A slot whose career file was cut short is listed by number and counts as used; Remove
// takes it out of its slot and Open folder opens that folder.
TEST_F(Routes, AnUnreadableSaveIsListedRemovedAndOpened) {
  // Nineteen of the twenty slots are filled. With slot 7 cut short, 18 saves are listed, 7 is
  // reported as unreadable and 20 is the only free slot.
  for (int s = 1; s <= 19; s++) makeSlot(folder, s, {.name = "S" + std::to_string(s)});
  const fs::path seven = sgDir(folder, 7) / "careerSavegame.xml";
  // Half of the file ends before the root element closes, which the XML reader reports as an
  // error.
  fs::resize_file(seven, fs::file_size(seven) / 2);
  auto j = json::parse(serveCall(mux, "GET", "/api/saves").body);
  EXPECT_EQ(j["saves"].size(), 18u);
  EXPECT_EQ(j["unreadable"], json::array({7}));
  EXPECT_EQ(j["free"], 20);

  std::vector<fs::path> opened;
  // openFolder is a replaceable function shared by the whole process, so it is kept here and put
  // back below for later tests.
  shell::OpenFolderFn savedOpen = shell::openFolder;
  shell::openFolder = [&](const fs::path& p) { opened.push_back(p); };
  EXPECT_EQ(post("/api/saves/open", R"({"slot":7})"), json({{"ok", true}}));
  // Slot 20 is a valid number with nothing in it, while 21 is no slot at all, hence the two
  // different messages.
  EXPECT_EQ(post("/api/saves/open", R"({"slot":20})")["error"], "That save isn't there any more");
  EXPECT_EQ(post("/api/saves/open", R"({"slot":21})")["error"], "That isn't a save slot");
  // The thrown text must not reach the page; the route answers with its own sentence.
  shell::openFolder = [](const fs::path&) { throw Error("no opener"); };
  EXPECT_EQ(post("/api/saves/open", R"({"slot":7})")["error"], "The folder couldn't be opened");
  shell::openFolder = savedOpen;
  // One entry only: the refused slots 20 and 21 never reached the opener.
  EXPECT_EQ(opened, std::vector<fs::path>{sgDir(folder, 7)});
  EXPECT_EQ(serveCall(mux, "GET", "/api/saves/open").status, 403);

  // Copy refuses a save it can't read, whereas Remove takes it, so the user can still clear the
  // slot.
  EXPECT_EQ(post("/api/saves/copy", R"({"slot":7})")["error"], "That save isn't there any more");
  json removed = post("/api/saves/remove", R"({"slot":7})");
  ASSERT_EQ(removed["ok"], true) << removed;
  EXPECT_TRUE(removed["id"].get<std::string>().starts_with("savegame7_"));
  j = json::parse(serveCall(mux, "GET", "/api/saves").body);
  EXPECT_EQ(j["unreadable"], json::array());
  // Slots 7 and 20 are both free now, and the lower one is offered.
  EXPECT_EQ(j["free"], 7);
  ASSERT_EQ(j["removed"].size(), 1u);
  // The cut file gives no name, so the entry is named after its slot.
  EXPECT_EQ(j["removed"][0]["name"], "Savegame 7");
}

TEST_F(Routes, PictureAndMods) {
  auto slot = makeSlot(folder, 1, {.mapId = "", .mods = {{"FS25_Missing", "Missing", "1"}, {"pdlc_pack", "Pack", "1"}}});
  // Opaque white, four bytes a pixel: 1920 * 1080 * 4 = 8294400 bytes.
  std::vector<uint8_t> px(1920 * 1080 * 4, 255);
  putFile(slot / "preview.png", tile::rgbaPNG(1920, 1080, px.data()));
  auto pic = serveCall(mux, "GET", "/api/saves/pic?slot=1");
  EXPECT_EQ(pic.status, 200);
  EXPECT_EQ(http::testing::header(pic, "Content-Type"), "image/png");
  EXPECT_EQ(http::testing::header(pic, "Cache-Control"), "no-cache");
  makeSlot(folder, 2, {.mapId = ""});
  // In turn: a slot above the range, a value that isn't a number, a slot with no picture, and no
  // slot given.
  for (const char* q : {"/api/saves/pic?slot=21", "/api/saves/pic?slot=abc", "/api/saves/pic?slot=2", "/api/saves/pic"}) {
    auto r = serveCall(mux, "GET", q);
    EXPECT_EQ(r.status, 404) << q;
    EXPECT_EQ(r.body, "404 page not found\n") << q;
  }
  auto mods = json::parse(serveCall(mux, "GET", "/api/saves/mods?slot=1").body);
  ASSERT_EQ(mods["ok"], true);
  EXPECT_EQ(mods["mods"][0]["name"], "FS25_Missing");
  // The opened mod list still shows the content pack, flagged as such, though the save list leaves
  // it out of its missing count.
  EXPECT_EQ(mods["mods"][1]["dlc"], true);
  EXPECT_EQ(json::parse(serveCall(mux, "GET", "/api/saves/mods?slot=9").body)["error"], "That save isn't there any more");
}

TEST_F(Routes, SharedListUnshareAndImportCheck) {
  // The second entry has an id that breaks the rule, so it has to come back without a link but
  // must not be dropped.
  hub.on("GET", "/api/saveshare/mine",
         fakehub::Reply::json({{"shares", json::array({{{"id", "0123456789ab"}, {"name", "A"}}, {{"id", "BAD"}}})},
                               {"limits", {{"perPlayer", 5}}}}));
  auto shared = json::parse(serveCall(mux, "GET", "/api/saves/shared").body);
  EXPECT_EQ(shared["shares"][0]["link"], hub.url() + "/saves/0123456789ab");
  EXPECT_FALSE(shared["shares"][1].contains("link"));
  EXPECT_EQ(shared["limits"]["perPlayer"], 5);

  // No reply for the delete is set up yet, and the capital letters are refused before one is
  // needed.
  EXPECT_EQ(post("/api/saves/unshare", R"({"id":"0123456789AB"})")["error"], "That isn't a shared save");
  hub.on("POST", "/api/saveshare/delete", fakehub::Reply::json({{"ok", true}}));
  EXPECT_EQ(post("/api/saves/unshare", R"({"id":"0123456789ab"})"), json({{"ok", true}}));
  EXPECT_EQ(hub.requests("POST", "/api/saveshare/delete")[0].json, json({{"id", "0123456789ab"}}));

  hub.on("GET", "/api/saveshare/info",
         fakehub::Reply::json({{"share", {{"id", "0123456789ab"}, {"name", "Shared"}, {"ownerName", "Kim"},
                                          {"mods", json::array({{{"name", "FS25_X"}, {"title", "X"}, {"version", "2"}}})}}}}));
  // Without "go" this only describes the share. The link's host plays no part, and capital letters
  // in the id are accepted.
  json check = post("/api/saves/import", R"({"link":"http://elsewhere/saves/0123456789AB"})");
  EXPECT_EQ(check["ok"], true);
  EXPECT_EQ(check["share"]["ownerName"], "Kim");
  EXPECT_EQ(check["mods"][0]["name"], "FS25_X");
  EXPECT_EQ(check["free"], 1);
  EXPECT_EQ(check["running"], false);
  EXPECT_EQ(post("/api/saves/import", R"({"link":"nothing"})")["error"],
            "Paste the link of a shared save (it ends in /saves/ and 12 letters and numbers)");

  SignedInTo::signOut();
  // The count is compared afterwards to show that the signed-out answer comes without a Hub
  // request.
  const size_t before = hub.requests().size();
  auto signedOut = json::parse(serveCall(mux, "GET", "/api/saves/shared").body);
  EXPECT_EQ(signedOut, json({{"ok", false}, {"signedOut", true}, {"error", "Sign in to the Ostrevane Hub to share saves"}}));
  EXPECT_EQ(hub.requests().size(), before);
}
// A zipped save of 100 MiB + 1 is never sent; a download of 100 MiB + 1 is stopped and
// leaves nothing behind, both through the page's routes.
TEST_F(Routes, HundredMiBPlusOneIsNeitherSentNorTaken) {
  platform::testing::TempDir tmp;
  platform::testing::EnvGuard env;
  // Temporary files now go to a folder of this test's own, so anything left behind shows up when
  // it is checked for being empty.
  env.set("TMPDIR", tmp.path().string());
  const fs::path slot = makeSlot(folder, 3);
  // Random bytes do not shrink: stored, the zip is a little over 100 MiB + 1.
  std::string noise((100u << 20) + 1, '\0');
  // A fixed seed gives the same bytes in each run.
  std::mt19937_64 rng(7);
  // Fills 13107200 blocks of 8 bytes, which is 100 MiB; the one byte beyond them stays zero.
  for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(&noise[i], &v, 8);
  }
  putFile(slot / "density.gdm", noise);
  const size_t before = hub.requests().size();
  EXPECT_EQ(post("/api/saves/share", R"({"slot":3,"vis":"public"})"),
            json({{"ok", false}, {"error", "This save is bigger than 100 MB zipped - it can't be shared"}}));
  // An unchanged count means the save was refused before anything was sent.
  EXPECT_EQ(hub.requests().size(), before);
  EXPECT_TRUE(fs::is_empty(tmp.path()));

  const std::string id = "0123456789ab";
  hub.on("GET", "/api/saveshare/info", fakehub::Reply::json({{"share", {{"id", id}, {"name", "Big"}, {"sha256", ""}}}}));
  // Moves the noise away, so this has to come after it was written into the slot.
  hub.on("GET", "/saves/" + id + "/download", fakehub::Reply::file({.content = std::move(noise)}));
  EXPECT_EQ(post("/api/saves/import", R"({"link":"x/saves/0123456789ab","go":true})")["error"], "The download didn't finish");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  // Beside the save made at the start, neither a new slot nor a half-finished folder may remain.
  EXPECT_EQ(left, std::vector<std::string>{"savegame3"});
}
}  // namespace
}  // namespace ov::saves
