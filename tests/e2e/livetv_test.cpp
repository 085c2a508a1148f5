// Live TV on the real program: the channel database from a fake server named by the
// environment, the Hub's block list applied, the pages under the per-run token, the
// cache reused across a restart, and the relay refusing hosts it was never given.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_hub.h"
#include "harness.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

const char* kChannels = R"([
  {"id":"alpha.us","name":"Alpha News","country":"us","categories":["news"]},
  {"id":"beta.us","name":"Beta Cooking","country":"us","categories":["cooking"]},
  {"id":"gamma.us","name":"Gamma","country":"us"},
  {"id":"plain.us","name":"Plain Old","country":"us"},
  {"id":"night.us","name":"Night XXX","country":"us","is_nsfw":true}])";
const char* kStreams = R"([
  {"channel":"alpha.us","url":"https://cdn.example.com/alpha/index.m3u8"},
  {"channel":"beta.us","url":"https://cdn.example.com/beta.m3u8","referrer":"https://beta.example.com/"},
  {"channel":"gamma.us","url":"https://cdn.example.com/gamma.m3u8"},
  {"channel":"plain.us","url":"http://cdn.example.com/plain.m3u8"},
  {"channel":"night.us","url":"https://cdn.example.com/night.m3u8"}])";

void serveDatabase(fakehub::FakeHub& db) {
  const std::pair<const char*, const char*> files[] = {
      {"/channels.json", kChannels},
      {"/streams.json", kStreams},
      {"/categories.json", R"([{"id":"news","name":"News"},{"id":"cooking","name":"Cooking"}])"},
      {"/countries.json", R"([{"code":"us","name":"United States"}])"},
      {"/blocklist.json", "[]"}};
  for (const auto& [path, body] : files) db.on("GET", path, fakehub::Reply::make(200, body, "application/json"));
}

std::string pageRoot(e2e::Program& p) {
  auto r = p.get("/api/livetv/info");
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json().value("base", "");
}

json readyInfo(e2e::Program& p, const std::string& root) {
  json info;
  EXPECT_TRUE(e2e::waitFor(
      [&] {
        auto r = p.get(root + "api/info");
        if (r.status != 200) return false;
        info = r.json();
        return info.value("status", "") != "loading" && info.value("status", "") != "";
      },
      30s))
      << info.dump();
  return info;
}

std::vector<std::string> names(const json& list) {
  std::vector<std::string> out;
  for (const auto& r : list["rows"]) out.push_back(r.value("name", ""));
  return out;
}

TEST(LiveTV, DatabaseBlockListPagesCacheAndRelay) {
  fakehub::FakeHub db, hub;
  serveDatabase(db);
  hub.on("GET", "/api/livetv/blocklist", fakehub::Reply::json({{"channels", {"gamma.us"}}, {"patterns", json::array()}}));
  auto home = std::make_shared<e2e::Home>();
  fs::create_directories(home->configDir());
  std::ofstream(home->configFile()) << json{{"hubURL", hub.url()}}.dump();
  const std::vector<std::pair<std::string, std::string>> env = {{"DADERURURARIZ_IPTV", db.url()}};

  std::string oldRoot;
  {
    e2e::Program p({.home = home, .env = env});
    const std::string root = pageRoot(p);
    ASSERT_EQ(root.size(), std::string("/livetv/").size() + 33) << root;
    oldRoot = root;
    const json info = readyInfo(p, root);
    ASSERT_EQ(info.value("status", ""), "ready") << info.dump();
    // Alpha and Beta; Gamma blocked by the Hub, Plain Old has only an http stream, Night is adult
    EXPECT_EQ(info.value("free", 0), 2) << info.dump();
    auto list = p.get(root + "api/list?n=60").json();
    EXPECT_EQ(names(list), (std::vector<std::string>{"Alpha News", "Beta Cooking"})) << list.dump();
    EXPECT_EQ(list["rows"][0].value("grp", ""), "United States");
    auto search = p.get(root + "api/list?q=cook").json();
    EXPECT_EQ(names(search), (std::vector<std::string>{"Beta Cooking"}));

    // the channel's streams: a free one carries its address; a Referer asks for the relay
    const std::string beta = search["rows"][0].value("key", "");
    auto ch = p.get(root + "api/channel?ch=" + beta).json();
    ASSERT_EQ(ch["streams"].size(), 1u) << ch.dump();
    EXPECT_EQ(ch["streams"][0].value("url", ""), "https://cdn.example.com/beta.m3u8");
    EXPECT_TRUE(ch["streams"][0].value("relay", false));

    // the pages and their files under the page root, with the page's headers
    for (const char* sub : {"guide", "play?ch=x", "setup", "app.js", "app.css", "hls.js"}) {
      auto r = p.get(root + sub);
      EXPECT_EQ(r.status, 200) << sub;
      EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer") << sub;
      EXPECT_NE(r.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos) << sub;
    }
    EXPECT_EQ(p.get("/livetv_ui.js").status, 200);
    // the relay plays only hosts the channel's streams or playlists named
    auto relay = p.get(root + "relay?ch=" + beta + "&i=0&u=https%3A%2F%2Fother.example.net%2Fx.m3u8");
    EXPECT_EQ(relay.status, 403) << relay.body;
    EXPECT_EQ(relay.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(db.count("GET", "/streams.json"), 1u);
    p.kill();
  }

  // A restart within a day: the saved list, no request to the database, a new token.
  {
    db.clear();
    e2e::Program p({.home = home, .env = env});
    const std::string root = pageRoot(p);
    EXPECT_NE(root, oldRoot);
    const json info = readyInfo(p, root);
    EXPECT_EQ(info.value("status", ""), "ready") << info.dump();
    EXPECT_EQ(info.value("free", 0), 2);
    EXPECT_EQ(db.requests().size(), 0u);
    auto stale = p.get(oldRoot + "guide");
    EXPECT_EQ(stale.status, 404);
    EXPECT_NE(stale.body.find("Live TV was restarted. Open it again from the app."), std::string::npos);
    EXPECT_EQ(stale.header("Content-Type"), "text/html; charset=utf-8");
  }
}

TEST(LiveTV, UnreachableDatabaseSaysSoAndOwnListsStillWork) {
  e2e::Program p({.env = {{"DADERURURARIZ_IPTV", "http://127.0.0.1:" + std::to_string(e2e::freePort())}}});
  const std::string root = pageRoot(p);
  const json info = readyInfo(p, root);
  EXPECT_EQ(info.value("status", ""), "error") << info.dump();
  EXPECT_EQ(info.value("err", ""), "the channel list can't be reached right now");
  const std::string m3u = "#EXTM3U\n#EXTINF:-1,My Own\nhttps://own.example.net/live.m3u8\n";
  auto add = p.post(root + "api/mine/add", json{{"kind", "file"}, {"text", m3u}, {"name", "Mine"}}.dump(),
                    {{"Origin", "http://" + p.addr()}});
  ASSERT_EQ(add.status, 200) << add.body;
  EXPECT_EQ(add.json().value("count", 0), 1);
  auto list = p.get(root + "api/list?view=mine").json();
  ASSERT_EQ(names(list), std::vector<std::string>{"My Own"});
  // an own channel's address never reaches the pages
  auto ch = p.get(root + "api/channel?ch=" + list["rows"][0].value("key", "")).json();
  ASSERT_EQ(ch["streams"].size(), 1u);
  EXPECT_FALSE(ch["streams"][0].contains("url")) << ch.dump();
  for (const auto& line : p.logLines()) EXPECT_EQ(line.find("own.example.net"), std::string::npos) << line;
}
}  // namespace
