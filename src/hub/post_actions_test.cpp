/*
 * Checks the kinds that act on existing posts against the fixture's Hub. The simple kinds run from
 * one table that pairs request fields with the path and JSON body they must produce. The reading
 * kinds are followed further, from the escaped query through the Hub's list to the XML document in
 * the host's or guest's folder. Failure cases look at the folder as well as at the error, because
 * a bad reply must not leave a document behind.
 */
#include <gtest/gtest.h>
#include "hub/kinds_test_util.h"
namespace ov::hub {
namespace {
using namespace testing;
using bridge::Field;

struct PostActionsTest : KindTest {};

TEST_F(PostActionsTest, JsonBodies) {
  // Each row holds the kind, its request fields, the Hub path and the whole expected body. As
  // bodies are compared in full, an extra key fails just as a missing one does: the empty parent
  // must vanish, while the unset audience must be sent as "".
  struct Case { const char* kind; std::vector<Field> f; const char* path; json body; } cases[] = {
      {"postEdit", {{"id", "p1"}, {"text", "new"}}, "/api/posts/edit", {{"id", "p1"}, {"caption", "new"}, {"audience", ""}}},
      {"crofDelete", {{"id", "p/1?&#"}}, "/api/posts/delete", {{"id", "p/1?&#"}}},
      {"crofLike", {{"id", "p1"}, {"on", "true"}}, "/api/posts/like", {{"id", "p1"}, {"on", true}}},
      {"crofLike", {{"id", "p1"}, {"on", "1"}}, "/api/posts/like", {{"id", "p1"}, {"on", false}}},
      {"crofLike", {{"id", "p1"}}, "/api/posts/like", {{"id", "p1"}, {"on", false}}},
      {"react", {{"id", "p1"}, {"react", "love"}}, "/api/posts/react", {{"id", "p1"}, {"text", "love"}}},
      {"share", {{"id", "p1"}, {"text", "look"}}, "/api/posts/share", {{"id", "p1"}, {"text", "look"}}},
      {"crofComment", {{"id", "p1"}, {"text", "hi"}, {"parent", ""}}, "/api/posts/comment", {{"id", "p1"}, {"text", "hi"}}},
      {"crofComment", {{"id", "p1"}, {"text", "hi"}, {"parent", "c7"}}, "/api/posts/comment",
       {{"id", "p1"}, {"text", "hi"}, {"parent", "c7"}}},
      {"commentPin", {{"id", "p1"}, {"comment", "c1"}, {"on", "no"}}, "/api/posts/comment/pin",
       {{"id", "p1"}, {"comment", "c1"}, {"on", true}}},
      {"commentPin", {{"id", "p1"}, {"comment", "c1"}}, "/api/posts/comment/pin", {{"id", "p1"}, {"comment", "c1"}, {"on", true}}},
      {"commentPin", {{"id", "p1"}, {"comment", "c1"}, {"on", "0"}}, "/api/posts/comment/pin",
       {{"id", "p1"}, {"comment", "c1"}, {"on", false}}},
      {"commentPin", {{"id", "p1"}, {"comment", "c1"}, {"on", "false"}}, "/api/posts/comment/pin",
       {{"id", "p1"}, {"comment", "c1"}, {"on", false}}},
      {"commentReact", {{"id", "p1"}, {"comment", "c1"}, {"react", "wow"}}, "/api/posts/comment/react",
       {{"id", "p1"}, {"comment", "c1"}, {"text", "wow"}}},
  };
  // The body is empty, which shows that these kinds need a successful status and nothing from the
  // reply.
  hub.fallback(Reply::make(200, "", "application/json"));
  for (auto& cs : cases) {
    // Rows share paths, so the log is emptied to make the count of one below hold for this row
    // alone.
    hub.clear();
    auto o = run(cs.kind, cs.f);
    EXPECT_EQ(o.error, "") << cs.kind;
    EXPECT_TRUE(o.reply.Fields.empty()) << cs.kind;
    auto seen = hub.requests("POST", cs.path);
    ASSERT_EQ(seen.size(), 1u) << cs.kind;
    EXPECT_EQ(seen[0].json, cs.body) << cs.kind << " " << cs.body.dump();
  }
  // An error route replaces the fallback for this path, and its message becomes the request's
  // error.
  hub.on("POST", "/api/posts/like", Reply::error(429, "slow down"));
  EXPECT_EQ(run("crofLike", {{"id", "p1"}}).error, "slow down");
}

// Makes n reactors with distinct ids, names and avatars. The avatar is a counter as 16 hex digits,
// so the buffer has 17 places with the terminating zero.
json reactorList(size_t n) {
  json who = json::array();
  for (size_t i = 0; i < n; ++i) {
    char av[17];
    snprintf(av, sizeof av, "%016zx", i + 1);
    who.push_back({{"id", "u" + std::to_string(i)}, {"name", "N" + std::to_string(i)}, {"avatar", av}, {"k", "like"}});
  }
  return who;
}

TEST_F(PostActionsTest, ReactorsAvatarsOnlyForTheFirstSixty) {
  json who = reactorList(75);
  // All 75 pictures can be fetched, so the missing 15 are due to the limit in the code.
  for (auto& w : who) servePicture(w["avatar"]);
  hub.on("GET", "/api/posts/reactors", Reply::json({{"who", who}}));
  auto o = run("reactors", {{"id", "p 1&x"}, {"comment", "c#1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "reactors.xml");
  // The space, "&" and "#" are escaped; unescaped, they would split or cut the query.
  EXPECT_EQ(hub.requests("GET", "/api/posts/reactors").at(0).target, "/api/posts/reactors?id=p+1%26x&comment=c%231");
  std::string doc = readDoc(hostDir() / "reactors.xml");
  size_t whoN = 0, avatars = 0;
  // The search resumes one past the last match, otherwise it would find the same place again.
  for (size_t at = 0; (at = doc.find("<who ", at)) != std::string::npos; ++at) ++whoN;
  for (size_t at = 0; (at = doc.find(" avatar=", at)) != std::string::npos; ++at) ++avatars;
  EXPECT_EQ(whoN, 75u);
  EXPECT_EQ(avatars, 60u);
  // Counting starts at N0, so N60 is the 61st row and the first one without an avatar.
  EXPECT_EQ(doc.find("N60\" avatar"), std::string::npos);

  // Also forgets the picture requests made for the host, which the count at the end depends on.
  hub.clear();
  hub.on("GET", "/api/posts/reactors", Reply::json({{"who", reactorList(3)}}));
  ASSERT_EQ(run("reactors", asGuest({{"id", "p1"}})).error, "");
  // No comment was given, so the parameter is absent rather than empty.
  EXPECT_EQ(hub.requests("GET", "/api/posts/reactors").at(0).target, "/api/posts/reactors?id=p1");
  std::string guest = readDoc(guestDir() / "reactors.xml");
  EXPECT_EQ(guest.find("avatar="), std::string::npos) << guest;
  EXPECT_EQ(hub.requests().size(), 1u);  // no picture fetched for a guest
}

TEST_F(PostActionsTest, ReactorsGolden) {
  servePicture("00000000000000a1");
  // The name with quotes and angle brackets brings XML escaping into the golden file, and the
  // second entry has no avatar to fetch.
  hub.on("GET", "/api/posts/reactors",
         Reply::json({{"who", {{{"id", "u1"}, {"name", "Bo \"B\" <x>"}, {"avatar", "00000000000000a1"}, {"k", "love"}},
                               {{"id", "u2"}, {"name", "Cy"}, {"avatar", ""}, {"k", "like"}}}}}));
  ASSERT_EQ(run("reactors", {{"id", "p1"}}).error, "");
  expectGolden("reactors.xml", readDoc(hostDir() / "reactors.xml"));
  // An id that is a number, an entry that is plain text, and a who that is an object instead of a
  // list.
  for (json bad : {json{{"who", {{{"id", 1}}}}}, json{{"who", {"x"}}}, json{{"who", {{"k", 2}}}}}) {
    // Removes the good document from the run above, so that the check below can't be met by an old
    // file.
    fs::remove(hostDir() / "reactors.xml");
    hub.on("GET", "/api/posts/reactors", Reply::json(bad));
    EXPECT_NE(run("reactors", {{"id", "p1"}}).error, "") << bad.dump();
    // The document is written last, after every entry was read, so a bad entry leaves no file.
    EXPECT_FALSE(fs::exists(hostDir() / "reactors.xml"));
  }
}

TEST_F(PostActionsTest, CollaborationAnswerAndInfo) {
  // Only a boolean true confirms, whatever the case of the key. False, a missing key and the text
  // "true" end in the same error.
  struct Case { json answer; std::string error; } cases[] = {
      {{{"OK", true}}, ""},
      {{{"ok", true}}, ""},
      {{{"ok", false}}, "the Hub did not confirm the collaboration"},
      {json::object(), "the Hub did not confirm the collaboration"},
      {{{"ok", "true"}}, "the Hub did not confirm the collaboration"},
  };
  for (auto& cs : cases) {
    hub.on("POST", "/api/posts/collab", Reply::json(cs.answer));
    auto o = run("folvCollab", {{"id", "p1"}, {"action", "accept"}, {"inviteId", "i1"}});
    EXPECT_EQ(o.error, cs.error) << cs.answer.dump();
    EXPECT_EQ(o.field("ok"), cs.error.empty() ? "1" : "") << cs.answer.dump();
  }
  // The log is not cleared in the loop, so at(0) belongs to the first case. The unset friend is
  // sent as an empty string.
  EXPECT_EQ(hub.requests("POST", "/api/posts/collab").at(0).json,
            json({{"id", "p1"}, {"action", "accept"}, {"friend", ""}, {"inviteId", "i1"}}));
  hub.on("GET", "/api/info", Reply::json({{"features", {{"collab", true}}}}));
  EXPECT_EQ(run("folvCollabInfo").field("collab"), "1");
  // The number 1 doesn't switch the feature on; the flag has to be a boolean.
  hub.on("GET", "/api/info", Reply::json({{"features", {{"collab", 1}}}}));
  EXPECT_TRUE(run("folvCollabInfo").reply.Fields.empty());
}

TEST_F(PostActionsTest, CollabOwnedPagesAndDocument) {
  hub.on("GET", "/api/posts/collab-owned",
         Reply::json({{"posts", {{{"id", "p1"}, {"author", "u1"}, {"name", "Bo"}, {"caption", "ours"},
                                  {"coauthor", "u2"}, {"coauthorName", "Cy"}}}}}));
  // Without before, beforeId is dropped and the target has no query at all.
  ASSERT_EQ(run("folvCollabOwned", {{"beforeId", "ignored"}}).error, "");
  ASSERT_EQ(run("folvCollabOwned", {{"before", "1700000000000"}, {"beforeId", "p 9"}}).error, "");
  auto seen = hub.requests("GET", "/api/posts/collab-owned");
  EXPECT_EQ(seen.at(0).target, "/api/posts/collab-owned");
  EXPECT_EQ(seen.at(1).target, "/api/posts/collab-owned?before=1700000000000&beforeId=p+9");
  // Both runs write the same file, so this is the document of the second one.
  expectGolden("collabOwned.xml", readDoc(hostDir() / "collabOwned.xml"));
}
}  // namespace
}  // namespace ov::hub
