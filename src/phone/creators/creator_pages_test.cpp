#include "phone/creators/creator_pages.h"
#include <gtest/gtest.h>
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/creators/creators_test_util.h"
#include "shell/state.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

std::string postID(int i) {
  // Twelve hex digits plus the closing null. Zero padding gives every small number a well-formed
  // id: postID(10) is "00000000000a".
  char b[13];
  snprintf(b, sizeof b, "%012x", i);
  return b;
}

struct CreatorPage : CommerceTest {
  // Hooks into the same openPageURL variable the handler calls, so the tests can read which
  // addresses would have been opened.
  testing::RecordedOpens opens{openPageURL};
  // Must stay below opens: members are initialised in the order they are declared, and this
  // reference points into it.
  const std::vector<std::string>& opened = opens.urls;
  // Runs the real handler and returns an Outcome, in which a thrown error shows up as text. That
  // lets the tests compare messages without a try block.
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleCreator(G, r, c, q); }, kind, std::move(f));
  }
  bool logged(const std::string& text) const {
    // The log is shared program state, so it is read under its mutex. The text may stand anywhere
    // in a line.
    std::scoped_lock lk(shell::state().mu);
    for (const auto& line : shell::state().log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// Not the host and without a folder, so field tests need neither a Hub nor files.
hub::Picker noPictures() { return hub::Picker{shell::defaultConfig(), {}, false}; }

std::string fieldOf(const std::vector<bridge::Field>& f, const std::string& name) {
  for (auto& x : f)
    if (x.name == name) return x.value;
  // Differs from an empty value on purpose: it tells a field that was left out from one that was
  // sent as "".
  return "(none)";
}

TEST(CreatorKind, SplitsByTheFirstProperPrefix) {
  EXPECT_EQ(creatorKind("druboFeed"), (std::pair<std::string, std::string>{"drubo", "Feed"}));
  EXPECT_EQ(creatorKind("quorlChatSend"), (std::pair<std::string, std::string>{"quorl", "ChatSend"}));
  EXPECT_EQ(creatorKind("pelloryX"), (std::pair<std::string, std::string>{"pellory", "X"}));
  // Two bare keys without an operation, a key with the wrong case, an unknown key and an empty
  // kind must all fail alike.
  for (const char* k : {"drubo", "quorl", "Drubofeed", "bkLike", ""}) {
    try {
      creatorKind(k);
      // Reached only if nothing was thrown; without it a kind that was wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << k;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "unknown request");
    }
  }
}

TEST(CreatorAddress, HTTPSOnly) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"https://x.org/a", "https://x.org/a"},
      {"  HTTPS://x.org/a ", "https://x.org/a"},
      {"https://X.org/A?b=C", "https://X.org/A?b=C"},
      {"http://x.org/a", ""},
      {"https://ann@x.org/", ""},
      {"https://:pw@x.org/", ""},
      {"https://x.org/a b", ""},
      {"https://x.org/\"", ""},
      {"https://x.org/<a>", ""},
      {"https://x.org/a\\b", ""},
      {"javascript:alert(1)", ""},
      {"https:///a", ""},
      {"", ""},
      {"https://x.org/" + std::string(286, 'a'), "https://x.org/" + std::string(286, 'a')},
      {"https://x.org/" + std::string(287, 'a'), ""},
  };
  for (const auto& k : cases) EXPECT_EQ(znHTTPS(k.in), k.want) << k.in;
}

TEST(CreatorFeedFields, LinksPostsCommentsAndScores) {
  json links = json::array();
  // Entry 1 is plain http and drops out, leaving seven usable links for six places. The phone's
  // numbers 0 to 5 therefore stand for entries 0, 2, 3, 4, 5 and 6.
  for (int i = 0; i < 8; ++i)
    links.push_back({{"title", "L" + std::to_string(i)}, {"url", i == 1 ? "http://x.org/1" : "https://x.org/" + std::to_string(i)}});
  json posts = json::array();
  posts.push_back({{"id", "ABCDEF123456"}});
  json comments = json::array();
  for (int i = 0; i < 14; ++i) comments.push_back({{"id", postID(100 + i)}, {"text", "c" + std::to_string(i)}, {"time", 1999}});
  // Carries both an app and a preview to show that the app wins, and spells the kind "App" to show
  // that the comparison is case-sensitive.
  posts.push_back({{"id", postID(1)}, {"time", 5999}, {"comments", comments}, {"nComments", 14}, {"linkUrl", "https://y.org"},
                   {"app", {{"id", "abcdefghij"}, {"kind", "App"}}}, {"preview", {{"url", "https://p.org"}}}});
  // This app id has nine characters instead of ten, so the post falls back to its preview.
  posts.push_back({{"id", postID(2)}, {"app", {{"id", "abcdefghi"}, {"kind", "app"}}}, {"preview", {{"url", "https://p.org"}, {"title", "P"}}}});
  // Brings the valid posts to 49, with ids 1 to 49. The first forty are kept, which makes p39 the
  // post with id 40.
  for (int i = 3; i < 50; ++i) posts.push_back({{"id", postID(i)}});
  json scores = json::array();
  for (int i = 0; i < 12; ++i) scores.push_back({{"name", "s"}, {"score", i}, {"me", i == 3}});
  json page = {{"config", {{"name", std::string(31, 'n')}, {"links", links}, {"patreon", "https://pat.org/x"}}},
               {"posts", posts}, {"scores", scores}, {"canPost", true}, {"best", 7}};
  auto f = znFeedFields("drubo", page, noPictures());
  // 31 letters exceed the limit of 30, and the ellipsis takes one of those places, leaving 29.
  EXPECT_EQ(fieldOf(f, "name"), std::string(29, 'n') + "…");
  EXPECT_EQ(fieldOf(f, "patreon"), "https://pat.org/x");
  EXPECT_EQ(fieldOf(f, "ln"), "6");
  EXPECT_EQ(fieldOf(f, "l0_title"), "L0");
  EXPECT_EQ(fieldOf(f, "l1_url"), "https://x.org/2");
  EXPECT_EQ(fieldOf(f, "l5_url"), "https://x.org/6");
  EXPECT_EQ(fieldOf(f, "l6_url"), "(none)");
  EXPECT_EQ(fieldOf(f, "n"), "40");
  EXPECT_EQ(fieldOf(f, "p0_id"), postID(1));  // the upper-case id took no number
  EXPECT_EQ(fieldOf(f, "p39_id"), postID(40));
  EXPECT_EQ(fieldOf(f, "p0_time"), "5");
  EXPECT_EQ(fieldOf(f, "p0_url"), "https://y.org");
  EXPECT_EQ(fieldOf(f, "p0_cn"), "10");
  // Of 14 comments the last ten stay, so numbering starts at c4 and ends at c13.
  EXPECT_EQ(fieldOf(f, "p0_c0_text"), "c4");
  EXPECT_EQ(fieldOf(f, "p0_c9_text"), "c13");
  EXPECT_EQ(fieldOf(f, "p0_c0_time"), "1");
  EXPECT_EQ(fieldOf(f, "p0_app"), "abcdefghij");
  EXPECT_EQ(fieldOf(f, "p0_ak"), "mod");
  EXPECT_EQ(fieldOf(f, "p0_lu"), "(none)");  // the app card hides the preview
  EXPECT_EQ(fieldOf(f, "p1_app"), "(none)");
  EXPECT_EQ(fieldOf(f, "p1_lu"), "https://p.org");
  EXPECT_EQ(fieldOf(f, "p1_lt"), "P");
  EXPECT_EQ(fieldOf(f, "p1_cn"), "0");
  EXPECT_EQ(fieldOf(f, "sn"), "10");
  EXPECT_EQ(fieldOf(f, "s3_me"), "true");
  EXPECT_EQ(fieldOf(f, "s9_score"), "9");
  // Pins the score count as the very last field of the reply.
  EXPECT_EQ(f.back().name, "sn");
}

// Covers values of the wrong type at every level, down to a comment that is a bare number. The
// 1e308 does not fit an int64_t and reads as 0.
TEST(CreatorFeedFields, WrongTypesReadAsEmpty) {
  for (const char* text : {R"({"config":5,"posts":{"a":1},"scores":"x","best":1e308})",
                           R"({"posts":[{"id":"000000000001","time":"x","comments":[5,{"id":3}],"app":[1],"preview":"x"}]})"}) {
    auto f = znFeedFields("vimsy", parseJSON(text), noPictures());
    EXPECT_EQ(fieldOf(f, "best"), "0") << text;
    EXPECT_EQ(fieldOf(f, "ln"), "0") << text;
  }
}

TEST_F(CreatorPage, OpenTakesTheNumberedLinkOnlyAtThisPC) {
  json links = json::array();
  for (int i = 0; i < 8; ++i)
    links.push_back({{"title", "L"}, {"url", i == 1 ? "http://x.org/1" : "https://x.org/" + std::to_string(i)}});
  // Both posts share one id, and only the second has an https link. It is the one that opens,
  // because the last match decides.
  json posts = {{{"id", postID(1)}, {"linkUrl", "http://plain.org"}}, {{"id", postID(1)}, {"linkUrl", "https://last.org"}}};
  hub.on("GET", "/api/drubo/feed", Reply::json({{"config", {{"links", links}, {"patreon", "https://pat.org"}}}, {"posts", posts}}));
  auto o = ask("druboOpen", {{"what", "link"}, {"i", "1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("url"), "https://x.org/2");  // the third link: the second did not count
  EXPECT_EQ(opened, std::vector<std::string>{"https://x.org/2"});
  EXPECT_TRUE(logged("opened a link from the drubo page in the browser"));
  EXPECT_EQ(ask("druboOpen", {{"what", "post"}, {"id", postID(1)}}).field("url"), "https://last.org");
  EXPECT_EQ(ask("druboOpen", {{"what", "patreon"}}).field("url"), "https://pat.org");
  // Number 6 fails although seven links are usable, since only six are numbered. The other cases
  // are a negative number, text, a post not on the page and an unknown target.
  for (auto f : std::vector<std::vector<bridge::Field>>{{{"what", "link"}, {"i", "6"}}, {{"what", "link"}, {"i", "-1"}},
                                                         {{"what", "link"}, {"i", "x"}}, {{"what", "post"}, {"id", postID(2)}},
                                                         {{"what", "site"}}})
    EXPECT_EQ(ask("druboOpen", f).error, "that link isn't there any more");
  EXPECT_EQ(opened.size(), 3u);
  // Taken before the guest's attempt; an equal count afterwards proves the refusal came before the
  // feed was fetched.
  size_t calls = hub.requests("GET", "/api/drubo/feed").size();
  EXPECT_EQ(ask("druboOpen", asGuest({{"what", "patreon"}})).error, "links open on the PC running Ostrevane Vorn");
  EXPECT_EQ(hub.requests("GET", "/api/drubo/feed").size(), calls);
  EXPECT_EQ(opened.size(), 3u);
}

TEST_F(CreatorPage, FeedPicturesOnlyForTheHost) {
  servePicture("00000000000000a1");
  servePicture("00000000000000b2");
  json page = {{"posts", {{{"id", postID(1)}, {"image", "00000000000000a1"},
                           {"preview", {{"url", "https://p.org"}, {"image", "00000000000000b2"}}}},
                          {{"id", postID(2)}, {"image", "00000000000000c3"}}}}};
  hub.on("GET", "/api/glintora/feed", Reply::json(page));
  auto o = ask("glintoraFeed");
  ASSERT_EQ(o.error, "");
  EXPECT_NE(o.field("p0_ph"), "");
  EXPECT_TRUE(fs::exists(hostDir() / o.field("p0_ph")));
  // rfind with position 0 tests for a prefix: the picture's path begins with the page key's
  // folder.
  EXPECT_EQ(o.field("p0_ph").rfind("glintora/", 0), 0u);
  EXPECT_NE(o.field("p0_lph"), "");
  EXPECT_FALSE(has(o, "p1_ph"));  // the Hub had no such picture
  // The same feed succeeds for a guest, only without its picture fields.
  auto g = ask("glintoraFeed", asGuest({}));
  ASSERT_EQ(g.error, "");
  EXPECT_FALSE(has(g, "p0_ph"));
  EXPECT_FALSE(has(g, "p0_lph"));
}

TEST_F(CreatorPage, FeedHead) {
  hub.on("GET", "/api/pellory/feed", Reply::json({{"head", {{"id", "XYZ"}, {"time", 12999}, {"text", std::string(130, 't')}}},
                                                  {"name", "Pel"}}));
  auto o = ask("pelloryFeed", {{"head", "1"}});
  ASSERT_EQ(o.error, "");
  // The short form must send exactly these four fields, in this order.
  EXPECT_EQ(o.names(), (std::vector<std::string>{"hid", "htime", "htext", "hname"}));
  // "XYZ" is no valid id, so it is blanked while the time, text and name still arrive.
  EXPECT_EQ(o.field("hid"), "");
  EXPECT_EQ(o.field("htime"), "12");
  EXPECT_EQ(o.field("htext"), std::string(119, 't') + "…");
  EXPECT_EQ(o.field("hname"), "Pel");
  EXPECT_EQ(hub.requests("GET", "/api/pellory/feed").at(0).target, "/api/pellory/feed?head=1");
}

TEST_F(CreatorPage, LikeScoreCommentAndDelete) {
  hub.on("POST", "/api/vimsy/like", Reply::json({{"likes", 4}, {"liked", true}}));
  hub.on("POST", "/api/vimsy/score", Reply::json({{"best", true}, {"score", 42}}));
  hub.on("POST", "/api/vimsy/comment", Reply::json({{"nComments", 3}}));
  hub.on("POST", "/api/vimsy/comment/delete", Reply::json(json::object()));
  hub.on("POST", "/api/vimsy/delete", Reply::json(json::object()));
  const std::string id = postID(7);
  auto o = ask("vimsyLike", {{"id", id}, {"on", "yes"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"id", "likes", "liked"}));
  // "yes" does not count as on; the "1" sent next does.
  EXPECT_EQ(onlyBody("POST", "/api/vimsy/like"), (json{{"id", id}, {"on", false}}));
  ask("vimsyLike", {{"id", id}, {"on", "1"}});
  EXPECT_EQ(hub.requests("POST", "/api/vimsy/like").at(1).json["on"], true);

  EXPECT_EQ(ask("vimsyScore", {{"score", " 42 "}}).field("score"), "42");
  EXPECT_EQ(onlyBody("POST", "/api/vimsy/score"), (json{{"score", 42}}));
  // The last value has twenty digits and overflows int64_t. It must be refused, not wrapped or
  // capped.
  for (const char* bad : {"-1", "4.5", "", "99999999999999999999"}) EXPECT_EQ(ask("vimsyScore", {{"score", bad}}).error, "bad score") << bad;

  o = ask("vimsyComment", {{"id", id}, {"text", " hi "}});
  EXPECT_EQ(o.field("nc"), "3");
  // The blanks around the text reach the Hub untouched.
  EXPECT_EQ(onlyBody("POST", "/api/vimsy/comment"), (json{{"id", id}, {"text", " hi "}}));
  EXPECT_EQ(ask("vimsyCommentDelete", {{"id", id}, {"cid", postID(8)}}).error, "");
  EXPECT_EQ(ask("vimsyDelete", {{"id", id}}).error, "");

  size_t before = hubCalls();
  // cid is well formed here, so the error can only come from id. The check after the loop turns
  // this around.
  for (const char* kind : {"vimsyLike", "vimsyDelete", "vimsyComment", "vimsyCommentDelete"})
    EXPECT_EQ(ask(kind, {{"id", "ABCDEF123456"}, {"cid", postID(8)}}).error, "bad post") << kind;
  EXPECT_EQ(ask("vimsyCommentDelete", {{"id", id}, {"cid", "a.b"}}).error, "bad post");
  EXPECT_EQ(hubCalls(), before);
  EXPECT_EQ(ask("vimsyChat").error, "unknown request");
  // An operation the handler does not know ends without an error, with no fields and no Hub call.
  auto none = ask("vimsyDance");
  EXPECT_EQ(none.error, "");
  EXPECT_TRUE(none.reply.Fields.empty());
  EXPECT_EQ(hubCalls(), before);

  hub.on("POST", "/api/vimsy/like", Reply::error(403, "not yours"));
  o = ask("vimsyLike", {{"id", id}});
  EXPECT_EQ(o.error, "not yours");
  // The Hub's refusal is thrown before the handler adds id, so no half-filled reply is left
  // behind.
  EXPECT_TRUE(o.reply.Fields.empty());
}

TEST_F(CreatorPage, PostWithAPictureOnlyForTheHost) {
  hub.on("POST", "/api/zuvo/post", Reply::json({{"id", postID(9)}}));
  std::string file = gameFile("shot.png");
  auto g = ask("zuvoPost", asGuest({{"text", "hi"}, {"file", file}}));
  EXPECT_EQ(g.error, "pictures only work for the player running Ostrevane Vorn");
  EXPECT_TRUE(hub.requests("POST", "/api/zuvo/post").empty());
  g = ask("zuvoPost", asGuest({{"text", "hi"}}));
  ASSERT_EQ(g.error, "");
  EXPECT_EQ(g.field("id"), postID(9));
  auto seen = hub.requests("POST", "/api/zuvo/post").at(0);
  std::vector<std::string> names;
  for (auto& p : seen.parts) names.push_back(p.name);
  // Without a file the form has no image part; the three text parts are present even when two of
  // them are empty.
  EXPECT_EQ(names, (std::vector<std::string>{"linkTitle", "linkUrl", "text"}));

  shell::Picture pic;
  pic.width = pic.height = 2;
  // Two by two pixels at four bytes each make 16.
  pic.rgba.assign(16, 100);
  shell::writePNG(G / "real.png", pic);
  auto o = ask("zuvoPost", {{"text", "hi"}, {"file", "real.png"}});
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(logged("posted on the zuvo page"));
  // Index 1, because the guest's text-only post was recorded first.
  seen = hub.requests("POST", "/api/zuvo/post").at(1);
  bool image = false;
  for (auto& p : seen.parts) image |= p.name == "image" && !p.content.empty();
  EXPECT_TRUE(image);
  // A path leading out of the game folder must fail, and the count below shows that nothing was
  // uploaded for it.
  EXPECT_NE(ask("zuvoPost", {{"file", "../../etc/passwd"}}).error, "");
  EXPECT_EQ(hub.requests("POST", "/api/zuvo/post").size(), 2u);
}
}  // namespace
}  // namespace ov::phone::creators

namespace ov::phone::creators {
namespace {
// Answers far beyond what the phone shows: the fields stay capped and texts cut.
TEST(CreatorFeedFields, HugeAnswersStayCapped) {
  json posts = json::array();
  // One mebibyte, far above every text limit. Used in a link it also exceeds the 300 bytes
  // allowed, so that link is dropped and ln is 0.
  const std::string big(1 << 20, 'b');
  for (int i = 0; i < 100000; ++i) posts.push_back({{"id", postID(i)}});
  posts[0]["text"] = big;
  posts[0]["comments"] = json::array({{{"id", postID(1)}, {"text", big}}});
  json page = {{"config", {{"bio", big}, {"links", json::array({{{"url", "https://x.org/" + big}}})}}}, {"posts", posts}};
  auto f = znFeedFields("drubo", page, noPictures());
  EXPECT_EQ(fieldOf(f, "n"), "40");
  EXPECT_EQ(fieldOf(f, "ln"), "0");
  // The limit of 600 counts characters, but size() counts bytes: 599 letters plus the ellipsis,
  // which takes three bytes in UTF-8, make 602.
  EXPECT_EQ(fieldOf(f, "bio").size(), 599u + 3);
  EXPECT_EQ(fieldOf(f, "p0_text").size(), 999u + 3);
  EXPECT_EQ(fieldOf(f, "p0_c0_text").size(), 299u + 3);
  // A loose bound of 900. A bare post yields 10 fields, so forty give 400; the one comment adds 6
  // and the page itself 10, about 416 in all.
  EXPECT_LT(f.size(), 40u * 20 + 100);
}
}  // namespace
}  // namespace ov::phone::creators
