/*
 * Checks the feed kinds against a fake Hub, from the phone's fields to the request sent or the
 * error returned. Views are judged by their exact target, actions by their body or by the absence
 * of a request, and the radio shows by how the reply is rewritten.
 */
#include "games/ats/apps/feeds.h"
#include <gtest/gtest.h>
#include "base/error.h"
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using fakehub::Reply;
using testing::KindsEnv;
using testing::fields;
using testing::KV;

// Between them the cases show trimming (" world "), sorted keys, a blank tag that removes the
// query, fields a view doesn't list being ignored, and the 80 limit: 100 letters become 79 plus
// the ellipsis.
TEST(AtsFeeds, ViewsAskTheHub) {
  KindsEnv env;
  struct Case {
    std::string kind;
    KV in;
    std::string target;
  } cases[] = {
      {"atsFeed", {{"kind", "following"}, {"scope", " world "}}, "/api/feed?kind=following&scope=world"},
      {"atsFeed", {{"before", "9"}, {"kind", "all"}, {"scope", "x y"}}, "/api/feed?before=9&kind=all&scope=x+y"},
      {"atsTag", {{"tag", "   "}}, "/api/hashtag"},
      {"atsTag", {{"tag", std::string(100, 'a')}}, "/api/hashtag?tag=" + std::string(79, 'a') + "%E2%80%A6"},
      {"atsEvents", {{"tag", "x"}, {"kind", "y"}}, "/api/events"},
      {"atsReels", {{"seed", "7"}}, "/api/reels?seed=7"},
      {"atsIssues", {}, "/api/knownissues"},
      {"atsDiscord", {}, "/api/discord/public"},
  };
  for (const auto& c : cases) {
    // Without this the single-request check would also count the earlier cases.
    env.hub.clear();
    auto a = env.ask(c.kind, c.in);
    EXPECT_TRUE(a.handled);
    EXPECT_EQ(a.error, "") << c.kind;
    EXPECT_EQ(a.data, (json{{"ok", true}})) << c.kind;
    auto seen = env.hub.requests();
    ASSERT_EQ(seen.size(), 1u) << c.kind;
    EXPECT_EQ(seen[0].method + " " + seen[0].target, "GET " + c.target);
  }
}

// Each refused action must fail before the Hub is asked, and each accepted one must send exactly
// the body shown. The create case also pins down that "meet" is the default kind, that "when"
// travels as a number and that the title keeps its outer spaces, unlike a view's query values.
TEST(AtsFeeds, Actions) {
  KindsEnv env;
  struct Case {
    std::string kind;
    KV in;
    std::string err;
    json body;  // null: nothing sent
  } cases[] = {
      {"atsEventAct", {{"action", "create"}, {"when", "0"}}, "when does it start?", nullptr},
      {"atsEventAct", {{"action", "create"}, {"when", "-5"}}, "when does it start?", nullptr},
      {"atsEventAct", {{"action", "create"}, {"when", "x"}}, "when does it start?", nullptr},
      {"atsEventAct", {{"action", "Going"}, {"id", "1"}}, "action: create, going, notgoing or delete", nullptr},
      {"atsEventAct", {}, "action: create, going, notgoing or delete", nullptr},
      {"atsEventAct",
       {{"action", "create"}, {"when", "1700000000"}, {"title", " Convoy "}},
       "",
       {{"action", "create"}, {"title", " Convoy "}, {"about", ""}, {"where", ""}, {"when", 1700000000}, {"kind", "meet"}}},
      {"atsEventAct", {{"action", "going"}}, "", {{"action", "going"}, {"id", ""}}},
      {"atsContestAct", {{"action", "join"}}, "action: enter, leave, vote or unvote", nullptr},
      {"atsContestAct", {{"action", "vote"}, {"post", "p1"}}, "", {{"action", "vote"}, {"post", "p1"}}},
      {"atsMsgReact", {{"emoji", "x"}}, "which message?", nullptr},
      {"atsMsgReact", {{"id", "m1"}}, "", {{"id", "m1"}, {"emoji", ""}}},
  };
  for (const auto& c : cases) {
    env.hub.clear();
    auto a = env.ask(c.kind, c.in);
    EXPECT_EQ(a.error, c.err) << c.kind << json(c.in).dump();
    auto seen = env.hub.requests();
    // A null body marks a refused case, where the error alone isn't enough: the Hub must have seen
    // nothing.
    if (c.body.is_null()) {
      EXPECT_TRUE(seen.empty()) << c.kind;
    } else {
      ASSERT_EQ(seen.size(), 1u) << c.kind;
      EXPECT_EQ(seen[0].method, "POST");
      EXPECT_EQ(seen[0].json, c.body) << c.kind;
    }
  }
}

TEST(AtsFeeds, RadioShowsOnTheHub) {
  KindsEnv env;
  // One episode for each path through the rewrite: a Hub-relative address, a full one, an entry
  // that isn't an object and an address that isn't text. Only the first may change.
  env.hub.on("GET", "/api/radio",
             Reply::json({{"name", "Night Haul"},
                          {"episodes", {{{"url", "/ep/1.mp3"}}, {{"url", "https://cdn.example/2.mp3"}}, "x", {{"url", 5}}}}}));
  auto a = env.ask("atsRadioShows", {});
  EXPECT_EQ(a.data, (json{{"name", "Night Haul"},
                          {"episodes",
                           {{{"url", env.hub.url() + "/ep/1.mp3"}}, {{"url", "https://cdn.example/2.mp3"}}, "x",
                            {{"url", 5}}}}}));
  // Episodes of the wrong type must come out as an empty array, so the phone can loop over them
  // without a check.
  env.hub.on("GET", "/api/radio", Reply::json({{"episodes", "none"}}));
  EXPECT_EQ(env.ask("atsRadioShows", {}).data, (json{{"episodes", json::array()}}));
  // A 404 with no body is reported as a Hub that lacks the feature, in words the player can
  // understand.
  env.hub.on("GET", "/api/radio", Reply::make(404, "", "text/plain"));
  EXPECT_EQ(env.ask("atsRadioShows", {}).error, "your Ostrevane Hub doesn't have this yet");
}
}  // namespace
}  // namespace ov::ats
