/*
 * Checks the last social handler and its builders against a fake Hub: what is sent, which fields
 * come back and which XML is written. Tests on the fixture pass a whole request through ask and
 * look at its error and fields, then at the recorded Hub requests or the document on disk. Hub
 * answers have to be registered before the ask that needs them. The other tests call the body and
 * document builders directly, with no Hub at all.
 */
#include "phone/social/social_fallback.h"
#include <set>
#include "phone/social/social_docs.h"
#include "hub/identity.h"
#include "phone/social/social_test_util.h"
namespace ov::phone::testing {
namespace {
using social::aboutAge;
using social::aboutBody;

// Adds nothing to SocialTest; it gives these tests a suite name of their own.
struct FallbackTest : SocialTest {};

TEST_F(FallbackTest, PokeAnswersTheName) {
  // Two answers, used up in order. The first spells the key "Name", so the lookup has to ignore
  // case; the second has no name at all.
  hub.once("POST", "/api/poke", Reply::json({{"Name", "Ann"}}));
  hub.once("POST", "/api/poke", Reply::json(json::object()));
  auto o = ask("poke", {{"id", "p1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("name"), "Ann");
  o = ask("poke", {{"id", "p1"}});
  ASSERT_EQ(o.error, "");
  // The field is still there when the Hub sent no name, with an empty value.
  EXPECT_EQ(o.names(), std::vector<std::string>{"name"});
  EXPECT_EQ(o.field("name"), "");
  EXPECT_EQ(hub.requests("POST", "/api/poke")[0].json, json({{"id", "p1"}}));
}

TEST_F(FallbackTest, UnknownKindsAfterTheWholeChain) {
  for (const char* k : {"pageDelete", "htDance", "s6Dance"}) {
    auto o = ask(k);
    EXPECT_EQ(o.error, std::string("unknown request \"") + k + "\"");
  }
  // Refusing an unknown kind takes no Hub call, in this handler or in those it passes the request
  // to.
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(FallbackTest, ListsEscapeTheScopeAndKeepItInTheDocument) {
  hub.on("GET", "/api/pages", Reply::json({{"pages", {{{"id", "pg1"}, {"name", "Barn"}, {"cover", "0123456789abcdef"}}}}}));
  hub.on("GET", "/api/groups", Reply::json({{"groups", {{{"id", "g1"}, {"name", "Mowers"}}}}}));
  auto o = ask("pageList", {{"scope", "my pages"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "pages.xml");
  // In a query a space becomes "+", while in a path segment it becomes "%20".
  EXPECT_EQ(hub.requests("GET", "/api/pages")[0].target, "/api/pages?scope=my+pages");
  const std::string doc = readDoc(hostDir() / "pages.xml");
  EXPECT_NE(doc.find("<pages scope=\"my pages\">"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("cover="), std::string::npos) << doc;  // lists carry no page covers
  // The "&" needs two different escapes: %26 in the query, where it would otherwise start a second
  // parameter, and &amp; in the XML attribute.
  ASSERT_EQ(ask("groupList", {{"scope", "a&b"}}).error, "");
  EXPECT_EQ(hub.requests("GET", "/api/groups")[0].target, "/api/groups?scope=a%26b");
  EXPECT_NE(readDoc(hostDir() / "groups.xml").find("<groups scope=\"a&amp;b\">"), std::string::npos);
}

TEST_F(FallbackTest, PageDocumentWithCoverForTheHostOnly) {
  const std::string av = "00000000000000aa", cv = "00000000000000cc";
  servePicture(av);
  servePicture(cv);
  hub.on("GET", "/api/pages/pg 1",
         Reply::json({{"page", {{"id", "pg 1"}, {"name", "Barn"}, {"avatar", av}, {"cover", cv}, {"followers", 3}}},
                      {"posts", {{{"id", "x1"}, {"kind", "crof"}}}}}));
  ASSERT_EQ(ask("pageGet", {{"id", "pg 1"}}).error, "");
  // The fake Hub is matched by the decoded path, so the escaping shows only in target.
  EXPECT_EQ(hub.requests("GET", "/api/pages/pg 1")[0].target, "/api/pages/pg%201");
  std::string doc = readDoc(hostDir() / "page.xml");
  EXPECT_NE(doc.find("<info id=\"pg 1\" name=\"Barn\" category=\"\" about=\"\" avatar=\"avatars/" + av +
                     "_r.png\" cover=\"covers/" + cv + "_2x2.png\" followers=\"3\""),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("<posts>"), std::string::npos);

  // Starts afresh so that the picture count below covers the guest's request alone, not the host's
  // fetch of the same avatar.
  hub.clear();
  hub.on("GET", "/api/pages/pg 1", Reply::json({{"page", {{"id", "pg 1"}, {"avatar", av}, {"cover", cv}}}}));
  ASSERT_EQ(ask("pageGet", asGuest({{"id", "pg 1"}})).error, "");
  doc = readDoc(guestDir() / "page.xml");
  EXPECT_EQ(doc.find("avatar="), std::string::npos) << doc;
  EXPECT_EQ(doc.find("cover="), std::string::npos) << doc;
  EXPECT_EQ(doc.find("<posts"), std::string::npos) << doc;  // no posts, no wrapper
  // The guest's answer carried the same avatar id, yet the picture was not even asked for.
  EXPECT_EQ(hub.count("GET", "/img/" + av + "_small.jpg"), 0u);

  // A page the Hub does not know leaves the earlier document.
  hub.on("GET", "/api/pages/gone", Reply::error(404, "no such page"));
  // hubCall throws the Hub's message before writeDoc is reached, hence no "file" field either.
  auto o = ask("pageGet", asGuest({{"id", "gone"}}));
  EXPECT_EQ(o.error, "no such page");
  EXPECT_EQ(o.field("file"), "");
  EXPECT_EQ(readDoc(guestDir() / "page.xml"), doc);
}

TEST_F(FallbackTest, GroupOfAHundredMembers) {
  json members = json::array(), admins = json::array();
  for (int i = 0; i < 100; ++i) {
    // Sixteen hex digits and the terminator. Ids run from 0000000000000a00 to 0000000000000a63, so
    // each member has a different face and shared pictures cannot hide extra fetches.
    char id[17];
    std::snprintf(id, sizeof id, "%016x", 0xa00 + i);
    servePicture(id);
    members.push_back({{"id", "m" + std::to_string(i)}, {"name", "M"}, {"avatar", id}});
  }
  // One admin within the first 60 and one beyond, to show that the mark does not depend on having
  // an avatar.
  admins = {"m0", "m70"};
  hub.on("GET", "/api/groups/g1", Reply::json({{"group", {{"id", "g1"}}}, {"members", members}, {"admins", admins},
                                               {"requests", {{{"id", "r1"}, {"avatar", "0000000000000a00"}}}}}));
  ASSERT_EQ(ask("groupGet", {{"id", "g1"}}).error, "");
  const std::string doc = readDoc(hostDir() / "group.xml");
  size_t withAvatar = 0, admin = 0;
  for (int i = 0; i < 100; ++i) {
    // The closing quote matters: without it "m1" would also match "m10".
    const size_t at = doc.find("<player id=\"m" + std::to_string(i) + "\"");
    ASSERT_NE(at, std::string::npos) << i;
    // Cut at the line's end, so that attributes of the next player are not counted for this one.
    const std::string line = doc.substr(at, doc.find('\n', at) - at);
    const bool has = line.find("avatar=") != std::string::npos;
    EXPECT_EQ(has, i < 60) << line;
    withAvatar += has;
    const bool isAdmin = line.find("admin=\"true\"") != std::string::npos;
    EXPECT_EQ(isAdmin, i == 0 || i == 70) << line;
    admin += isAdmin;
    EXPECT_EQ(line.find("admin=\"false\""), std::string::npos);
  }
  EXPECT_EQ(withAvatar, 60u);
  EXPECT_EQ(admin, 2u);
  EXPECT_NE(doc.find("<requests>\n    <player id=\"r1\""), std::string::npos) << doc;
  EXPECT_LE(hub.requests().size(), 62u);  // the group, 60 faces, the request's (the same face)
}

TEST_F(FallbackTest, GroupBodiesAndPrivateFlag) {
  hub.on("POST", "/api/groups/g/1/join", Reply::json({}));
  hub.on("POST", "/api/groups", Reply::json({{"group", {{"id", "g9"}}}}));
  // Without "private" the body has no such key; "yes" counts as false and "true" as true. The last
  // case also shows "who" arriving as the body's "id".
  struct Case {
    std::vector<bridge::Field> f;
    json want;
  } cases[] = {
      {{{"id", "g/1"}, {"action", "join"}}, {{"id", ""}, {"name", ""}, {"about", ""}}},
      {{{"id", "g/1"}, {"action", "join"}, {"private", "yes"}}, {{"id", ""}, {"name", ""}, {"about", ""}, {"private", false}}},
      {{{"id", "g/1"}, {"action", "join"}, {"private", "true"}, {"who", "w"}},
       {{"id", "w"}, {"name", ""}, {"about", ""}, {"private", true}}},
  };
  for (auto& c : cases) {
    hub.clear();
    hub.on("POST", "/api/groups/g/1/join", Reply::json({}));
    ASSERT_EQ(ask("groupAct", c.f).error, "");
    // The slash in the id is escaped, so "g/1" stays a single segment and "join" remains the
    // action.
    EXPECT_EQ(hub.requests()[0].target, "/api/groups/g%2F1/join");
    EXPECT_EQ(onlyBody("POST", "/api/groups/g/1/join"), c.want);
  }
  hub.on("POST", "/api/groups", Reply::json({{"group", {{"id", "g9"}}}}));
  auto o = ask("afGroupCreate", {{"name", "N"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "g9");
  // Unlike an action on a group, creating one sends "private" as false when the request left it
  // out.
  EXPECT_EQ(onlyBody("POST", "/api/groups"), json({{"name", "N"}, {"about", ""}, {"private", false}}));
}

TEST_F(FallbackTest, DotSegmentsAreRefusedBeforeTheHub) {
  // Every row has one segment that hubSeg refuses, in the id or in the action, beside one it
  // accepts.
  for (auto f : std::vector<std::vector<bridge::Field>>{{{"id", ".."}, {"action", "x"}},
                                                       {{"id", "p"}, {"action", "."}},
                                                       {{"id", ""}, {"action", "follow"}}}) {
    EXPECT_EQ(ask("pageAct", f).error, "bad id");
  }
  EXPECT_EQ(ask("groupGet", {{"id", ".."}}).error, "bad id");
  // A request without an id reads as an empty one and is refused in the same way.
  EXPECT_EQ(ask("pageGet").error, "bad id");
  EXPECT_EQ(hubCalls(), 0u);
  hub.fallback(Reply::json({}));
  // "x/.." is not equal to "..", so it is accepted; with its slash escaped it cannot climb to a
  // parent path.
  ASSERT_EQ(ask("pageAct", {{"id", "a?b#c"}, {"action", "x/.."}}).error, "");
  ASSERT_EQ(hubCalls(), 1u);
  EXPECT_EQ(hub.requests()[0].target, "/api/pages/a%3Fb%23c/x%2F..");
}

TEST_F(FallbackTest, PictureUploads) {
  // The guest names a file that exists, so the error comes from who is asking and not from the
  // picture.
  auto o = ask("pageAvatar", asGuest({{"id", "pg1"}, {"file", gameFile("shot.png")}}));
  EXPECT_EQ(o.error, "pictures only work for the player running Ostrevane Vorn");
  EXPECT_EQ(hubCalls(), 0u);
  // Here the host asks and the file is what fails, again before anything is sent.
  EXPECT_EQ(ask("groupCover", {{"id", "g1"}, {"file", "missing.png"}}).error, "that picture can't be sent");
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("POST", "/api/pages/pg1/cover", Reply::json({}));
  ASSERT_EQ(ask("pageCover", {{"id", "pg1"}, {"file", gameFile("shot.png")}}).error, "");
  auto seen = hub.requests("POST", "/api/pages/pg1/cover");
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].parts.size(), 1u);
  EXPECT_EQ(seen[0].parts[0].name, "image");
  EXPECT_EQ(seen[0].parts[0].filename, "shot.png");
}

TEST(AboutBody, Table) {
  auto req = [](std::vector<bridge::Field> f) {
    bridge::Request r;
    r.Kind = "aboutSet";
    r.Fields = std::move(f);
    return r;
  };
  // An age with no digits gives 0, while no age at all gives no key. "4 2y" reads as 42, because
  // other characters are skipped without ending the number.
  struct Case {
    std::vector<bridge::Field> f;
    json want;
  } cases[] = {
      {{}, json::object()},
      {{{"age", "4 2y"}}, {{"age", 42}}},
      {{{"age", ""}}, {{"age", 0}}},
      {{{"age", "99999999999999999999"}}, {{"age", 9007199254740991}}},
      {{{"traits", " calm, ,funny "}}, {{"traits", {"calm", "funny"}}}},
      {{{"traits", " , "}}, {{"traits", json::array()}}},
      {{{"rel", ""}, {"song", "Hay"}, {"hometown", "X"}}, {{"rel", ""}, {"song", "Hay"}, {"hometown", "X"}}},
  };
  for (auto& c : cases) EXPECT_EQ(aboutBody(req(c.f)), c.want) << c.want.dump();
  // One below the limit passes unchanged. The next text has a further digit after the limit is
  // reached, and the value stays there.
  EXPECT_EQ(aboutAge("9007199254740990"), 9007199254740990);
  EXPECT_EQ(aboutAge("90071992547409919"), 9007199254740991);
}

TEST_F(FallbackTest, AboutSetSendsTheBlock) {
  hub.on("POST", "/api/me/about", Reply::json({}));
  // A request with no fields is still posted, with {} as its body.
  ASSERT_EQ(ask("aboutSet").error, "");
  EXPECT_EQ(onlyBody("POST", "/api/me/about"), json::object());
}

TEST_F(FallbackTest, FeedRefreshSetsTheSeed) {
  ASSERT_EQ(ask("feedRefresh").error, "");
  // The request had no "as", so the handler stored the seed in the run kept under "host".
  hub::IdRun& run = hub::runFor("host");
  std::scoped_lock l(run.mu);
  // 1700000000 s in nanoseconds modulo 1000000007, plus one.
  EXPECT_EQ(run.seed, int64_t((1700000000LL * 1000000000LL) % 1000000007LL + 1));
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(FallbackTest, BadHubValuesAreRefused) {
  // The missing "group" is read as {} and is no error, so the message has to come from "members".
  hub.on("GET", "/api/groups/g1", Reply::json({{"members", "lots"}}));
  EXPECT_NE(ask("groupGet", {{"id", "g1"}}).error.find("\"members\" is not a list"), std::string::npos);
  hub.on("GET", "/api/groups/g1", Reply::json({{"admins", {1, 2}}}));
  EXPECT_NE(ask("groupGet", {{"id", "g1"}}).error.find("\"admins\""), std::string::npos);
  hub.on("POST", "/api/poke", Reply::json({{"name", 5}}));
  EXPECT_NE(ask("poke", {{"id", "x"}}).error, "");
  // The document is built in full before writeDoc is called, so a bad value leaves no half-written
  // file.
  EXPECT_FALSE(fs::exists(hostDir() / "group.xml"));
}
}  // namespace
}  // namespace ov::phone::testing

namespace ov::phone::testing {
namespace {
// Hostile answers: a huge list is written without fetching beyond the first faces,
// values of the wrong type are refused, ids of any text stay one path segment.
TEST(SocialDocs, HostileAnswers) {
  // With the picker off no picture is fetched, so the folder does not need to exist.
  const hub::Picker off{shell::Config{}, "/nonexistent", false};
  json members = json::array();
  for (int i = 0; i < 100000; ++i) members.push_back({{"id", "m"}, {"avatar", "0123456789abcdef"}});
  EXPECT_EQ(social::groupDoc({{"members", members}}, off).children.at(0).name, "info");
  // In turn: a page that is a text, a post that is a number, and a post whose id is a number.
  for (json bad : {json{{"page", "x"}}, json{{"posts", {1}}}, json{{"posts", {{{"id", 5}}}}}}) {
    EXPECT_THROW(social::pageDoc(bad, off), hub::BadReply) << bad.dump();
  }
  EXPECT_THROW(social::s6Doc({{"hidden", {{{"until", "soon"}}}}}, off), hub::BadReply);
  std::set<std::string> keep;
  // An empty fetch function will do here, since it is asked only for the host and this picker is
  // off.
  EXPECT_THROW(social::htSyncDoc({{"inbox", {{{"timer", "x"}}}}}, off, nullptr, keep), hub::BadReply);
  // None of these is refused: "..x" merely begins with dots. The last is 1048576 characters long,
  // as hubSeg sets no limit on length.
  for (const std::string& id : std::vector<std::string>{"a/b", "?x", "#", "..x", std::string(1 << 20, 'q')})
    EXPECT_EQ(social::hubSeg(id).find('/'), std::string::npos);
}
}  // namespace
}  // namespace ov::phone::testing
