/*
 * Tests the session layer in two ways: over a real socket pair with a fake plugin at the far end,
 * and by calling handleLine directly with chosen times. The session tests begin with an AtsEnv,
 * because connection state, clock and request handler are global. Messages pass through other
 * threads, so the tests wait for an answer or poll the shared state before they check anything.
 * The last test needs none of this and feeds the line reader from memory.
 */
#include "games/ats/session.h"
#include <atomic>
#include <condition_variable>
#include <sys/socket.h>
#include <thread>
#include <gtest/gtest.h>
#include "fake_plugin.h"
#include "games/ats/ats_test_env.h"
#include "games/ats/services.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::AtsEnv;
using testing::eventually;
using testtools::FakePlugin;
using namespace std::chrono_literals;

// One connection served in the background over a socket pair; the test holds the plugin end.
struct Conn {
  std::unique_ptr<FakePlugin> plugin;
  std::thread served;
  // The server thread owns one end through the stream, the fake plugin the other. With read set to
  // false the plugin leaves incoming bytes in the socket, so it fills up.
  explicit Conn(bool read = true) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
    auto stream = std::make_shared<platform::PipeConn>(sv[0]);
    served = std::thread([stream] { atsServeConn(stream, "fake.exe"); });
    plugin = std::make_unique<FakePlugin>(sv[1], read);
  }
  ~Conn() { end(); }
  void end() {
    // Lets a test end the connection itself and the destructor call this again; destroying a
    // thread that is still joinable would terminate the program.
    if (!served.joinable()) return;
    // Shutting the plugin's sending side makes the server's read return 0, which ends its loop.
    // Without it the join would wait for ever.
    plugin->closeWrite();
    served.join();
  }
  FakePlugin* operator->() { return plugin.get(); }
};


// Returns a copy made under the lock, or an empty hello when no session is current.
atsHello currentHello() {
  std::scoped_lock l(atsMu());
  return atsState().current ? atsState().current->hello : atsHello{};
}

// Covers a known but unserved game, the served one and an unknown name, which is stored as "ats".
// The second part checks how long fields are cut.
TEST(AtsSession, HelloIsCleanedLoggedAndAnsweredWithCfg) {
  AtsEnv env;
  struct Case { std::string game, stored, line; } cases[] = {
      {"ETS2", "ets2", "ATS: Euro Truck Simulator 2 isn't supported yet - the plugin stays quiet there"},
      {"ats", "ats", "ATS: plugin 1.0.0 says hello (American Truck Simulator 1.50, dx11)"},
      {"farm", "ats", "ATS: plugin 1.0.0 says hello (American Truck Simulator 1.50, dx11)"},
  };
  for (auto& c : cases) {
    // Made inside the loop, so one connection is fully ended before the next case begins.
    Conn conn;
    conn->hello(c.game);
    // The hello is stored and logged before cfg is sent, so once cfg arrives the checks below need
    // no polling.
    auto cfg = conn->waitT("cfg");
    ASSERT_TRUE(cfg) << c.game;
    EXPECT_EQ(*cfg, json::parse(R"({"t":"cfg","hotkey":"F7","scale":1.0,"overlay":true,"tmp":false,"tmpAllow":false})"));
    EXPECT_EQ(currentHello().game, c.stored);
    EXPECT_TRUE(env.logged(c.line)) << c.line;
    EXPECT_EQ(atsActive(), c.stored == "ats");
  }
  Conn conn;
  conn->send({{"t", "hello"}, {"plugin", "1234567890123456789012345"}, {"api", "DX11-Extra-Long"},
              {"overlay", "FAILED"}, {"proto", 3}});
  ASSERT_TRUE(conn->waitT("cfg"));
  atsHello h = currentHello();
  // The limit counts the ellipsis: 25 characters cut to 20 leave 19 digits and the mark. In the
  // same way the api text, limited to 10, keeps 9 characters.
  EXPECT_EQ(h.plugin, "1234567890123456789\u2026");
  EXPECT_EQ(h.api, "dx11-extr\u2026");
  EXPECT_EQ(h.overlay, "failed");
  EXPECT_EQ(h.toJSON(), json::parse(R"({"plugin":"1234567890123456789…","game":"ats","gameVer":"","sdk":"",
    "api":"dx11-extr…","proto":3,"overlay":"failed"})"));
}

TEST(AtsSession, TelemetryGateCurrentAndActiveWindow) {
  AtsEnv env;
  // A descriptor of -1 will do, as telemetry and phone messages are not answered and nothing is
  // written to it.
  auto s = std::make_shared<atsSession>(std::make_shared<platform::PipeConn>(-1), "x");
  const std::string tele = R"({"t":"tele","truck":{"speed":3},"paused":false})";
  Steady::time_point t0{std::chrono::hours(1000)};
  s->handleLine(tele, t0);
  s->handleLine(tele, t0 + 300ms);  // inside the gate: dropped entirely
  {
    std::scoped_lock l(atsMu());
    EXPECT_EQ(atsState().current, s);  // first telemetry with no current session
    EXPECT_EQ(*atsState().lastSeen, t0);
  }
  // Measured from t0, the last message kept, and not from the dropped one at 300 ms. Exactly 450
  // ms is already outside the gate.
  s->handleLine(tele, t0 + 450ms);
  {
    std::scoped_lock l(atsMu());
    EXPECT_EQ(*atsState().lastSeen, t0 + 450ms);
    EXPECT_FALSE(atsState().latestTele->job);  // no job object: no delivery
  }
  // A session that sent no hello counts as the first row, which is served.
  EXPECT_TRUE(atsActiveAt(t0 + 450ms + 29s));
  // The window is open at its end: 29 s after the last message still counts, 30 s does not.
  EXPECT_FALSE(atsActiveAt(t0 + 450ms + 30s));
  // The phone flag: absent changes nothing, false clears it and counts as hearing.
  s->handleLine(R"({"t":"phone","open":true})", t0 + 1s);
  s->handleLine(R"({"t":"phone"})", t0 + 2s);
  {
    std::scoped_lock l(atsMu());
    EXPECT_TRUE(atsState().phoneOpen);
    // The message at 2 s had no "open" key, so the time of the one before it still stands.
    EXPECT_EQ(*atsState().lastSeen, t0 + 1s);
  }
  s->handleLine(R"({"t":"phone","open":false})", t0 + 3s);
  std::scoped_lock l(atsMu());
  EXPECT_FALSE(atsState().phoneOpen);
  EXPECT_EQ(*atsState().lastSeen, t0 + 3s);
}

// Inside the gate a line is skipped unread only when its last top-level "t" is plainly
// "tele"; every other line is read in full, as a decoder reads duplicate keys, escapes
// and nesting.
TEST(AtsSession, InsideTheGateOnlyPlainTelemetryIsSkippedUnread) {
  AtsEnv env;
  auto s = std::make_shared<atsSession>(std::make_shared<platform::PipeConn>(-1), "x");
  Steady::time_point t0{std::chrono::hours(1000)};
  // Opens the gate at t0. The eight cases follow 10 ms apart, the last at t0 + 80 ms, so all of
  // them fall inside the 450 ms.
  s->handleLine(R"({"t":"tele","truck":{"speed":3}})", t0);
  auto state = [] {
    std::scoped_lock l(atsMu());
    return std::make_pair(atsState().phoneOpen, *atsState().lastSeen);
  };
  bool open = false;
  auto at = t0, seen = t0;
  struct Case {
    const char* line;
    bool read;  // handled as the phone message it is
  } cases[] = {
      {R"({"t":"tele","t":"phone","open":true})", true},
      {R"({"truck":{"t":"tele"},"t":"phone","open":true})", true},
      {R"({"t":"tele","\u0074":"phone","open":true})", true},
      {R"({"t":"t\u0065le","t":"phone","open":true})", true},
      {R"( { "open" : true , "t" : "phone" } )", true},
      {R"({"t":"phone","open":true,"t":"tele"})", false},
      {R"({"open":true,"t":"phone","truck":{"t":"x"},"t":"tele"})", false},
      {R"({"t":"phone","open":true,"t":"tele"} trailing)", false},
  };
  for (const auto& c : cases) {
    at += 10ms;
    // Each line asks for the flag's other state, so a line read by mistake shows.
    const bool want = !open;
    std::string line = c.line;
    // The lines hold the word "true" once, as the value of "open", so replacing the first match
    // turns the request round.
    if (!want) line.replace(line.find("true"), 4, "false");
    s->handleLine(line, at);
    // The expected flag and time move just for lines that should be read; a skipped line must
    // leave both as they were.
    if (c.read) open = want, seen = at;
    auto [nowOpen, nowSeen] = state();
    EXPECT_EQ(nowOpen, open) << c.line;
    EXPECT_EQ(nowSeen, seen) << c.line;
  }
  std::scoped_lock l(atsMu());
  // The stored telemetry is still the first one, so no case was taken for new telemetry.
  EXPECT_EQ(atsState().latestTele->at, t0);
}

// Fills all eight slots with requests that block, checks that a ninth is refused, then releases
// them and checks that requests are taken again.
TEST(AtsSession, NinthRequestIsBusyUntilOneAnswers) {
  AtsEnv env;
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // Atomic because the handler runs on several request threads at once.
  std::atomic<int> running{0};
  atsReqFn = [&](const std::string& kind, const std::string& args) -> std::pair<json, std::string> {
    ++running;
    if (kind == "slow") {
      std::unique_lock l(mu);
      cv.wait(l, [&] { return release; });
    }
    return {{{"kind", kind}, {"args", args}}, ""};
  };
  Conn conn;
  for (int i = 0; i < 8; ++i) conn->req("r" + std::to_string(i), "slow");
  // Waits until all eight are inside the handler, so the ninth surely finds the slots taken.
  ASSERT_TRUE(eventually([&] { return running == 8; }));
  conn->req("r8", "fast");
  // This answer comes from the reader's thread, so it arrives although all eight request tasks are
  // blocked.
  auto busy = conn->waitRes("r8");
  ASSERT_TRUE(busy);
  EXPECT_EQ(*busy, json::parse(R"({"t":"res","id":"r8","ok":false,"data":{},"err":"busy - try again"})"));
  {
    // Changed under the mutex the waiters use; otherwise one could test the flag, miss the
    // notification and sleep on.
    std::scoped_lock l(mu);
    release = true;
  }
  cv.notify_all();
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(conn->waitRes("r" + std::to_string(i))) << i;
  conn->req("r9", "fast", json::array({1, "x"}));
  auto ok = conn->waitRes("r9");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["ok"], true);
  EXPECT_EQ((*ok)["data"]["args"], "[1,\"x\"]");  // raw arguments passed on as written
}

TEST(AtsSession, OversizedAnswersLinesAndErrors) {
  AtsEnv env;
  atsReqFn = [](const std::string& kind, const std::string&) -> std::pair<json, std::string> {
    // 300,000 bytes is over the 262,144-byte line limit, so the answer is replaced by the error
    // checked below.
    if (kind == "big") return {{{"blob", std::string(300000, 'a')}}, ""};
    if (kind == "err") return {nullptr, std::string(310, 'e')};
    return {json::object(), ""};
  };
  Conn conn;
  conn->req("b1", "big");
  auto big = conn->waitRes("b1");
  ASSERT_TRUE(big);
  EXPECT_EQ(*big, json::parse(R"({"t":"res","id":"b1","ok":false,"data":{},
    "err":"too big for the game - try a smaller page"})"));
  conn->req("e1", "err");
  auto err = conn->waitRes("e1");
  ASSERT_TRUE(err);
  // Error texts are cut to 300 characters: 310 become 299 and the ellipsis.
  EXPECT_EQ((*err)["err"], std::string(299, 'e') + "\u2026");
  // A push of that size is not sent at all; a small one after it is.
  atsPush("news", {{"blob", std::string(300000, 'a')}});
  atsPush("news", {{"n", 1}});
  // The first push to arrive is the small one, which shows the big one was dropped and not sent
  // late. The answers received above prove the session was registered, so the pushes had somewhere
  // to go.
  auto push = conn->waitT("push");
  ASSERT_TRUE(push);
  EXPECT_EQ((*push)["data"]["n"], 1);
  // A 300,000-byte line is skipped; the next line is handled normally.
  conn->sendRaw("{\"t\":\"req\",\"id\":\"long\",\"kind\":\"x\",\"args\":\"" + std::string(300000, 'z') + "\"}\n");
  conn->req("after", "x");
  // Lines are read in order, so this answer shows the reader is past the long line. The short wait
  // that follows is then enough to see that "long" gets none.
  ASSERT_TRUE(conn->waitRes("after"));
  EXPECT_FALSE(conn->waitRes("long", 200ms));
}

TEST(AtsSession, BadLinesAreDroppedAndTheSessionGoesOn) {
  AtsEnv env;
  atsReqFn = [](const std::string&, const std::string&) -> std::pair<json, std::string> { return {json::object(), ""}; };
  Conn conn;
  // 5,000 levels is far over the 128 allowed, so the line is refused before it reaches the parser.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const std::string lines[] = {
      "not json\n",
      std::string("{\"t\":\"req\",\"id\":\"u\",\"kind\":\"\xff\"}\n"),
      std::string("{\"t\":\"req\",\"id\":\"n\0\",\"kind\":\"k\"}\n", 34),
      "\r\n",
      "   \n",
      "{\"t\":\"req\",\"id\":\"d\",\"args\":" + deep + "}\n",
      "{\"t\":\"tele\",\"truck\":{\"speed\":1e400}}\n",
      "{\"t\":\"req\",\"id\":5}\n",
      "{\"t\":\"phone\",\"open\":\"yes\"}\n",
      "{\"t\":\"tele\",\"truck\":[1]}\n",
      "[\"t\",\"req\"]\n",
      "{\"t\":\"unknown\",\"x\":1}\n",
      "{\"t\":\"event\",\"kind\":\"delivered\"}\n",
      std::string(kLineLimit + 1, 'x') + "\n",
  };
  for (auto& l : lines) conn->sendRaw(l);
  // A request with 201 keys in its arguments is wide but not deep, and must be accepted.
  std::string wide = "{\"t\":\"req\",\"id\":\"w\",\"kind\":\"k\",\"args\":{";
  // The first key goes without a comma before it, giving "0":0,"1":1 and so on.
  for (int i = 0; i < 201; ++i) wide += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
  conn->sendRaw(wide + "}}\n");
  // Two carriage returns before the line feed are both cut.
  conn->sendRaw("{\"t\":\"req\",\"id\":\"last\",\"kind\":\"k\"}\r\r\n");
  ASSERT_TRUE(conn->waitRes("w"));
  // With "last" answered the reader has gone through all the bad lines, so brief waits for their
  // ids suffice.
  ASSERT_TRUE(conn->waitRes("last"));
  for (const char* id : {"u", "n", "d"}) EXPECT_FALSE(conn->waitRes(id, 50ms)) << id;
  // A last line without its line feed is still handled before the end.
  conn->sendRaw("{\"t\":\"phone\",\"open\":true}");
  // Joins the server thread, so the state below has settled and needs no polling.
  conn.end();
  std::scoped_lock l(atsMu());
  EXPECT_TRUE(atsState().sessions.empty());
  // None of the bad lines made the session current, so nothing cleared the flag the
  // last line set.
  EXPECT_FALSE(atsState().current);
  EXPECT_TRUE(atsState().phoneOpen);
}

// Two plugins are connected and the second becomes current. When it ends, the first stays
// registered but does not move up until it sends telemetry.
TEST(AtsSession, EndingTheCurrentSessionLeavesNoneCurrent) {
  AtsEnv env;
  Conn a, b;
  a->hello();
  ASSERT_TRUE(a->waitT("cfg"));
  b->hello();
  ASSERT_TRUE(b->waitT("cfg"));  // the newest hello wins
  b->phone(true);
  // Phone messages get no answer, so the shared state is polled instead.
  ASSERT_TRUE(eventually([] {
    std::scoped_lock l(atsMu());
    return atsState().phoneOpen;
  }));
  b.end();
  {
    std::scoped_lock l(atsMu());
    EXPECT_FALSE(atsState().current);
    EXPECT_FALSE(atsState().phoneOpen);
    EXPECT_EQ(atsState().sessions.size(), 1u);
    EXPECT_TRUE(atsState().lastSeen);  // kept
  }
  // False although lastSeen is recent, because no session is current.
  EXPECT_FALSE(atsActive());
  a->tele();
  // Telemetry from the remaining plugin fills the empty place, which makes the connector active
  // again.
  ASSERT_TRUE(eventually([] { return atsActive(); }));
  EXPECT_EQ(atsPipeState()["sessions"], 1);
}

TEST(AtsSession, FullQueueCountsDropsAndAPluginThatNeverReads) {
  AtsEnv env;
  Conn conn(false);  // the plugin never reads
  conn->hello();
  ASSERT_TRUE(eventually([] { return atsHasSession() && atsActive(); }));
  // 200,000 bytes stays under the line limit, so these pushes are refused for want of room and not
  // for their size.
  json big = {{"blob", std::string(200000, 'q')}};
  for (int i = 0; i < 400; ++i) atsPush("x", big);
  // The queue holds 128 lines, so of 400 pushes, about 80 MB, whatever neither the queue nor the
  // socket takes is counted here.
  EXPECT_GT(atsPipeState()["drops"].get<int64_t>(), 0);
  // The server's reader sees the end first and then closes the stream, which frees the blocked
  // writer so it can be joined.
  conn.end();  // ends although the writer is stuck on a full socket
  EXPECT_FALSE(atsHasSession());
}

// Changes one setting at a time to show which one decides whether the overlay is on.
TEST(AtsSession, EventBeforeTelemetryAndCfgFollowsSettings) {
  AtsEnv env;
  atsSave([](atsSettings& s) {
    s.Hotkey = "Ctrl+P";
    s.Scale = 3;
  });
  env.setProcs({"truckersmp.exe"});
  // The saved scale of 3 goes out as 1.0, and the running process turns the overlay off because it
  // has not been allowed.
  EXPECT_EQ(atsCfgMsg(),
            json::parse(R"({"t":"cfg","hotkey":"Ctrl+P","scale":1.0,"overlay":false,"tmp":true,"tmpAllow":false})"));
  atsSave([](atsSettings& s) { s.TMPAllow = true; });
  EXPECT_EQ(atsCfgMsg()["overlay"], true);
  atsSave([](atsSettings& s) { s.OverlayOff = true; });
  // OverlayOff wins even with TMPAllow set in the step before.
  EXPECT_EQ(atsCfgMsg()["overlay"], false);
  // An answer's data must be an object, so an array is replaced by {}.
  EXPECT_EQ(json(atsRes("i", json::array({1}), "")["data"]), json::object());
}

TEST(AtsReadLine, PiecesLimitsAndEnds) {
  // A stream from memory that gives at most one part per read, so the test decides where lines are
  // split. It answers 0, the end of the stream, once the parts are used up.
  struct Chunks : platform::ByteStream {
    std::vector<std::string> parts;
    size_t i = 0;
    size_t read(char* b, size_t n) override {
      if (i == parts.size()) return 0;
      std::string& p = parts[i];
      size_t k = std::min(n, p.size());
      std::memcpy(b, p.data(), k);
      // A part larger than the reader's buffer would be handed over in several reads; the index
      // moves on when it is empty.
      p.erase(0, k);
      if (p.empty()) ++i;
      return k;
    }
    void write(std::string_view) override {}
    void close() override {}
  };
  Chunks c;
  // The first line spans two reads. The ten x's are over 8 + 1 bytes, so that line is dropped, but
  // its line feed comes with the next part, and "ok" must then be read from what is left in the
  // buffer.
  c.parts = {"ab", "c\r\n", std::string(10, 'x'), "\nok\n", "tail"};
  LineReader r(c);
  auto l1 = atsReadLine(r, 8);
  EXPECT_EQ(l1.line, "abc");
  auto l2 = atsReadLine(r, 8);
  EXPECT_TRUE(l2.tooLong);
  EXPECT_EQ(atsReadLine(r, 8).line, "ok");
  auto l4 = atsReadLine(r, 8);
  EXPECT_EQ(l4.line, "tail");
  // "tail" has no line feed, so the reader asks for more and meets the end: text and stop come
  // back together.
  EXPECT_TRUE(l4.stop);
  // Exactly at the limit is kept.
  Chunks e;
  // Nine bytes with the line feed, the most a limit of 8 lets through.
  e.parts = {std::string(8, 'y') + "\n"};
  LineReader r2(e);
  EXPECT_EQ(atsReadLine(r2, 8).line, std::string(8, 'y'));
}
}  // namespace
}  // namespace ov::ats
