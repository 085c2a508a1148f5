/*
 * Runs photo posts and board posts against a fake Hub and checks both the answer given to the
 * phone and the form the Hub received. Most tests walk a table of cases: they clear the Hub's
 * record, make one call, then look at the requests that arrived. Refused forms must leave no
 * request behind. Some calls go straight to atsXPhotoPost through post(), others through env.ask()
 * by the kind's name, where an error comes back as text in the answer.
 */
#include "games/ats/apps/photo_post.h"
#include <gtest/gtest.h>
#include "games/ats/apps/apps_test_env.h"
#include "base/error.h"
#include "base/json.h"
#include "games/ats/apps/boards.h"
#include "games/ats/hub_call.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using fakehub::Reply;
using testing::KindsEnv;
using testing::KV;

// The text parts of a request by name. Parts with a file name are pictures and are skipped; of a
// repeated name the last one stays.
std::map<std::string, std::string> formOf(const fakehub::Seen& s) {
  std::map<std::string, std::string> m;
  for (const auto& p : s.parts)
    if (p.filename.empty()) m[p.name] = p.content;
  return m;
}

// The post itself, past the kind's calls per minute: (reply, error).
std::pair<json, std::string> post(const KV& kv) {
  // Only Error becomes text; another exception type would fail the test.
  try {
    return {atsXPhotoPost(testing::fields(kv)), ""};
  } catch (const Error& e) {
    return {nullptr, e.what()};
  }
}

// "--" turns into underscores alone and ends up empty, and the accented letters are bytes outside
// ASCII, so nothing is left of them. The "!" vanishes while the apostrophe becomes "_". Forty x's
// are cut to 29 and an ellipsis, 30 characters in all.
TEST(AtsPhotoPost, TagWords) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"#", ""},
      {"a", ""},
      {"--", ""},
      {"\xC3\xA9\xC3\xA8", ""},
      {" #Road--Trip. ", "road_trip"},
      {"#Road Trip!", "road_trip"},
      {"it's_ok", "it_s_ok"},
      {std::string(40, 'x'), std::string(29, 'x') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(atsXTagWord(c.in), c.want) << c.in;
}

TEST(AtsPhotoPost, Posts) {
  KindsEnv env;
  env.hub.on("POST", "/api/posts", Reply::json({{"id", "p42"}}));
  // One form as sent, where a name may repeat, and what must come of it: an empty err means the
  // post is made. The five-picture case names files that do not exist, which works because the
  // count is checked before a file is looked for. In the poll case with "yes" and a blank, one
  // answer is left, too few for a poll.
  struct Case {
    KV in;
    std::string err;
    std::map<std::string, std::string> form;  // entries checked when posted
  } cases[] = {
      {{{"kind", "Folv"}, {"caption", "hi"}}, "pick a picture first", {}},
      {{{"caption", "hi"}}, "pick a picture first", {}},
      {{{"kind", "folv"}, {"shots", "a"}, {"shots", "b"}, {"shots", "c"}, {"shots", "d"}, {"shots", "e"}},
       "4 pictures at most", {}},
      {{{"kind", "folv"}, {"caption", "q"}, {"poll", "yes"}, {"poll", " "}}, "a poll has 2 to 4 answers", {}},
      {{{"kind", "folv"}, {"caption", "  "}, {"shots", ""}}, "write something first", {}},
      {{{"kind", "folv"}, {"caption", "Great run"}, {"tag", "#Road Trip!"}},
       "",
       {{"kind", "folv"}, {"caption", "Great run #road_trip"}, {"place", ""}, {"audience", ""}}},
      {{{"kind", "folv"}, {"caption", "On a #ROAD_TRIP"}, {"tag", "road trip"}}, "", {{"caption", "On a #ROAD_TRIP"}}},
      {{{"kind", "folv"}, {"tag", "convoy"}}, "", {{"caption", "#convoy"}}},
      {{{"kind", "folv"}, {"caption", "q"}, {"poll", " yes "}, {"poll", "no"}},
       "",
       {{"poll", "{\"hours\":24,\"options\":[\"yes\",\"no\"]}"}}},
      {{{"kind", "folv"}, {"caption", "q"}, {"poll", "a"}, {"poll", "b"}, {"pollHours", "500"}},
       "",
       {{"poll", "{\"hours\":168,\"options\":[\"a\",\"b\"]}"}}},
      {{{"kind", "folv"}, {"caption", "q"}, {"ba", "1"}, {"place", std::string(70, 'p')}},
       "",
       {{"place", std::string(59, 'p') + "\u2026"}}},
  };
  for (const auto& c : cases) {
    // Clears the recorded requests so the count below is this case's own; the p42 answer set
    // before the loop stays in force.
    env.hub.clear();
    auto [data, err] = post(c.in);
    EXPECT_EQ(err, c.err) << json(c.in).dump();
    auto seen = env.hub.requests("POST", "/api/posts");
    // A refusal must come before the Hub is called.
    if (!c.err.empty()) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    EXPECT_EQ(data, (json{{"post", "p42"}}));
    ASSERT_EQ(seen.size(), 1u);
    auto form = formOf(seen[0]);
    for (const auto& [k, v] : c.form) EXPECT_EQ(form[k], v) << k;
    // One case does send "ba", but without pictures, so the mark must not reach the Hub.
    EXPECT_FALSE(form.count("ba"));
    if (!c.form.count("poll")) EXPECT_FALSE(form.count("poll"));
  }
  EXPECT_TRUE(env.logged("ATS: Acrefolio post with 0 picture(s)"));
  // From here the Hub refuses the method, which the phone must report as a feature its Hub lacks.
  env.hub.on("POST", "/api/posts", Reply::make(405, "", "text/plain"));
  EXPECT_EQ(env.ask("atsPhotoPost", {{"kind", "folv"}, {"caption", "x"}}).error, "your Ostrevane Hub doesn't have this yet");
}

// An accepted answer that is not the post's record: no post id and no "post made" in the
// log, but the error the phone's other Hub calls give for it.
TEST(AtsPhotoPost, AnAcceptedAnswerThatIsNoPostIsAnError) {
  // The body the Hub answers with, always under status 200, and what the phone must make of it.
  // The text in brackets is a marker for "whatever the JSON reader says", filled in by the loop. A
  // bare null and an empty body count as posted with an empty id.
  struct Case {
    std::string body, contentType, err;  // err "" : posted
    json post;
  } cases[] = {
      {"<html>a router's page</html>", "text/html", "(the JSON reader's words)", nullptr},
      {"{\"id\": \"p9\"", "application/json", "(the JSON reader's words)", nullptr},
      {"\"p9\"", "application/json", kHubOdd, nullptr},
      {"[\"p9\"]", "application/json", kHubOdd, nullptr},
      {"{\"list\": [\"p9\"]}", "application/json", kHubOdd, nullptr},
      {"null\n", "application/json", kHubOdd, nullptr},  // as every phone Hub call takes it: only a bare null is nothing
      {"{\"id\": \"p9\"}", "application/json", "", {{"post", "p9"}}},
      {"null", "application/json", "", {{"post", ""}}},
      {"", "application/json", "", {{"post", ""}}},
  };
  // Counts the log lines that report a post. It compares line ends because other text stands
  // before the message, and it takes the state lock itself, so it must not be called with that
  // lock held.
  auto posts = [] {
    std::scoped_lock l(shell::state().mu);
    size_t n = 0;
    for (const auto& line : shell::state().log) n += line.ends_with("  ATS: Acrefolio post with 0 picture(s)");
    return n;
  };
  for (const auto& c : cases) {
    KindsEnv env;
    env.hub.on("POST", "/api/posts", Reply::make(200, c.body, c.contentType));
    {
      // Lines left by an earlier case would be counted by posts(). The braces release the lock
      // before the call below.
      std::scoped_lock l(shell::state().mu);
      shell::state().log.clear();
    }
    auto a = env.ask("atsPhotoPost", {{"kind", "folv"}, {"caption", "x"}});
    std::string want = c.err;
    // Parsing the same body here gives the reader's own message, so the test does not depend on
    // its wording.
    if (want == "(the JSON reader's words)") {
      std::string err;
      parseJSON(c.body, &err);
      ASSERT_FALSE(err.empty()) << c.body;
      want = err;
    }
    EXPECT_EQ(a.error, want) << c.body;
    // One request even in the error cases: the fault lies in the answer, after sending, and the
    // post must not be sent a second time.
    EXPECT_EQ(env.hub.count("POST", "/api/posts"), 1u) << c.body;
    EXPECT_EQ(posts(), want.empty() ? 1u : 0u) << c.body;
    if (!want.empty()) EXPECT_FALSE(a.data.contains("post")) << c.body;
    else EXPECT_EQ(a.data, c.post) << c.body;
  }
}

TEST(AtsPhotoPost, Pictures) {
  testing::ShotsEnv env;
  env.hub.on("POST", "/api/posts", Reply::json({{"id", "p1"}}));
  for (const char* n : {"a.png", "b.png", "c.png"}) env.shot(n, 1700000000000, testing::shotPNG(8, 8));
  // "ba" is sent in all three cases, but only the one with exactly two pictures may keep it.
  struct Case {
    std::vector<std::string> shots;
    bool ba;
  } cases[] = {{{"a.png", "b.png"}, true}, {{"a.png", "b.png", "c.png"}, false}, {{"a.png"}, false}};
  for (const auto& c : cases) {
    env.hub.clear();
    KV in = {{"kind", "folv"}, {"ba", "true"}};
    for (const auto& s : c.shots) in.push_back({"shots", s});
    auto [data, err] = post(in);
    ASSERT_EQ(err, "");
    auto seen = env.hub.requests("POST", "/api/posts");
    ASSERT_EQ(seen.size(), 1u);
    // The presence is checked by count, because reading a missing name with [] gives "" just the
    // same.
    EXPECT_EQ(formOf(seen[0]).count("ba"), c.ba ? 1u : 0u);
    EXPECT_EQ(formOf(seen[0])["ba"], c.ba ? "1" : "");
    // Each picture must arrive as its own part under the one name "image".
    size_t images = 0;
    for (const auto& part : seen[0].parts)
      if (part.name == "image") ++images;
    EXPECT_EQ(images, c.shots.size());
  }
  EXPECT_TRUE(env.logged("ATS: Acrefolio post with 2 picture(s)"));
  // The name was never staged as a shot, so the error comes from looking up the file and must
  // reach the caller unchanged.
  auto [data, err] = post({{"kind", "crof"}, {"shots", "gone.png"}});
  EXPECT_EQ(err, "that screenshot isn't there any more");
}

// Covers three uses in turn: the list of boards when none is named, reading one board by its tag,
// and posting to a board. Posting ends in the same /api/posts form as a photo post.
TEST(AtsBoards, ReadAndPost) {
  KindsEnv env;
  json list = env.ask("atsBoard", {}).data["boards"];
  ASSERT_EQ(list.size(), 22u);
  EXPECT_EQ(list.front()["board"], "build");
  EXPECT_EQ(list.back()["board"], "wallpaper");
  std::vector<std::string> keyed;
  for (const auto& b : list)
    if (b["keyed"] == true) keyed.push_back(b["board"]);
  // These four need a city; the cases below show food and jobs refused without a usable one.
  EXPECT_EQ(keyed, (std::vector<std::string>{"checkin", "food", "guest", "jobs"}));
  // The list of boards is answered without asking the Hub.
  EXPECT_TRUE(env.hub.requests().empty());

  // An empty target means no request may go out. For "qa" the key is ignored; for "checkin" it
  // joins the tag, where "Sacramento, CA" loses its comma and becomes sacramento_ca. The key "!!"
  // leaves no usable word, so it counts as no city, and "Food" fails because board names are
  // matched with their case.
  struct Case {
    KV in;
    std::string err, target;
  } cases[] = {
      {{{"board", "qa"}, {"key", "Reno"}}, "", "/api/hashtag?tag=atsqa"},
      {{{"board", "checkin"}, {"key", "Sacramento, CA"}}, "", "/api/hashtag?tag=atscheckin_sacramento_ca"},
      {{{"board", "food"}, {"key", "Reno"}}, "", "/api/hashtag?tag=atsfood_reno"},
      {{{"board", "food"}}, "which city?", ""},
      {{{"board", "jobs"}, {"key", "!!"}}, "which city?", ""},
      {{{"board", "Food"}, {"key", "Reno"}}, "which board?", ""},
  };
  for (const auto& c : cases) {
    env.hub.clear();
    auto a = env.ask("atsBoard", c.in);
    EXPECT_EQ(a.error, c.err) << json(c.in).dump();
    auto seen = env.hub.requests();
    if (c.target.empty()) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, c.target);
    EXPECT_EQ(a.data["posts"], json::array());
    EXPECT_EQ(a.data["ok"], true);
  }
  auto food = env.ask("atsBoard", {{"board", "food"}, {"key", "Reno"}}).data;
  EXPECT_NE(food["mapUrl"].get<std::string>().find("/search?query=diner+near+Reno"), std::string::npos);
  EXPECT_EQ(food["tag"], "atsfood_reno");

  env.hub.on("POST", "/api/posts", Reply::json({{"id", "p7"}}));
  auto a = env.ask("atsBoardPost", {{"board", "qa"}, {"text", "hello"}, {"audience", "x"}});
  EXPECT_EQ(a.data, (json{{"post", "p7"}, {"tag", "atsqa"}}));
  // The record is not cleared between these posts, so back() picks the latest.
  auto form = formOf(env.hub.requests("POST", "/api/posts").back());
  EXPECT_EQ(form["caption"], "hello #atsqa");
  EXPECT_EQ(form["kind"], "folv");
  // The audience "x" that was sent must not be passed on.
  EXPECT_EQ(form["audience"], "");
  a = env.ask("atsBoardPost", {{"board", "qa"}});
  // Without text the tag alone is the caption, and that is enough for a post.
  EXPECT_EQ(formOf(env.hub.requests("POST", "/api/posts").back())["caption"], "#atsqa");
  EXPECT_EQ(env.ask("atsBoardPost", {{"board", "qa"}, {"kind", "crof"}}).error, "pick a picture first");
}
}  // namespace
}  // namespace ov::ats
