// The bridge's own services against the real program: the outside services are one
// scripted peer, named to the program through its start-time environment.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_hub.h"
#include "fake_mod.h"
#include "harness.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

struct ServicesHome {
  std::shared_ptr<e2e::Home> home = std::make_shared<e2e::Home>();
  fs::path game = home->path() / "Documents" / "My Games" / "FarmingSimulator2025";
  fakemod::FakeMod mod{fakemod::FakeMod::exchangeOf(game)};
  FakeHub peer;
  explicit ServicesHome(const json& cfg) {
    fs::create_directories(game);
    mod.writeBeacon(1);
    fs::create_directories(home->configDir());
    std::ofstream(home->configFile()) << cfg.dump();
  }
  e2e::Options opts() const {
    e2e::Options o;
    o.home = home;
    for (const char* k : {"DADERURURARIZ_CLAUDE", "DADERURURARIZ_OPENAI", "DADERURURARIZ_ARCHIVE", "DADERURURARIZ_NWS"})
      o.env[k] = peer.url();
    o.env["DADERURURARIZ_RADAR"] = peer.url() + "/ridge/";
    return o;
  }
};

bool logHas(const e2e::Program& p, const std::string& s) {
  for (auto& l : p.logLines())
    if (l.find(s) != std::string::npos) return true;
  return false;
}

const json kQuiet = {{"hubURL", ""}, {"weather", false}, {"alerts", false}, {"radar", false}, {"news", false}};

TEST(BridgeServices, OwnKeyAIGoesToThePeerNamedAtStart) {
  ServicesHome h(kQuiet);
  h.peer.on("POST", "/v1/messages", Reply::json({{"content", {{{"type", "text"}, {"text", "Sell the **wheat**"}}}}}));
  e2e::Program p(h.opts());
  json s = kQuiet;
  s["aiOn"] = true;
  s["aiKey"] = "sk-e2e-key-7";
  ASSERT_EQ(p.post("/api/config", s.dump()).status, 204);
  const int before = p.get("/api/status").json()["aiCount"].get<int>();
  auto r = h.mod.ask("a1", "ai", {{"question", "what now?"}, {"context", "Money: 12"}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->fields["answer"], "Sell the wheat");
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
  d.pace = 300ms;  // ten drips over about three seconds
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
    std::ifstream in(statusFile);
    std::string t((std::istreambuf_iterator<char>(in)), {});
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
  EXPECT_EQ(g->fields["file"], "Internet Archive - Popeye.ogv");
  auto dl = p.get("/api/status").json()["downloads"];
  ASSERT_TRUE(dl.is_array());
  EXPECT_EQ(dl[0]["state"], "done");
  EXPECT_EQ(dl[0]["error"], "");
}

TEST(BridgeServices, LiveFileWithAllSwitchesOff) {
  ServicesHome h(kQuiet);
  e2e::Program p(h.opts());
  const fs::path live = fakemod::FakeMod::exchangeOf(h.game) / "live.xml";
  ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(live); }, 20s));
  std::ifstream in(live);
  std::string text((std::istreambuf_iterator<char>(in)), {});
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
}  // namespace
