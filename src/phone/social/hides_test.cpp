/*
 * Checks hides, follows, unblocks and photo saving against a fake Hub, real folders and a fixed
 * clock. Requests go in through ask, and results are read back from the reply's fields, the
 * written s6.xml, the PNGs in Photos and the bodies the fake Hub recorded. The save tests walk
 * through the sources in order: an earlier saved copy, the Hub, then the cached file. Error texts
 * are compared whole where they are fixed, and by their beginning where a cause follows.
 */
#include "phone/social/hides.h"
#include "phone/social/social_test_util.h"
namespace ov::phone::testing {
namespace {
using social::crofPhotoID;

struct HidesTest : SocialTest {};

TEST_F(HidesTest, HiddenAndBlockedCountTheirOwnAvatars) {
  json hidden = json::array(), blocked = json::array();
  // Both lists share the same fifty avatar ids, ten more than kHiddenAvatars. until equals the
  // index, so h0 has the zero that must leave no attribute, and only b1 is snoozed.
  for (int i = 0; i < 50; ++i) {
    char id[17];
    std::snprintf(id, sizeof id, "%016x", 0xb00 + i);
    servePicture(id);
    hidden.push_back({{"id", "h" + std::to_string(i)}, {"name", "H"}, {"avatar", id}, {"until", i}});
    blocked.push_back({{"id", "b" + std::to_string(i)}, {"avatar", id}, {"snooze", i == 1}});
  }
  hub.on("GET", "/api/social6", Reply::json({{"time", 77}, {"hidden", hidden}, {"blocked", blocked},
                                            {"following", {"f1"}}, {"unfollowed", {"u1", "u2"}}}));
  auto o = ask("s6State");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "s6.xml");
  const std::string doc = readDoc(hostDir() / "s6.xml");
  for (const char* list : {"hidden id=\"h", "blocked id=\"b"})
    for (int i = 0; i < 50; ++i) {
      // Each list text ends with the letter its ids start with, so adding the number and a quote
      // finds exactly one person: h1, not h10.
      const size_t at = doc.find(std::string("<") + list + std::to_string(i) + "\"");
      ASSERT_NE(at, std::string::npos) << list << i;
      const std::string line = doc.substr(at, doc.find('\n', at) - at);
      // A count shared by both lists would be used up by the hidden people and leave the blocked
      // ones without avatars.
      EXPECT_EQ(line.find("avatar=") != std::string::npos, i < 40) << line;
    }
  EXPECT_NE(doc.find("<hidden id=\"h0\" name=\"H\" avatar=\"avatars/0000000000000b00_r.png\">"), std::string::npos);
  EXPECT_NE(doc.find("<hidden id=\"h3\" name=\"H\" avatar=\"avatars/0000000000000b03_r.png\" until=\"3\">"),
            std::string::npos);
  EXPECT_NE(doc.find("<blocked id=\"b1\" name=\"\" avatar=\"avatars/0000000000000b01_r.png\" snooze=\"true\">"),
            std::string::npos);
  EXPECT_NE(doc.find("<follow id=\"f1\"></follow>\n  <unfollow id=\"u1\"></unfollow>\n  <unfollow id=\"u2\"></unfollow>"), std::string::npos);

  // An empty reply is valid: time falls back to 0, and missing lists add nothing, not even an
  // empty element.
  hub.on("GET", "/api/social6", Reply::json(json::object()));
  ASSERT_EQ(ask("s6State").error, "");
  EXPECT_EQ(readDoc(hostDir() / "s6.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s6 time=\"0\"></s6>");
}

TEST_F(HidesTest, HideFollowUnblock) {
  // The reply lacks until, which must come out as 0, and its capital N shows that case doesn't
  // matter in field names.
  hub.on("POST", "/api/people/hide", Reply::json({{"Name", "Bo"}}));
  auto o = ask("personHide", {{"id", "p1"}, {"mode", "30d"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("until"), "0");
  EXPECT_EQ(o.field("name"), "Bo");
  EXPECT_EQ(onlyBody("POST", "/api/people/hide"), json({{"id", "p1"}, {"mode", "30d"}}));
  hub.on("POST", "/api/posts/follow", Reply::json({{"FOLLOWING", true}}));
  o = ask("postFollow", {{"id", "x"}, {"on", "1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("following"), "true");
  // The request's 1 is not taken as on, so false goes out. The true in the response above comes
  // from the Hub's reply, not from the request.
  EXPECT_EQ(onlyBody("POST", "/api/posts/follow"), json({{"id", "x"}, {"on", false}}));
  hub.on("POST", "/api/friends/unblock", Reply::error(500, "nope"));
  EXPECT_EQ(ask("friendUnblock", {{"id", "f"}}).error, "nope");
}

// The size may be left out, but when present it needs an underscore and one to five digits on each
// side of a single x. The id must be sixteen lowercase hex digits directly after crof/, which is
// why the path with two dots is refused.
TEST(CrofPhotoID, Table) {
  struct Case {
    const char* file;
    const char* id;  // nullptr: refused
  } cases[] = {
      {"crof/0123456789abcdef.png", "0123456789abcdef"},
      {"crof/0123456789abcdef_640x480.png", "0123456789abcdef"},
      {"crof/0123456789abcdef_1x99999.png", "0123456789abcdef"},
      {"crof/0123456789abcdef_123456x1.png", nullptr},
      {"crof/0123456789abcdef_x1.png", nullptr},
      {"crof/0123456789ABCDEF.png", nullptr},
      {"crof/0123456789abcde.png", nullptr},
      {"avatars/x.png", nullptr},
      {"crof/../0123456789abcdef.png", nullptr},
      {"crof/0123456789abcdef.jpg", nullptr},
      {"crof/0123456789abcdef_1x2_3x4.png", nullptr},
      {"", nullptr},
  };
  for (auto& c : cases) {
    auto got = crofPhotoID(c.file);
    if (c.id) EXPECT_EQ(got.value_or("(none)"), c.id) << c.file;
    else EXPECT_FALSE(got) << c.file;
  }
}

TEST_F(HidesTest, SavePhotoFromTheHubThenFoundAgain) {
  const std::string id = "0123456789abcdef";
  // The longer side goes from 4000 to kSavedSide, 1600, a factor of 0.4, so 3000 becomes 1200.
  hub.on("GET", "/img/" + id + "_full.jpg", Reply::make(200, flatPicture(4000, 3000, "JPEG"), "image/jpeg"));
  auto o = ask("savePhoto", {{"file", "crof/" + id + ".png"}});
  ASSERT_EQ(o.error, "");
  const std::string name = "saved_20231114_221320_" + id + "_1600x1200.png";
  EXPECT_EQ(o.field("name"), name);
  EXPECT_EQ(o.field("already"), "false");
  EXPECT_EQ(pillowInfo(photos() / name), "1600 1200 RGBA");
  EXPECT_FALSE(hub.requests("GET", "/img/" + id + "_full.jpg")[0].hasHeader("authorization"));
  hub.clear();
  // The photo is now named with a size, and the fake Hub has been cleared. The search goes by id
  // alone, so the first copy is found without any call.
  o = ask("savePhoto", {{"file", "crof/" + id + "_20x10.png"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("name"), name);
  EXPECT_EQ(o.field("already"), "true");
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(HidesTest, SavePhotoRefusals) {
  EXPECT_EQ(ask("savePhoto", asGuest({{"file", "crof/0123456789abcdef.png"}})).error,
            "pictures only work for the player running Ostrevane Vorn");
  EXPECT_EQ(ask("savePhoto", {{"file", "avatars/x.png"}}).error, "that picture can't be saved");
  EXPECT_EQ(hubCalls(), 0u);
  {
    // The inner block releases the lock before ask runs, because the handler has to look up the
    // game folder.
    std::scoped_lock l(shell::state().mu);
    shell::state().game.clear();
  }
  EXPECT_EQ(ask("savePhoto", {{"file", "crof/0123456789abcdef.png"}}).error, "the game folder isn't set in Ostrevane Vorn");
}

TEST_F(HidesTest, SavePhotoFallsBackOnTheCachedCopy) {
  const std::string id = "00000000000000f1";
  c.HubURL = hub::testing::kDeadHub;
  c.HubFor = c.HubURL;
  const std::string file = "crof/" + id + "_1200x800.png";
  // Nothing is cached yet, so the Hub's failure is reported, with its cause after the colon.
  auto o = ask("savePhoto", {{"file", file}});
  EXPECT_EQ(o.error.rfind("couldn't get the picture: ", 0), 0u) << o.error;
  EXPECT_GT(o.error.size(), std::string("couldn't get the picture: ").size());

  hub::testing::touch(hostDir() / file, flatPicture(1200, 800));
  o = ask("savePhoto", {{"file", file}});
  ASSERT_EQ(o.error, "");
  // 1200 is below the limit of 1600, so the copy keeps its size.
  EXPECT_EQ(o.field("name"), "saved_20231114_221320_" + id + "_1200x800.png");
  EXPECT_EQ(pillowInfo(photos() / o.field("name")), "1200 800 RGBA");

  // Not a picture, and a link in the cache's place.
  const std::string other = "00000000000000f2";
  hub::testing::touch(hostDir() / ("crof/" + other + ".png"), "not a picture");
  EXPECT_EQ(ask("savePhoto", {{"file", "crof/" + other + ".png"}}).error.rfind("couldn't read the picture: ", 0), 0u);
  const std::string linked = "00000000000000f3";
  // The link leads to a good PNG, yet it counts as no local copy. The message is therefore the one
  // about the Hub and not the one about reading.
  fs::create_symlink(hostDir() / file, hostDir() / ("crof/" + linked + ".png"));
  EXPECT_EQ(ask("savePhoto", {{"file", "crof/" + linked + ".png"}}).error.rfind("couldn't get the picture: ", 0), 0u);
}
}  // namespace
}  // namespace ov::phone::testing
