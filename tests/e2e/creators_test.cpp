// The creator pages, feeds and mini-games against the real program, the fake mod and
// the fake Hub: links reach the recording browser only from the player at this PC, and
// every reply file is whole XML.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "fake_hub.h"
#include "game_home.h"
#include "phone_replies.h"

namespace {
namespace fs = std::filesystem;
using e2e::GameHome;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

std::string creatorHexID(int i, int width = 12) {
  char b[24];
  std::snprintf(b, sizeof b, "%0*x", width, i);
  return b;
}

void registersGuests(FakeHub& hub) {
  hub.on("POST", "/api/register", Reply::json({{"id", "g1"}, {"token", "g-tok"}, {"code", "ANNA"}, {"name", "Anna"}}));
}

TEST(Creators, PagesAndTheQuorlChat) {
  FakeHub hub;
  registersGuests(hub);
  json links = json::array();
  for (int i = 0; i < 8; ++i)
    links.push_back({{"title", "L" + std::to_string(i)}, {"url", i == 1 ? "http://x.org/1" : "https://x.org/" + std::to_string(i)}});
  links.push_back({{"url", "https://x.org/" + std::string(290, 'a')}});
  json posts = json::array();
  json comments = json::array();
  for (int i = 0; i < 14; ++i) comments.push_back({{"id", creatorHexID(500 + i)}, {"text", "c" + std::to_string(i)}});
  for (int i = 0; i < 45; ++i)
    posts.push_back({{"id", creatorHexID(i)}, {"text", "bad @BYTE@ byte <&>"}, {"image", i == 0 ? creatorHexID(0xa1, 16) : ""},
                     {"comments", i == 0 ? comments : json::array()}, {"time", 1700000000999}});
  posts.insert(posts.begin(), json{{"id", "ABCDEF123456"}});
  std::string feedBody = json{{"config", {{"name", "Drubo"}, {"links", links}}}, {"posts", posts}}.dump();
  // texts with a byte that is not UTF-8, as a broken Hub might send them
  for (size_t at; (at = feedBody.find("@BYTE@")) != std::string::npos;) feedBody.replace(at, 6, "\xff");
  hub.on("GET", "/api/drubo/feed", Reply::make(200, feedBody, "application/json"));
  hub.on("GET", "/img/" + creatorHexID(0xa1, 16) + "_small.jpg", Reply::make(404, "", "text/plain"));
  hub.on("POST", "/api/drubo/post", Reply::json({{"id", creatorHexID(77)}}));
  hub.on("POST", "/api/drubo/score", Reply::json({{"best", true}, {"score", 42}}));
  json msgs = json::array();
  for (int i = 0; i < 75; ++i) msgs.push_back({{"id", i == 30 ? "a.b" : "m" + std::to_string(i)}, {"text", "hi"}, {"time", 5}});
  hub.on("GET", "/api/quorl/chat", Reply::json({{"state", "OK"}, {"messages", msgs}}));
  hub.on("POST", "/api/quorl/chat/send", Reply::json({{"id", "n1"}}));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  std::ofstream(g.game / "screenshot.png", std::ios::binary) << e2e::readBytes(fs::path(OV_SOURCE_DIR) / "ui" / "logo.png");
  auto opts = g.opts();
  opts.recordOpens = true;
  e2e::Program p(opts);

  auto feed = g.mod.ask("c1", "druboFeed");
  ASSERT_TRUE(feed);
  ASSERT_TRUE(feed->ok) << feed->error;
  EXPECT_EQ(feed->get("ln"), "6");
  EXPECT_EQ(feed->get("l1_url"), "https://x.org/2");
  EXPECT_EQ(feed->get("n"), "40");
  EXPECT_EQ(feed->get("p0_id"), creatorHexID(0));
  EXPECT_EQ(feed->get("p0_cn"), "10");
  EXPECT_EQ(feed->get("p0_c0_text"), "c4");
  EXPECT_EQ(feed->get("p0_time"), "1700000000");
  EXPECT_EQ(feed->get("p0_ph"), "");  // the one picture the Hub lacks
  EXPECT_EQ(feed->get("p0_text"), "bad \xEF\xBF\xBD byte <&>");

  auto open = g.mod.ask("c2", "druboOpen", {{"what", "link"}, {"i", "1"}});
  ASSERT_TRUE(open);
  ASSERT_TRUE(open->ok) << open->error;
  EXPECT_EQ(open->get("url"), "https://x.org/2");
  EXPECT_TRUE(e2e::waitFor([&] { return !g.home->opened().empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(g.home->opened(), std::vector<std::string>{"https://x.org/2"});
  EXPECT_TRUE(e2e::waitFor([&] { return e2e::logHas(p, "opened a link from the drubo page in the browser"); }, std::chrono::seconds(5)));
  auto guestOpen = g.mod.ask("c3", "druboOpen", {{"what", "link"}, {"i", "0"}, {"as", "anna_2"}, {"asName", "Anna"}});
  ASSERT_TRUE(guestOpen);
  EXPECT_EQ(guestOpen->error, "links open on the PC running Ostrevane Vorn");
  auto guestPost = g.mod.ask("c4", "druboPost", {{"text", "hi"}, {"file", "screenshot.png"}, {"as", "anna_2"}, {"asName", "Anna"}});
  ASSERT_TRUE(guestPost);
  EXPECT_EQ(guestPost->error, "pictures only work for the player running Ostrevane Vorn");
  EXPECT_EQ(hub.count("POST", "/api/drubo/post"), 0u);
  auto post = g.mod.ask("c5", "druboPost", {{"text", "hi"}, {"file", "screenshot.png"}});
  ASSERT_TRUE(post);
  ASSERT_TRUE(post->ok) << post->error;
  EXPECT_EQ(post->get("id"), creatorHexID(77));
  auto score = g.mod.ask("c6", "druboScore", {{"score", " 42 "}});
  ASSERT_TRUE(score);
  EXPECT_EQ(score->get("score"), "42");
  auto badScore = g.mod.ask("c7", "druboScore", {{"score", "4.5"}});
  ASSERT_TRUE(badScore);
  EXPECT_EQ(badScore->error, "bad score");

  auto chat = g.mod.ask("q1", "quorlChat");
  ASSERT_TRUE(chat);
  ASSERT_TRUE(chat->ok) << chat->error;
  EXPECT_EQ(chat->get("state"), "down");
  EXPECT_EQ(chat->get("n"), "59");
  auto blank = g.mod.ask("q2", "quorlChatSend", {{"text", "   "}});
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->error, "write a message");
  auto send = g.mod.ask("q3", "quorlChatSend", {{"text", "hello"}});
  ASSERT_TRUE(send);
  EXPECT_EQ(send->get("id"), "n1");
  auto report = g.mod.ask("q4", "quorlChatReport", {{"id", "a.b"}});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->error, "bad message");
  EXPECT_EQ(g.home->opened().size(), 1u);
  e2e::everyReplyIsXML(g);
}

TEST(Creators, DiscordFeedStoreAndShowcase) {
  FakeHub hub;
  registersGuests(hub);
  const std::string chan = "123456789012345";
  json files = json::array();
  for (int i = 0; i < 6; ++i)
    files.push_back({{"url", i == 1 ? "https://evil.org/attachments/1" : "https://cdn.discordapp.com/attachments/" + std::to_string(i)}});
  hub.on("GET", "/api/discord/feed",
         Reply::json({{"on", true},
                      {"channels", {{{"id", chan}, {"name", "a\nb"}}}},
                      {"posts", {{{"id", "12345678901234"}, {"channel", chan}}, {{"id", chan}, {"channel", chan}, {"text", "x\ny"}, {"files", files}}}}}));
  json items = json::array();
  for (int i = 0; i < 50; ++i) items.push_back({{"id", std::to_string(i)}, {"url", i == 1 ? "https://evilitch.io/1" : "https://a.itch.io/" + std::to_string(i)}});
  hub.on("GET", "/api/itch", Reply::json({{"url", "https://itch.io/games"}, {"items", items}}));
  hub.on("GET", "/api/itch/item", Reply::json({{"id", "1"}, {"url", "https://evilitch.io/1"}}));
  hub.on("GET", "/api/showcase", Reply::json({{"items", {{{"id", "0123456789ab"}, {"url", "https://notyoutube.com/x"}},
                                                          {{"id", "0123456789ab"}, {"url", "https://m.youtube.com/watch?v=1"}}}}}));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  auto opts = g.opts();
  opts.recordOpens = true;
  e2e::Program p(opts);

  auto feed = g.mod.ask("d1", "discordFeed", {{"n", "abc"}});
  ASSERT_TRUE(feed);
  ASSERT_TRUE(feed->ok) << feed->error;
  EXPECT_EQ(hub.requests("GET", "/api/discord/feed").at(0).target, "/api/discord/feed?n=40");
  EXPECT_EQ(feed->get("c0_n"), "a b");
  EXPECT_EQ(feed->get("n"), "1");
  EXPECT_EQ(feed->get("p0_x"), "x\ny");
  EXPECT_EQ(feed->get("p0_nf"), "4");
  auto guestFeed = g.mod.ask("d2", "discordFeed", {{"as", "anna_2"}, {"asName", "Anna"}});
  ASSERT_TRUE(guestFeed);
  EXPECT_EQ(guestFeed->error, "only the game running Ostrevane Vorn can do this");
  auto badChannel = g.mod.ask("d3", "discordFeed", {{"ch", "123"}});
  ASSERT_TRUE(badChannel);
  EXPECT_EQ(badChannel->error, "bad channel");

  auto list = g.mod.ask("i1", "itchList", {{"page", "games"}});
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->ok) << list->error;
  EXPECT_EQ(list->get("n"), "40");
  EXPECT_EQ(list->get("i1_url"), "");
  EXPECT_EQ(list->get("i2_url"), "https://a.itch.io/2");
  auto caps = g.mod.ask("i2", "itchList", {{"page", "Games"}});
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->error, "bad request");
  auto elsewhere = g.mod.ask("i3", "itchOpen", {{"page", "games"}, {"id", "1"}});
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->error, "no link to open");
  auto store = g.mod.ask("i4", "itchOpen", {{"page", "games"}});
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->ok) << store->error;
  auto guestStore = g.mod.ask("i5", "itchOpen", {{"page", "games"}, {"as", "anna_2"}, {"asName", "Anna"}});
  ASSERT_TRUE(guestStore);
  EXPECT_EQ(guestStore->error, "only the player at this PC can open links");

  auto video = g.mod.ask("v1", "showcaseOpen", {{"id", "sc0123456789ab"}});
  ASSERT_TRUE(video);
  ASSERT_TRUE(video->ok) << video->error;
  EXPECT_EQ(video->get("url"), "https://m.youtube.com/watch?v=1");
  auto badVideo = g.mod.ask("v2", "showcaseOpen", {{"id", "SC0123456789ab"}});
  ASSERT_TRUE(badVideo);
  EXPECT_EQ(badVideo->error, "bad video");
  auto guestVideo = g.mod.ask("v3", "showcaseOpen", {{"id", "0123456789ab"}, {"as", "anna_2"}});
  ASSERT_TRUE(guestVideo);
  EXPECT_EQ(guestVideo->error, "videos open on the PC running Ostrevane Vorn");
  EXPECT_TRUE(e2e::waitFor([&] { return g.home->opened().size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(g.home->opened(), (std::vector<std::string>{"https://itch.io/games", "https://m.youtube.com/watch?v=1"}));
  EXPECT_TRUE(e2e::waitFor([&] { return e2e::logHas(p, "opened a community video in the browser"); }, std::chrono::seconds(5)));
  e2e::everyReplyIsXML(g);
}

TEST(Creators, MiniGamesAndBooks) {
  FakeHub hub;
  hub.on("POST", "/api/zuvo/board", Reply::make(200, R"({"b":1,"a":{"c":[true,null,"x"]}})", "application/json"));
  hub.on("POST", "/api/zuvo/round", Reply::make(200, "[]", "application/json"));
  hub.on("GET", "/api/books/posts", Reply::json({{"posts", json::array()}}));
  hub.on("POST", "/api/books/like", Reply::json({{"likes", 3}, {"liked", false}}));
  json runs = json::array();
  for (int i = 0; i < 80; ++i) runs.push_back({{"et", 9.87654}, {"trap", 150.26}, {"name", "R"}});
  hub.on("GET", "/api/drag", Reply::json({{"runs", runs}}));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  e2e::Program p(g.opts());

  auto api = g.mod.ask("z1", "zuvoApi", {{"ep", "board"}, {"x_level", "007"}});
  ASSERT_TRUE(api);
  ASSERT_TRUE(api->ok) << api->error;
  EXPECT_EQ(api->get("a_cn"), "3");
  EXPECT_EQ(api->get("a_c2"), "x");
  EXPECT_EQ(hub.requests("POST", "/api/zuvo/board").at(0).json, (json{{"level", 7}}));
  auto badEp = g.mod.ask("z2", "zuvoApi", {{"ep", "../admin"}});
  ASSERT_TRUE(badEp);
  EXPECT_EQ(badEp->error, "bad request");
  auto noMs = g.mod.ask("z3", "zuvoRound", {{"score", "5"}});
  ASSERT_TRUE(noMs);
  EXPECT_EQ(noMs->error, "bad round");
  EXPECT_EQ(hub.count("POST", "/api/zuvo/round"), 0u);

  auto posts = g.mod.ask("b1", "bkPosts");
  ASSERT_TRUE(posts);
  ASSERT_TRUE(posts->ok) << posts->error;
  EXPECT_EQ(hub.requests("GET", "/api/books/posts").at(0).target, "/api/books/posts?book=all");
  auto like = g.mod.ask("b2", "bkLike", {{"id", "0123456789ab"}, {"on", "TRUE"}});
  ASSERT_TRUE(like);
  ASSERT_TRUE(like->ok) << like->error;
  EXPECT_EQ(hub.requests("POST", "/api/books/like").at(0).json["on"], false);

  auto table = g.mod.ask("p1", "pool", {{"act", "shot"}, {"id", "abcdef"}, {"balls", "NaN"}});
  ASSERT_TRUE(table);
  EXPECT_EQ(table->error, "bad table");
  auto drag = g.mod.ask("r1", "utDrag", {{"act", "list"}, {"dist", "quarter"}, {"vehicle", "Big Rig"}});
  ASSERT_TRUE(drag);
  ASSERT_TRUE(drag->ok) << drag->error;
  EXPECT_EQ(hub.requests("GET", "/api/drag").at(0).target, "/api/drag?dist=quarter&vehicle=Big+Rig");
  EXPECT_EQ(drag->get("n"), "50");
  EXPECT_EQ(drag->get("r0_et"), "9.877");
  e2e::everyReplyIsXML(g);
}
}  // namespace
