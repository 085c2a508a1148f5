/*
 * Tests the content code in three layers: the small helpers by tables, blsApply with a fetch
 * function that makes its own pictures, and blsTick against a fake Hub. The content state is one
 * static object shared by all the tests in the process, so resetBls runs around those that change
 * it. Expected values are written out in full, since file names, JSON and messages are part of
 * what must stay the same.
 */
#include "games/beamng/content.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/jpeg_writer.h"
#include "fake_hub.h"
#include "games/beamng/beam_test_env.h"
#include "shell/reply.h"

namespace ov::beamng {
namespace {
using fakehub::Reply;
using nlohmann::json;
using testing::BeamEnv;
using testing::errorOf;

// The alpha byte gets v as well, so these pictures are not opaque unless v is 255.
Picture flat(int w, int h, uint8_t v) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(size_t(w) * h * 4, v);
  return p;
}
// The scratch file is overwritten by each call; the bytes are read back at once, so one path can
// serve many pictures.
std::string pngOf(const fs::path& scratch, int w, int h, uint8_t v = 90) {
  shell::writePNG(scratch, flat(w, h, v));
  return *readFile(scratch);
}
std::string jpegOf(int w, int h, uint8_t v) { return encodeJPEG(w, h, flat(w, h, v).rgba, 90); }
// Pads to the 16 digits that an id needs: 10 gives "000000000000000a". The buffer has one more
// place for the closing zero.
std::string hexID(int n) {
  char b[17];
  std::snprintf(b, sizeof b, "%016x", n);
  return b;
}

TEST(BlsPieces, StemsColoursPictureChecksAndBuildArea) {
  // "Flames & Stars!" keeps both spaces around the dropped sign, hence two underscores. The first
  // letter of "Über" is two bytes in UTF-8 and both are dropped.
  struct Stem {
    const char* title;
    const char* want;
  } stems[] = {
      {"Flames & Stars!", "Flames__Stars"}, {"?!&", "decal"},  {"", "decal"},
      {"__-my-decal-__", "my-decal"},       {"Über Car", "ber_Car"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"},  // 24 at most
      {"a!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!b", "ab"},                   // dropped characters do not count
  };
  for (const auto& s : stems) EXPECT_EQ(blsSafeName(s.title, "decal"), s.want) << s.title;

  // "#e0e0e0" has brightness 224, just over the limit, and comes down to 219, while "#808080"
  // stays as it is. Malformed input ends at the default 1a, which is 26.
  struct Colour {
    const char* in;
    const char* want;
  } colours[] = {
      {"#ffffff", "rgb(219, 219, 219)"}, {"#808080", "rgb(128, 128, 128)"}, {"white", "rgb(26, 26, 26)"},
      {"#FFFFFF", "rgb(26, 26, 26)"},  // only lower case (the list decoder lowers it first)
      {"#fff", "rgb(26, 26, 26)"},       {"#e0e0e0", "rgb(219, 219, 219)"}, {"#ffff00", "rgb(247, 247, 0)"},
  };
  for (const auto& c : colours) EXPECT_EQ(blsTextColor(c.in), c.want) << c.in;

  platform::testing::TempDir tmp;
  fs::path scratch = tmp.path() / "p.png";
  // The cases sit at the edges of the table in blsKinds: one row or column too few, one too many,
  // the right size in the wrong format, and bytes that are no picture. An empty want means
  // accepted.
  struct Pic {
    const char* kind;
    std::string bytes;
    std::string want;
  } pics[] = {
      {"plates", pngOf(scratch, 512, 256), ""},
      {"plates", pngOf(scratch, 512, 255), "the server sent something that isn't a plate picture"},
      {"plates", jpegOf(512, 256, 9), "the server sent something that isn't a plate picture"},
      {"decals", pngOf(scratch, 8, 8), ""},
      {"decals", pngOf(scratch, 7, 8), "the server sent something that isn't a decal picture"},
      {"decals", pngOf(scratch, 2049, 8), "the server sent something that isn't a decal picture"},
      {"loadscreens", jpegOf(64, 36, 9), ""},
      {"loadscreens", jpegOf(64, 35, 9), "the server sent something that isn't a loadscreen picture"},
      {"loadscreens", pngOf(scratch, 640, 360), "the server sent something that isn't a loadscreen picture"},
      {"loadscreens", "<html>not a picture</html>", "the server sent something that isn't a loadscreen picture"},
      {"wallpapers", jpegOf(64, 36, 9), "unknown kind"},
  };
  for (const auto& p : pics) EXPECT_EQ(errorOf([&] { blsCheckPic(p.kind, p.bytes); }), p.want) << p.kind;

  // Pure path arithmetic, so these folders need not exist. The two depths must lead to the same
  // build area.
  EXPECT_EQ(blsBuildDirFor("/u/art/dynamicDecals/textures/ov_ostrevane"), fs::path("/u/settings/ovphone/build"));
  EXPECT_EQ(blsBuildDirFor("/u/mods/unpacked/ov_myplates"), fs::path("/u/settings/ovphone/build"));
}

// A user folder and a fetch that serves pictures made on the spot, counting its calls.
struct ApplyFixture : ::testing::Test {
  // Stays the first member: members are initialised in the order they are declared, and user is
  // made from env.
  BeamEnv env;
  fs::path user = env.userFolder("user", {"mods"});
  shell::Config cfg = shell::defaultConfig();
  int fetches = 0;
  // While this is not empty each fetch throws it, after it has been counted.
  std::string failFetch;
  BlsFetchFn fetch = [this](const std::string& kind, const std::string& id, const shell::Config&) {
    fetches++;
    if (!failFetch.empty()) throw Error(failFetch);
    // The copy under pics stays there for the test, which can compare it byte for byte with what
    // was built.
    fs::path p = env.root() / "pics" / (kind + "-" + id);
    fs::create_directories(p.parent_path());
    // Neighbouring ids get different shades, so a picture in the wrong place is noticed: id 1
    // gives 10, and id 101 gives 1010, which wraps to 242 in a byte.
    uint8_t shade = uint8_t(std::stoul(id, nullptr, 16) * 10);
    if (kind == "loadscreens") testing::put(p, jpegOf(64, 36, shade));
    else shell::writePNG(p, flat(kind == "plates" ? 512 : 16, kind == "plates" ? 256 : 16, shade));
    return p;
  };
  void SetUp() override { resetBls(); }
  void TearDown() override { resetBls(); }
  // Ids run from from to from + n - 1, so another start gives a list with other pictures and
  // another signature.
  std::vector<BlsItem> items(int n, int from = 1) {
    std::vector<BlsItem> v;
    for (int i = from; i < from + n; i++) v.push_back({hexID(i), "Item " + std::to_string(i), ""});
    return v;
  }
  fs::path target(const char* kind) { return user / std::string(blsKind(kind)->folder); }
  // lastLog has already cut the first ten characters off each line, so the text is compared
  // without them.
  int logCount(const std::string& line) {
    int n = 0;
    for (auto& l : env.lastLog(200)) n += l == line;
    return n;
  }
};

TEST_F(ApplyFixture, LoadScreensKeepTwelveValidEntriesInEighteenFiles) {
  auto list = items(15);
  // Of these four just the third has a valid id, and as it comes before the regular item 1 it is
  // the one kept.
  list.insert(list.begin(), {{"00000000000000AB", "upper case", ""},
                             {"000000000000001", "15 digits", ""},
                             {hexID(1), "seen already", ""},
                             {"../../../../etc", "a path", ""}});
  // A third entry with id 1, placed right after the regular item 1. What remains is id 1 and ids 2
  // to 12; ids 13 to 15 fall beyond the limit.
  list.insert(list.begin() + 5, BlsItem{hexID(1), "seen again", ""});
  blsApply(user, "loadscreens", true, list, cfg, fetch);
  EXPECT_EQ(blsStatus()["loadscreens"]["count"], 12);
  EXPECT_EQ(blsStatus()["count"], 12);
  // Skipped entries must not cause a download, so the number of fetches equals the number kept.
  EXPECT_EQ(fetches, 12);
  fs::path drive = target("loadscreens") / "ui/modules/loading/drive";
  int files = 0;
  for (auto& e : fs::directory_iterator(drive)) files += e.is_regular_file();
  EXPECT_EQ(files, 18);
  // With 12 pictures file 13 starts over: (13 - 1) % 12 = 0.
  EXPECT_EQ(*readFile(drive / "drive_loading_13.jpg"), *readFile(drive / "drive_loading_1.jpg"));
  EXPECT_EQ(*readFile(target("loadscreens") / "ov_loadscreens.txt"),
            "Made by Ostrevane Vorn: your own loadscreens from the Ostrevane website (My BeamNG).\r\n"
            "Change them on the website. Vorn keeps this folder up to date and removes it when you switch them "
            "off.\r\n");
  EXPECT_EQ(logCount("BeamNG loadscreens: 12 ready"), 1);

  // five entries: the pictures repeat in order
  fetches = 0;
  // New ids change the signature, so the folder is swapped although it is in place with its
  // marker.
  blsApply(user, "loadscreens", true, items(5, 101), cfg, fetch);
  EXPECT_EQ(fetches, 5);
  auto pic = [&](int i) { return *readFile(env.root() / "pics" / ("loadscreens-" + hexID(i))); };
  EXPECT_EQ(*readFile(drive / "drive_loading_6.jpg"), pic(101));
  // (18 - 1) % 5 = 2, the third picture of 101 to 105.
  EXPECT_EQ(*readFile(drive / "drive_loading_18.jpg"), pic(103));
  EXPECT_FALSE(fs::exists(drive / "drive_loading_19.jpg"));
  // nothing is left in the build area
  EXPECT_TRUE(fs::is_empty(user / "settings/ovphone/build"));

  // unchanged: no fetch, no file work; deleted by the player: built again
  fetches = 0;
  blsApply(user, "loadscreens", true, items(5, 101), cfg, fetch);
  EXPECT_EQ(fetches, 0);
  // The marker goes with the folder. The signature in memory still matches, so it is the marker
  // check that brings about the rebuild.
  fs::remove_all(target("loadscreens"));
  blsApply(user, "loadscreens", true, items(5, 101), cfg, fetch);
  EXPECT_EQ(fetches, 5);
  EXPECT_TRUE(fs::exists(drive / "drive_loading_18.jpg"));
}

TEST_F(ApplyFixture, PlatesAndDecalsFiles) {
  // The last two entries decode to empty ids: they are in the decoded list, which has four
  // entries, but not among the two plates built. The number given as a colour is read as empty
  // text.
  BlsList got = blsDecodeList(json::parse(R"({"on":true,"rev":3,"list":[
      {"id":"00000000000000a1","title":"  ","color":"#FFFFFF"},
      {"id":"00000000000000a2","title":"Race","color":7},
      "junk", {"id":5}]})"));
  ASSERT_EQ(got.list.size(), 4u);
  EXPECT_EQ(got.list[0].color, "#ffffff");  // lower-cased on arrival
  blsApply(user, "plates", got.on, got.list, cfg, fetch);
  EXPECT_EQ(blsStatus()["plates"]["count"], 2);
  fs::path P = target("plates") / "vehicles/common/licenseplates/ov_00000000000000a1";
  // Compared as parsed JSON, so spacing and key order do not matter here. The blank title became
  // "My plate", and white was darkened to 219.
  EXPECT_EQ(json::parse(*readFile(P / "licensePlate-default.json")), json::parse(R"js({
    "name": "OV My plate", "version": 1,
    "data": {
      "size": {"x": 512, "y": 256},
      "text": {"x": 0.5, "y": 0.62, "scale": 1, "color": "rgb(219, 219, 219)", "limit": 8},
      "diffuse": {"spriteImg": "vehicles/common/licenseplates/default/platefont_d.png",
                  "backgroundImg": "vehicles/common/licenseplates/ov_00000000000000a1/plate_d.png",
                  "fillStyle": "black"},
      "bump": {"spriteImg": "vehicles/common/licenseplates/default/platefont_n.png",
               "backgroundImg": "vehicles/common/licenseplates/ov_00000000000000a1/plate_n.png",
               "fillStyle": "rgb(0,0,255)"},
      "specular": {"spriteImg": "vehicles/common/licenseplates/default/platefont_s.png",
                   "fillStyle": "rgb(233,233,233)"}}})js"));
  std::string jbeam = *readFile(P / "ov_00000000000000a1.jbeam");
  // Compared as text, which also fixes the two-space indent and the alphabetical order of the
  // keys.
  EXPECT_EQ(jbeam, R"js({
  "license_plate_ov_00000000000000a1": {
    "information": {
      "authors": "Ostrevane (your own design)",
      "name": "OV: My plate",
      "value": 0
    },
    "licenseplate_path": "vehicles/common/licenseplates/ov_00000000000000a1/licensePlate-default.json",
    "slotType": "licenseplate_design_2_1"
  }
})js");
  fs::path P2 = target("plates") / "vehicles/common/licenseplates/ov_00000000000000a2";
  // The colour that was not text ends at the default.
  EXPECT_EQ(json::parse(*readFile(P2 / "licensePlate-default.json"))["data"]["text"]["color"], "rgb(26, 26, 26)");
  Picture n = decodePicture(*readFile(P / "plate_n.png"));
  ASSERT_EQ(n.width, 512);
  ASSERT_EQ(n.height, 256);
  // Looks at the first and the last pixel. The file has no alpha channel, so decoding must give
  // 255 there.
  for (size_t i : {size_t(0), n.rgba.size() - 4})
    EXPECT_EQ((std::vector<int>{n.rgba[i], n.rgba[i + 1], n.rgba[i + 2], n.rgba[i + 3]}),
              (std::vector<int>{128, 128, 255, 255}));
  EXPECT_EQ(*readFile(P / "plate_d.png"), *readFile(env.root() / "pics/plates-00000000000000a1"));

  // The first id has 19 characters and is skipped. The other two show the first six digits in the
  // file name, and the title without usable characters falls back to "decal".
  blsApply(user, "decals", true,
           {{"00000000000000b1abc", "bad id", ""}, {"00000abc000000b1", "Flames & Stars!", ""},
            {"00000def000000b2", "?!", ""}},
           cfg, fetch);
  fs::path D = target("decals");
  EXPECT_EQ(D, user / "art/dynamicDecals/textures/ov_ostrevane");
  EXPECT_TRUE(fs::exists(D / "Flames__Stars_00000a.png"));
  EXPECT_TRUE(fs::exists(D / "decal_00000d.png"));
  EXPECT_EQ(*readFile(D / "decal_00000d.png.dynDecalTexture.json"), R"({
  "isSdfCompatible": false,
  "tags": [
    "Ostrevane"
  ],
  "type": 1,
  "vehicle": "",
  "version": 2
})");
  EXPECT_TRUE(fs::exists(D / "ov_ostrevane.txt"));
  EXPECT_TRUE(fs::is_empty(user / "settings/ovphone/build"));
}

TEST_F(ApplyFixture, ForeignFoldersOffSwitchAndFailuresLeaveTheGameAlone) {
  // a folder the player made by hand is never touched
  fs::path mine = target("loadscreens");
  testing::put(mine / "my_own.jpg", "mine");
  // The refusal comes from takeOut, after the new folder was built, so this also takes the path on
  // which blsApply throws its build away.
  EXPECT_EQ(errorOf([&] { blsApply(user, "loadscreens", true, items(2), cfg, fetch); }),
            "a ov_loadscreens folder that Vorn didn't make is in the way - it was left alone");
  // Switching off reaches the same check through blsRemove and must not delete the folder either.
  EXPECT_EQ(errorOf([&] { blsApply(user, "loadscreens", false, {}, cfg, fetch); }),
            "a ov_loadscreens folder that Vorn didn't make is in the way - it was left alone");
  EXPECT_EQ(*readFile(mine / "my_own.jpg"), "mine");
  EXPECT_FALSE(fs::exists(mine / "ov_loadscreens.txt"));

  // off removes the folder and logs once; again, nothing to remove and no line
  blsApply(user, "decals", true, items(3), cfg, fetch);
  ASSERT_TRUE(fs::exists(target("decals") / "ov_ostrevane.txt"));
  // The list is not empty here; the switch alone decides.
  blsApply(user, "decals", false, items(3), cfg, fetch);
  EXPECT_FALSE(fs::exists(target("decals")));
  // The parent folders stay, since just the kind's own folder is taken out.
  EXPECT_TRUE(fs::exists(user / "art/dynamicDecals/textures"));
  blsApply(user, "decals", true, {}, cfg, fetch);  // on but empty counts as off
  // Still one line after two calls: the second found no folder and returned before logging.
  EXPECT_EQ(logCount("BeamNG decals: off - taken out of BeamNG"), 1);
  EXPECT_EQ(blsStatus()["decals"]["count"], 0);

  // a changed list swaps the folder without an off line; a failed fetch changes nothing
  blsApply(user, "plates", true, items(1), cfg, fetch);
  // A second picture changes the signature and swaps the folder with takeOut's logging off.
  blsApply(user, "plates", true, items(2), cfg, fetch);
  EXPECT_EQ(logCount("BeamNG plates: off - taken out of BeamNG"), 0);
  failFetch = "picture: 500";
  // The exception leaves blsApply before the build area or the target is touched, which the next
  // three checks confirm.
  EXPECT_EQ(errorOf([&] { blsApply(user, "plates", true, items(3), cfg, fetch); }), "picture: 500");
  EXPECT_TRUE(fs::exists(target("plates") / "vehicles/common/licenseplates" / ("ov_" + hexID(2))));
  EXPECT_FALSE(fs::exists(target("plates") / "vehicles/common/licenseplates" / ("ov_" + hexID(3))));
  EXPECT_EQ(blsStatus()["plates"]["count"], 2);

  // leftovers of an interrupted swap go at the next build; links inside are not followed
  failFetch.clear();
  fs::path area = user / "settings/ovphone/build";
  testing::put(env.root() / "outside" / "keep.txt", "keep");
  fs::create_directories(area / "plates.old-123");
  // Removing the leftover must delete the link itself; the file behind it is checked below.
  fs::create_symlink(env.root() / "outside", area / "plates.old-123" / "link");
  // Stands for a build that was cut short; blsApply empties this folder before it starts its own.
  testing::put(area / "plates.new" / "half", "x");
  blsApply(user, "plates", true, items(3), cfg, fetch);
  EXPECT_TRUE(fs::is_empty(area));
  EXPECT_EQ(*readFile(env.root() / "outside" / "keep.txt"), "keep");
  // The kind is looked up first, so an unknown one fails before any fetch or file work.
  EXPECT_EQ(errorOf([&] { blsApply(user, "stickers", true, items(1), cfg, fetch); }), "unknown kind");
}

TEST(BlsTick, HubListsPicturesCacheAndStatus) {
  BeamEnv env;
  resetBls();
  fakehub::FakeHub hub;
  fs::path user = env.userFolder("user", {"mods"});
  shell::Config cfg = shell::defaultConfig();
  cfg.BeamFolder = user.string();
  cfg.HubURL = hub.url();
  cfg.HubFor = hub.url();
  cfg.HubToken = "tok-1";
  const std::string a = "00000000000000a1", b = "00000000000000b2";
  hub.on("GET", "/api/beam/loadscreens",
         Reply::json({{"on", true}, {"rev", 1}, {"list", {{{"id", a}, {"title", "A"}}, {{"id", b}, {"title", "B"}}}}}));
  // Two faults in one reply: the text for "on" is ignored, while the text for "list" makes
  // blsDecodeList throw, and blsTick goes on to the next kind.
  hub.on("GET", "/api/beam/decals", Reply::json({{"on", "yes"}, {"list", "not a list"}}));
  hub.on("GET", "/api/beam/plates", Reply::json({{"on", true}, {"list", {{{"id", a}, {"title", "P"}}}}}));
  hub.on("GET", "/api/beam/loadscreens/pic", [&](const fakehub::Seen& s) {
    return Reply::make(200, jpegOf(64, 36, s.query("id") == a ? 10 : 200), "image/jpeg");
  });
  platform::testing::TempDir tmp;
  // One row short of 256, so the download succeeds and blsCheckPic refuses it.
  const std::string shortPlate = pngOf(tmp.path() / "p.png", 512, 255);
  hub.on("GET", "/api/beam/plates/pic", Reply::make(200, shortPlate, "image/png"));

  blsTick(cfg);
  json st = blsStatus();
  EXPECT_EQ(st["loadscreens"], json({{"count", 2}, {"error", ""}}));
  EXPECT_EQ(st["decals"], json({{"count", 0}, {"error", ""}}));  // the list did not decode: nothing changed
  // The failed plate neither stops the pass nor touches the load screens, whose count is 2.
  EXPECT_EQ(st["plates"], json({{"count", 0}, {"error", "the server sent something that isn't a plate picture"}}));
  EXPECT_EQ(st["count"], 2);
  EXPECT_FALSE(fs::exists(user / "mods/unpacked/ov_myplates"));
  // The check runs before the cache is written, so the refused picture must not be there.
  EXPECT_FALSE(fs::exists(blsCacheDir("plates") / (a + ".png")));
  auto pics = hub.requests("GET", "/api/beam/loadscreens/pic");
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[0].header("authorization"), "Bearer tok-1");
  EXPECT_EQ(pics[0].header("user-agent"), "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)");
  EXPECT_TRUE(fs::exists(blsCacheDir("loadscreens") / (a + ".jpg")));
  // Plates are the last kind in the table, so their error is the last line logged.
  EXPECT_EQ(env.lastLog(1).back(), "BeamNG plates: the server sent something that isn't a plate picture");

  // lastPass was set by the call before, and far less than 60 seconds have gone by.
  blsTick(cfg);  // within the minute: no pass
  EXPECT_EQ(hub.count("GET", "/api/beam/loadscreens"), 1u);

  // after a start the folder is built again from the cache; a dropped entry leaves it
  resetBls();
  hub.on("GET", "/api/beam/loadscreens", Reply::json({{"on", true}, {"list", {{{"id", b}, {"title", "B"}}}}}));
  blsTick(cfg);
  EXPECT_EQ(blsStatus()["loadscreens"]["count"], 1);
  // The fake Hub keeps counting across passes, so still 2 means that the remaining picture came
  // from the cache.
  EXPECT_EQ(hub.requests("GET", "/api/beam/loadscreens/pic").size(), 2u);
  EXPECT_FALSE(fs::exists(blsCacheDir("loadscreens") / (a + ".jpg")));
  EXPECT_TRUE(fs::exists(blsCacheDir("loadscreens") / (b + ".jpg")));

  // The id is refused before a URL or a path is made from it.
  EXPECT_EQ(errorOf([&] { blsFetch("loadscreens", "../x", cfg); }), "bad picture id");
  hub.on("GET", "/api/beam/decals/pic", Reply::error(404, "gone"));
  EXPECT_EQ(errorOf([&] { blsFetch("decals", a, cfg); }), "picture: 404");

  // signed out: no pass
  resetBls();
  cfg.HubToken = "";
  blsTick(cfg);
  // 2 is the sum of the two passes above; without a token blsTick returns before it asks for a
  // list.
  EXPECT_EQ(hub.count("GET", "/api/beam/loadscreens"), 2u);
  resetBls();
}
}  // namespace
}  // namespace ov::beamng
