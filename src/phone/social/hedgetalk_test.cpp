/*
 * Runs the Hedgetalk request kinds against a fake Hub and checks the XML documents, the picture
 * cache on disk and the calls the Hub received. The fixture supplies one sync reply with a single
 * record per list, and tests register it, or an altered copy, before calling ask. A later
 * registration for the same path takes the place of the earlier one. Several tests act twice in a
 * row, because the second run shows what the cache or an earlier save has changed.
 */
#include "phone/social/ht_pictures.h"
#include "phone/social/social_test_util.h"
namespace ov::phone::testing {
namespace {
using social::htPicture;
using social::htPrune;

struct HedgetalkTest : SocialTest {
  // Both ids are twelve lowercase hex digits, the form isHtID accepts, so tests using them get
  // past the id check and reach the cache.
  const std::string snap = "0123456789ab", story = "00000000beef";
  void serveHt(int w, int h) { hub.on("GET", "/api/hedgetalk/img", Reply::make(200, flatPicture(w, h), "image/png")); }
  // Calls htPicture directly and turns the outcome into text: empty when a picture was obtained,
  // otherwise the exception's message. A sync hides such failures, so this is how the exact
  // refusal can be compared.
  std::string htPictureError(const std::string& id) {
    try {
      htPicture(hostDir(), id, c);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Only the snap and the story lead to an img call, so a host sync with an empty cache makes two.
  // Fields left out here, such as the snap's caption, show which defaults the document gets.
  json syncReply() const {
    return {{"me", "u1"},
            {"time", 5},
            {"friends", {{{"id", "f1"}, {"name", "Fi"}, {"avatar", "00000000000000a1"}, {"streak", 3}}}},
            {"inbox", {{{"id", snap}, {"from", "f1"}, {"timer", 5}}}},
            {"sent", {{{"id", "s1"}, {"to", "f1"}, {"opened", 9}}}},
            {"chats", {{{"id", "c1"}, {"text", "hi"}, {"savedMe", true}}}},
            {"stories", {{{"id", story}, {"author", "f1"}}}}};
  }
};

TEST_F(HedgetalkTest, HostSyncFetchesEachPictureOnce) {
  servePicture("00000000000000a1");
  serveHt(30, 20);
  hub.on("GET", "/api/hedgetalk/sync", Reply::json(syncReply()));
  auto o = ask("htSync");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "hedgetalk.xml");
  const std::string doc = readDoc(hostDir() / "hedgetalk.xml");
  EXPECT_NE(doc.find("<hedgetalk me=\"u1\" time=\"5\" pictures=\"true\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<friend id=\"f1\" name=\"Fi\" avatar=\"avatars/00000000000000a1_r.png\" streak=\"3\" hourglass=\"false\""),
            std::string::npos) << doc;
  EXPECT_NE(doc.find("<snap id=\"" + snap + "\" from=\"f1\" caption=\"\" timer=\"5\" time=\"0\" file=\"hedgetalk/" + snap +
                     "_30x20.png\""),
            std::string::npos) << doc;
  EXPECT_NE(doc.find("<chat id=\"c1\" from=\"\" to=\"\" text=\"hi\" time=\"0\" seen=\"0\" saved=\"false\" savedMe=\"true\" mine=\"false\""),
            std::string::npos) << doc;
  EXPECT_LT(doc.find("<sent "), doc.find("<chat "));
  EXPECT_LT(doc.find("<chat "), doc.find("<story "));
  EXPECT_EQ(pillowInfo(hostDir() / "hedgetalk" / (snap + "_30x20.png")), "30 20 RGBA");
  auto imgs = hub.requests("GET", "/api/hedgetalk/img");
  ASSERT_EQ(imgs.size(), 2u);
  EXPECT_EQ(imgs[0].query("id"), snap);
  EXPECT_EQ(imgs[0].header("authorization"), "Bearer host-token");
  ASSERT_EQ(ask("htSync").error, "");
  EXPECT_EQ(hub.count("GET", "/api/hedgetalk/img"), 2u);  // both from the cache

  // A sync that no longer lists the story prunes its picture; other files stay.
  hub::testing::touch(hostDir() / "hedgetalk" / "notes.txt");
  json r = syncReply();
  r["stories"] = json::array();
  // The snap is still listed, so its file name is kept. notes.txt survives for another reason:
  // htPrune considers only names ending in .png.
  hub.on("GET", "/api/hedgetalk/sync", Reply::json(r));
  ASSERT_EQ(ask("htSync").error, "");
  EXPECT_FALSE(fs::exists(hostDir() / "hedgetalk" / (story + "_30x20.png")));
  EXPECT_TRUE(fs::exists(hostDir() / "hedgetalk" / (snap + "_30x20.png")));
  EXPECT_TRUE(fs::exists(hostDir() / "hedgetalk" / "notes.txt"));
}

TEST_F(HedgetalkTest, GuestSyncHasNoPictures) {
  hub.on("GET", "/api/hedgetalk/sync", Reply::json(syncReply()));
  // No list names this PNG, so a prune would delete it. It has to survive, which shows that a
  // guest's sync leaves the folder alone.
  hub::testing::touch(guestDir() / "hedgetalk" / "old_1x1.png");
  ASSERT_EQ(ask("htSync", asGuest({})).error, "");
  const std::string doc = readDoc(guestDir() / "hedgetalk.xml");
  EXPECT_NE(doc.find("pictures=\"false\""), std::string::npos);
  EXPECT_EQ(doc.find("avatar="), std::string::npos) << doc;
  EXPECT_EQ(doc.find("file="), std::string::npos) << doc;
  EXPECT_TRUE(fs::exists(guestDir() / "hedgetalk" / "old_1x1.png"));
  EXPECT_EQ(hub.count("GET", "/api/hedgetalk/img"), 0u);
}

TEST_F(HedgetalkTest, MissingPictureLeavesNoFileAndIsAskedAgain) {
  hub.on("GET", "/api/hedgetalk/sync", Reply::json(syncReply()));
  hub.on("GET", "/api/hedgetalk/img", Reply::error(404, "gone"));
  ASSERT_EQ(ask("htSync").error, "");
  EXPECT_EQ(readDoc(hostDir() / "hedgetalk.xml").find("file="), std::string::npos);
  ASSERT_EQ(ask("htSync").error, "");
  // Two pictures asked for in each of two syncs make four calls. A failed download leaves nothing
  // in the cache to stop the next attempt, and it doesn't fail the sync either.
  EXPECT_EQ(hub.count("GET", "/api/hedgetalk/img"), 4u);
  EXPECT_EQ(htPictureError("0123456789ab"), "picture: 404");
}

TEST_F(HedgetalkTest, PictureIdsAndRedirects) {
  // The ids are too short, in capitals, a path, too long and empty. The path is exactly twelve
  // characters long, so the character test has to refuse it, not the length test.
  for (const char* id : {"0123456789a", "0123456789AB", "../012345678", "0123456789abc", ""})
    EXPECT_EQ(htPictureError(id), "bad id") << id;
  EXPECT_EQ(hubCalls(), 0u);
  // A redirect is not followed: the token never leaves the Hub's address.
  fakehub::FakeHub other;
  other.on("GET", "/x", Reply::make(200, flatPicture(4, 4), "image/png"));
  hub.on("GET", "/api/hedgetalk/img", Reply::redirect(other.url() + "/x"));
  // With no redirects allowed, the 302 comes back as an ordinary status, and htPicture reports
  // every status but 200.
  EXPECT_EQ(htPictureError("0123456789ab"), "picture: 302");
  EXPECT_EQ(other.requests().size(), 0u);
  // A link where the cache folder belongs is replaced, never written through.
  const fs::path outside = env.dir.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(hostDir());
  fs::create_symlink(outside, hostDir() / "hedgetalk");
  hub.on("GET", "/api/hedgetalk/img", Reply::make(200, flatPicture(4, 4), "image/png"));
  // cachedOf ignores a linked folder, so the picture is fetched, and keepRealFolder puts a real
  // folder in the link's place before the PNG is written.
  EXPECT_EQ(htPictureError("0123456789ab"), "");
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::is_symlink(hostDir() / "hedgetalk"));
}

TEST_F(HedgetalkTest, OpenForgetsThePictureEvenWhenTheHubFails) {
  hub::testing::touch(hostDir() / "hedgetalk" / (snap + "_3x3.png"), flatPicture(3, 3));
  hub.on("POST", "/api/hedgetalk/open", Reply::error(500, "down"));
  EXPECT_EQ(ask("htOpen", {{"id", snap}}).error, "down");
  EXPECT_FALSE(fs::exists(hostDir() / "hedgetalk" / (snap + "_3x3.png")));
  // The cached file went although the Hub answered 500, so there is nothing left to save. The id
  // zz fails the form check before the cache is searched, hence its different message.
  EXPECT_EQ(ask("htSavePhoto", {{"id", snap}}).error, "the picture isn't on this PC (any more)");
  EXPECT_EQ(ask("htSavePhoto", {{"id", "zz"}}).error, "that picture can't be saved");
  EXPECT_EQ(ask("htSavePhoto", asGuest({{"id", snap}})).error, "pictures only work for the player running Ostrevane Vorn");
}

TEST_F(HedgetalkTest, SavePhotoOnceThenTheSameName) {
  hub::testing::touch(hostDir() / "hedgetalk" / (story + "_7x5.png"), flatPicture(7, 5));
  auto o = ask("htSavePhoto", {{"id", story}});
  ASSERT_EQ(o.error, "");
  const std::string name = "saved_20231114_221320_ht" + story + "_7x5.png";
  EXPECT_EQ(o.field("name"), name);
  EXPECT_EQ(pillowInfo(photos() / name), "7 5 RGBA");
  // Moves the clock from 2023 to 2027. A second save would carry a new stamp, so getting the old
  // name proves that the earlier file was found and reused.
  social::socialClock() = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1800000000)); };
  EXPECT_EQ(ask("htSavePhoto", {{"id", story}}).field("name"), name);
}

TEST_F(HedgetalkTest, SnapSendsEveryTextField) {
  // The capitals in these keys check that the reply's fields are found whatever their case. There
  // is no spot in it, which must come out as an empty text.
  hub.on("POST", "/api/hedgetalk/snap", Reply::json({{"ID", "n1"}, {"Story", "st"}}));
  auto o = ask("htSnap", {{"file", gameFile("snap.png")}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "n1");
  EXPECT_EQ(o.field("story"), "st");
  EXPECT_EQ(o.field("spot"), "");
  auto seen = hub.requests("POST", "/api/hedgetalk/snap");
  ASSERT_EQ(seen.size(), 1u);
  std::map<std::string, std::string> texts;
  for (auto& p : seen[0].parts)
    if (p.filename.empty()) texts[p.name] = p.content;
  // Parts without a file name are the form's text fields. All five must be sent, each as an empty
  // text, even when the request sets none of them.
  EXPECT_EQ(texts, (std::map<std::string, std::string>{
                       {"caption", ""}, {"timer", ""}, {"to", ""}, {"story", ""}, {"spotlight", ""}}));
  EXPECT_EQ(ask("htSnap", asGuest({{"file", "snap.png"}})).error,
            "pictures only work for the player running Ostrevane Vorn");
}

TEST_F(HedgetalkTest, SmallKinds) {
  hub.fallback(Reply::json({}));
  // The text yes does not count as on: the Hub receives false, and the request still succeeds.
  ASSERT_EQ(ask("htSave", {{"id", "a"}, {"on", "yes"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/hedgetalk/save"), json({{"id", "a"}, {"on", false}}));
  ASSERT_EQ(ask("htSpot").error, "");
  EXPECT_EQ(hub.requests("GET", "/api/hedgetalk/spotlight")[0].target, "/api/hedgetalk/spotlight?seed=");
  EXPECT_NE(readDoc(hostDir() / "htspot.xml").find("<htspot time=\"0\" pictures=\"true\">"), std::string::npos);
  EXPECT_EQ(ask("htDance").error, "unknown request \"htDance\"");
  EXPECT_EQ(ask("h").error, "unknown request \"h\"");
}

TEST_F(HedgetalkTest, PeoplePageCountsSixtyPerList) {
  json suggest = json::array();
  // Seventy entries go ten past the cap of sixty. The ids are sixteen hex digits counting up from
  // 0xc00, and the seventeenth char holds the terminating zero.
  for (int i = 0; i < 70; ++i) {
    char id[17];
    std::snprintf(id, sizeof id, "%016x", 0xc00 + i);
    servePicture(id);
    suggest.push_back({{"id", "p" + std::to_string(i)}, {"avatar", id}, {"mutual", i % 2}});
  }
  hub.on("GET", "/api/hedgetalk/people", Reply::json({{"suggest", suggest}, {"friends", {{{"id", "fr"}, {"avatar", "0000000000000c00"}}}}}));
  ASSERT_EQ(ask("htPeople").error, "");
  const std::string doc = readDoc(hostDir() / "htpeople.xml");
  for (int i = 0; i < 70; ++i) {
    // The closing quote is part of the search so that p1 can't match p10. Cutting at the line's
    // end keeps a neighbour's avatar out of the check.
    const size_t at = doc.find("<p id=\"p" + std::to_string(i) + "\"");
    ASSERT_NE(at, std::string::npos);
    const std::string line = doc.substr(at, doc.find('\n', at) - at);
    EXPECT_EQ(line.find("avatar=") != std::string::npos, i < 60) << line;
  }
  // With the sixty in suggest this makes sixty-one avatars, so each list has its own count. A list
  // missing from the reply gets no element at all.
  EXPECT_NE(doc.find("<friends>\n    <p id=\"fr\" name=\"\" avatar="), std::string::npos) << doc;
  EXPECT_EQ(doc.find("<incoming"), std::string::npos);
}
}  // namespace
}  // namespace ov::phone::testing
