/*
 * Checks how the phone's fields become a bus request, which inputs are refused, and how a
 * screenshot is staged for sending. The tests go through build(), which hands the JSON from
 * pairs() to buildBeamRequest and keeps the request, the error and the ok flag together. File
 * cases run inside a BeamEnv folder: a picture from the user's screenshots is copied to beamshots
 * under the exchange folder, and the request carries the path of the copy. The staging test is one
 * sequence, so its later steps depend on the files the earlier ones left behind.
 */
#include "games/beamng/requests.h"

#include <gtest/gtest.h>
#include "base/image.h"
#include "base/jpeg_writer.h"
#include <regex>
#include "games/beamng/beam_test_env.h"
#include "games/beamng/services.h"

namespace ov::beamng {
namespace {
using nlohmann::json;
using testing::BeamEnv;
using testing::put;

// Keeps the order and repeated names, which a JSON object could not. Malformed entries, such as
// three items or a number as value, have to be written by hand instead.
json pairs(std::initializer_list<std::pair<std::string, std::string>> fs) {
  json out = json::array();
  for (const auto& [n, v] : fs) out.push_back(json::array({n, v}));
  return out;
}

struct Built {
  bridge::Request req;
  BuildError err;
  bool ok = false;
};
Built build(const fs::path& ex, const std::string& kind, const json& fields, const shell::Config& c = {}) {
  Built b;
  b.req = buildBeamRequest(ex, kind, fields, c, b.err, b.ok);
  return b;
}

// The sizes are pinned, so a kind added to or taken from either set must change the number here
// too. Denial ignores case ("STATS") but does not catch a mere beginning: "stats" is denied while
// "stat" is not.
TEST(BeamKinds, WhitelistDeniedAndPhotoKinds) {
  EXPECT_EQ(beamWhitelist().size(), 118u);
  EXPECT_EQ(beamPhotoKinds().size(), 13u);
  for (const auto& k : beamPhotoKinds()) EXPECT_TRUE(beamWhitelist().count(k)) << k;
  for (const char* k : {"stats", "STATS", "ModPlayers", "listingGet", "htAnything", "ttsSay", "giftSend", "radioX"})
    EXPECT_TRUE(beamDenied(k)) << k;
  for (const char* k : {"crofPost", "stat", "hello", "ai"}) EXPECT_FALSE(beamDenied(k)) << k;
  std::regex id(R"(^bn_[0-9a-z]+_[0-9a-f]{16}$)");
  // Two ids made back to back can share the same millisecond, so their difference rests on the
  // random digits.
  std::string a = newBeamID(), b = newBeamID();
  EXPECT_TRUE(std::regex_match(a, id)) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(newBeamID("ats_").rfind("ats_", 0), 0u);
}

TEST(BuildBeamRequest, FieldsDroppedKeptAndGameLast) {
  BeamEnv env;
  auto b = build(env.root(), "crofComment",
                 pairs({{"as", "guest"}, {"asName", "G"}, {"text", "hi"}, {"file", "/etc/passwd"}, {"game", "fs25"},
                        {"empty", ""}}));
  ASSERT_TRUE(b.ok) << b.err.message;
  EXPECT_EQ(b.req.Kind, "crofComment");
  // Of six fields, as, asName, file and the phone's own game are dropped. That leaves text and
  // empty, plus the game field added last. An empty value is kept, and a file path never comes
  // straight from the phone.
  ASSERT_EQ(b.req.Fields.size(), 3u);
  EXPECT_EQ(b.req.Fields[0].name, "text");
  EXPECT_EQ(b.req.Fields[1].name, "empty");
  EXPECT_EQ(b.req.Fields[2].name, "game");
  EXPECT_EQ(b.req.Fields[2].value, "beamng");
  EXPECT_FALSE(b.req.has("file"));
}

TEST(BuildBeamRequest, Refusals) {
  BeamEnv env;
  json many = json::array();
  // The limit counts entries, not different names: 200 times the same name passes, and the 201st
  // entry pushed below is refused.
  for (int i = 0; i < 200; i++) many.push_back(json::array({"f", "v"}));
  EXPECT_TRUE(build(env.root(), "hello", many).ok);
  many.push_back(json::array({"f", "v"}));
  struct Case {
    std::string kind;
    json fields;
    std::string error;
    bool denied;
  } cases[] = {
      {"CrofPost", json::array(), "that isn't available in BeamNG", true},
      {"STATS", json::array(), "that isn't available in BeamNG", true},
      {"nosuchkind", json::array(), "that isn't available in BeamNG", true},
      {"hello", many, "too many fields", false},
      {"hello", pairs({{std::string(41, 'n'), "v"}}), "bad field", false},
      {"hello", pairs({{"", "v"}}), "bad field", false},
      {"hello", pairs({{"n", std::string(20001, 'v')}}), "bad field", false},
      {"hello", json::array({json::array({"a", "b", "c"})}), "bad field", false},
      {"hello", json::array({json::array({"a", 1})}), "bad field", false},
      {"crofLike", pairs({{"shot", "a.png"}}), "no picture for that", false},
  };
  // "CrofPost" is refused although crofPost is allowed, because the whitelist compares with case.
  // Only the refused kinds set denied, which the route turns into 403; the others become 400.
  for (const auto& c : cases) {
    auto b = build(env.root(), c.kind, c.fields);
    EXPECT_FALSE(b.ok) << c.kind;
    EXPECT_EQ(b.err.message, c.error) << c.kind;
    EXPECT_EQ(b.err.denied, c.denied) << c.kind;
  }
  // Exactly on both limits, 40 for the name and 20000 for the value, still passes; one more of
  // either is refused in the table above.
  EXPECT_TRUE(build(env.root(), "hello", pairs({{std::string(40, 'n'), std::string(20000, 'v')}})).ok);
}

TEST(BuildBeamRequest, ScreenshotsFoundStagedAndRefused) {
  BeamEnv env;
  auto user = env.userFolder("user", {"settings"});
  put(user / "screenshots" / "trip" / "a.png", "PNGDATA");
  put(user / "screenshots" / "b.jpg", "JPG");
  shell::Config c;
  c.BeamFolder = user.string();
  fs::path ex = env.root() / "ex";
  // The missing nope.png is skipped because a later shot is found. The backslash counts as a
  // folder separator, and the staged name is flattened to trip_a.png.
  auto b = build(ex, "crofPost", pairs({{"text", "x"}, {"shot", "nope.png"}, {"shot", "trip\\a.png"}}), c);
  ASSERT_TRUE(b.ok) << b.err.message;
  fs::path staged = fs::absolute(ex / "beamshots" / "trip_a.png");
  ASSERT_EQ(b.req.Fields.size(), 3u);
  EXPECT_EQ(b.req.Fields[1].name, "file");
  EXPECT_EQ(b.req.Fields[1].value, staged.generic_string());
  EXPECT_EQ(b.req.Fields[2].name, "game");
  EXPECT_EQ(*readFile(staged), "PNGDATA");

  // An old staged copy is swept at the next staging; a fresh one stays.
  put(ex / "beamshots" / "old.png", "x");
  // Staging b.jpg below triggers the sweep: 25 hours is past the age limit, while trip_a.png was
  // staged moments ago and must stay.
  fs::last_write_time(ex / "beamshots" / "old.png", fs::file_time_type::clock::now() - std::chrono::hours(25));
  EXPECT_TRUE(build(ex, "msgPhoto", pairs({{"shot", "b.jpg"}}), c).ok);
  EXPECT_FALSE(fs::exists(ex / "beamshots" / "old.png"));
  EXPECT_TRUE(fs::exists(staged));

  // A link in place of the staging folder (to a folder with an old file) is replaced by a
  // folder; a link of a staged name is replaced by the copy: the targets stay as they were.
  const fs::path elsewhere = env.root() / "elsewhere";
  put(elsewhere / "old.png", "keep");
  put(elsewhere / "other.png", "keep");
  // Old enough to be swept, so a sweep that followed the link would delete it and the check at the
  // end would fail.
  fs::last_write_time(elsewhere / "old.png", fs::file_time_type::clock::now() - std::chrono::hours(72));
  fs::remove_all(ex / "beamshots");
  fs::create_directory_symlink(elsewhere, ex / "beamshots");
  EXPECT_TRUE(build(ex, "msgPhoto", pairs({{"shot", "b.jpg"}}), c).ok);
  // symlink_status does not follow links, so this holds only for a real folder; plain is_directory
  // would accept the link as well.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(ex / "beamshots")));
  fs::remove(ex / "beamshots" / "b.jpg");
  fs::create_symlink(elsewhere / "other.png", ex / "beamshots" / "b.jpg");
  EXPECT_TRUE(build(ex, "msgPhoto", pairs({{"shot", "b.jpg"}}), c).ok);
  EXPECT_EQ(*readFile(ex / "beamshots" / "b.jpg"), "JPG");
  EXPECT_EQ(*readFile(elsewhere / "old.png"), "keep");
  EXPECT_EQ(*readFile(elsewhere / "other.png"), "keep");

  // In turn: too many folders, a parent step, a drive colon, an absolute path, a wrong type and an
  // empty name. These get a different message from a well-formed name whose file is gone.
  for (const char* bad : {"a/b/c.png", "../a.png", "c:a.png", "/a.png", "x.gif", ""}) {
    try {
      shotPath(bad, c);
      ADD_FAILURE() << bad;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "that picture can't be sent") << bad;
    }
  }
  auto missing = build(ex, "crofPost", pairs({{"shot", "gone.png"}}), c);
  EXPECT_EQ(missing.err.message, "that screenshot isn't there any more");
  EXPECT_THROW(shotPath("TRIP/a.png", c), std::exception);  // names compare with their case
}

TEST(BuildBeamRequest, LookAndStickerEditTheStagedCopy) {
  BeamEnv env;
  auto user = env.userFolder("user", {"settings"});
  std::vector<uint8_t> grey(size_t(32) * 32 * 4, 100);
  const std::string jpg = encodeJPEG(32, 32, grey, 95);
  put(user / "screenshots" / "a.jpg", jpg);
  put(user / "screenshots" / "broken.png", "PNGDATA");
  shell::Config c;
  c.BeamFolder = user.string();
  fs::path ex = env.root() / "ex";
  auto b = build(ex, "crofPost", pairs({{"shot", "a.jpg"}, {"look", "warm"}}), c);
  ASSERT_TRUE(b.ok) << b.err.message;
  fs::path staged = fs::absolute(ex / "beamshots" / "a_ov.jpg");
  EXPECT_EQ(b.req.Fields[0].name, "file");
  EXPECT_EQ(b.req.Fields[0].value, staged.generic_string());
  Picture got = decodePicture(*readFile(staged));
  // The warm look lifts red from 100 to about 114; the tolerance of 3 allows for JPEG loss.
  EXPECT_NEAR(got.rgba[0], 114, 3);
  EXPECT_EQ(*readFile(user / "screenshots" / "a.jpg"), jpg);  // the screenshot itself is never changed

  // The same kind of bytes was staged without trouble in the test above. Here the sticker forces
  // the picture to be decoded, and that fails.
  auto bad = build(ex, "crofPost", pairs({{"shot", "broken.png"}, {"sticker", "hi"}}), c);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.err.message, "that picture can't be edited");
}
}  // namespace
}  // namespace ov::beamng
