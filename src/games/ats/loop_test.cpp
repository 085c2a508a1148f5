/*
 * Runs the truck-game routes, the loop pass and the trip card against a scripted plugin on one end
 * of a socket pair, while a background thread serves the other end. Requests go straight into a
 * mux, and what the plugin receives is awaited by message type, because the session thread runs at
 * its own pace. Settings, the log, the process list and the clock outlive a single object, so the
 * tests that touch them hold an AtsEnv for their whole body. The trip-card table needs none of
 * that: it passes the time in as an argument.
 */
#include "games/ats/loop.h"
#include <sys/socket.h>
#include <gtest/gtest.h>
#include "base/route_test_util.h"
#include "fake_plugin.h"
#include "games/ats/ats_test_env.h"
#include "games/ats/neighbours.h"
#include "games/ats/services.h"
#include "games/ats/trip_card.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::AtsEnv;
using testing::eventually;
using testtools::FakePlugin;
using http::testing::serveCall;
using namespace std::chrono_literals;

// A live session with both ends in this process. Declare it after the AtsEnv: it is then destroyed
// first, and its thread has ended before the environment goes away.
struct Served {
  std::unique_ptr<FakePlugin> plugin;
  std::thread t;
  Served() {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    auto s = std::make_shared<platform::PipeConn>(sv[0]);
    // The lambda holds its own reference to the connection, which keeps it alive after the
    // constructor's local s is gone.
    t = std::thread([s] { atsServeConn(s, "amtrucks.exe"); });
    plugin = std::make_unique<FakePlugin>(sv[1]);
  }
  ~Served() {
    // Must come before the join. The plugin member is destroyed only after this body, so the
    // session would otherwise still have an open peer and the join could wait for ever.
    plugin->closeWrite();
    t.join();
  }
};

http::Mux routes() {
  http::Mux m;
  atsAPI(m);
  return m;
}

TEST(AtsRoutes, SettingsSaveValidateAndTellThePlugin) {
  AtsEnv env;
  auto mux = routes();
  Served s;
  s.plugin->hello();
  // Takes the cfg that follows hello out of the way, so that the wait after the save can't be met
  // by it.
  ASSERT_TRUE(s.plugin->waitT("cfg"));
  // A hotkey other than the default, so that clearing it later shows as a change from Alt+F2 to
  // F7.
  atsSave([](atsSettings& x) { x.Hotkey = "Alt+F2"; });
  const auto before = readFile(atsSettingsFile());
  fs::path game = env.game("My Games/ATS");
  // The first four bodies have the right shape and fail on a value, each with its own text; 0.49
  // lies just under the lower bound of 0.5. The last two fail in decoding (a text where a bool
  // belongs, and no JSON at all) and share one answer.
  struct Bad { std::string body; int code; std::string err; } bad[] = {
      {R"({"scale": 2.5})", 400, "the phone size goes from 50% to 200%"},
      {R"({"scale": 0.49})", 400, "the phone size goes from 50% to 200%"},
      {R"({"hotkey": "ctrl+p"})", 400, "pick a key like F7, Ctrl+P or Alt+F2"},
      {R"({"gameDir": " \"\" "})", 400,
       "that folder has no bin\\win_x64\\amtrucks.exe - pick the \"American Truck Simulator\" folder under steamapps\\common"},
      {R"({"on": "yes"})", 400, "bad request"},
      {"not json", 400, "bad request"},
  };
  for (auto& b : bad) {
    auto res = serveCall(mux, "POST", "/api/ats/cfg", b.body);
    EXPECT_EQ(res.status, b.code) << b.body;
    EXPECT_EQ(json::parse(res.body), json({{"ok", false}, {"error", b.err}})) << b.body;
  }
  // Compared byte for byte: a refused change must not even rewrite the file in another form.
  EXPECT_EQ(readFile(atsSettingsFile()), before);
  // Both calls carry the same empty change, so the first 403 comes from the method and the second
  // from the foreign site.
  EXPECT_EQ(serveCall(mux, "GET", "/api/ats/cfg", "{}").status, 403);
  EXPECT_EQ(serveCall(mux, "POST", "/api/ats/cfg", "{}", "https://evil.example").status, 403);

  auto res = serveCall(mux, "POST", "/api/ats/cfg",
                       json({{"hotkey", ""}, {"scale", 1.15}, {"gameDir", " \"" + game.string() + "\" "},
                             {"shots", false}, {"on", true}})
                           .dump());
  ASSERT_EQ(res.status, 200) << res.body;
  // The answer shows the stored form. The folder has lost its blanks and quotes, shots false has
  // become shotsOff true, and hotkey and on are missing because they equal their defaults.
  EXPECT_EQ(json::parse(res.body)["cfg"], json::parse(R"({"gameDir":")" + game.string() + R"(","scale":1.15,"shotsOff":true})"));
  auto cfg = s.plugin->waitT("cfg");
  ASSERT_TRUE(cfg);
  // The plugin gets the filled-in form: the empty stored hotkey arrives as F7.
  EXPECT_EQ((*cfg)["hotkey"], "F7");
  EXPECT_EQ((*cfg)["scale"], 1.15);
  EXPECT_TRUE(env.logged("ATS: settings saved"));
  json st = json::parse(serveCall(mux, "GET", "/api/ats/status").body);
  EXPECT_EQ(st["cfg"]["hotkey"], "F7");
  EXPECT_EQ(st["cfg"]["shots"], false);
  EXPECT_EQ(st["dirs"], json::array({game.string()}));

  // A settings file that cannot be written is not reported as saved.
  fs::remove(atsSettingsFile());
  // A directory in the file's place makes the write fail for root too, which read-only permissions
  // would not.
  fs::create_directories(atsSettingsFile());
  res = serveCall(mux, "POST", "/api/ats/cfg", R"({"drafts": true})");
  EXPECT_EQ(json::parse(res.body), json({{"ok", false}, {"error", "the settings couldn't be saved"}}));
}

TEST(AtsRoutes, StatusWithoutFilesAndWhileConnected) {
  AtsEnv env;
  auto mux = routes();
  auto res = serveCall(mux, "GET", "/api/ats/status");
  EXPECT_EQ(http::testing::header(res, "Cache-Control"), "no-store");
  json st = json::parse(res.body);
  EXPECT_EQ(st["game"], "American Truck Simulator");
  EXPECT_EQ(st["cfg"], json::parse(R"({"gameDir":"","on":true,"hotkey":"F7","scale":1.0,"overlay":true,
    "tmpAllow":false,"drafts":false,"shots":true})"));
  EXPECT_EQ(st["active"], false);
  EXPECT_FALSE(st.contains("seen"));
  EXPECT_FALSE(st.contains("hello"));
  EXPECT_EQ(st["ets2"], json({{"enabled", false}}));
  EXPECT_EQ(st["dirs"], json::array());
  Served s;
  s.plugin->hello("ets2");
  ASSERT_TRUE(s.plugin->waitT("cfg"));
  s.plugin->tele(26.8224);
  // Telemetry passes through the session thread, so the status is polled until the trip turns up.
  ASSERT_TRUE(eventually([&] { return json::parse(serveCall(mux, "GET", "/api/ats/status").body).contains("trip"); }));
  st = json::parse(serveCall(mux, "GET", "/api/ats/status").body);
  // Heard, so the page shows it active, though the unserved game never counts for atsActive.
  EXPECT_EQ(st["active"], true);
  EXPECT_FALSE(atsActive());
  EXPECT_EQ(st["hello"]["game"], "ets2");
  // 26.8224 m/s * 3.6 = 96.56, shown as 97 km/h; the game named in hello picks the units and the
  // currency.
  EXPECT_EQ(st["trip"]["speed"], "97 km/h");
  EXPECT_EQ(st["trip"]["job"]["pay"], "\u20ac12,346");
  EXPECT_TRUE(st["seen"].is_number_integer());
}

TEST(AtsRoutes, MusicShotDraftAndScript) {
  AtsEnv env;
  auto mux = routes();
  const std::string tok = atsMusicToken();
  EXPECT_EQ(tok.size(), 24u);
  // An extra segment, a negative or lettered index and a missing index get the same 404 as the
  // well-formed index 0 gets here.
  for (const std::string& path : std::vector<std::string>{"/ats/music/" + tok + "/0", "/ats/music/" + std::string(24, '0') + "/0",
                           "/ats/music/" + tok + "/0/x", "/ats/music/" + tok + "/-1", "/ats/music/" + tok + "/a",
                           "/ats/music/" + tok, std::string("/ats/music/")})
    EXPECT_EQ(serveCall(mux, "GET", path).status, 404) << path;
  EXPECT_EQ(serveCall(mux, "POST", "/ats/music/" + tok + "/0").status, 404);
  // No name, or one that leaves the screenshot folder, is refused; a good name that
  // no folder holds is gone.
  for (auto [target, text] : {std::pair{"/api/ats/shot", "that picture can't be sent\n"},
                              {"/api/ats/shot?name=../x", "that picture can't be sent\n"},
                              {"/api/ats/shot?name=gone.png", "that screenshot isn't there any more\n"}}) {
    auto shot = serveCall(mux, "GET", target);
    EXPECT_EQ(shot.status, 404) << target;
    EXPECT_EQ(shot.body, text) << target;
  }
  auto draft = serveCall(mux, "POST", "/api/ats/draft", R"({"ID":"d1","Op":"publish"})");
  EXPECT_EQ(json::parse(draft.body), json({{"ok", false}, {"error", "post or discard"}}));
  draft = serveCall(mux, "POST", "/api/ats/draft", R"({"id":"d1","op":"discard"})");
  EXPECT_EQ(json::parse(draft.body), json({{"ok", false}, {"error", "that draft isn't there any more"}}));
  EXPECT_EQ(serveCall(mux, "POST", "/api/ats/draft", "[").status, 400);
  auto js = serveCall(mux, "GET", "/ats-ui.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(http::testing::header(js, "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(http::testing::header(js, "Cache-Control"), "no-cache");
}

TEST(AtsLoop, ConnectQuietMultiplayerAndFaultyJobs) {
  AtsEnv env;
  Steady::time_point now{std::chrono::hours(5000)};
  std::mutex nowMu;
  // The session thread can ask for the time while the test moves it, hence the lock.
  atsClock = [&] {
    std::scoped_lock l(nowMu);
    return now;
  };
  atsLoopState st;
  // The same st goes through all the passes, since the log lines come from comparing a pass with
  // the one before.
  atsLoopPass(st);
  Served s;
  s.plugin->hello();
  ASSERT_TRUE(s.plugin->waitT("cfg"));
  atsLoopPass(st);
  EXPECT_TRUE(env.logged("American Truck Simulator connected (Ostrevane plugin)"));
  // The multiplayer client starts: one log line and a cfg without the overlay.
  env.setProcs({"truckersmp-launcher.exe"});
  atsLoopPass(st);
  atsLoopPass(st);
  auto cfg = s.plugin->waitT("cfg");
  ASSERT_TRUE(cfg);
  EXPECT_EQ((*cfg)["overlay"], false);
  EXPECT_EQ((*cfg)["tmp"], true);
  EXPECT_FALSE(s.plugin->waitT("cfg", 200ms));  // once, not every pass
  int lines = 0;
  for (auto& l : env.log())
    if (l == "ATS: an online multiplayer client is running - the in-game phone stays off unless you allow it") ++lines;
  EXPECT_EQ(lines, 1);
  // Once the client is gone, a single pass must send the overlay back without a new connection.
  env.setProcs({});
  atsLoopPass(st);
  cfg = s.plugin->waitT("cfg");
  ASSERT_TRUE(cfg);
  EXPECT_EQ((*cfg)["overlay"], true);
  {
    // Thirty seconds of silence without sleeping. The connection stays open, so the line logged
    // next comes from the age of the last message and not from a closed pipe.
    std::scoped_lock l(nowMu);
    now += 30s;
  }
  atsLoopPass(st);
  EXPECT_TRUE(env.logged("American Truck Simulator went quiet"));
  // A faulty job is logged and the next one still runs.
  int ran = 0;
  atsMoreTick([] { throw std::runtime_error("boom"); });
  atsMoreTick([&] { ++ran; });
  EXPECT_TRUE(env.logged("ATS: background job failed (boom)"));
  EXPECT_EQ(ran, 1);
}

TEST(AtsLoop, OffAtStartKeepsThePipeShut) {
  AtsEnv env;
  EXPECT_FALSE(atsPipeOff());
  // The file stores the switch inverted, so a settings file without it means on.
  atsSave([](atsSettings& s) { s.Off = true; });
  EXPECT_TRUE(atsPipeOff());
  EXPECT_EQ(atsPipeState(), json::parse(R"({"name":"","error":"off in Settings","sessions":0,"drops":0})"));
}

TEST(AtsTripCard, Table) {
  atsTele t;
  Steady::time_point at{std::chrono::hours(1)};
  t.at = at;
  t.paused = true;
  // With no truck, job or route the card holds just these two keys; 1500 ms after t.at gives an
  // age of 1.5.
  EXPECT_EQ(atsTripCard(t, atsGameRow("ats"), at + 1500ms), json::parse(R"({"paused":true,"age":1.5})"));
  t.truck = atsTruck{};
  // Negative means reversing; the card shows the size alone, 26.8224 m/s = 60 mph.
  t.truck->speed = -26.8224;
  t.truck->brand = "Kenworth";
  t.truck->name = "W900 ";
  t.truck->fuel = 100;
  t.truck->fuelCap = 300;
  t.job = atsJob{};
  t.job->massKg = 18250;
  t.job->income = 12345.5;
  // 804672 m / 1609.344 = 500 mi, and 5430.9 s is 90.5 minutes, cut to 1h 30m. The limit of 0
  // counts as none.
  t.nav = atsNav{804672, 5430.9, 0};
  json ats = atsTripCard(t, atsGameRow("ats"), at);
  EXPECT_EQ(ats["speed"], "60 mph");
  EXPECT_EQ(ats["truck"], "Kenworth W900");
  EXPECT_EQ(ats["fuelPct"], 33);
  EXPECT_FALSE(ats.contains("cruise"));
  EXPECT_FALSE(ats.contains("job"));  // neither cargo nor destination
  EXPECT_EQ(ats["left"], "500 mi");
  EXPECT_EQ(ats["eta"], "1h 30m");
  EXPECT_FALSE(ats.contains("limit"));
  t.job->dstCity = " Fresno ";
  json ets = atsTripCard(t, atsGameRow("ets2"), at);
  EXPECT_EQ(ets["speed"], "97 km/h");
  EXPECT_EQ(ets["left"], "805 km");
  // Halves round up: 18250 kg is 18.25 t and shows as 18.3, just as an income of 12345.5 shows as
  // 12,346.
  EXPECT_EQ(ets["job"]["tons"], 18.3);
  EXPECT_EQ(ets["job"]["to"], "Fresno");
  EXPECT_EQ(ets["job"]["pay"], "\u20ac12,346");
  EXPECT_EQ(atsTripCard(t, atsGameRow("ats"), at)["job"]["pay"], "$12,346");
  // With a distance of 0 none of the three is shown, though the route still holds 5430.9 s and now
  // a limit of 20.
  t.nav->distM = 0;
  t.nav->limit = 20;
  json none = atsTripCard(t, atsGameRow("ats"), at);
  EXPECT_FALSE(none.contains("left") || none.contains("eta") || none.contains("limit"));
  // Numbers out of any range give texts, not undefined conversions.
  t.nav = atsNav{1e300, HUGE_VAL, 1};
  t.job->income = NAN;
  json wild = atsTripCard(t, atsGameRow("ats"), at);
  // 1e300 m ends at the largest 64-bit integer, while an income that is not a number drops pay and
  // leaves the rest of the job.
  EXPECT_EQ(wild["left"], "9,223,372,036,854,775,807 mi");
  EXPECT_FALSE(wild["job"].contains("pay"));
  EXPECT_EQ(atsCommas(1234567), "1,234,567");
  // The minus sign is not counted as a digit when the commas are placed.
  EXPECT_EQ(atsCommas(-1000), "-1,000");
  EXPECT_EQ(atsCommas(999), "999");
}
}  // namespace
}  // namespace ov::ats
