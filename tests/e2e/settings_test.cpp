// Settings through the page's save route and the settings file on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include "game_home.h"
namespace {
using namespace std::chrono_literals;
using nlohmann::json;

mode_t modeOf(const e2e::fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}


// Other tasks log too (the feed run that a save wakes): the test looks for its own line.
bool logged(const e2e::Program& p, std::string_view text) {
  for (const auto& l : p.logLines())
    if (l.size() >= 10 && l.substr(10) == text) return true;
  return false;
}

json sampleSettings() {
  return {{"place", "Tulsa, OK"}, {"lat", 36.15}, {"lon", -95.99},   {"minutes", 15},
          {"weather", true},      {"news", false}, {"feeds", {"https://example.org/feed.xml"}},
          {"aiOn", true},         {"aiKey", "sk-test-secret-value-42"}, {"videoMaxMB", 120}};
}

TEST(Settings, SaveSurvivesARestartAndStaysPrivate) {
  auto home = std::make_shared<e2e::Home>();
  {
    e2e::Program p({.home = home});
    auto r = p.post("/api/config", sampleSettings().dump());
    ASSERT_EQ(r.status, 204) << r.body;
    EXPECT_TRUE(logged(p, "settings saved"));
    p.kill();
  }
  EXPECT_EQ(modeOf(home->configFile()), 0600u);
  EXPECT_EQ(modeOf(home->configDir()), 0700u);
  std::string raw = e2e::readBytes(home->configFile());
  EXPECT_EQ(raw.find("sk-test-secret-value-42"), std::string::npos) << "the AI key is sealed on disk";

  e2e::Program again({.home = home});
  auto cfg = again.get("/api/status").json()["config"];
  EXPECT_EQ(cfg["place"], "Tulsa, OK");
  EXPECT_EQ(cfg["minutes"], 15);
  EXPECT_EQ(cfg["news"], false);
  EXPECT_EQ(cfg["videoMaxMB"], 120);
  EXPECT_EQ(cfg["feeds"], json::array({"https://example.org/feed.xml"}));
  std::string key = cfg["aiKey"];
  EXPECT_NE(key, "sk-test-secret-value-42");
  EXPECT_EQ(key.rfind("\u2022\u2022\u2022\u2022", 0), 0u) << key;

  // Sending the mask back keeps the real key: a second restart still unseals the same one.
  auto body = sampleSettings();
  body["aiKey"] = key;
  body["place"] = "Erick, OK";
  ASSERT_EQ(again.post("/api/config", body.dump()).status, 204);
  EXPECT_EQ(again.get("/api/status").json()["config"]["aiKey"], key);
}

TEST(Settings, FileKeepsItsKeyOrder) {
  e2e::Program p;
  ASSERT_EQ(p.post("/api/config", sampleSettings().dump()).status, 204);
  auto first = p.configJSON();
  std::vector<std::string> order;
  for (auto& [k, v] : first.items()) order.push_back(k);
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(order[0], "place");
  // A second save with other values writes the keys in the same order.
  auto body = sampleSettings();
  body["place"] = "Elsewhere";
  body["minutes"] = 60;
  ASSERT_EQ(p.post("/api/config", body.dump()).status, 204);
  auto second = p.configJSON();
  std::vector<std::string> order2;
  for (auto& [k, v] : second.items()) order2.push_back(k);
  EXPECT_EQ(order, order2);
  for (const char* never : {"comparePosts", "clientGame", "clientLevel"}) EXPECT_FALSE(first.contains(never)) << never;
}

TEST(Settings, RefusedSavesChangeNothing) {
  e2e::Program p;
  ASSERT_EQ(p.post("/api/config", sampleSettings().dump()).status, 204);
  std::string before = e2e::readBytes(p.home()->configFile());
  // field: the settings key the refusal names (the page shows it beside that field)
  struct Case { std::string body; const char* field; } cases[] = {
      {R"({"place": "Tulsa, OK", "lat": -90.01})", "lat"},
      {R"({"place": "Tulsa, OK", "lon": 181})", "lon"},
      {R"({"lat": 36.15, "lon": -95.99})", "place"},
      {"{\"place\": \"cut sho", nullptr},
      {"<xml/>", nullptr},
      {std::string(70 * 1024, '['), nullptr},
      {"{\"place\": \"" + std::string(65 * 1024, 'x') + "\"}", nullptr},
  };
  for (auto& c : cases) {
    auto r = p.post("/api/config", c.body);
    EXPECT_EQ(r.status, 400) << c.body.substr(0, 30);
    if (c.field) EXPECT_EQ(json::parse(r.body).value("field", ""), c.field) << r.body;
  }
  EXPECT_EQ(e2e::readBytes(p.home()->configFile()), before);
  EXPECT_EQ(p.get("/api/status").json()["config"]["place"], "Tulsa, OK");
}

TEST(Settings, ProtectedFieldsIgnoreTheBody) {
  e2e::Program p;
  auto body = sampleSettings();
  body["hubToken"] = "stolen";
  body["serverKey"] = "stolen";
  body["serverKeyPrefix"] = "stolen";  // a page can't widen which server keys are taken
  body["ids"] = {{"p1", {{"token", "stolen"}}}};
  ASSERT_EQ(p.post("/api/config", body.dump()).status, 204);
  std::string raw = e2e::readBytes(p.home()->configFile());
  EXPECT_EQ(raw.find("stolen"), std::string::npos);
}

// A damaged settings file: what can be read is used, and the file stays as it is
// until the user saves.
TEST(Settings, DamagedFileLoadsWhatItCanAndIsKept) {
  struct Case { const char* name; std::string text; const char* place; } cases[] = {
      {"not json", "this is not json at all", "Erick, OK"},
      {"wrong types", R"({"place": 42, "minutes": "ten", "news": "yes", "feeds": {"a": 1}})", "Erick, OK"},
      {"cut short", R"({"place": "Half Town", "minutes": 30, "news": fal)", "Half Town"},
      {"empty", "", "Erick, OK"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto home = std::make_shared<e2e::Home>();
    e2e::fs::create_directories(home->configDir());
    { std::ofstream(home->configFile(), std::ios::binary) << c.text; }
    e2e::Program p({.home = home});
    auto cfg = p.get("/api/status").json()["config"];
    EXPECT_EQ(cfg["place"], c.place);
    EXPECT_GE(cfg["minutes"].get<int>(), 5);
    EXPECT_EQ(e2e::readBytes(home->configFile()), c.text);
    ASSERT_EQ(p.post("/api/config", sampleSettings().dump()).status, 204);
    EXPECT_EQ(p.configJSON()["place"], "Tulsa, OK");
  }
}

TEST(Settings, SignOutAndRefresh) {
  e2e::Program p;
  EXPECT_EQ(p.post("/api/hub/leave").status, 204);
  EXPECT_TRUE(logged(p, "signed out of the Hub"));
  EXPECT_EQ(p.post("/api/refresh").status, 204);
  auto nc = p.get("/api/hub/namecheck?name=someone");
  EXPECT_EQ(nc.status, 200);
  EXPECT_EQ(nc.json()["ok"], false);
}
}  // namespace

// A key file that cannot be read for one run: the log still opens with the start line,
// and a settings save in that run keeps the sealed key as it was, so the next run with
// the key back opens it again.
TEST(Settings, UnreadableKeyFileLosesNoSecret) {
  auto home = std::make_shared<e2e::Home>();
  {
    e2e::Program p({.home = home});
    ASSERT_EQ(p.post("/api/config", sampleSettings().dump()).status, 204);
    p.kill();
  }
  std::string sealedKey = json::parse(e2e::readBytes(home->configFile()))["aiKey"];
  ASSERT_EQ(sealedKey.rfind("ovs1:", 0), 0u);
  auto keyFile = home->configDir() / "secret.key", kept = home->configDir() / "secret.key.away";
  e2e::fs::rename(keyFile, kept);
  e2e::fs::create_symlink("/nonexistent/secret.key", keyFile);  // opened without following links: unreadable
  {
    e2e::Program p({.home = home});
    auto lines = p.logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("started"), std::string::npos) << lines[0];
    EXPECT_TRUE(std::any_of(lines.begin() + 1, lines.end(),
                            [](const std::string& l) { return l.find("aiKey could not be unsealed") != std::string::npos; }));
    auto body = sampleSettings();
    body["aiKey"] = "";  // what the page sends back for a key it does not know
    body["place"] = "Enid, OK";
    ASSERT_EQ(p.post("/api/config", body.dump()).status, 204);
    p.kill();
  }
  auto saved = json::parse(e2e::readBytes(home->configFile()));
  EXPECT_EQ(saved["place"], "Enid, OK");
  EXPECT_EQ(saved["aiKey"], sealedKey);
  e2e::fs::remove(keyFile);
  e2e::fs::rename(kept, keyFile);
  e2e::Program again({.home = home});
  EXPECT_EQ(again.get("/api/status").json()["config"]["aiKey"], "\u2022\u2022\u2022\u2022e-42");
}
