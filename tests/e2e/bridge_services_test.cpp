// The bridge's own services against the real program: the outside services are one
// scripted peer, named to the program through its start-time environment.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "fake_hub.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::logHas;
using e2e::readBytes;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// The game home with one scripted peer standing in for the AI providers, the archive,
// the weather service and the radar pictures (and the feeds, by their addresses).
struct ServicesHome : e2e::GameHome {
  FakeHub peer;
  explicit ServicesHome(const json& cfg) : GameHome(cfg) {}
  e2e::Options opts() const {
    e2e::Options o = GameHome::opts();
    for (const char* k : {"DADERURURARIZ_CLAUDE", "DADERURURARIZ_OPENAI", "DADERURURARIZ_ARCHIVE", "DADERURURARIZ_NWS"})
      o.env.emplace_back(k, peer.url());
    o.env.emplace_back("DADERURURARIZ_RADAR", peer.url() + "/ridge/");
    o.env.emplace_back("TZ", "UTC");  // feed dates and run times in a known zone
    return o;
  }
  fs::path live() const { return fakemod::FakeMod::exchangeOf(game) / "live.xml"; }
};

size_t countLog(const e2e::Program& p, const std::string& s) {
  size_t n = 0;
  for (auto& l : p.logLines()) n += l.find(s) != std::string::npos;
  return n;
}

const json kQuiet = {{"hubURL", ""}, {"weather", false}, {"alerts", false}, {"radar", false}, {"news", false}};

TEST(BridgeServices, OwnKeyAIGoesToThePeerNamedAtStart) {
  ServicesHome h(kQuiet);
  h.peer.on("POST", "/v1/messages", Reply::json({{"content", {{{"type", "text"}, {"text", "Sell the **wheat**"}}}}}));
  e2e::Program p(h.opts());
  json s = kQuiet;
  s["aiOn"] = true;
  s["aiKey"] = "sk-e2e-key-7";
  s["place"] = p.get("/api/status").json()["config"]["place"];  // an empty place is refused
  ASSERT_EQ(p.post("/api/config", s.dump()).status, 204);
  const int before = p.get("/api/status").json()["aiCount"].get<int>();
  auto r = h.mod.ask("a1", "ai", {{"question", "what now?"}, {"context", "Money: 12"}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("answer"), "Sell the wheat");
  auto seen = h.peer.requests("POST", "/v1/messages");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-e2e-key-7");
  EXPECT_EQ(seen[0].json["max_tokens"], 350);
  EXPECT_TRUE(logHas(p, "AI answered a question from the phone"));
  EXPECT_EQ(p.get("/api/status").json()["aiCount"].get<int>(), before + 1);
  for (auto& l : p.logLines()) EXPECT_EQ(l.find("sk-e2e-key-7"), std::string::npos) << l;
}

TEST(BridgeServices, ArchiveSearchAndADownloadWithItsProgress) {
  ServicesHome h(kQuiet);
  h.peer.on("GET", "/advancedsearch.php",
            Reply::json({{"response", {{"docs", {{{"identifier", "popeye1"}, {"title", "Popeye"}, {"year", 1936}, {"runtime", "6:30"}},
                                                {{"identifier", "bad"}, {"title", "Jungle_Jitters"}}}}}}}));
  h.peer.on("GET", "/metadata/popeye1", Reply::json({{"files", {{{"name", "p.ogv"}, {"size", "3000"}}}}, {"metadata", {{"title", "Popeye"}}}}));
  fakehub::Download d;
  d.content = std::string(3000, 'v');
  d.chunk = 300;
  // Ten drips over about six seconds: the status file is rewritten every three, so at
  // least one rewrite falls inside the download however the passes line up.
  d.pace = 600ms;
  h.peer.on("GET", "/download/popeye1/p.ogv", Reply::file(d));
  e2e::Program p(h.opts());

  auto r = h.mod.ask("s1", "videoSearch", {{"query", "popeye"}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok) << r->error;
  ASSERT_EQ(r->items.size(), 1u);
  EXPECT_EQ(r->items[0]["id"], "popeye1");
  EXPECT_EQ(r->items[0]["minutes"], "6");
  EXPECT_EQ(h.peer.requests("GET", "/advancedsearch.php").back().query("q").rfind("(popeye) AND mediatype:movies", 0), 0u);
  EXPECT_TRUE(logHas(p, "video search \"popeye\": 1 results"));

  h.mod.send("g1", "videoGet", {{"id", "popeye1"}});
  // While the peer pauses, both the status file and the status route show the download.
  const fs::path statusFile = fakemod::FakeMod::exchangeOf(h.game) / "status.xml";
  bool inFile = e2e::waitFor([&] {
    const std::string t = readBytes(statusFile);
    return t.find("<download id=\"popeye1\" title=\"Popeye\" progress=\"0.") != std::string::npos &&
           t.find("state=\"downloading\"") != std::string::npos;
  }, 10s);
  EXPECT_TRUE(inFile);
  bool inRoute = e2e::waitFor([&] {
    auto dl = p.get("/api/status").json()["downloads"];
    return dl.is_array() && !dl.empty() && dl[0]["state"] == "downloading" && dl[0]["progress"].get<double>() > 0;
  }, 10s);
  EXPECT_TRUE(inRoute);
  auto g = h.mod.wait("g1", 20s);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->ok) << g->error;
  EXPECT_EQ(g->get("file"), "Internet Archive - Popeye.ogv");
  auto dl = p.get("/api/status").json()["downloads"];
  ASSERT_TRUE(dl.is_array());
  EXPECT_EQ(dl[0]["state"], "done");
  EXPECT_EQ(dl[0]["error"], "");
}

TEST(BridgeServices, LiveFileWithAllSwitchesOff) {
  ServicesHome h(kQuiet);
  e2e::Program p(h.opts());
  ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(h.live()); }, 20s));
  const std::string text = readBytes(h.live());
  const size_t f = text.find("<forecast></forecast>"), hr = text.find("<hourly></hourly>"),
               a = text.find("<alerts></alerts>"), n = text.find("<news></news>");
  ASSERT_NE(f, std::string::npos) << text;
  EXPECT_LT(f, hr);
  EXPECT_LT(hr, a);
  EXPECT_LT(a, n);
  EXPECT_EQ(text.find("<now"), std::string::npos);
  EXPECT_EQ(text.find("<radar"), std::string::npos);
  EXPECT_EQ(h.peer.requests().size(), 0u);
  auto st = p.get("/api/status").json();
  EXPECT_EQ(st["live"]["version"], 1);
  EXPECT_TRUE(st["live"]["forecast"].is_null());
}

namespace livefeed {
// The weather service's replies for the default point: a first station without an
// observation, a second with every value, two forecast periods, two hours, one alert,
// a 12-frame radar loop, and two feeds (RSS with ten items, namespaced Atom).
void script(FakeHub& peer, const fs::path& scratch) {
  const std::string u = peer.url();
  peer.on("GET", "/points/35.2148,-99.8665",
          Reply::json({{"properties", {{"forecast", u + "/f"}, {"forecastHourly", u + "/h"}, {"observationStations", u + "/s"},
                                       {"radarStation", "KFDR"}, {"relativeLocation", {{"properties", {{"city", "Elk"}, {"state", "OK"}}}}}}}}));
  peer.on("GET", "/s", Reply::json({{"features", {{{"properties", {{"stationIdentifier", "K1"}, {"name", "One"}}}},
                                                  {{"properties", {{"stationIdentifier", "K2"}, {"name", "Two & Co"}}}}}}}));
  peer.on("GET", "/stations/K1/observations/latest", Reply::error(500, "station down"));
  auto q = [](double v, const char* unit) { return json{{"value", v}, {"unitCode", std::string("wmoUnit:") + unit}}; };
  peer.on("GET", "/stations/K2/observations/latest",
          Reply::json({{"properties", {{"temperature", q(21.5, "degC")}, {"textDescription", "Partly Cloudy"},
                                       {"windSpeed", q(18.5, "km_h-1")}, {"windGust", q(29.6, "km_h-1")}, {"windDirection", q(200, "degree_(angle)")},
                                       {"relativeHumidity", q(55.25, "percent")}, {"barometricPressure", q(101325, "Pa")},
                                       {"visibility", q(16090, "m")}, {"dewpoint", q(11.7, "degC")},
                                       {"timestamp", "2026-03-07T10:53:00+00:00"}}}}));
  peer.on("GET", "/f", Reply::json({{"properties", {{"periods", {
      {{"name", "Today"}, {"temperature", 75}, {"temperatureUnit", "F"}, {"isDaytime", true}, {"shortForecast", "Mostly Sunny"},
       {"detailedForecast", "Mostly sunny, with a high near 75."}, {"probabilityOfPrecipitation", q(20, "percent")},
       {"windDirection", "S"}, {"windSpeed", "10 to 15 mph"}},
      {{"name", "Tonight"}, {"temperature", 58}, {"temperatureUnit", "F"}, {"isDaytime", false}, {"shortForecast", "Chance Showers"},
       {"detailedForecast", "A chance of showers <after> midnight."}, {"probabilityOfPrecipitation", q(40, "percent")},
       {"windDirection", "SE"}, {"windSpeed", "5 mph"}}}}}}}));
  peer.on("GET", "/h", Reply::json({{"properties", {{"periods", {
      {{"startTime", "2026-03-07T11:00:00+00:00"}, {"temperature", 22}, {"temperatureUnit", "C"}, {"isDaytime", true},
       {"shortForecast", "Sunny"}, {"probabilityOfPrecipitation", q(0, "percent")}, {"windDirection", "S"}, {"windSpeed", "12 mph"}},
      {{"startTime", "2026-03-07T12:00:00+00:00"}, {"temperature", 73}, {"temperatureUnit", "F"}, {"isDaytime", true},
       {"shortForecast", "Thunderstorms"}, {"probabilityOfPrecipitation", q(60, "percent")}, {"windDirection", "SW"}, {"windSpeed", "14 mph"}}}}}}}));
  peer.on("GET", "/alerts/active", Reply::json({{"features", {{{"properties", {
      {"id", "urn:a1"}, {"event", "Wind Advisory"}, {"headline", "Wind Advisory until 6 PM"}, {"severity", "Moderate"},
      {"expires", "2026-03-07T18:00:00-06:00"}, {"description", "* WHAT...South winds 25 mph.\n\n* WHERE...Beckham county."}}}}}}}));
  const fs::path gif = scratch / "loop.gif";
  EXPECT_EQ(std::system(("/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py radar " + gif.string() + " 60 55").c_str()), 0);
  peer.on("GET", "/ridge/KFDR_loop.gif", Reply::make(200, readBytes(gif), "image/gif"));
  std::string rss = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss version=\"2.0\"><channel><title>Farm &amp; Field</title>";
  for (int i = 1; i <= 10; ++i)
    rss += "<item><title>Grain report " + std::to_string(i) + "</title><description>&lt;p&gt;Prices &amp;nbsp; up " + std::to_string(i) +
           "&lt;/p&gt;</description><pubDate>Sat, 07 Mar 2026 0" + std::to_string(i % 10) + ":00:00 +0000</pubDate></item>";
  rss += "</channel></rss>";
  peer.on("GET", "/news.rss", Reply::make(200, rss, "application/rss+xml"));
  peer.on("GET", "/atom.xml", Reply::make(200,
      "<a:feed xmlns:a=\"http://www.w3.org/2005/Atom\"><a:title>Barn Notes</a:title><a:entry><a:title>Calves &#233; born</a:title>"
      "<a:summary>Three &unknown; calves</a:summary><a:updated>2026-03-06T23:30:00Z</a:updated></a:entry></a:feed>", "application/atom+xml"));
}

// The run's own moments (time, epoch, radar stamps) as fixed marks, so a run compares
// with the golden file.
std::string steady(std::string s) {
  s = std::regex_replace(s, std::regex(R"(updated="\d{4}-\d\d-\d\d \d\d:\d\d")"), "updated=\"*\"");
  s = std::regex_replace(s, std::regex(R"(epoch="\d+")"), "epoch=\"*\"");
  s = std::regex_replace(s, std::regex(R"(radar_\d{6}_)"), "radar_*_");
  s = std::regex_replace(s, std::regex(R"(time="\d\d:\d\d")"), "time=\"*\"");
  return s;
}
json steady(json j) {
  j["updated"] = "*";
  j["epoch"] = "*";
  if (j["radar"].is_object()) {
    j["radar"]["time"] = "*";
    j["radar"] = json::parse(steady(j["radar"].dump()));
  }
  return j;
}
}  // namespace livefeed

const json kFull = {{"hubURL", ""}, {"weather", true}, {"alerts", true}, {"radar", true}, {"radarLoop", true}, {"news", true}};

// A whole run of the real program against the peer: "live.xml" is the golden file
// and the status shows the same record as JSON.
TEST(BridgeServices, LiveFileFromTheWeatherServiceMatchesTheGolden) {
  ServicesHome h(kFull);
  json cfg = kFull;
  cfg["feeds"] = {h.peer.url() + "/news.rss", " " + h.peer.url() + "/atom.xml "};
  h.writeConfig(cfg);
  livefeed::script(h.peer, h.home->path());
  e2e::Program p(h.opts());
  ASSERT_TRUE(e2e::waitFor([&] { return logHas(p, "updated Erick, OK"); }, 30s));
  const std::string xml = readBytes(h.live());
  const fs::path golden = fs::path(OV_SOURCE_DIR) / "tests/fixtures/bridge/live.xml";
  EXPECT_EQ(livefeed::steady(xml), readBytes(golden)) << xml;
  EXPECT_TRUE(logHas(p, "updated Erick, OK: 71°F Partly Cloudy, 1 alert(s), radar KFDR (8 frames), 9 headlines"));
  // The eight frames are on disk beside the file, the last one named as "file".
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(R"re(file="(radar_\d{6}_7\.png)")re")));
  for (int i = 0; i < 8; ++i) {
    std::string f = m[1].str();
    f[f.size() - 5] = char('0' + i);
    EXPECT_TRUE(fs::exists(h.live().parent_path() / f)) << f;
  }
  const json st = p.get("/api/status").json();
  const json want = json::parse(readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/bridge/live.json"));
  EXPECT_EQ(livefeed::steady(st["live"]), want) << st["live"].dump(2);
}

// Two refresh signals while a run is under way give exactly one more run.
TEST(BridgeServices, TwoRefreshesDuringARunGiveOneMoreRun) {
  json cfg = kQuiet;
  cfg["weather"] = true;
  ServicesHome h(cfg);
  livefeed::script(h.peer, h.home->path());
  std::atomic<bool> hold{false};
  const std::string u = h.peer.url();
  h.peer.on("GET", "/f", [&](const fakehub::Seen&) {
    while (hold) std::this_thread::sleep_for(10ms);
    return Reply::json({{"properties", {{"periods", json::array()}}}});
  });
  e2e::Program p(h.opts());
  // The start's own runs (the first, and one the folder watch may ask for) are over
  // once the count holds still for three seconds.
  ASSERT_TRUE(e2e::waitFor([&] { return countLog(p, "updated Erick, OK") > 0; }, 30s));
  size_t runs = 0;
  for (size_t last = size_t(-1); runs != last;) {
    last = runs;
    std::this_thread::sleep_for(3s);
    runs = countLog(p, "updated Erick, OK");
  }
  const size_t asked = h.peer.count("GET", "/f");
  // Another engineer's test may start a process named like the game on this machine; the
  // game watch's "started" sends the same signal, so such a start adds its own run.
  const auto starts = [&] { return countLog(p, "Farming Simulator 25 started"); };
  const size_t startsBefore = starts();
  hold = true;
  ASSERT_EQ(p.post("/api/refresh", "{}").status, 204);
  ASSERT_TRUE(h.peer.waitCount("GET", "/f", asked + 1));  // the run waits in the peer
  ASSERT_EQ(p.post("/api/refresh", "{}").status, 204);
  ASSERT_EQ(p.post("/api/refresh", "{}").status, 204);
  std::this_thread::sleep_for(300ms);
  hold = false;
  EXPECT_TRUE(e2e::waitFor([&] { return countLog(p, "updated Erick, OK") >= runs + 2; }, 20s));
  std::this_thread::sleep_for(3s);
  const size_t others = starts() - startsBefore;
  EXPECT_EQ(countLog(p, "updated Erick, OK"), runs + 2 + others);
  EXPECT_EQ(h.peer.count("GET", "/f"), asked + 2 + others);
}

// Waiting for the game: no request goes out and the status shows next run 0; the
// game's start wakes the feed. The status route marks the page as seen (which ends
// idleness for two minutes), so it is asked only at the end, and the start is awaited
// on another route.
TEST(BridgeServices, IdleWaitsWithoutRequestsUntilTheGameStarts) {
  json cfg = kQuiet;
  cfg["weather"] = true;
  cfg["openWithGame"] = true;
  ServicesHome h(cfg);
  livefeed::script(h.peer, h.home->path());
  e2e::Options o = h.opts();
  o.waitReady = false;
  e2e::Program p(o);
  ASSERT_TRUE(e2e::waitFor([&] { return p.get("/vornicon.png").status == 200; }, 30s));
  // A run may start before the game watch first read the process list; after it, the
  // refresh finds the program idle.
  std::this_thread::sleep_for(6s);
  const size_t before = h.peer.requests().size();
  ASSERT_EQ(p.post("/api/refresh", "{}").status, 204);
  std::this_thread::sleep_for(6s);
  EXPECT_EQ(h.peer.requests().size(), before) << "requests while idle";
  EXPECT_EQ(p.get("/api/status").json()["nextRun"], 0);
  const size_t asked = h.peer.count("GET", "/f");
  e2e::FakeGame game;
  EXPECT_TRUE(h.peer.waitCount("GET", "/f", asked + 1, 30s));
  EXPECT_TRUE(e2e::waitFor([&] { return p.get("/api/status").json()["nextRun"].get<int64_t>() > 0; }, 20s));
}
}  // namespace
