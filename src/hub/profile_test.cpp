#include <gtest/gtest.h>
#include "hub/kinds_test_util.h"
namespace ov::hub {
namespace {
using namespace testing;
using bridge::Field;

struct ProfileTest : KindTest {};

json fullProfile() {
  return {{"player", {{"id", "u2"}, {"name", "Cy"}, {"farm", "Hill"}, {"avatar", "00000000000000a1"}, {"online", true},
                      {"sup", {{"t", 3}}}}},
          {"bio", "Grows <corn> & \"beans\""},
          {"cover", "00000000000000c1"},
          {"crof", {{{"id", "c1"}, {"author", "u2"}, {"name", "Cy"}, {"caption", "a photo"}}}},
          {"folv", {{{"id", "f1"}, {"author", "u2"}, {"name", "Cy"}, {"caption", "a post"}}}},
          {"followers", 12}, {"following", 3}, {"friends", 7},
          {"isFollowing", true}, {"isFriend", false}, {"followsYou", true}, {"requested", false}, {"me", false},
          {"games", {{"pool", 3}, {"darts", 9}}},
          {"about", {{"rel", "single"}, {"age", 30}, {"location", "Erick"}}},
          {"groups", {{{"id", "g1"}, {"name", "Growers"}, {"cover", "00000000000000c2"}, {"members", 4}}}},
          {"poked", false}, {"pokedYou", true}};
}

TEST_F(ProfileTest, ProfileDocument) {
  for (const char* id : {"00000000000000a1", "00000000000000c1", "00000000000000c2"}) servePicture(id);
  hub.on("GET", "/api/profile", Reply::json(fullProfile()));
  auto o = run("profile", {{"id", "u2&x=1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "profile.xml");
  EXPECT_EQ(hub.requests("GET", "/api/profile").at(0).target, "/api/profile?id=u2%26x%3D1");
  std::string doc = readDoc(hostDir() / "profile.xml");
  EXPECT_LT(doc.find("id=\"darts\""), doc.find("id=\"pool\""));
  expectGolden("profile.xml", doc);

  // A guest's profile has no local pictures; an empty profile has no lists.
  hub.clear();
  hub.on("GET", "/api/profile", Reply::json({{"player", {{"id", "u3"}, {"name", "Di"}}}, {"bio", ""}}));
  ASSERT_EQ(run("profile", asGuest({{"id", "u3"}})).error, "");
  std::string g = readDoc(guestDir() / "profile.xml");
  for (const char* absent : {"<crof", "<folv", "<groups", "<games", "cover=", "avatar="})
    EXPECT_EQ(g.find(absent), std::string::npos) << absent << "\n" << g;
  EXPECT_NE(g.find("<about"), std::string::npos) << g;
  EXPECT_EQ(hub.requests().size(), 1u);
}

TEST_F(ProfileTest, BadProfilesWriteNothing) {
  for (json bad : {json{{"games", {{"pool", "x"}}}}, json{{"followers", "many"}}, json{{"crof", {{{"id", 2}}}}},
                   json::array(), json{{"player", "me"}}}) {
    hub.on("GET", "/api/profile", Reply::json(bad));
    EXPECT_NE(run("profile", {{"id", "u2"}}).error, "") << bad.dump();
    EXPECT_FALSE(fs::exists(hostDir() / "profile.xml")) << bad.dump();
  }
}

TEST_F(ProfileTest, SearchDocument) {
  servePicture("00000000000000a1");
  hub.on("GET", "/api/search", Reply::json({{"players", {{{"id", "u2"}, {"name", "Big Tractor Fan"}, {"avatar", "00000000000000a1"}},
                                                          {{"id", "u3"}, {"name", "Di"}}}}}));
  auto o = run("search", {{"q", "big tractor"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "search.xml");
  EXPECT_EQ(hub.requests("GET", "/api/search").at(0).target, "/api/search?q=big+tractor");
  std::string doc = readDoc(hostDir() / "search.xml");
  EXPECT_NE(doc.find("<search q=\"big tractor\">"), std::string::npos) << doc;
  expectGolden("search.xml", doc);
}

TEST_F(ProfileTest, AccountRequests) {
  hub.fallback(Reply::json({}));
  struct Case { const char* kind; std::vector<Field> f; const char* path; json body; } cases[] = {
      {"follow", {{"id", "u2"}, {"on", "true"}}, "/api/follow", {{"id", "u2"}, {"on", true}}},
      {"follow", {{"id", "u2"}, {"on", "1"}}, "/api/follow", {{"id", "u2"}, {"on", false}}},
      {"bioSet", {{"bio", "hi"}}, "/api/me", {{"bio", "hi"}}},
      {"nameSet", {{"name", "Bo"}}, "/api/me", {{"name", "Bo"}}},
      {"friendAccept", {{"id", "u2"}}, "/api/friends/accept", {{"id", "u2"}}},
      {"friendDecline", {{"id", "u2"}}, "/api/friends/decline", {{"id", "u2"}}},
      {"friendRemove", {{"id", "u2"}}, "/api/friends/remove", {{"id", "u2"}}},
      {"friendBlock", {{"id", "../x"}}, "/api/friends/block", {{"id", "../x"}}},
      {"notifRead", {}, "/api/notifications", json::object()},
      {"stats", {{"money", "1234.5"}, {"hectares", "2"}, {"munchie", "-2.7"}, {"badges", "12.9"}, {"spins", "1e30"}, {"map", "Riverbend"}},
       "/api/stats", {{"money", 1234.5}, {"hectares", 2.0}, {"munchie", -2}, {"badges", 12}, {"spins", 0}, {"map", "Riverbend"}}},
      {"stats", {{"money", "junk"}, {"hectares", "inf"}}, "/api/stats",
       {{"money", 0}, {"hectares", 0}, {"munchie", 0}, {"badges", 0}, {"spins", 0}, {"map", ""}}},
      {"gameScore", {{"game", "darts"}, {"score", "9223372036854775807"}}, "/api/game", {{"game", "darts"}, {"score", INT64_MAX}}},
      {"gameScore", {{"game", "darts"}, {"score", "9223372036854775808"}}, "/api/game", {{"game", "darts"}, {"score", 0}}},
  };
  for (auto& cs : cases) {
    hub.clear();
    auto o = run(cs.kind, cs.f);
    EXPECT_EQ(o.error, "") << cs.kind;
    EXPECT_TRUE(o.reply.Fields.empty()) << cs.kind;
    auto seen = hub.requests("POST", cs.path);
    ASSERT_EQ(seen.size(), 1u) << cs.kind;
    EXPECT_EQ(seen[0].json, cs.body) << cs.kind << " " << seen[0].body;
  }
}

TEST_F(ProfileTest, PicturesOfTheAccount) {
  hub.fallback(Reply::json({}));
  ASSERT_EQ(run("coverSet", {{"file", gameFile("c.png", 5)}}).error, "");
  ASSERT_EQ(run("avatarSet", {{"file", gameFile("a.png", 6)}}).error, "");
  auto cover = hub.requests("POST", "/api/me/cover").at(0);
  ASSERT_EQ(cover.parts.size(), 1u);
  EXPECT_EQ(cover.parts[0].name, "image");
  EXPECT_EQ(cover.parts[0].content.size(), 5u);
  EXPECT_EQ(hub.requests("POST", "/api/me/avatar").at(0).parts.size(), 1u);
  hub.clear();
  ASSERT_EQ(run("avatarRemove").error, "");
  auto rm = hub.requests().at(0);
  EXPECT_EQ(rm.target, "/api/me/avatar?remove=1");
  EXPECT_EQ(rm.body, "");
  hub.clear();
  for (const char* k : {"avatarSet", "coverSet"})
    EXPECT_EQ(run(k, asGuest({{"file", "a.png"}})).error, "pictures only work for the player running Ostrevane Vorn");
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(ProfileTest, CodesFriendsAndWebcode) {
  EXPECT_EQ(run("hello").field("code"), "HOST1");
  EXPECT_EQ(run("hello", asGuest({})).field("code"), "ANNA");
  EXPECT_EQ(hubCalls(), 0u);

  hub.on("POST", "/api/friends/add", Reply::json({{"Name", "Cy"}, {"STATE", "pending"}}));
  auto o = run("friendAdd", {{"code", "CY1"}});
  EXPECT_EQ(o.names(), (std::vector<std::string>{"state", "name"}));
  EXPECT_EQ(o.field("state"), "pending");
  EXPECT_EQ(o.field("name"), "Cy");
  EXPECT_EQ(hub.requests("POST", "/api/friends/add").at(0).json, json({{"code", "CY1"}, {"id", ""}}));

  hub.on("POST", "/api/webcode", Reply::json({{"code", "W123"}, {"minutes", 10}}));
  c.HubURL = hub.url() + "/";
  o = run("webcode");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"code", "site"}));
  EXPECT_EQ(o.field("code"), "W123");
  EXPECT_EQ(o.field("site"), hub.url() + "/app");
  EXPECT_EQ(hub.requests("POST", "/api/webcode").at(0).json, json::object());
}
}  // namespace
}  // namespace ov::hub
