/*
 * Drives the voice window's HTTP routes in-process and checks both the replies and the voice state
 * they leave behind. Each test builds a VoxRoutes fixture, whose call sends one request through a
 * real Mux, while the test clock of OnlineEnv ages a window without sleeping. The long-poll tests
 * do use real threads and real time, and they change the global voxWaitLimit, so they set it back
 * at their end. Outgoing traffic is met by canned answers or by a FakeHub.
 */
#include "world/online/vox_routes.h"
#include <gtest/gtest.h>
#include <future>
#include <thread>
#include "base/files.h"
#include "base/route_test_util.h"
#include "fake_hub.h"
#include "shell/state.h"
#include "world/online/online_test_env.h"
#include "world/services.h"
namespace ov::world {
namespace {
using namespace testing;
using namespace std::chrono_literals;
using http::testing::serveCall;

struct VoxRoutes {
  OnlineEnv e;
  http::Mux mux;
  // Taken once the environment is up; the destructor body puts it back before any member is torn
  // down, so a test may swap the shared configuration.
  shell::Config savedCfg = shell::c0();
  VoxRoutes() { voxRoutes(mux); }
  ~VoxRoutes() {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = savedCfg;
  }
  http::Response call(std::string method, const std::string& target, std::string body = "",
                      const std::string& origin = "") {
    return serveCall(mux, std::move(method), target, std::move(body), origin);
  }
  int64_t seq() {
    std::lock_guard lk(voxMutex());
    return voxStateLocked().seq;
  }
};

TEST(VoxRoutes, GuardsAndShapes) {
  VoxRoutes v;
  // Three kinds of refusal: 403 for a foreign origin or the wrong method, plain 400 for a body of
  // the wrong shape or size, and 400 with a JSON error for a well-formed act that names nobody or
  // an unknown action.
  struct Case {
    const char* method;
    std::string target, body, origin;
    int status;
    std::string text;
  } cases[] = {
      {"GET", "/api/vox/state", "", "http://evil.example", 403, "no\n"},
      {"GET", "/api/vox/set", "", "", 403, "no\n"},
      {"POST", "/api/vox/vstate", "[]", "", 400, "bad request\n"},
      {"POST", "/api/vox/vstate", "null", "", 400, "bad request\n"},
      {"POST", "/api/vox/vstate", R"({"tab":""})", "", 400, "bad request\n"},
      {"POST", "/api/vox/vstate", R"({"tab":"t","conn":[1]})", "", 400, "bad request\n"},
      {"POST", "/api/vox/set", "{\"mode\":\"" + std::string(5000, 'x') + "\"}", "", 400, "bad request\n"},
      {"POST", "/api/vox/act", R"({"action":"block","who":5})", "", 400, "bad request\n"},
      {"POST", "/api/vox/act", R"({"action":"block"})", "", 400, R"({"error":"who?"})"},
      {"POST", "/api/vox/act", R"({"action":"hug","who":"a"})", "", 400, R"({"error":"unknown action"})"},
  };
  for (auto& k : cases) {
    auto r = v.call(k.method, k.target, k.body, k.origin);
    EXPECT_EQ(r.status, k.status) << k.target << " " << k.body.substr(0, 40);
    EXPECT_EQ(r.body, k.text) << k.target;
  }
  auto js = v.call("GET", "/voxui.js");
  EXPECT_EQ(http::testing::header(js, "Cache-Control"), "no-cache");
}

TEST(VoxRoutes, WaitAndSet) {
  VoxRoutes v;
  voxWaitLimit = 300ms;
  // Even an empty set raises seq by one, so seven of them give 7.
  for (int i = 0; i < 7; i++) v.call("POST", "/api/vox/set", "{}");
  ASSERT_EQ(v.seq(), 7);
  auto now = v.call("GET", "/api/vox/wait?seq=5");
  EXPECT_EQ(json::parse(now.body)["seq"], 7);
  EXPECT_EQ(http::testing::header(now, "Cache-Control"), "no-store");
  // Held until the limit with nothing changing, woken by a set.
  auto held = v.call("GET", "/api/vox/wait?seq=7");
  EXPECT_EQ(json::parse(held.body)["seq"], 7);
  voxWaitLimit = 10s;
  auto waiter = std::async(std::launch::async, [&] { return v.call("GET", "/api/vox/wait?seq=7"); });
  // The set is repeated every 50 ms because the waiter may not have begun to wait yet; a set made
  // before it starts raises seq past 7 just the same, so either order ends the loop.
  while (waiter.wait_for(50ms) != std::future_status::ready) {
    v.call("POST", "/api/vox/set", R"({"mode":"ptt","sens":150,"pan":true,"mute":{"who":"p1","on":true}})");
  }
  json w = json::parse(waiter.get().body);
  EXPECT_GE(w["seq"], 8);
  EXPECT_EQ(w["mode"], "ptt");
  EXPECT_EQ(w["sens"], 100);
  EXPECT_EQ(w["pan"], true);
  EXPECT_EQ(w["localMute"], (json{{"p1", true}}));
  voxWaitLimit = 15s;
}

TEST(VoxRoutes, AtMost32Waits) {
  VoxRoutes v;
  voxWaitLimit = 20s;
  // Declared after v, so these futures go first: the destructor of a std::async future waits for
  // its call, which uses v.
  std::vector<std::future<http::Response>> held;
  for (int i = 0; i < kVoxWaitsMax; i++)
    held.push_back(std::async(std::launch::async, [&] { return v.call("GET", "/api/vox/wait?seq=0"); }));
  // Once all 32 hold, one more answers at once with the current values.
  while (voxWaitsHeld() < kVoxWaitsMax) std::this_thread::sleep_for(5ms);
  http::Response extra = v.call("GET", "/api/vox/wait?seq=0");
  EXPECT_EQ(json::parse(extra.body)["seq"], 0);
  v.call("POST", "/api/vox/set", "{}");  // wakes every waiter
  for (auto& h : held) EXPECT_EQ(json::parse(h.get().body)["seq"], 1);
  voxWaitLimit = 15s;
}

TEST(VoxRoutes, WindowOwnership) {
  VoxRoutes v;
  {
    std::lock_guard lk(voxMutex());
    // Without a folder voxWriteLocked writes nothing, and the last check reads vox.xml.
    voxStateLocked().folder = v.e.dir.path() / "ex";
  }
  auto owner = [&](const std::string& body) { return json::parse(v.call("POST", "/api/vox/vstate", body).body)["owner"]; };
  EXPECT_EQ(owner(R"({"tab":"A","state":"on","mic":"weird","conn":{"p1":"connected"},"talking":["p1"],"self":true})"), true);
  {
    std::lock_guard lk(voxMutex());
    EXPECT_EQ(voxStateLocked().mic, "off");
    EXPECT_FALSE(voxStateLocked().selfTalk);  // muted: not live
  }
  // A reported 2 s ago, inside the 5 s a window stays alive, so B is refused; 4 s later A's report
  // is 6 s old and B takes over.
  v.e.now += 2s;
  EXPECT_EQ(owner(R"({"tab":"B","state":"on"})"), false);
  v.e.now += 4s;
  EXPECT_EQ(owner(R"({"tab":"B","state":"on"})"), true);
  EXPECT_EQ(owner(R"({"tab":"B","state":"closed"})"), false);
  {
    std::lock_guard lk(voxMutex());
    EXPECT_FALSE(voxWindowOpenLocked());
  }
  EXPECT_NE(readFile(v.e.dir.path() / "ex" / "vox.xml").value_or("").find("win=\"none\""), std::string::npos);
}

TEST(VoxRoutes, ReportBlockAndSignals) {
  VoxRoutes v;
  v.e.answersInTurn({{200, "{}"}});
  // "Voice: " takes 7 bytes, so 293 of the 400 n's fit in the 300-byte limit.
  json r = json::parse(v.call("POST", "/api/vox/act", json{{"action", "report"}, {"who", "p1"}, {"note", std::string(400, 'n')}}.dump()).body);
  EXPECT_EQ(r["message"], "Thanks. Staff will look at it. (No audio is ever recorded: staff see who, when and where.)");
  std::string note = v.e.seen.back().body->at("note");
  EXPECT_EQ(note.size(), 300u);
  EXPECT_EQ(note.substr(0, 8), "Voice: n");
  // é is two bytes in UTF-8, so a size of 300 here shows the limit counts bytes, not characters.
  EXPECT_EQ(voxAct("report", "p1", "  é" + std::string(300, 'x'), v.e.c).size() > 0, true);
  EXPECT_EQ(v.e.seen.back().body->at("note").get<std::string>().size(), 300u);
  v.e.answersInTurn({{403, "{}"}});
  // With no error text in the body the message falls back to the status code.
  EXPECT_EQ(errorOf([&] { voxAct("report", "p1", "", v.e.c); }), "the server said 403");

  v.e.answersInTurn({{409, "{}"}});
  auto s = v.call("POST", "/api/vox/signal", R"({"to":"p2","kind":"offer","data":"{}"})");
  // The upstream 409 isn't passed through: the window gets 502 and a fixed text.
  EXPECT_EQ(s.status, 502);
  EXPECT_EQ(s.body, R"({"error":"the server didn't take it"})");
  EXPECT_EQ(*v.e.seen.back().body, (json{{"to", "p2"}, {"kind", "offer"}, {"data", "{}"}}));
  v.e.answersInTurn({{200, "{}"}});
  EXPECT_EQ(v.call("POST", "/api/vox/signal", R"({"to":"p2"})").body, "{}");

  // Block and the signal fetch go through the Hub client.
  fakehub::FakeHub hub;
  shell::Config c;
  c.HubURL = hub.url();
  c.HubToken = "tok";
  c.HubFor = hub.url();
  {
    std::scoped_lock l(shell::state().mu);
    // The signal route is given no settings by its caller, unlike voxAct, so the fake Hub has to
    // be put into the shared configuration.
    shell::state().cfg = c;
  }
  hub.on("POST", "/api/friends/block", fakehub::Reply::error(403, "can't block staff"));
  EXPECT_EQ(errorOf([&] { voxAct("block", "p9", "", c); }), "can't block staff");
  hub.on("POST", "/api/friends/block", fakehub::Reply::json(json::object()));
  EXPECT_EQ(voxAct("block", "p9", "", c), "Blocked. You won't hear or see each other in the World.");
  EXPECT_EQ(json::parse(hub.requests("POST", "/api/friends/block").back().body), (json{{"id", "p9"}}));
  {
    std::lock_guard lk(voxMutex());
    // A block that succeeds also mutes the player locally.
    EXPECT_EQ(voxStateLocked().saved.localMute.count("p9"), 1u);
  }
  hub.on("GET", "/api/world/vox/signal", fakehub::Reply::json({{"signals", {{{"seq", 3}, {"from", "p2"}}}}}));
  auto got = v.call("GET", "/api/vox/signal?after=2");
  EXPECT_EQ(json::parse(got.body)["signals"][0]["seq"], 3);
  EXPECT_EQ(hub.requests("GET", "/api/world/vox/signal").back().target, "/api/world/vox/signal?after=2");
}
}  // namespace
}  // namespace ov::world
