/*
 * Sends each kind through ask, as the mod would, and checks three things: the reply's fields, the
 * body the fake Hub received, and the document written to the host's or guest's folder. Documents
 * are compared with golden files, so a change in the order of attributes fails too. The clock is
 * fixed at kNow, which makes mute minutes and free looks exact. Many tests call hub.clear()
 * between steps: it forgets the requests seen so far but keeps the answers set with hub.on.
 */
#include "phone/looks.h"
#include <gtest/gtest.h>
#include "base/text.h"
#include "phone/phone_test_util.h"
namespace ov::phone {
namespace {
using namespace testing;
using bridge::Field;

// A whole number of seconds, so kNow / 1000 is exact and the end of a free look can be tested to
// the second.
constexpr int64_t kNow = 1700000000000;  // the tests' clock, Unix ms

struct LooksTest : PhoneKindTest {
  void SetUp() override {
    PhoneKindTest::SetUp();
    setLooksClock([] { return kNow; });
  }
  // The clock is shared by the whole program, so it is put back for the tests that follow.
  void TearDown() override { setLooksClock(nullptr); }
  std::string golden(const std::string& name) const {
    return readDoc(fs::path(OV_SOURCE_DIR) / "tests/fixtures/phone" / name);
  }
};

// One badge for each reason to count as hidden or not: just "early" is owned, not shown, and
// neither seasonal nor always shown. "farmer" is shown, "snow" is seasonal, "staff" is always
// shown and "gold" is not owned.
json styleAnswer() {
  return {{"seasonal", "winter"}, {"seasonalPick", "auto"}, {"pin", ""}, {"pinShown", "staff|Staff"},
          {"badges",
           json::array({{{"key", "early"}, {"label", "Early bird"}, {"about", "joined early"}, {"have", true}, {"on", false}},
                        {{"key", "farmer"}, {"label", "Farmer"}, {"how", "harvest"}, {"have", true}, {"on", true}},
                        {{"key", "snow"}, {"label", "Snow"}, {"have", true}, {"on", false}, {"seasonal", true},
                         {"season", "winter"}},
                        {{"key", "staff"}, {"label", "Staff"}, {"have", true}, {"on", false}, {"always", true}},
                        {{"key", "gold"}, {"label", "Gold"}, {"have", false}, {"on", false}}})}};
}

TEST_F(LooksTest, ChatMuteMinutes) {
  // The minutes are the whole minutes left plus one: 60000 ms give 2, 59999 ms and 1 ms give 1. An
  // end time of 0 is a mute without minutes, not one that has run out, and a mute of another chat
  // (c2) doesn't count.
  struct Case { json mutes; const char* muted; const char* mins; } cases[] = {
      {{{"c1", kNow + 60000}}, "true", "2"},
      {{{"c1", kNow + 59999}}, "true", "1"},
      {{{"c1", kNow + 1}}, "true", "1"},
      {{{"c1", kNow - 1}}, "false", "0"},
      {{{"c1", 0}}, "true", "0"},
      {{{"c2", 0}}, "false", "0"},
      {json::object(), "false", "0"},
  };
  for (auto& cs : cases) {
    // Without this, onlyBody would also find the requests of the cases before.
    hub.clear();
    hub.on("POST", "/api/chats/mute", Reply::json({{"mutes", cs.mutes}}));
    auto o = ask("chatMute", {{"with", "c1"}, {"mins", "10"}});
    ASSERT_EQ(o.error, "") << cs.mutes;
    EXPECT_EQ(o.field("muted"), cs.muted) << cs.mutes;
    EXPECT_EQ(o.field("mins"), cs.mins) << cs.mutes;
    // Both fields come in each case, also when the chat isn't muted.
    EXPECT_EQ(o.names(), (std::vector<std::string>{"muted", "mins"}));
    EXPECT_EQ(onlyBody("POST", "/api/chats/mute"), json({{"with", "c1"}, {"mins", 10}}));
  }
  hub.clear();
  for (auto f : std::vector<std::vector<Field>>{{{"with", "c1"}, {"mins", "ten"}},
                                                {{"mins", "5"}},
                                                {{"with", std::string(41, 'c')}, {"mins", "5"}}})
    EXPECT_EQ(ask("chatMute", f).error, "which chat?");
  // None of the three bad requests above got as far as the Hub.
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("POST", "/api/chats/mute", Reply::json({{"mutes", {{"c1", "soon"}}}}));
  auto bad = ask("chatMute", {{"with", "c1"}, {"mins", "1"}});
  EXPECT_NE(bad.error, "");
  // The error must not come with a "muted" field added before the bad value was met.
  EXPECT_TRUE(bad.reply.Fields.empty());
}

TEST_F(LooksTest, StyleDocuments) {
  hub.on("GET", "/api/me/style", Reply::json(styleAnswer()));
  auto o = ask("styleGet");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "style.xml");
  EXPECT_EQ(readDoc(hostDir() / "style.xml"), golden("style.xml"));

  // The POST answers with the same style as the GET, so each case below must end in the same
  // golden document, whatever it sent.
  hub.on("POST", "/api/me/style", Reply::json(styleAnswer()));
  struct Case { std::vector<Field> f; json body; } cases[] = {
      // No off field keeps the hidden set; seasonal comes from the current style; no pin.
      {{}, {{"off", {"early"}}, {"seasonal", "winter"}}},
      {{{"off", ""}}, {{"off", json::array()}, {"seasonal", "winter"}}},
      {{{"off", "Early, gold ,bad-key"}, {"seasonal", ""}, {"pin", ""}}, {{"off", {"gold"}}, {"seasonal", ""}, {"pin", ""}}},
      {{{"off", "a,b"}, {"pin", "staff"}}, {{"off", {"a", "b"}}, {"seasonal", "winter"}, {"pin", "staff"}}},
  };
  for (auto& cs : cases) {
    hub.clear();
    // Removed first, so that the comparison below proves this request wrote the file and doesn't
    // pass on the one left by the case before.
    fs::remove(hostDir() / "style.xml");
    auto s = ask("styleSet", cs.f);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(onlyBody("POST", "/api/me/style"), cs.body);
    EXPECT_EQ(readDoc(hostDir() / "style.xml"), golden("style.xml"));
  }
  // A failed read ends the request before the write; the older document stays.
  hub.clear();
  hub.on("GET", "/api/me/style", Reply::error(500, "style store down"));
  EXPECT_EQ(ask("styleSet", {{"off", ""}}).error, "style store down");
  EXPECT_EQ(hub.count("POST", "/api/me/style"), 0u);
  EXPECT_EQ(readDoc(hostDir() / "style.xml"), golden("style.xml"));
  // "badges" is a text where a list is needed: the document can't be built, and the older file
  // must survive.
  hub.on("GET", "/api/me/style", Reply::json({{"badges", "all"}}));
  EXPECT_NE(ask("styleGet").error, "");
  EXPECT_EQ(readDoc(hostDir() / "style.xml"), golden("style.xml"));
}

TEST_F(LooksTest, GroupModeration) {
  // The second groupLock case pins down that "1" is not taken as true.
  struct Case { const char* kind; std::vector<Field> f; json body; } cases[] = {
      {"groupLock", {{"id", "c1"}, {"on", "true"}}, {{"action", "locked"}, {"id", "c1"}, {"on", true}}},
      {"groupLock", {{"id", "c1"}, {"on", "1"}}, {{"action", "locked"}, {"id", "c1"}, {"on", false}}},
      {"groupAdmin", {{"id", "c1"}, {"member", "u2"}, {"on", "true"}},
       {{"action", "admin"}, {"id", "c1"}, {"member", "u2"}, {"on", true}}},
      {"groupRemove", {{"id", "c1"}, {"member", "u2"}}, {{"action", "remove"}, {"id", "c1"}, {"member", "u2"}}},
  };
  // An empty body is enough, as these kinds don't read the Hub's answer; they fail only when the
  // call does.
  hub.on("POST", "/api/chats", Reply::make(200, "", "application/json"));
  for (auto& cs : cases) {
    hub.clear();
    auto o = ask(cs.kind, cs.f);
    EXPECT_EQ(o.error, "") << cs.kind;
    EXPECT_TRUE(o.reply.Fields.empty()) << cs.kind;
    EXPECT_EQ(onlyBody("POST", "/api/chats"), cs.body) << cs.kind;
  }
}

TEST_F(LooksTest, Outfits) {
  // The second outfit has no look, pin or seasonal value, so it must still give a row when those
  // are missing.
  hub.on("GET", "/api/me/outfits",
         Reply::json({{"max", 6},
                      {"outfits", json::array({{{"id", "o1"}, {"name", "Sunday"}, {"seasonal", "xmas"}, {"pin", "vip"},
                                                {"time", 1700000000}, {"look", {{"frame", "gold"}, {"name", "Tux"}, {"bg", "b1"}}}},
                                               {{"id", "o2"}, {"name", "Work"}, {"time", 5}}})}}));
  auto o = ask("outfitsGet");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "outfits.xml");
  EXPECT_EQ(readDoc(hostDir() / "outfits.xml"), golden("outfits.xml"));

  hub.on("POST", "/api/me/outfits", Reply::json({{"skipped", {"hat", "boots"}}}));
  o = ask("outfitApply", {{"id", "o1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("skipped"), "hat, boots");
  EXPECT_EQ(onlyBody("POST", "/api/me/outfits"), json({{"action", "apply"}, {"id", "o1"}}));
  hub.on("POST", "/api/me/outfits", Reply::json({}));
  o = ask("outfitApply", {{"id", "o1"}});
  // The field is there even with nothing skipped, so the reader needn't tell missing from empty.
  EXPECT_EQ(o.names(), std::vector<std::string>{"skipped"});
  EXPECT_EQ(o.field("skipped"), "");
  // A number in the list is refused, not turned into text.
  hub.on("POST", "/api/me/outfits", Reply::json({{"skipped", {1}}}));
  EXPECT_NE(ask("outfitApply", {{"id", "o1"}}).error, "");
}

// The two styles sit on either side of the limit: s1 is free for one more second, while the free
// time of s2 ends exactly now. A null "me" leaves that member out, as for a player with no choice
// yet.
json supportAnswer(json me) {
  json a = {{"off", false},
            {"tierNames", {"Bronze", "Silver"}},
            {"styles", json::array({{{"id", "s1"}, {"kind", "frame"}, {"base", "ring"}, {"label", "Ring"}, {"tier", 2},
                                     {"c1", "#fff"}, {"free", kNow / 1000 + 1}, {"unlocked", true}},
                                    {{"id", "s2"}, {"kind", "frame"}, {"label", "Plain"}, {"earn", "post 5"},
                                     {"free", kNow / 1000}, {"unlocked", false}}})}};
  if (!me.is_null()) a["me"] = me;
  return a;
}

TEST_F(LooksTest, SupporterLooks) {
  hub.on("GET", "/api/support", Reply::json(supportAnswer({{"choice", {{"frame", "s1"}, {"frameC1", "#000"}, {"name", "x"}}}})));
  auto o = ask("supportGet");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(readDoc(hostDir() / "support.xml"), golden("support.xml"));

  hub.on("POST", "/api/support/style", Reply::json({}));
  // The saved choice also holds frameC1 and a name. Both cases must send the name back and drop
  // frameC1; a frame of spaces is trimmed to nothing and takes the "frame" member out instead of
  // sending it empty.
  struct Case { const char* frame; json sent; } cases[] = {
      {" s2 ", {{"frame", "s2"}, {"name", "x"}}},
      {"  ", {{"name", "x"}}},
  };
  for (auto& cs : cases) {
    hub.clear();
    auto s = ask("supportStyle", {{"frame", cs.frame}});
    ASSERT_EQ(s.error, "") << cs.frame;
    EXPECT_EQ(s.field("frame"), trimSpace(cs.frame));
    EXPECT_EQ(s.names(), std::vector<std::string>{"frame"});
    EXPECT_EQ(onlyBody("POST", "/api/support/style"), cs.sent) << cs.frame;
  }
  // No choice yet: a new object.
  hub.on("GET", "/api/support", Reply::json(supportAnswer(nullptr)));
  hub.clear();
  // The colon is allowed in a frame id, and the body holds the frame alone, as there was no choice
  // to keep.
  ASSERT_EQ(ask("supportStyle", {{"frame", "gold:1"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/support/style"), json({{"frame", "gold:1"}}));

  hub.clear();
  EXPECT_EQ(ask("supportStyle", {{"frame", "bad frame"}}).error, "bad frame");
  EXPECT_EQ(ask("supportStyle", {{"frame", std::string(41, 'a')}}).error, "bad frame");
  // A frame with a space or of 41 characters is refused before the Hub is asked.
  EXPECT_EQ(hubCalls(), 0u);
  json off = supportAnswer(nullptr);
  off["off"] = true;
  hub.on("GET", "/api/support", Reply::json(off));
  EXPECT_EQ(ask("supportStyle", {{"frame", "s1"}}).error, "looks are off on this server");
  // The looks being off is known only from the Hub's answer, so one GET is made, but no change may
  // follow.
  EXPECT_EQ(hub.count("POST", "/api/support/style"), 0u);
  // The first 41 characters are exactly the element's start with "off" and then "tiers", joined by
  // a comma without a space.
  EXPECT_EQ(xmlMarshal(supportDoc(off, 0)).substr(0, 41), "<support off=\"true\" tiers=\"Bronze,Silver\"");
}

TEST_F(LooksTest, FriendsOnline) {
  json friends = json::array();
  // Two friends more than the 30 that may get an avatar, so F29 is the last with one and F30 the
  // first without.
  for (int i = 0; i < 32; ++i) {
    // Room for 16 hex digits and the closing zero byte. Each friend gets a different id, so each
    // avatar is a picture of its own.
    char av[17];
    snprintf(av, sizeof av, "%016x", i + 1);
    friends.push_back({{"id", "u" + std::to_string(i)}, {"name", "F" + std::to_string(i)}, {"avatar", av}});
    servePicture(av);
  }
  friends[0]["game"] = "fs25";
  friends[0]["gameName"] = "Farming";
  friends[0]["level"] = "Elm Creek";
  friends[0]["server"] = "S1";
  friends[1]["web"] = true;
  hub.on("GET", "/api/friends/online", Reply::json({{"friends", friends}}));
  auto o = ask("friendsOnline");
  ASSERT_EQ(o.error, "");
  const std::string doc = readDoc(hostDir() / "online.xml");
  size_t avatars = 0;
  for (size_t at = 0; (at = doc.find(" avatar=", at)) != std::string::npos; ++at) ++avatars;
  EXPECT_EQ(avatars, 30u);
  EXPECT_NE(doc.find("name=\"F29\" avatar="), std::string::npos);
  EXPECT_EQ(doc.find("name=\"F30\" avatar="), std::string::npos);

  // Two friends are left, one in a game and one on the website, so the golden document shows both
  // forms.
  friends.erase(friends.begin() + 2, friends.end());
  hub.on("GET", "/api/friends/online", Reply::json({{"friends", friends}}));
  hub.clear();
  ASSERT_EQ(ask("friendsOnline", asGuest({})).error, "");
  EXPECT_EQ(readDoc(guestDir() / "online.xml"), golden("online.xml"));
  // The single call is the list of friends itself.
  EXPECT_EQ(hubCalls(), 1u);  // no avatar fetched for a guest

  // An id that is a number makes the whole request fail; the entry isn't skipped.
  hub.on("GET", "/api/friends/online", Reply::json({{"friends", {{{"id", 7}}}}}));
  EXPECT_NE(ask("friendsOnline").error, "");
}
}  // namespace
}  // namespace ov::phone
