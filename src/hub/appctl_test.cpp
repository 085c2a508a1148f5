#include "hub/appctl.h"
#include <gtest/gtest.h>
#include "fake_hub_appctl.h"
#include "hub/hub_hooks.h"
#include "hub/bus_handlers.h"
#include "hub/kinds_test_util.h"
namespace ov::hub {
namespace {
using namespace testing;
using bridge::Field;
using fakehub::AppCtlQueue;
using std::chrono::seconds;

TEST(AppCtlText, Normalised) {
  EXPECT_EQ(appCtlText("  move \t to\r\n\n field 3  "), "move to field 3");
  EXPECT_EQ(appCtlText(std::string(300, 'x')), std::string(200, 'x'));
  std::string e;
  for (int i = 0; i < 250; ++i) e += "\xc3\xa9";
  EXPECT_EQ(appCtlText(e).size(), 400u);  // 200 characters, not bytes
  EXPECT_EQ(appCtlText(""), "");
}

struct RelayTest : KindTest {
  AppCtlRelay::Clock::time_point t = AppCtlRelay::Clock::time_point() + std::chrono::hours(1);
  AppCtlRelay relay{[this] { return t; }};
  std::unique_ptr<AppCtlQueue> q;
  void SetUp() override {
    KindTest::SetUp();
    q = std::make_unique<AppCtlQueue>(hub);
    q->setHoldLimit(std::chrono::milliseconds(50));
  }
  AppCtlInput on() {
    AppCtlInput in;
    in.cfg = c;
    in.G = G;
    in.found = true;
    return in;
  }
  fs::path file() const { return hostDir() / "appctl" / "cmds.xml"; }
  std::string doc() const { return readDoc(file()); }
  static json cmd(const std::string& id, const std::string& act = "go", const std::string& target = "f1", const std::string& text = "") {
    return {{"id", id}, {"act", act}, {"target", target}, {"text", text}};
  }
};

TEST_F(RelayTest, CommandsSequenceAndExpiry) {
  q->push(cmd("c1", "plant", "field 3", "  wheat\n now "));
  q->push(cmd(std::string(41, 'i')));
  q->push(cmd("c2", std::string(21, 'a')));
  q->push(cmd("c3", "go", std::string(49, 't')));
  q->push(cmd("c4", "go", "f", std::string(1201, 'x')));
  q->push(cmd("c5", "say", "all", std::string(300, 'y')));
  q->push(cmd(""));
  EXPECT_EQ(relay.pass(on()).count(), 0);
  std::string d = doc();
  for (const char* absent : {"\"c2\"", "\"c3\"", "\"c4\"", "iiiiiiiiii"}) EXPECT_EQ(d.find(absent), std::string::npos) << absent;
  EXPECT_NE(d.find("<appctl watch=\"0\" seq=\"1\">"), std::string::npos) << d;
  EXPECT_NE(d.find("<cmd id=\"c1\" act=\"plant\" target=\"field 3\" text=\"wheat now\">"), std::string::npos) << d;
  EXPECT_NE(d.find("text=\"" + std::string(200, 'y') + "\""), std::string::npos);
  EXPECT_EQ(d.find(std::string(201, 'y')), std::string::npos);
  EXPECT_EQ(hub.requests("GET", "/api/appctl/next").at(0).target, "/api/appctl/next?wait=20&watch=0");

  // Nothing new, nothing changed: no rewrite.
  t += seconds(30);
  relay.pass(on());
  EXPECT_NE(doc().find("seq=\"1\""), std::string::npos);
  // A new command is written after the first, with the next number.
  q->push(cmd("c6"));
  relay.pass(on());
  EXPECT_NE(doc().find("seq=\"2\""), std::string::npos);
  EXPECT_LT(doc().find("\"c1\""), doc().find("\"c6\""));
  // 90 s after arrival the first commands leave at the next poll; c6 stays.
  t += seconds(60);
  relay.pass(on());
  d = doc();
  EXPECT_NE(d.find("seq=\"3\""), std::string::npos) << d;
  EXPECT_EQ(d.find("\"c1\""), std::string::npos);
  EXPECT_NE(d.find("\"c6\""), std::string::npos);
  expectGolden("appctl/cmds.xml", d);
}

TEST_F(RelayTest, WatchAndSignOut) {
  q->setWatch(true);
  relay.pass(on());
  EXPECT_NE(doc().find("watch=\"1\" seq=\"1\""), std::string::npos) << doc();
  relay.pass(on());
  EXPECT_EQ(hub.requests("GET", "/api/appctl/next").at(1).query("watch"), "1");
  EXPECT_NE(doc().find("seq=\"1\""), std::string::npos);  // nothing changed

  AppCtlInput out = on();
  out.cfg.HubToken.clear();
  size_t polls = q->polls();
  EXPECT_EQ(relay.pass(out), kAppCtlParked);
  EXPECT_NE(doc().find("watch=\"0\" seq=\"2\""), std::string::npos) << doc();
  relay.pass(out);
  EXPECT_NE(doc().find("seq=\"2\""), std::string::npos);
  EXPECT_EQ(q->polls(), polls);

  // The other ways of being off poll nothing either. Without the game's folder (or a
  // Hub) the loop waits for its wake; the stand-in folder and the idle program are
  // looked at again after a pause.
  for (int i = 0; i < 3; ++i) {
    AppCtlInput o = on();
    if (i == 0) o.found = false;
    if (i == 1) o.beamFallback = true;
    if (i == 2) o.idle = true;
    EXPECT_EQ(relay.pass(o), i == 0 ? kAppCtlParked : std::chrono::milliseconds(seconds(10))) << i;
  }
  AppCtlInput noHub = on();
  noHub.cfg.HubURL.clear();
  EXPECT_EQ(relay.pass(noHub), kAppCtlParked);
  EXPECT_EQ(q->polls(), polls);
}

// A relay with nothing to poll waits for its wake alone; the watch sends it once the
// settings name a Hub and its sign-in and the game's folder is known, and never to a
// relay that polls or pauses.
TEST_F(RelayTest, TheWatchWakesAWaitingRelayOnceItCanPoll) {
  struct Row {
    bool hub, token, folder;
    bool passFirst;  // a pass in this state before the watch looks
    bool idle;       // that pass sees the program idle
    bool woken;
  };
  const Row rows[] = {
      {false, true, true, true, false, false},  // no Hub: the relay waits, the watch leaves it
      {true, true, true, false, false, true},   // a Hub set meanwhile: woken
      {true, false, true, true, false, false},  // signed out: waits again
      {true, true, true, false, false, true},   // signed in: woken
      {true, true, false, true, false, false},  // no game folder: waits again
      {true, true, true, false, false, true},   // the folder found: woken
      {true, true, true, true, false, false},   // the pass the wake starts polls; a polling relay is left alone
      {true, true, true, true, true, false},    // idle: it pauses, and is not woken
  };
  Wake wake;
  for (const Row& r : rows) {
    AppCtlInput in = on();
    if (!r.hub) in.cfg.HubURL.clear();
    if (!r.token) in.cfg.HubToken.clear();
    in.found = r.folder;
    {
      auto& st = shell::state();
      std::scoped_lock l(st.mu);
      st.cfg = in.cfg;
      st.gameOK = r.folder;
    }
    if (r.passFirst) {
      in.idle = r.idle;
      relay.pass(in);
    }
    EXPECT_EQ(appCtlWatchPass(relay, wake), r.woken) << "hub " << r.hub << ", token " << r.token << ", folder " << r.folder;
    EXPECT_EQ(wake.take(), r.woken);
  }
}

TEST_F(RelayTest, PausesAfterFailures) {
  q->failNext(Reply::error(404, "not found"));
  EXPECT_EQ(relay.pass(on()), std::chrono::milliseconds(std::chrono::minutes(10)));
  q->failNext(Reply::error(500, "busy"));
  EXPECT_EQ(relay.pass(on()), std::chrono::milliseconds(seconds(10)));
  q->failNext(Reply::json({{"cmds", "nope"}}));
  EXPECT_EQ(relay.pass(on()), std::chrono::milliseconds(seconds(10)));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(relay.pass(on()).count(), 0);
}

TEST_F(RelayTest, FailedWriteKeepsTheCommands) {
  touch(hostDir() / "appctl", "a file where the folder goes");
  q->push(cmd("c1"));
  relay.pass(on());
  fs::remove(hostDir() / "appctl");
  q->push(cmd("c2"));
  relay.pass(on());
  std::string d = doc();
  EXPECT_NE(d.find("\"c1\""), std::string::npos) << d;
  EXPECT_NE(d.find("\"c2\""), std::string::npos) << d;
  EXPECT_NE(d.find("seq=\"1\""), std::string::npos) << d;
}

TEST_F(RelayTest, WaitsForQueuedCommands) {
  q->setHoldLimit(seconds(5));
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    q->push(cmd("late"));
  });
  relay.pass(on());
  later.join();
  EXPECT_NE(doc().find("\"late\""), std::string::npos);
}

// The program answers the stand-in folder check with the BeamNG bridge's own
// (app/wiring.cpp); here one folder stands for it.
struct AppCtlOpTest : KindTest {
  const fs::path beam = fs::path("/nowhere") / "beamng-data";
  void SetUp() override {
    KindTest::SetUp();
    hubHooks().isBeamFallback = [this](const fs::path& g) { return g == beam; };
  }
  void TearDown() override {
    hubHooks().isBeamFallback = nullptr;
    KindTest::TearDown();
  }
  Outcome op(const std::string& kind, std::vector<Field> f, const fs::path& g) {
    bridge::Request req;
    req.Kind = kind;
    req.Fields = std::move(f);
    Outcome o;
    try {
      handleAppCtlOp(g, o.reply, c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
};

TEST_F(AppCtlOpTest, ChecksInOrder) {
  hub.fallback(Reply::json({}));
  struct Case { std::string kind; std::vector<Field> f; std::string hubAddr; fs::path g; const char* error; } cases[] = {
      {"appCtlResult", {{"as", "anna"}}, "", G, "not connected to a Ostrevane Hub server"},
      {"appCtlResult", {{"as", "anna"}}, hub.url(), "", "only the game running Ostrevane Vorn can do this"},
      {"appCtlResult", {{"state", "sent"}}, hub.url(), "", "FS25 only"},
      {"appCtlResult", {{"state", "sent"}}, hub.url(), beam, "FS25 only"},
      {"appCtlResult", {{"state", "done"}}, hub.url(), G, "bad state"},
      {"appCtlState", {{"json", std::string(65537, ' ')}}, hub.url(), G, "too big"},
      {"appCtlState", {{"json", "[1]"}}, hub.url(), G, "bad state"},
      {"appCtlState", {{"json", "null"}}, hub.url(), G, "bad state"},
      {"appCtlState", {{"json", "{"}}, hub.url(), G, "bad state"},
      {"appCtlOther", {}, hub.url(), G, "unknown"},
  };
  for (auto& cs : cases) {
    c.HubURL = cs.hubAddr;
    EXPECT_EQ(op(cs.kind, cs.f, cs.g).error, cs.error) << cs.kind << " " << cs.error;
  }
  // A program that did not fill the check says so instead of acting on any folder.
  hubHooks().isBeamFallback = nullptr;
  EXPECT_EQ(op("appCtlResult", {{"state", "sent"}}, G).error,
            "the BeamNG stand-in folder check is not wired (hubHooks().isBeamFallback)");
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(AppCtlOpTest, ResultAndState) {
  hub.fallback(Reply::json({}));
  std::string longId(41, 'i'), longText(161, 't');
  auto o = op("appCtlResult", {{"id", longId}, {"state", "applied"}, {"text", longText}, {"as", "host"}}, G);
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  EXPECT_EQ(hub.requests("POST", "/api/appctl/result").at(0).json,
            json({{"id", std::string(39, 'i') + "…"}, {"state", "applied"}, {"text", std::string(159, 't') + "…"}}));
  ASSERT_EQ(op("appCtlResult", {{"id", std::string(40, 'i')}, {"state", "failed"}, {"text", std::string(160, 't')}}, G).error, "");
  EXPECT_EQ(hub.requests("POST", "/api/appctl/result").at(1).json["id"], std::string(40, 'i'));
  EXPECT_EQ(hub.requests("POST", "/api/appctl/result").at(1).json["text"], std::string(160, 't'));

  std::string big = "{\"a\":\"" + std::string(65536 - 8, 'x') + "\"}";
  ASSERT_EQ(big.size(), 65536u);
  ASSERT_EQ(op("appCtlState", {{"json", big}}, G).error, "");
  ASSERT_EQ(op("appCtlState", {{"json", "{\"money\":5}"}}, G).error, "");
  EXPECT_EQ(hub.requests("POST", "/api/appctl/state").at(1).json, json({{"state", {{"money", 5}}}}));
  hub.on("POST", "/api/appctl/state", Reply::error(409, "not watching"));
  EXPECT_EQ(op("appCtlState", {{"json", "{}"}}, G).error, "not watching");
}
}  // namespace
}  // namespace ov::hub
