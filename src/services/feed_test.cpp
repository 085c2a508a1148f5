/*
 * Checks the feed code at three levels: the date forms, the lenient XML reader with the feed
 * parser, and whole runs against a local peer. The FeedRun fixture points both weather addresses
 * at that peer, resets the shared state and caches, and hands out a test game folder. Its tests
 * change the settings through set, call runOnce, and then compare the record from live() with
 * live.xml, the JSON, the log and the requests the peer received.
 */
#include "services/feed.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/files.h"
#include "base/xml_lenient.h"
#include "bridge/bridge_test_env.h"
#include "bridge/services.h"
#include "services/services.h"
#include "fake_hub.h"
#include "hub/hub_request.h"
#include "services/wx_place.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

TEST(ShortDate, Forms) {
  struct C {
    const char* in;
    const char* want;
  } cs[] = {
      {"Mon, 07 Mar 2022 10:00:00 +0000", "Mar 7"},
      {"  Tue, 08 Mar 2022 23:30:00 -0200 ", "Mar 9"},  // the moment, shown in local time (UTC here)
      {"Mon, 07 Mar 2022 10:00:00 GMT", "Mar 7"},
      {"Mon, 07 Mar 2022 10:00:00 EST", "Mar 7"},
      {"2022-03-07T10:00:00Z", "Mar 7"},
      {"2022-03-07T23:00:00.123-05:00", "Mar 8"},
      {"Mon, 7 Mar 2022 10:00:00 +0000", "Mar 7"},  // one-digit day with a numeric zone
      {"Mon, 7 Mar 2022 10:00:00 GMT", ""},         // one-digit day with an abbreviation fits none
      {"7 Mar 2022", ""},
      {"Mon, 31 Feb 2022 10:00:00 +0000", ""},
      {"", ""},
      {"yesterday", ""},
  };
  // The input is added to the message, because all rows fail at this same place.
  for (auto& c : cs) EXPECT_EQ(shortDate(c.in), c.want) << c.in;
}

TEST(LenientXML, RepairsWhatFeedsGetWrong) {
  struct C {
    const char* name;
    std::string in;
    std::string title;  // text of root/channel/title or root/title
  } cs[] = {
      {"unclosed tags", "<rss><channel><title>News</title><item><title>a</channel></rss>", "News"},
      {"unknown entity kept", "<feed><title>A &nbsp; B &amp; C &bogus &#0; &#x41;</title></feed>", "A &nbsp; B & C &bogus &#0; A"},
      {"namespaced names", "<atom:feed xmlns:atom=\"x\"><atom:title>T</atom:title></atom:feed>", "T"},
      {"other charset taken as bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><feed><title>caf\xe9</title></feed>", "caf\xEF\xBF\xBD"},
      {"doctype with entities not read", "<!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]><feed><title>&b;</title></feed>", "&b;"},
      {"stray end tags and cdata", "<feed></item><title><![CDATA[<b>x</b> & y]]></title></feed>trailing<junk>", "<b>x</b> & y"},
      {"unclosed quote in an attribute", "<feed><title lang=\"en>T</title></feed>", ""},
  };
  // Each input is broken or unusual in one way and still has to give a title element; the last
  // row's title is present but empty, as the open quote swallows the text.
  for (auto& c : cs) {
    LxNode root = parseLenientXML(c.in);
    // RSS rows have the title inside the channel, the others directly under the root.
    const LxNode* t = root.child("channel") ? root.child("channel")->child("title") : root.child("title");
    ASSERT_TRUE(t) << c.name << ": " << repairXML(c.in);
    EXPECT_EQ(t->allText(), c.title) << c.name;
  }
  // Text without any element is an error, not an empty tree.
  EXPECT_THROW(parseLenientXML("just text"), Error);
  // A long run of "<" must still end at the one real name instead of failing.
  EXPECT_EQ(parseLenientXML(std::string(5000, '<') + "a").name, "a");
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  // 300 open elements inside each other are more than the reader accepts; it has to answer with an
  // Error rather than go ever deeper.
  EXPECT_THROW(parseLenientXML(deep), Error);
}

TEST(FetchFeed, RSSAndAtom) {
  std::string rss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Farm &amp; Field</title>";
  for (int i = 0; i < 3; ++i)
    rss += "<item><title>Item " + std::to_string(i) + "</title><description>&lt;p&gt;Body <b>bold</b>&lt;/p&gt;</description>"
           "<pubDate>Mon, 07 Mar 2022 10:00:00 +0000</pubDate></item>";
  // One character over each limit. The ellipsis counts as a character, so 161 become 159 and "…",
  // and 601 become 599 and "…". There is no pubDate, which must give an empty date and not drop
  // the item.
  rss += "<item><title>" + std::string(161, 'x') + "</title><description>" + std::string(601, 'y') + "</description></item>";
  rss += "</channel></rss>";
  auto items = parseFeed(rss);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Title, "Item 0");
  EXPECT_EQ(items[0].Source, "Farm & Field");
  EXPECT_EQ(items[0].Date, "Mar 7");
  // Both the escaped <p> and the real <b> have to disappear from the text.
  EXPECT_EQ(items[0].Text, "Body bold");
  EXPECT_EQ(items[3].Title, std::string(159, 'x') + "\u2026");
  EXPECT_EQ(items[3].Text, std::string(599, 'y') + "\u2026");
  EXPECT_EQ(items[3].Date, "");

  // The second entry has neither summary nor date and must still be counted.
  auto atom = parseFeed(
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom Src</title><entry><title>E1</title>"
      "<summary>S1</summary><updated>2022-03-07T10:00:00Z</updated></entry><entry><title>E2</title></entry></feed>");
  ASSERT_EQ(atom.size(), 2u);
  EXPECT_EQ(atom[0].Source, "Atom Src");
  EXPECT_EQ(atom[0].Text, "S1");
  EXPECT_EQ(atom[0].Date, "Mar 7");
  // An HTML page, binary bytes: read without a crash (no items or an error).
  try {
    EXPECT_TRUE(parseFeed("<html><body><p>Not a feed<br></body></html>").empty());
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    parseFeed(std::string("\x00\x01\xff<\x80", 5));
  } catch (const Error&) {
  }
}

// A whole run against the peer, with the shared state and a game folder of the test.
struct FeedRun : ::testing::Test {
  testing::BridgeEnv env;
  FakeHub peer;
  WxBases b;
  fs::path G, V;
  void SetUp() override {
    // These caches outlive a single test, so an answer from an earlier one could otherwise be used
    // here.
    clearPointCache();
    resetWxPlace();
    resetFolderCaches();
    G = env.useGame();
    V = shell::vornFolder(G);
    // Both addresses lead to the peer, so a run with these bases asks it and not the real weather
    // service.
    b = {peer.url(), peer.url() + "/ridge/"};
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    // Without this, runOnce would fill gaps from the record of an earlier test.
    st.live.reset();
    st.cfg = shell::defaultConfig();
    st.cfg.GameFolder = G.string();
    st.cfg.HubURL = "";
    st.cfg.Feeds = {};
  }
  void TearDown() override {
    std::scoped_lock l(shell::state().mu);
    shell::state().live.reset();
  }
  // f runs while the state's lock is held, so it should change only the config it is given.
  void set(const std::function<void(shell::Config&)>& f) {
    std::scoped_lock l(shell::state().mu);
    f(shell::state().cfg);
  }
  // The returned pointer keeps its record alive after a later run replaces it, which lets a test
  // compare the two.
  std::shared_ptr<const shell::Live> live() {
    std::scoped_lock l(shell::state().mu);
    return shell::state().live;
  }
  void scriptWeather() {
    const std::string u = peer.url();
    // The first answer leads to the others: it names the forecast, hourly and station addresses,
    // all on the peer, and the radar station. The coordinates in the path are those of the default
    // settings.
    peer.on("GET", "/points/35.2148,-99.8665",
            Reply::json({{"properties",
                          {{"forecast", u + "/f"}, {"forecastHourly", u + "/h"}, {"observationStations", u + "/s"}, {"radarStation", "KFDR"}}}}));
    peer.on("GET", "/s", Reply::json({{"features", {{{"properties", {{"stationIdentifier", "K1"}, {"name", "One"}}}}}}}));
    // 20 °C must come out as tempC="20" in live.xml and 68°F in the summary, and a wind from 90
    // degrees as "E".
    peer.on("GET", "/stations/K1/observations/latest",
            Reply::json({{"properties", {{"temperature", {{"value", 20}, {"unitCode", "wmoUnit:degC"}}}, {"textDescription", "Clear"},
                                         {"windDirection", {{"value", 90}}}, {"timestamp", "2026-01-01T10:00:00+00:00"}}}}));
    peer.on("GET", "/f", Reply::json({{"properties", {{"periods", {{{"name", "Today"}, {"temperature", 68}, {"temperatureUnit", "F"},
                                                                   {"shortForecast", "Sunny"}, {"isDaytime", true}}}}}}}));
    peer.on("GET", "/h", Reply::json({{"properties", {{"periods", {{{"startTime", "S"}, {"temperature", 20}, {"temperatureUnit", "C"}}}}}}}));
    peer.on("GET", "/alerts/active", Reply::json({{"features", {{{"properties", {{"id", "a1"}, {"event", "Heat"}}}}}}}));
    std::string gif;
    {
      fs::path p = env.dir.path() / "still.gif";
      // The picture is made by a script when the test runs, so python3 must be at this path. If
      // that fails, the test reports it and goes on with an empty picture.
      EXPECT_EQ(std::system(("/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py still " + p.string()).c_str()), 0);
      gif = readFile(p).value_or("");
    }
    // KFDR has to match the radarStation given above, as it becomes part of the picture's address.
    peer.on("GET", "/ridge/KFDR_loop.gif", Reply::make(200, gif, "image/gif"));
  }
};

// With nothing to fetch the file is still written, with its sections empty and the place name
// escaped. The interval of 10 and the coordinates come from the default settings.
TEST_F(FeedRun, AllSwitchesOff) {
  set([](shell::Config& c) { c.Weather = c.Alerts = c.Radar = c.News = false; c.Place = "Here & <there>"; });
  runOnce(b);
  auto text = readFile(V / "live.xml");
  ASSERT_TRUE(text);
  auto l = live();
  ASSERT_TRUE(l);
  std::string want = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<live version=\"1\" updated=\"" + l->Updated + "\" epoch=\"" +
                     std::to_string(l->Epoch) + "\" every=\"10\" place=\"Here &amp; &lt;there&gt;\" lat=\"35.2148\" lon=\"-99.8665\">\n"
                     "  <forecast></forecast>\n  <hourly></hourly>\n  <alerts></alerts>\n  <news></news>\n</live>";
  EXPECT_EQ(*text, want);
  EXPECT_EQ(peer.requests().size(), 0u);
  json j = liveJSON(l.get());
  // The JSON differs from the file: empty parts are null here, and hourly is left out altogether.
  EXPECT_TRUE(j["now"].is_null());
  EXPECT_TRUE(j["forecast"].is_null());
  EXPECT_FALSE(j.contains("hourly"));
  EXPECT_TRUE(j["errors"].is_null());
  EXPECT_FALSE(shell::state().running);
}

TEST_F(FeedRun, FullRunThenOutageKeepsWhatItShould) {
  scriptWeather();
  std::string rss = "<rss><channel><title>N</title>";
  // More items than one feed may add, so the limit of eight is reached.
  for (int i = 0; i < 20; ++i) rss += "<item><title>t" + std::to_string(i) + "</title></item>";
  rss += "</channel></rss>";
  peer.on("GET", "/feed1", Reply::make(200, rss, "application/rss+xml"));
  peer.on("GET", "/feed2", Reply::make(200, "<feed><title>A</title><entry><title>e</title></entry></feed>", "text/xml"));
  set([&](shell::Config& c) { c.Feeds = {" " + peer.url() + "/feed1 ", "", peer.url() + "/feed2"}; });
  runOnce(b);
  auto l = live();
  ASSERT_TRUE(l);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(l->Errors.empty()) << l->Errors.front();
  ASSERT_TRUE(l->Now);
  EXPECT_EQ(l->Now->WindDir, "E");
  EXPECT_EQ(l->Forecast.size(), 1u);
  EXPECT_EQ(l->Hourly.size(), 1u);
  EXPECT_EQ(l->Alerts.size(), 1u);
  ASSERT_TRUE(l->Radar);
  EXPECT_EQ(l->Radar->Frames.size(), 1u);
  ASSERT_EQ(l->News.size(), 9u);  // eight of the first feed, then the second's one
  EXPECT_EQ(l->News[7].Title, "t7");
  EXPECT_EQ(l->News[8].Source, "A");
  EXPECT_EQ(summary(*l), "68°F Clear, 1 alert(s), radar KFDR (1 frames), 9 headlines");
  std::string xml = readFile(V / "live.xml").value_or("");
  EXPECT_NE(xml.find("<now tempC=\"20\" text=\"Clear\" windDir=\"E\" kind=\"SUN\" station=\"One\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<frame>" + l->Radar->File + "</frame>"), std::string::npos);
  json j = liveJSON(l.get());
  EXPECT_EQ(j["radar"]["file"], l->Radar->File);
  EXPECT_EQ(j["hourly"].size(), 1u);

  // The service goes away: now, forecast, radar and news stay; hourly and alerts do not.
  peer.fallback(Reply::make(503, "down", "text/plain"));
  // The paths scripted earlier need their own failing answers, since the fallback is for paths
  // without one.
  for (auto p : {"/points/35.2148,-99.8665", "/s", "/f", "/h", "/alerts/active", "/ridge/KFDR_loop.gif", "/ridge/KFDR_0.gif",
                 "/feed1", "/feed2", "/stations/K1/observations/latest"})
    peer.on("GET", p, Reply::make(503, "down", "text/plain"));
  // The first run's point answer could otherwise be reused, and the weather step would not fail at
  // its first request.
  clearPointCache();
  runOnce(b);
  auto l2 = live();
  // A new record is published even when each source failed.
  ASSERT_NE(l2, l);
  ASSERT_TRUE(l2->Now);
  EXPECT_EQ(l2->Forecast.size(), 1u);
  EXPECT_TRUE(l2->Hourly.empty());
  EXPECT_TRUE(l2->Alerts.empty());
  ASSERT_TRUE(l2->Radar);
  EXPECT_EQ(l2->News.size(), 9u);
  // One error for each of the three weather steps and each of the two feeds, in the order they
  // ran. The blank feed address is skipped and adds none.
  ASSERT_EQ(l2->Errors.size(), 5u);
  const char* prefixes[] = {"weather: ", "alerts: ", "radar: ", "news: ", "news: "};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(l2->Errors[i].rfind(prefixes[i], 0), 0u) << l2->Errors[i];
  EXPECT_EQ(liveJSON(l2.get())["errors"].size(), 5u);
}

TEST_F(FeedRun, HubWeatherUsedWhenOffered) {
  FakeHub hubSrv;
  hubSrv.on("GET", "/api/weather", Reply::json({{"now", {{"tempC", 5}, {"text", "Hub sky"}}}, {"forecast", json::array()}}));
  set([&](shell::Config& c) {
    c.HubURL = hubSrv.url();
    c.Alerts = c.Radar = c.News = false;
  });
  {
    auto& s = hub::hubStatusRecord();
    std::scoped_lock l(s.mu);
    // Marks the Hub as offering weather directly in its status record, without a sync.
    s.features["weather"] = true;
    s.error.clear();
    s.lastSync = std::chrono::system_clock::now();
  }
  runOnce(b);
  {
    auto& s = hub::hubStatusRecord();
    std::scoped_lock l(s.mu);
    // Undone before the checks, because a failing ASSERT leaves the test at once and the mark
    // would stay for later tests.
    s.features.erase("weather");
    s.lastSync = {};
  }
  auto l = live();
  ASSERT_TRUE(l && l->Now);
  EXPECT_EQ(l->Now->Text, "Hub sky");
  EXPECT_EQ(peer.requests().size(), 0u);  // the weather service was not asked
  // The log line is written only after the Hub's answer was accepted, so it shows which way the
  // run took.
  bool logged = false;
  {
    std::scoped_lock lk(shell::state().mu);
    for (auto& line : shell::state().log) logged = logged || line.find("weather from " + hubSrv.url()) != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(FeedRun, NoGameFolderWritesNothing) {
  set([&](shell::Config& c) { c.GameFolder = (env.dir.path() / "missing").string(); });
  // SetUp already used the real test folder, so a remembered pick must go before the missing one
  // is tried.
  resetFolderCaches();
  {
    // The folder the watch found earlier stays in the state: the run only reads its own pick.
    std::scoped_lock l(shell::state().mu);
    shell::state().game = G.string();
    shell::state().gameOK = true;
  }
  runOnce(b);
  EXPECT_FALSE(live());
  EXPECT_FALSE(fs::exists(V / "live.xml"));
  std::scoped_lock l(shell::state().mu);
  EXPECT_FALSE(shell::state().running);
  // The run must leave the folder and its found flag as they were, although its own search failed.
  EXPECT_TRUE(shell::state().gameOK);
  EXPECT_EQ(shell::state().game, G.string());
  ASSERT_FALSE(shell::state().log.empty());
  EXPECT_NE(shell::state().log.back().find("Farming Simulator 25 folder not found - set it in Settings"), std::string::npos);
}
}  // namespace
}  // namespace ov::bridge
