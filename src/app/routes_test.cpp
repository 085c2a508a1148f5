#include "app/routes.h"
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "app/status.h"
#include "bridge/bus_state.h"
#include "bridge/game_folder.h"
#include "hub/hub_request.h"
#include "base/files.h"
#include "base/http.h"
#include "base/route_test_util.h"
#include "shell/config.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
#include "unwritable.h"
namespace ov::app {
namespace {
using nlohmann::json;
using namespace ov::shell;
namespace fs = std::filesystem;

http::Request request(std::string method, std::string path, std::string body = {}) {
  http::Request r;
  r.method = std::move(method);
  r.path = path;
  r.target = path;
  r.body = std::move(body);
  r.remoteAddr = "127.0.0.1";
  r.headers.emplace("Host", "127.0.0.1:47321");
  return r;
}

// The route table on a fresh mux with the settings in a private folder.
struct Routes : ::testing::Test {
  shell::testing::ShellEnv env;
  http::Mux mux;
  void SetUp() override {
    buildRoutes(mux);
    std::scoped_lock l(state().mu);
    state().cfg = defaultConfig();
  }
  http::Response call(const http::Request& req) {
    http::Response res;
    mux.serve(req, res);
    return res;
  }
  http::Response postConfig(const json& body) { return call(request("POST", "/api/config", body.dump())); }
};

TEST_F(Routes, UnknownPathIs404) {
  auto res = call(request("GET", "/foo"));
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "404 page not found\n");
}

TEST_F(Routes, PageCarriesTheLook) {
  {
    std::scoped_lock l(state().mu);
    state().cfg.Look = "Dusk";
  }
  auto res = call(request("GET", "/"));
  ASSERT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("<html lang=\"en\" data-look=\"dusk\">"), std::string::npos);
  {
    std::scoped_lock l(state().mu);
    state().cfg.Look = "nonsense";
  }
  EXPECT_NE(call(request("GET", "/")).body.find("data-look=\"ovblue\""), std::string::npos);
}

TEST_F(Routes, StateChangingRoutesWantPostFromHere) {
  for (const char* path : {"/api/config", "/api/hub/leave", "/api/refresh", "/api/stop"}) {
    auto res = call(request("GET", path));
    EXPECT_EQ(res.status, 403) << path;
    EXPECT_EQ(res.body, "no\n") << path;
    auto req = request("POST", path, "{}");
    req.headers.emplace("Origin", "https://evil.example");
    EXPECT_EQ(call(req).status, 403) << path;
  }
}

TEST_F(Routes, StatusHasEveryBlock) {
  logLine("status test line");
  auto res = call(request("GET", "/api/status"));
  ASSERT_EQ(res.status, 200);
  auto j = json::parse(res.body);
  for (const char* key : {"app", "version", "self", "config", "downloads", "aiCount", "hub", "live", "game", "gameOK",
                          "vornFolder", "running", "log", "lastRun", "nextRun", "candidates", "voice", "ringing", "gameRun",
                          "folder", "mapExport", "beam", "beamUpdate", "wxFrom", "modsDir", "modsFrom", "crashOffer"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["app"], "Ostrevane Vorn");
  EXPECT_EQ(j["version"], "3.43.4");
  EXPECT_TRUE(j["hub"]["players"].is_null());
  EXPECT_EQ(j["lastRun"], 0);
  ASSERT_FALSE(j["log"].empty());
  EXPECT_TRUE(j["log"].back().get<std::string>().ends_with("  status test line"));
  EXPECT_LE(j["log"].size(), 60u);
}

// The encoded reply is kept while nothing changed, and a change of any block shows in
// the very next reply.
TEST_F(Routes, StatusReplyIsKeptUntilABlockChanges) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool(const json&)> shows;
  };
  const Case cases[] = {
      {"settings",
       [] {
         std::scoped_lock l(state().mu);
         state().cfg.Look = "Dusk";
       },
       [](const json& j) { return j["config"]["look"] == "Dusk"; }},
      {"log", [] { logLine("kept reply line"); },
       [](const json& j) { return j["log"].back().get<std::string>().ends_with("  kept reply line"); }},
      {"bus",
       [] {
         auto& b = bridge::busShared();
         std::scoped_lock l(b.mu);
         b.aiCount = 7;
       },
       [](const json& j) { return j["aiCount"] == 7; }},
      {"hub",
       [] {
         auto& h = hub::hubStatusRecord();
         std::scoped_lock l(h.mu);
         h.aiLeft = 41;
       },
       [](const json& j) { return j["hub"]["aiLeft"] == 41; }},
  };
  for (const auto& c : cases) {
    auto first = call(request("GET", "/api/status")).body;
    uint64_t builds = statusBuilds();
    EXPECT_EQ(call(request("GET", "/api/status")).body, first) << c.name;
    EXPECT_EQ(statusBuilds(), builds) << c.name << ": built again with nothing changed";
    c.change();
    auto j = json::parse(call(request("GET", "/api/status")).body);
    EXPECT_TRUE(c.shows(j)) << c.name << ": " << j.dump();
  }
  {
    auto& b = bridge::busShared();
    std::scoped_lock l(b.mu);
    b.aiCount = 0;
  }
  {
    auto& h = hub::hubStatusRecord();
    std::scoped_lock l(h.mu);
    h.aiLeft = 0;
  }
  // Blocks read from outside are read again once the kept reply is old enough.
  call(request("GET", "/api/status"));
  uint64_t builds = statusBuilds();
  std::this_thread::sleep_for(kStatusMaxAge + std::chrono::milliseconds(20));
  call(request("GET", "/api/status"));
  EXPECT_EQ(statusBuilds(), builds + 1);
}

TEST_F(Routes, StatusMasksSecrets) {
  {
    std::scoped_lock l(state().mu);
    state().cfg.AIKey = "sk-secret-key-123456";
    state().cfg.HubToken = "hub-token-abcdef";
  }
  auto body = call(request("GET", "/api/status")).body;
  EXPECT_EQ(body.find("sk-secret-key-123456"), std::string::npos);
  EXPECT_EQ(body.find("hub-token-abcdef"), std::string::npos);
}

TEST_F(Routes, ConfigSaveFillsDefaultsAndKeepsProtectedFields) {
  {
    std::scoped_lock l(state().mu);
    state().cfg.AIKey = "sk-original-key-0001";
    state().cfg.HubToken = "tok-current";
    state().cfg.HubFor = state().cfg.HubURL;  // issued by the Hub in use
    state().cfg.ServerKey = "srv-current";
  }
  // Same Hub address, so the identity is not filed away for another Hub.
  auto res = postConfig({{"hubURL", c0().HubURL}, {"place", "Somewhere"}, {"lat", 10.5}, {"lon", -20.25}, {"hubToken", "tok-evil"},
                         {"serverKey", "srv-evil"}, {"aiKey", maskKey("sk-original-key-0001")}, {"look", "MONO"}});
  ASSERT_EQ(res.status, 204) << res.body;
  Config c = c0();
  EXPECT_EQ(c.Place, "Somewhere");
  EXPECT_EQ(c.Minutes, 5);
  EXPECT_EQ(c.VideoMaxMB, 300);
  EXPECT_TRUE(c.Feeds.empty());
  EXPECT_EQ(c.AIKey, "sk-original-key-0001");
  EXPECT_EQ(c.HubToken, "tok-current");
  EXPECT_EQ(c.ServerKey, "srv-current");
  EXPECT_EQ(c.Look, "mono");
  EXPECT_TRUE(fs::exists(env.cfgDir() / "config.json"));
  EXPECT_EQ(loadConfig().Place, "Somewhere");
}

TEST_F(Routes, PlainHttpHubIsSavedButSigningInIsOff) {
  const std::string note = "this Hub address is not encrypted, so signing in is off";
  auto res = postConfig({{"hubURL", "http://hub.example"}, {"place", "Somewhere"}});
  ASSERT_EQ(res.status, 200) << res.body;
  auto j = json::parse(res.body);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["note"], note);
  EXPECT_EQ(c0().HubURL, "http://hub.example");
  EXPECT_EQ(json::parse(call(request("GET", "/api/status")).body)["hub"]["error"], note);
  auto in = request("POST", "/api/hub/signin", R"({"login":"me","password":"secret"})");
  in.headers.emplace("Origin", "http://127.0.0.1:47321");
  auto sres = call(in);
  ASSERT_EQ(sres.status, 200) << sres.body;
  EXPECT_EQ(json::parse(sres.body), json({{"ok", false}, {"error", note}}));
  // An encrypted address, or a Hub on this machine, saves as before.
  for (const char* url : {"https://hub.example", "http://127.0.0.1:4000"}) {
    auto ok = postConfig({{"hubURL", url}, {"place", "Somewhere"}});
    EXPECT_EQ(ok.status, 204) << url << " " << ok.body;
    EXPECT_EQ(json::parse(call(request("GET", "/api/status")).body)["hub"]["error"], "") << url;
  }
}

// A save the settings folder cannot take (read-only, or the disk full) answers 500 and
// changes nothing: the settings in force, and so the status, stay those of the file.
TEST_F(Routes, ASaveThatCannotBeWrittenChangesNothing) {
  ASSERT_EQ(postConfig({{"hubURL", c0().HubURL}, {"place", "Somewhere"}}).status, 204);
  const fs::path file = env.cfgDir() / "config.json";
  const std::string saved = readFile(file).value_or("");
  ASSERT_FALSE(saved.empty());
  auto statusConfig = [&] { return json::parse(call(request("GET", "/api/status")).body)["config"]; };
  const json shown = statusConfig();
  for (const auto& f : ::testtools::writeFaults()) {
    {
      bool ok = false;
      auto fault = f.make(env.cfgDir(), ok);
      if (!ok) {
        ADD_FAILURE() << f.what << " cannot be made here";
        continue;
      }
      auto res = postConfig({{"hubURL", c0().HubURL}, {"place", "Elsewhere"}, {"lat", 1.5}});
      EXPECT_EQ(res.status, 500) << f.what << ": " << res.body;
      // In words beside Save; the system's own go to the log.
      const std::string why = std::string_view(f.what) == "a full disk"
                                  ? "the disk of the folder " + env.cfgDir().string() + " is full"
                                  : "the folder " + env.cfgDir().string() + " is read-only for Ostrevane Vorn";
      EXPECT_EQ(json::parse(res.body).value("error", ""),
                "Not saved: Ostrevane Vorn can't write its settings file (" + why + "). Your settings are as they were.")
          << f.what << ": " << res.body;
      const std::string logged = [] {
        std::scoped_lock l(state().mu);
        return state().log.empty() ? std::string() : state().log.back();
      }();
      EXPECT_NE(logged.find("settings not saved: write " + file.string()), std::string::npos) << f.what << ": " << logged;
      EXPECT_EQ(c0().Place, "Somewhere") << f.what;
      EXPECT_EQ(statusConfig(), shown) << f.what;
    }
    EXPECT_EQ(readFile(file).value_or(""), saved) << f.what;
  }
  // Once the folder takes it, the same save is in force.
  ASSERT_EQ(postConfig({{"hubURL", c0().HubURL}, {"place", "Elsewhere"}}).status, 204);
  EXPECT_EQ(c0().Place, "Elsewhere");
  EXPECT_EQ(loadConfig().Place, "Elsewhere");
}

TEST_F(Routes, ConfigRefusalsChangeNothing) {
  Config before = c0();
  struct Case { std::string body; const char* why; } cases[] = {
      {"not json", nullptr},
      {R"({"place": "cut)", nullptr},
      {"[1,2,3]", nullptr},
      {std::string(kConfigBodyLimit + 1, ' '), nullptr},
  };
  for (auto& c : cases) {
    auto res = call(request("POST", "/api/config", c.body));
    EXPECT_EQ(res.status, 400) << c.body.substr(0, 40);
    if (c.why) EXPECT_EQ(res.body, std::string(c.why) + "\n");
    EXPECT_EQ(c0().Place, before.Place);
  }
  EXPECT_FALSE(fs::exists(env.cfgDir() / "config.json"));
}

// Values that cannot work are refused with their field and a sentence for the user, and
// nothing of the save is taken; values saved before are not judged again.
TEST_F(Routes, SettingsThatCannotWorkAreRefusedWithTheirField) {
  const fs::path mods = env.cfgDir().parent_path() / "my mods";
  fs::create_directories(mods);
  const fs::path exe = env.cfgDir().parent_path() / "game.exe";
  writeFileAtomic(exe, "MZ");
  auto reset = [] {
    std::scoped_lock l(state().mu);
    state().cfg = defaultConfig();
    state().cfg.PlayerName = "Pass Farmer";  // a name the Hub gave: kept as it is
    state().cfg.ModsFolder = "/unplugged/mods";
    state().cfg.Feeds = {"https://feeds.example/a.xml", "old odd line"};
    state().cfg.GameExe = "/unplugged/game.exe";
    state().cfg.RadarSite = "<b>";
    state().cfg.AIModel = std::string(300, 'm');
  };
  reset();
  Config before = c0();
  auto unchanged = [&](const Config& c) {
    return c.Place == before.Place && c.PlayerName == before.PlayerName && c.ModsFolder == before.ModsFolder &&
           c.BeamFolder == before.BeamFolder && c.Feeds == before.Feeds && c.GameExe == before.GameExe &&
           c.RadarSite == before.RadarSite && c.AIModel == before.AIModel && c.Lat == before.Lat && c.Lon == before.Lon;
  };
  json base = {{"hubURL", before.HubURL}, {"place", before.Place}, {"playerName", before.PlayerName},
               {"modsFolder", before.ModsFolder}, {"feeds", before.Feeds}, {"gameExe", before.GameExe},
               {"radarSite", before.RadarSite}, {"aiModel", before.AIModel}, {"lat", before.Lat}, {"lon", before.Lon}};
  struct Case { const char* key; json value; const char* field; const char* text; } cases[] = {
      {"modsFolder", "/no/such/mods", "modsFolder", "There's no folder at /no/such/mods."},
      {"beamFolder", "/no/such/beam", "beamFolder", "There's no folder at /no/such/beam."},
      {"feeds", {"https://feeds.example/a.xml", "javascript:alert(1)"}, "feeds", "javascript:alert(1)"},
      {"feeds", {"file:///etc/passwd"}, "feeds", "file:///etc/passwd"},
      {"feeds", {"not a url"}, "feeds", "not a url"},
      {"feeds", {"https://"}, "feeds", "https://"},
      {"place", std::string(20000, 'x'), "place", "at most 100 characters"},
      {"playerName", "ab", "playerName", "3 to 20"},
      {"playerName", "<b>x</b>", "playerName", "3 to 20"},
      {"playerName", "Pass Farmer2", "playerName", "3 to 20"},
      {"playerName", std::string(21, 'a'), "playerName", "3 to 20"},
      {"lat", 91, "lat", "latitude / longitude out of range"},
      {"lat", -91, "lat", "latitude / longitude out of range"},
      {"lon", -180.5, "lon", "latitude / longitude out of range"},
      {"place", "", "place", "Type a place name"},
      {"place", "   ", "place", "Type a place name"},
      {"gameExe", "/no/such/game.exe", "gameExe", "There's no program at /no/such/game.exe."},
      {"gameExe", mods.string(), "gameExe", "There's no program at"},  // a folder is no program
      {"radarSite", std::string(5000, 'K'), "radarSite", "3 to 5 letters and numbers"},
      {"radarSite", "<script>", "radarSite", "3 to 5 letters and numbers"},
      {"radarSite", "KT X", "radarSite", "3 to 5 letters and numbers"},
      {"aiModel", std::string(3000, 'm'), "aiModel", "at most 100 characters"},
      {"aiModel", "gpt 4o", "aiModel", "only letters, numbers"},
  };
  for (const auto& c : cases) {
    json body = base;
    body[c.key] = c.value;
    auto res = postConfig(body);
    ASSERT_EQ(res.status, 400) << c.key << " " << c.value;
    auto j = json::parse(res.body);
    EXPECT_EQ(j["field"], c.field) << c.value;
    EXPECT_NE(j["error"].get<std::string>().find(c.text), std::string::npos) << j["error"];
    EXPECT_TRUE(unchanged(c0())) << c.value;
  }
  EXPECT_FALSE(fs::exists(env.cfgDir() / "config.json"));

  struct Good { const char* key; json value; } good[] = {
      {"modsFolder", mods.string()},
      {"modsFolder", ""},
      {"feeds", {"https://feeds.example/a.xml", "old odd line", "http://news.example/rss?x=1", " http://127.0.0.1:9/a "}},
      {"place", std::string(100, 'x')},
      {"place", "Čáslav, CZ"},
      {"playerName", "Čenda_2.0"},
      {"playerName", "abc"},
      {"playerName", ""},
      {"lat", -90}, {"lon", 180},
      {"gameExe", exe.string()},
      {"gameExe", ""},
      {"radarSite", " kfdr "},
      {"radarSite", ""},
      {"aiModel", "claude-3-5-haiku-latest"},
      {"aiModel", "openai/gpt-4o-mini:2024"},
      {"aiModel", std::string(100, 'm')},
      {"aiModel", ""},
  };
  for (const auto& g : good) {
    reset();
    json body = base;
    body[g.key] = g.value;
    EXPECT_EQ(postConfig(body).status, 204) << g.key << " " << g.value;
    EXPECT_EQ(json(c0().PlayerName), g.key == std::string("playerName") ? g.value : json("Pass Farmer"));
  }
}

// Changing the Hub address puts the signed-in account away for the old address; the
// answer says so and how to get it back, and returning brings it back with a word too.
TEST_F(Routes, ChangingTheHubAddressSaysWhereTheAccountWent) {
  const std::string home = "https://hub.example";
  for (const char* other : {"", "http://10.0.0.5:4000", "https://other.example"}) {
    {
      std::scoped_lock l(state().mu);
      state().cfg.HubURL = home;
      state().cfg.HubToken = "tok-a";
      state().cfg.HubFor = home;
      state().cfg.HubName = "Tester";
      state().cfg.HubCode = "C1";
      state().cfg.HubAccounts.clear();
    }
    auto res = postConfig({{"hubURL", other}, {"place", c0().Place}});
    ASSERT_EQ(res.status, 200) << other << " " << res.body;
    std::string note = json::parse(res.body)["note"];
    EXPECT_EQ(note.find("signed out of Tester on https://hub.example: the account is kept for that address; type "
                        "https://hub.example again and save to sign back in"),
              0u)
        << note;
    Config c = c0();
    EXPECT_EQ(c.HubToken, "");
    ASSERT_EQ(c.HubAccounts.count(home), 1u) << other;
    EXPECT_EQ(c.HubAccounts[home].Token, "tok-a");

    res = postConfig({{"hubURL", home + "/"}, {"place", c0().Place}});
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(json::parse(res.body)["note"], "signed in again as Tester, the account kept for https://hub.example");
    EXPECT_EQ(c0().HubToken, "tok-a");
    // An address that names the same Hub leaves the account alone and says nothing.
    EXPECT_EQ(postConfig({{"hubURL", "HTTPS://HUB.example"}, {"place", c0().Place}}).status, 204);
  }
}

// What the page posts: the record it shows (the one it started from with the user's
// changes over it) beside the record it started from.
json pageSave(const json& base, const json& changes) {
  json rec = base;
  for (const auto& [k, v] : changes.items()) rec[k] = v;
  rec["base"] = base;
  return rec;
}

// Two windows on one program: the second still shows the settings from before the first
// one's save (and before the other writers': the look, a sign-in). Its Save takes only
// what its user changed; a change to a setting that was changed elsewhere meanwhile is
// refused with the setting's key and the settings as they are now, and nothing is written.
TEST_F(Routes, APageSaveTakesOnlyWhatItsUserChanged) {
  // the other window saves these changes over the settings the test page started from
  auto otherWindow = [](json changes) {
    return [changes](Routes& t, const json& base) { ASSERT_EQ(t.postConfig(pageSave(base, changes)).status, 204); };
  };
  struct Case {
    const char* what;
    std::function<void(Routes&, const json& base)> elsewhere;  // the other window, the other writers
    json changes;                                              // this page's user
    int status;
    std::vector<std::string> conflicts;        // 409
    std::function<void(const Config&)> check;  // the settings after the save
  } cases[] = {
      {"another window's place stays",
       otherWindow({{"place", "Tab One Town"}}),
       {{"radarSite", "KTLX"}},
       200,
       {},
       [](const Config& c) {
         EXPECT_EQ(c.Place, "Tab One Town");
         EXPECT_EQ(c.RadarSite, "KTLX");
       }},
      {"the same setting changed in both is refused",
       otherWindow({{"place", "Tab One Town"}}),
       {{"place", "Tab Two Town"}, {"radarSite", "KTLX"}},
       409,
       {"place"},
       [](const Config& c) {
         EXPECT_EQ(c.Place, "Tab One Town");
         EXPECT_EQ(c.RadarSite, "");
       }},
      {"the same value typed in both is no conflict",
       otherWindow({{"place", "Same Town"}}),
       {{"place", "Same Town"}, {"minutes", 30}},
       204,
       {},
       [](const Config& c) {
         EXPECT_EQ(c.Place, "Same Town");
         EXPECT_EQ(c.Minutes, 30);
       }},
      {"a switch turned on elsewhere stays, a list changed here goes in",
       otherWindow({{"noIdleClose", true}, {"weather", false}}),
       {{"feeds", {"https://feeds.example/a.xml"}}},
       200,
       {},
       [](const Config& c) {
         EXPECT_TRUE(c.NoIdleClose);
         EXPECT_FALSE(c.Weather);
         EXPECT_EQ(c.Feeds, std::vector<std::string>{"https://feeds.example/a.xml"});
       }},
      {"the look and a sign-in of other writers stay",
       [](Routes& t, const json&) {
         auto look = request("POST", "/api/look", R"({"look":"dusk"})");
         ASSERT_LT(t.call(look).status, 300);
         {
           std::scoped_lock l(state().mu);
           state().cfg.HubToken = "tok-new";
           state().cfg.HubFor = state().cfg.HubURL;
           state().cfg.HubName = "Signed In";
         }
         saveCurrentConfig();
       },
       {{"place", "Here"}},
       200,
       {},
       [](const Config& c) {
         EXPECT_EQ(c.Look, "dusk");
         EXPECT_EQ(c.HubToken, "tok-new");
         EXPECT_EQ(c.HubName, "Signed In");
         EXPECT_EQ(c.Place, "Here");
       }},
      {"a key typed elsewhere stays while this page sends the mask back",
       otherWindow({{"aiKey", "sk-other-window-9999"}}),
       {{"aiModel", "some-model"}},
       200,
       {},
       [](const Config& c) {
         EXPECT_EQ(c.AIKey, "sk-other-window-9999");
         EXPECT_EQ(c.AIModel, "some-model");
       }},
      {"two keys typed are refused",
       otherWindow({{"aiKey", "sk-other-window-9999"}}),
       {{"aiKey", "sk-this-window-0000"}},
       409,
       {"aiKey"},
       [](const Config& c) { EXPECT_EQ(c.AIKey, "sk-other-window-9999"); }},
      {"a folder cleared here goes in",
       otherWindow({{"place", "Tab One Town"}}),
       {{"gameFolder", ""}, {"beamPort", 0}},
       200,
       {},
       [](const Config& c) {
         EXPECT_EQ(c.GameFolder, "");
         EXPECT_EQ(c.BeamPort, 0);
         EXPECT_EQ(c.Place, "Tab One Town");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::scoped_lock l(state().mu);
      state().cfg = defaultConfig();
      state().cfg.AIKey = "sk-saved-key-0001";
      state().cfg.GameFolder = "/games/fs25";
      state().cfg.BeamPort = 47901;
    }
    saveCurrentConfig();
    const json base = json::parse(call(request("GET", "/api/status")).body)["config"];
    c.elsewhere(*this, base);
    const std::string file = readFile(env.cfgDir() / "config.json").value_or("");
    auto res = postConfig(pageSave(base, c.changes));
    ASSERT_EQ(res.status, c.status) << res.body;
    const json now = json::parse(call(request("GET", "/api/status")).body)["config"];
    if (c.status == 409) {
      auto j = json::parse(res.body);
      EXPECT_EQ(j["conflicts"], json(c.conflicts));
      EXPECT_EQ(j["config"], now);
      EXPECT_EQ(readFile(env.cfgDir() / "config.json").value_or(""), file) << "a refused save wrote the file";
    } else if (c.status == 200) {
      // the settings as saved, and what another window changed that this page didn't
      auto j = json::parse(res.body);
      EXPECT_EQ(j["config"], now);
      for (const auto& k : j["elsewhere"]) EXPECT_FALSE(c.changes.contains(k.get<std::string>())) << k;
      EXPECT_FALSE(j["elsewhere"].empty());
    }
    c.check(c0());
    EXPECT_EQ(configJSON(loadConfig(), false), configJSON(c0(), false));
  }
  // A starting record that is no settings record is refused, and nothing changes.
  const Config before = c0();
  for (const char* bad : {R"({"place":"X","base":[1]})", R"({"place":"X","base":{"lat":"north"}})"}) {
    auto res = call(request("POST", "/api/config", bad));
    EXPECT_EQ(res.status, 400) << bad << " " << res.body;
    EXPECT_EQ(c0().Place, before.Place);
  }
}

// A save reads the disk for the game folder (the folder caches dropped) only when the
// game folder changed, or when Find automatically asks for a new look with the field
// already empty.
TEST_F(Routes, ASaveLooksForTheGameFolderOnlyWhenItChanged) {
  std::atomic<int> looks = 0;
  bridge::setFolderEnvSource([&looks] {
    looks++;
    return bridge::FolderEnv{};
  });
  // page: a save of the page with these changes; else a whole record as other clients post
  struct Case {
    const char* what;
    bool page;
    json changes;
    bool lookAgain;
    int looks;
  } cases[] = {
      {"the place", true, {{"place", "Elsewhere"}}, false, 0},
      {"the game folder", true, {{"gameFolder", "/games/fs25"}}, false, 1},
      {"the same game folder again", true, {{"place", "Again"}}, false, 0},
      {"Find automatically", true, {{"gameFolder", ""}}, true, 1},
      {"Find automatically with the field empty", true, json::object(), true, 1},
      {"a whole record with another game folder", false, {{"place", "P"}, {"gameFolder", "/games/other"}}, false, 1},
      {"a whole record with the same one", false, {{"place", "Q"}, {"gameFolder", "/games/other"}}, false, 0},
  };
  for (const auto& c : cases) {
    json body = c.changes;
    if (c.page) body = pageSave(json::parse(call(request("GET", "/api/status")).body)["config"], c.changes);
    if (c.lookAgain) body["lookAgain"] = true;
    looks = 0;
    auto res = postConfig(body);
    EXPECT_LT(res.status, 300) << c.what << " " << res.body;
    EXPECT_EQ(looks, c.looks) << c.what;
  }
  bridge::setFolderEnvSource(nullptr);
}

TEST_F(Routes, WrongTypedSettingsFieldsAre400AndChangeNothing) {
  Config before = c0();
  for (const char* body : {R"({"place": "X", "lat": "35"})", R"({"place": "X", "minutes": 30.5})"}) {
    auto res = call(request("POST", "/api/config", body));
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_NE(res.body.find("settings field"), std::string::npos) << res.body;
    EXPECT_EQ(c0().Place, before.Place);
  }
  EXPECT_FALSE(fs::exists(env.cfgDir() / "config.json"));
}

// Settings saves, sign-ins (identity code: change under the lock, then the one save)
// and sign-outs all at once: whatever order they run in, the file ends equal to memory.
TEST_F(Routes, RacingSavesSignInsAndSignOutsLeaveTheFileEqualToMemory) {
  std::vector<std::thread> workers;
  for (int t = 0; t < 16; ++t) {
    workers.emplace_back([this, t] {
      for (int i = 0; i < 30; ++i) {
        switch ((t + i) % 3) {
          case 0: {
            json body = {{"hubURL", std::string(kDefaultHubURL)}, {"place", "P" + std::to_string(t) + "-" + std::to_string(i)},
                         {"minutes", 5 + i}};
            EXPECT_EQ(call(request("POST", "/api/config", body.dump())).status, 204);
            break;
          }
          case 1: {
            {
              std::scoped_lock l(state().mu);
              state().cfg.HubToken = "tok-" + std::to_string(t) + "-" + std::to_string(i);
              state().cfg.HubFor = std::string(kDefaultHubURL);
            }
            saveCurrentConfig();
            break;
          }
          default:
            EXPECT_EQ(call(request("POST", "/api/hub/leave", "{}")).status, 204);
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(configJSON(loadConfig(), false), configJSON(c0(), false));
}

TEST_F(Routes, LeaveClearsTheIdentityButKeepsAccounts) {
  {
    std::scoped_lock l(state().mu);
    state().cfg.HubToken = "t";
    state().cfg.HubName = "n";
    state().cfg.HubAccounts["https://hub.example"] = Ident{.Token = "keep"};
  }
  EXPECT_EQ(call(request("POST", "/api/hub/leave", "{}")).status, 204);
  Config c = c0();
  EXPECT_EQ(c.HubToken, "");
  EXPECT_EQ(c.HubName, "");
  EXPECT_EQ(c.HubAccounts.size(), 1u);
}

TEST_F(Routes, RefreshSignalsTheFeed) {
  state().refresh.take();
  EXPECT_EQ(call(request("POST", "/api/refresh")).status, 204);
  EXPECT_TRUE(state().refresh.take());
}

TEST_F(Routes, NameCheckAnswersJSONWithoutAHub) {
  auto res = call(request("GET", "/api/hub/namecheck"));
  EXPECT_EQ(res.status, 200);
  auto j = json::parse(res.body);
  EXPECT_EQ(j["ok"], false);
  EXPECT_TRUE(j["error"].is_string());
}

TEST_F(Routes, RadarWithoutFeedIs404) {
  EXPECT_EQ(call(request("GET", "/radar.png")).status, 404);
}

// A settings save looks at the folders it names with no lock held: the status (and
// everything else that takes the state lock) is not held up by a slow disk. What it
// judged is checked again under the lock: a folder changed meanwhile is judged anew.
TEST_F(Routes, SettingsSaveLooksAtFoldersOutsideTheStateLock) {
  const fs::path mods = env.cfgDir().parent_path() / "slow mods";
  fs::create_directories(mods);
  std::mutex m;
  std::condition_variable cv;
  int probes = 0;
  bool go = false;
  auto keep = settingsFolderProbe();
  settingsFolderProbe() = [&](const std::string& dir) {
    std::unique_lock l(m);
    probes++;
    cv.notify_all();
    cv.wait(l, [&] { return go; });  // a disk that sleeps until the test says
    return fs::is_directory(dir);
  };
  json body = {{"hubURL", c0().HubURL}, {"place", c0().Place}, {"modsFolder", mods.string()}};
  http::Response saved;
  std::thread save([&] { saved = postConfig(body); });
  {
    std::unique_lock l(m);
    if (!cv.wait_for(l, std::chrono::seconds(10), [&] { return probes == 1; })) {
      go = true;  // the save never looked at the folder: let it end
      cv.notify_all();
      l.unlock();
      save.join();
      settingsFolderProbe() = keep;
      FAIL() << "the save did not look at the folder: " << saved.status << " " << saved.body;
    }
  }
  // The save is on the disk now: the state lock is free, and a change of a judged field
  // (another save's) makes it look again.
  bool free = state().mu.try_lock();
  if (free) {
    state().cfg.ModsFolder = "/elsewhere";
    state().mu.unlock();
  }
  EXPECT_TRUE(free) << "the state lock is held while a folder is looked at";
  {
    std::scoped_lock l(m);
    go = true;
  }
  cv.notify_all();
  save.join();
  settingsFolderProbe() = keep;
  EXPECT_EQ(saved.status, 204) << saved.body;
  EXPECT_EQ(c0().ModsFolder, mods.string());
  EXPECT_EQ(probes, free ? 2 : 1);
}

// The answer to a raw request head sent to a server of the route table, read within
// five seconds ("" when nothing came by then).
std::string askHead(int port, const std::string& head) {
  const int fd = http::testing::dialLoopback(port);
  std::string got;
  if (fd >= 0 && http::testing::sendAll(fd, head)) {
    char buf[4096];
    ssize_t n;
    while (got.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
  }
  ::close(fd);
  return got;
}

// A foreign page's POST is refused from its head: the announced body is never sent
// here, so a route that waited for it before judging the Origin would not answer.
TEST_F(Routes, ForeignPostsAreRefusedBeforeTheirBodyIsRead) {
  http::ServerOptions opt;
  opt.bodyByRoute = true;
  http::Server srv(mux.handler(), opt);
  ASSERT_TRUE(srv.bind("127.0.0.1:0"));
  std::thread th([&] { srv.run(); });
  const std::string host = "127.0.0.1:" + std::to_string(srv.port());
  for (const char* path : {"/api/hub/signin", "/api/hub/webvorn", "/api/hub/discord", "/api/game/shortcut",
                           "/api/game/launch", "/api/config", "/api/hub/leave", "/api/stop"}) {
    for (const char* length : {"60000", "60000000"}) {
      std::string got = askHead(srv.port(), std::string("POST ") + path + " HTTP/1.1\r\nHost: " + host +
                                                "\r\nOrigin: https://evil.example\r\nContent-Type: application/json\r\n"
                                                "Content-Length: " + length + "\r\n\r\n");
      EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 403") << path << " " << length << ": " << got;
    }
  }
  srv.stop();
  th.join();
}

// The whole answer to raw bytes sent to a server of the route table; with `cut` the
// sender stops there (its side of the connection closed).
std::string askAll(int port, const std::string& raw, bool cut) {
  const int fd = http::testing::dialLoopback(port);
  std::string got;
  if (fd >= 0 && http::testing::sendAll(fd, raw)) {
    if (cut) ::shutdown(fd, SHUT_WR);
    got = http::testing::recvAll(fd);
  }
  ::close(fd);
  return got;
}

// A body the server cannot take in now (the bodies received at once are at their limit)
// is answered 503 "busy, try again" by every route that reads one, and a body cut off
// 400 "bad request body": neither is the route's verdict on what the body says.
TEST_F(Routes, BusyAndCutBodiesAreNotBadInput) {
  http::ServerOptions busyOpt;
  busyOpt.bodyByRoute = true;
  busyOpt.maxGatheredBytes = 0;  // no body may wait to be taken in whole
  busyOpt.maxBodyReaders = 0;    // nor be read by a route's thread
  http::ServerOptions plainOpt;
  plainOpt.bodyByRoute = true;
  http::Server busy(mux.handler(), busyOpt), plain(mux.handler(), plainOpt);
  ASSERT_TRUE(busy.bind("127.0.0.1:0"));
  ASSERT_TRUE(plain.bind("127.0.0.1:0"));
  std::thread t1([&] { busy.run(); }), t2([&] { plain.run(); });
  for (const char* path : {"/api/wall/save", "/api/ring/load", "/api/creatorcheck/upload", "/api/creatorcheck/path",
                           "/api/creatorcheck/mod", "/api/tw/tunes", "/api/tw/packs", "/api/modclean/move",
                           "/api/modclean/back", "/api/config"}) {
    const std::string head = std::string("POST ") + path +
                             " HTTP/1.1\r\nHost: 127.0.0.1:47321\r\nContent-Type: application/json\r\n"
                             "X-File-Name: a.zip\r\nContent-Length: 100\r\nConnection: close\r\n\r\n";
    std::string got = askAll(busy.port(), head + "{\"a\":", false);
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 503") << path << ": " << got;
    EXPECT_TRUE(got.ends_with("\r\n\r\nbusy, try again\n")) << path << ": " << got;
    got = askAll(plain.port(), head + "{\"a\":", true);
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 400") << path << ": " << got;
    EXPECT_TRUE(got.ends_with("\r\n\r\nbad request body\n")) << path << ": " << got;
  }
  busy.stop();
  plain.stop();
  t1.join();
  t2.join();
}

// From our own page an oversized sign-in body is refused as one that does not decode.
TEST_F(Routes, SignInBodyOverItsLimitIsABadRequest) {
  auto res = call(request("POST", "/api/hub/signin", std::string(20000, ' ')));
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.body, "bad request\n");
}
}  // namespace
}  // namespace ov::app
