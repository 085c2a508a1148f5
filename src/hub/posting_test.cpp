#include <gtest/gtest.h>
#include "hub/kinds_test_util.h"
namespace ov::hub {
namespace {
using namespace testing;
using bridge::Field;

constexpr const char* kGuestPictures = "pictures only work for the player running Ostrevane Vorn";

struct PostingTest : KindTest {
  void SetUp() override {
    KindTest::SetUp();
    hub.on("POST", "/api/posts", Reply::json({{"id", "p9"}}));
    hub.on("GET", "/api/info", Reply::json({{"features", {{"beforeAfter", true}}}}));
    hub.on("POST", "/api/posts/compare", Reply::json({{"id", "c1"}, {"format", "beforeAfter"}, {"ba", true}}));
  }
  std::vector<Field> compareFields(size_t afterBytes = 10) {
    return {{"compare", "1"},          {"text", "then and now"}, {"opKey", "op7"},
            {"beforeFile", gameFile("shots/before.png")}, {"beforeCrop", "b-crop"},
            {"afterFile", gameFile("shots/after.png", afterBytes)}, {"afterCrop", "a-crop"}};
  }
};

TEST_F(PostingTest, CrofPostSendsTextFieldsAndThePicture) {
  auto o = run("crofPost", {{"file", gameFile("shot.png")}, {"caption", "Harvest"}, {"place", "North"}, {"tags", "a,b"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "p9");
  auto s = hub.requests("POST", "/api/posts").at(0);
  std::map<std::string, std::string> text;
  std::vector<std::string> files;
  for (auto& p : s.parts) (p.filename.empty() ? void(text[p.name] = p.content) : files.push_back(p.name));
  EXPECT_EQ(text, (std::map<std::string, std::string>{{"caption", "Harvest"}, {"place", "North"}, {"tags", "a,b"}}));
  EXPECT_EQ(files, std::vector<std::string>{"image"});
}

TEST_F(PostingTest, GuestPicturesFailBeforeAnyHubCallButTextPostsGo) {
  gameFile("shot.png");
  for (const char* kind : {"crofPost", "storyPost", "folvPost"}) {
    auto o = run(kind, asGuest({{"file", "shot.png"}}));
    EXPECT_EQ(o.error, kGuestPictures) << kind;
  }
  EXPECT_EQ(run("folvComparePost", asGuest(compareFields())).error, kGuestPictures);
  EXPECT_EQ(hubCalls(), 0u);

  auto o = run("folvPost", asGuest({{"text", "hello"}, {"feeling", "glad"}}));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "p9");
  auto s = hub.requests("POST", "/api/posts").at(0);
  EXPECT_EQ(s.header("authorization"), "Bearer a-tok");
  std::map<std::string, std::string> text;
  for (auto& p : s.parts) {
    EXPECT_TRUE(p.filename.empty()) << "a text post carries no picture";
    text[p.name] = p.content;
  }
  EXPECT_EQ(text["kind"], "folv");
  EXPECT_EQ(text["caption"], "hello");
  EXPECT_EQ(text["feeling"], "glad");
  EXPECT_EQ(text.size(), 8u);  // kind, caption, audience, group, page, feeling, place, tags
}

TEST_F(PostingTest, ComparisonPostSendsBeforeThenAfter) {
  auto o = run("folvComparePost", compareFields());
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "c1");
  auto s = hub.requests("POST", "/api/posts/compare").at(0);
  EXPECT_EQ(s.header("x-ostrevane-compare"), "1");
  std::vector<std::string> media;
  std::map<std::string, std::string> text;
  for (auto& p : s.parts) (p.filename.empty() ? void(text[p.name] = p.content) : media.push_back(p.name + ":" + p.filename));
  EXPECT_EQ(media, (std::vector<std::string>{"media:before.png", "media:after.png"}));
  EXPECT_EQ(text["format"], "beforeAfter");
  EXPECT_EQ(text["opKey"], "op7");
  EXPECT_EQ(text["caption"], "then and now");
}

TEST_F(PostingTest, ComparisonGatesInOrder) {
  constexpr size_t k16M = 16777216;
  struct Case {
    const char* name;
    std::function<void()> setup;
    size_t afterBytes;  // 0: paths of their own
    std::string error;
    size_t compareCalls;
  } cases[] = {
      {"no compare flag", [] {}, 1, "update Ostrevane Vorn to share a comparison", 0},
      {"no feature", [&] { hub.on("GET", "/api/info", Reply::json({{"features", {{"beforeAfter", false}}}})); }, 10,
       "this Hub does not support before and after photos", 0},
      {"too big", [] {}, k16M + 1, "choose two photos under 16 MB each", 0},
      {"just fits", [] {}, k16M, "", 1},
      {"refused path", [] {}, 0, "that picture can't be sent", 0},
      {"ba false", [&] { hub.on("POST", "/api/posts/compare", Reply::json({{"id", "c1"}, {"format", "beforeAfter"}, {"ba", false}})); },
       10, "the Hub did not confirm the comparison", 1},
      {"no id", [&] { hub.on("POST", "/api/posts/compare", Reply::json({{"format", "beforeAfter"}, {"ba", true}})); },
       10, "the Hub did not confirm the comparison", 1},
      {"ba of a wrong type", [&] { hub.on("POST", "/api/posts/compare", Reply::json({{"id", "c"}, {"format", "beforeAfter"}, {"ba", "yes"}})); },
       10, "the Hub did not confirm the comparison", 1},
  };
  for (auto& cs : cases) {
    SetUp();
    hub.clear();
    cs.setup();
    std::vector<Field> f = compareFields(cs.afterBytes);
    if (cs.afterBytes == 1) f[0].value = "true";
    if (cs.afterBytes == 0) f[3].value = "../x.png";
    auto o = run("folvComparePost", f);
    EXPECT_EQ(o.error, cs.error) << cs.name;
    EXPECT_EQ(hub.count("POST", "/api/posts/compare"), cs.compareCalls) << cs.name;
    if (!cs.error.empty()) EXPECT_TRUE(o.reply.Fields.empty()) << cs.name;
  }
}

TEST_F(PostingTest, CompareInfo) {
  EXPECT_EQ(run("folvCompareInfo").field("beforeAfter"), "1");
  hub.on("GET", "/api/info", Reply::json({{"features", {{"collab", true}}}}));
  auto o = run("folvCompareInfo");
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
}

TEST_F(PostingTest, CompareFeedLimitsAndNonce) {
  auto ids = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::string("p") + std::to_string(i);
    return s;
  };
  hub.on("GET", "/api/posts/compare-feed", Reply::json({{"posts", json::array()}}));
  struct Case { std::string ids, nonce, error, nonceAttr; } cases[] = {
      {ids(64), "ab12", "", "ab12"},
      {ids(65), "", "choose up to 64 posts", ""},
      {std::string(4161, 'x'), "", "choose up to 64 posts", ""},
      {std::string(4160, 'x'), "", "", ""},
      {"", "", "choose up to 64 posts", ""},
      {"p1", "ab-12", "", ""},
      {"p1", std::string(49, 'a'), "", ""},
      {"p1", std::string(48, 'a'), "", std::string(48, 'a')},
  };
  for (auto& cs : cases) {
    hub.clear();
    fs::remove(hostDir() / "compareFeed.xml");
    auto o = run("folvCompareFeed", {{"compare", "1"}, {"ids", cs.ids}, {"nonce", cs.nonce}});
    EXPECT_EQ(o.error, cs.error) << cs.ids.size();
    if (!cs.error.empty()) {
      EXPECT_EQ(hubCalls(), 0u);
      EXPECT_FALSE(fs::exists(hostDir() / "compareFeed.xml"));
      continue;
    }
    EXPECT_EQ(o.field("file"), "compareFeed.xml");
    std::string doc = readDoc(hostDir() / "compareFeed.xml");
    if (cs.nonceAttr.empty()) EXPECT_EQ(doc.find("nonce="), std::string::npos) << doc;
    else EXPECT_NE(doc.find("nonce=\"" + cs.nonceAttr + "\""), std::string::npos) << doc;
    EXPECT_EQ(hub.requests("GET", "/api/posts/compare-feed").at(0).query("ids"), cs.ids);
  }
  EXPECT_EQ(run("folvCompareFeed", {{"ids", "p1"}}).error, "request the comparison feed again");
}

TEST_F(PostingTest, CompareFeedDocument) {
  const std::string av = "00000000000000a1", img = "00000000000000b2";
  servePicture(av);
  servePicture(img);
  json posts = json::array({
      {{"id", "p1"}, {"author", "u1"}, {"name", "Bo <&> \"Farm\""}, {"avatar", av}, {"image", img},
       {"caption", "before & after"}, {"format", "beforeAfter"}, {"ba", true}, {"time", 1700000000000}},
      {{"id", "p2"}, {"author", "u2"}, {"name", "Cy"}, {"caption", "bad BADBYTE utf"}},
  });
  std::string body = json{{"posts", posts}}.dump();
  body.replace(body.find("BADBYTE"), 7, "\xff");  // the Hub's text is not UTF-8
  hub.on("GET", "/api/posts/compare-feed", Reply::make(200, body, "application/json"));
  auto o = run("folvCompareFeed", {{"compare", "1"}, {"ids", "p1,p2&x=#?/"}, {"nonce", "n0"}});
  ASSERT_EQ(o.error, "");
  auto s = hub.requests("GET", "/api/posts/compare-feed").at(0);
  EXPECT_EQ(s.target, "/api/posts/compare-feed?ids=p1%2Cp2%26x%3D%23%3F%2F");
  expectGolden("compareFeed.xml", readDoc(hostDir() / "compareFeed.xml"));

  // A guest's feed lands in its own folder without pictures.
  hub.clear();
  ASSERT_EQ(run("folvCompareFeed", asGuest({{"compare", "1"}, {"ids", "p1"}})).error, "");
  std::string guest = readDoc(guestDir() / "compareFeed.xml");
  EXPECT_EQ(guest.find("avatars/"), std::string::npos) << guest;
  EXPECT_EQ(hub.count("GET", "/img/" + av + "_small.jpg"), 0u);
}

TEST_F(PostingTest, BadFeedRepliesWriteNothing) {
  for (json bad : {json::array(), json{{"posts", "x"}}, json{{"posts", {{{"id", 5}}}}}}) {
    hub.on("GET", "/api/posts/compare-feed", Reply::json(bad));
    auto o = run("folvCompareFeed", {{"compare", "1"}, {"ids", "p1"}});
    EXPECT_NE(o.error, "") << bad.dump();
    EXPECT_FALSE(fs::exists(hostDir() / "compareFeed.xml"));
  }
}

TEST_F(PostingTest, Stories) {
  hub.on("POST", "/api/stories", Reply::make(200, "not json at all", "text/plain"));
  hub.on("POST", "/api/stories/view", Reply::json({}));
  hub.on("POST", "/api/stories/delete", Reply::json({}));
  auto o = run("storyPost", {{"file", gameFile("s.png")}, {"text", "t"}, {"song", "s1"}, {"studio", "true"}});
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  auto parts = hub.requests("POST", "/api/stories").at(0).parts;
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(run("storyView", {{"id", "s/1?&"}}).error, "");
  EXPECT_EQ(run("storyDelete", {{"id", "s2"}}).error, "");
  EXPECT_EQ(hub.requests("POST", "/api/stories/view").at(0).json, json({{"id", "s/1?&"}}));
  EXPECT_EQ(hub.requests("POST", "/api/stories/delete").at(0).json, json({{"id", "s2"}}));
  hub.on("POST", "/api/stories/delete", Reply::error(403, "not your story"));
  EXPECT_EQ(run("storyDelete", {{"id", "s2"}}).error, "not your story");
}
}  // namespace
}  // namespace ov::hub
