#include "games/ats/apps/news.h"
#include <gtest/gtest.h>
#include "games/ats/apps/apps_test_env.h"
#include "fake_hub.h"
namespace ov::ats {
namespace {
using nlohmann::json;

std::string rss(const std::string& name, int items) {
  std::string s = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + name + "</title>";
  for (int i = 0; i < items; i++) s += "<item><title>" + name + " " + std::to_string(i) + "</title></item>";
  return s + "</channel></rss>";
}

// The user's feeds on a site on this PC: the feeds the user picked are read like the
// desktop feed reads them, wherever they are. `web` holds each feed's answer by address
// (an address missing there answers 404); `asked` is every address read, in order.
struct NewsEnv : testing::AppsEnv {
  fakehub::FakeHub site;
  std::map<std::string, std::string> web;
  std::vector<std::string> asked;
  NewsEnv() { atsNewsResetForTest(); }
  ~NewsEnv() {
    atsNewsResetForTest();
    std::scoped_lock l(shell::state().mu);
    shell::state().live.reset();
  }
  // A feed address on the site, answered from `web`.
  std::string feed(const std::string& path) {
    const std::string url = site.url() + path;
    site.on("GET", path, [this, url](const fakehub::Seen&) {
      asked.push_back(url);
      auto it = web.find(url);
      return it == web.end() ? fakehub::Reply::error(404, "no such feed")
                             : fakehub::Reply::make(200, it->second, "application/rss+xml");
    });
    return url;
  }
  void feeds(std::vector<std::string> f, bool on = true) {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.Feeds = std::move(f);
    shell::state().cfg.News = on;
  }
};

TEST(AtsNews, OffAndTheDesktopResult) {
  NewsEnv env;
  const json off = {{"items", json::array()}, {"off", true}, {"note", "Turn on News in Ostrevane Vorn's window and pick your feeds."}};
  const std::string a = env.feed("/a/rss");
  env.feeds({a}, false);
  EXPECT_EQ(atsXNewsReq(), off);
  env.feeds({});
  EXPECT_EQ(atsXNewsReq(), off);
  env.feeds({a});
  auto live = std::make_shared<shell::Live>();
  live->Epoch = env.now - 300;
  live->News = {{"Desk", "Paper", "Mar 7", "t"}};
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().live = live;
  }
  EXPECT_EQ(atsXNewsReq(), (json{{"items", {{{"title", "Desk"}, {"source", "Paper"}, {"date", "Mar 7"}, {"text", "t"}}}},
                                 {"updated", env.now - 300}}));
  EXPECT_TRUE(env.asked.empty()) << "no feed read";
  live->Epoch = env.now - 901;  // too old: the feeds are read here
  env.web[a] = rss("A", 2);
  EXPECT_EQ(atsXNewsReq()["items"].size(), 2u);
  EXPECT_EQ(env.asked.size(), 1u);
}

TEST(AtsNews, EightFeedsEightItemsAndTheCache) {
  NewsEnv env;
  std::vector<std::string> feeds;
  for (int i = 0; i < 10; i++) feeds.push_back(env.feed("/f" + std::to_string(i) + "/rss"));
  feeds[1] = "  ";
  env.feeds(feeds);
  EXPECT_EQ(testing::errorOf([] { atsXNewsReq(); }), "the news feeds didn't answer - try again later");
  EXPECT_EQ(env.asked.size(), 7u);  // eight positions, one blank
  for (int i = 0; i < 10; i++) env.web[feeds[size_t(i)]] = rss("F" + std::to_string(i), 20);
  env.web[feeds[3]] = "<html><body>not a feed";
  env.asked.clear();
  json got = atsXNewsReq();
  EXPECT_EQ(got["updated"], env.now);
  ASSERT_EQ(got["items"].size(), 6u * 8u);  // 0, 2, 4, 5, 6, 7: the third read is no feed
  EXPECT_EQ(got["items"][0]["title"], "F0 0");
  EXPECT_EQ(got["items"][8]["title"], "F2 0");
  EXPECT_EQ(env.asked.size(), 7u);
  env.now += 600;
  atsXNewsReq();
  EXPECT_EQ(env.asked.size(), 7u) << "kept for 15 minutes";
  env.now += 600;
  env.web.clear();  // every feed failing now: the older items
  got = atsXNewsReq();
  EXPECT_EQ(env.asked.size(), 14u);
  EXPECT_EQ(got["items"].size(), 48u);
  EXPECT_EQ(got["updated"], env.now - 1200);
}

// A feed is read up to its cap and refused past it, never cut.
TEST(AtsNews, AFeedPastItsCapIsRefused) {
  NewsEnv env;
  const std::string a = env.feed("/big/rss");
  env.feeds({a});
  std::string feed = rss("Big", 2);
  feed.insert(feed.find("<channel>"), std::string(kNewsFeedCap - feed.size(), ' '));
  ASSERT_EQ(feed.size(), kNewsFeedCap);
  env.web[a] = feed;
  EXPECT_EQ(atsXNewsReq()["items"].size(), 2u);
  atsNewsResetForTest();
  feed.insert(feed.find("<channel>"), " ");  // one byte past the cap
  env.web[a] = feed;
  EXPECT_EQ(testing::errorOf([] { atsXNewsReq(); }), "the news feeds didn't answer - try again later");
}
}  // namespace
}  // namespace ov::ats
