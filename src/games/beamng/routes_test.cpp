/*
 * Drives the whole route table in process, without a server or a game. The Routes fixture fixes
 * the game folder, puts a scripted dispatcher in place of the real one and sends requests straight
 * to the handler through call(). The shell state, the dispatcher, the feed and hold timings and
 * the music cache are shared by the process, so the fixture and the tests set some of them back.
 * Streamed replies come back unrun: a test has to call the stream function itself, directly or
 * through streamed().
 */
#include <gtest/gtest.h>
#include "base/sync.h"
#include <atomic>
#include <thread>
#include "base/route_test_util.h"
#include "games/beamng/beam_test_env.h"
#include "games/beamng/requests.h"
#include "games/beamng/services.h"
#include "games/beamng/shots.h"
#include "base/image.h"
#include "base/jpeg_writer.h"

namespace ov::beamng {
namespace {
using nlohmann::json;
using testing::BeamEnv;
using testing::put;

// Kept outside the fixture: a request still running after its test reads it.
std::atomic<int> gDelayMs{0};

// The route table with a fixed game folder and a scripted dispatcher.
struct Routes {
  // Declared first because game is built from its root, and members are set up in this order and
  // destroyed in reverse.
  BeamEnv env;
  // Built before the game folder is set, which works because the handlers ask beamEnv() at each
  // request.
  http::Handler h = beamRoutes();
  fs::path game = env.root() / "game";
  fs::path ex;
  // Tests write r.delayMs, but the dispatcher reads the global behind it, which outlives the
  // fixture.
  std::atomic<int>& delayMs = gDelayMs;
  Routes() {
    fs::create_directories(game);
    {
      // gameOK makes beamEnv() skip its search and use this folder. The block ends before
      // beamEnv() is called below, as that takes the same lock.
      std::scoped_lock l(shell::state().mu);
      shell::state().game = game.string();
      shell::state().gameOK = true;
    }
    ex = beamEnv().exchange;
    // Captures nothing, so a late background run can't touch a destroyed fixture. It echoes the
    // client game and level, letting a test see which settings reached the dispatcher.
    beamDispatch = [](const fs::path&, const fs::path&, const shell::Config& c, const bridge::Request& r) {
      std::this_thread::sleep_for(std::chrono::milliseconds(gDelayMs.load()));
      bridge::Response res;
      res.ID = r.ID, res.Kind = r.Kind, res.OK = true;
      res.add("client", c.ClientGame + "/" + c.ClientLevel);
      return res;
    };
  }
  // Puts in a dispatcher that fails at once and restores the default timings, so delays and short
  // waits don't leak into the next test.
  ~Routes() {
    beamDispatch = [](const fs::path&, const fs::path&, const shell::Config&, const bridge::Request& r) {
      return bridge::Response{r.ID, r.Kind, false, "no dispatcher in this test", {}, {}};
    };
    setBeamFeedTiming({});
    setBeamHoldTiming({});
  }
  // Nothing is percent-decoded: "%2F" reaches the router as written.
  http::Response call(const std::string& method, const std::string& target, std::string body = "") {
    http::Request req;
    req.method = method;
    req.target = target;
    req.path = target.substr(0, target.find('?'));
    if (size_t q = target.find('?'); q != std::string::npos)
      for (std::string rest = target.substr(q + 1); !rest.empty();) {
        // "w=100&x" gives w as "100" and x as an empty value; each round cuts off one pair and its
        // "&".
        std::string kv = rest.substr(0, rest.find('&'));
        size_t eq = kv.find('=');
        req.query.emplace(kv.substr(0, eq), eq == std::string::npos ? "" : kv.substr(eq + 1));
        rest = rest.size() > kv.size() ? rest.substr(kv.size() + 1) : "";
      }
    req.body = std::move(body);
    http::Response res;
    h(req, res);
    return res;
  }
};

TEST(BeamRoutes, TableMethodsAndDocuments) {
  Routes r;
  put(r.ex / "calls.xml", "<calls><c n=\"A\"/></calls>");
  EXPECT_EQ(r.call("GET", "/v1/status").status, 200);
  auto res = r.call("GET", "/v1/calls");
  EXPECT_EQ(json::parse(res.body)["c"][0]["n"], "A");
  // A document that isn't there is still answered with JSON, marked _missing, rather than with an
  // error.
  EXPECT_EQ(json::parse(r.call("GET", "/v1/social").body), json({{"_tag", "social"}, {"_missing", true}}));
  EXPECT_EQ(json::parse(r.call("GET", "/v1/data/calls.xml").body)["_tag"], "calls");
  EXPECT_EQ(r.call("GET", "/v1/profile/..%2Fx.xml").status, 400);
  res = r.call("POST", "/v1/status");
  EXPECT_EQ(res.status, 405);
  // A GET route answers HEAD as well, so both are listed.
  EXPECT_EQ(http::testing::header(res, "Allow"), "GET, HEAD");
  EXPECT_EQ(r.call("GET", "/v1/nothing").status, 404);
  EXPECT_EQ(r.call("HEAD", "/v1/calls").status, 200);

  put(r.ex / "pics" / "a.png", "0123456789");
  res = r.call("GET", "/v1/file/pics/a.png");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(http::testing::header(res, "Content-Type"), "image/png");
  // A type that isn't served, a guest folder, a parent step and an empty path. A well-formed path
  // to a file that isn't there gives 404 instead, as checked below.
  for (const char* bad : {"/v1/file/pics/a.exe", "/v1/file/p/guest/a.png", "/v1/file/../a.png", "/v1/file/"}) {
    res = r.call("GET", bad);
    EXPECT_EQ(res.status, 400) << bad;
    EXPECT_EQ(json::parse(res.body)["error"], "bad path") << bad;
  }
  EXPECT_EQ(r.call("GET", "/v1/file/pics/none.png").status, 404);
}

TEST(BeamRoutes, RequestsPendingHoldAndAnswers) {
  Routes r;
  // The level set here is what shows up as "beamng/Utah" in the finished answer.
  setBeamSeen(std::chrono::system_clock::now(), "Utah");
  // Long enough that both the first reply and the read right after it should find the request
  // still pending.
  r.delayMs = 300;
  auto res = r.call("POST", "/v1/req", R"({"kind":"hello","fields":[["a","1"]]})");
  EXPECT_EQ(res.status, 202);
  json p = json::parse(res.body);
  EXPECT_EQ(p["pending"], true);
  std::string id = p["id"];
  EXPECT_EQ(r.call("GET", "/v1/ans/" + id).status, 202);
  // Polled until ready (at most 20 s), then the same answer on every read.
  json done;
  for (int i = 0; i < 200; i++) {
    res = r.call("GET", "/v1/ans/" + id);
    if (res.status == 200) {
      done = json::parse(res.body);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The inner json::array calls are needed: as plain braces, a list of pairs that start with a
  // string would become a JSON object.
  EXPECT_EQ(done, json({{"id", id}, {"kind", "hello"}, {"ok", true}, {"fields", json::array({json::array({"client", "beamng/Utah"})})}}));
  // Reading an answer does not use it up, so a phone that lost the reply can ask again.
  EXPECT_EQ(json::parse(r.call("GET", "/v1/ans/" + id).body), done);
  EXPECT_EQ(r.call("GET", "/v1/ans/bn_nothing").status, 404);

  r.delayMs = 0;
  res = r.call("POST", "/v1/req?hold=1", R"({"kind":"hello"})");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(json::parse(res.body)["ok"], true);
  // The wait ends after 100 ms while the dispatcher sleeps 1500 ms, so even a held request comes
  // back as pending. The request itself goes on in the background.
  setBeamHoldTiming({std::chrono::milliseconds(100)});
  r.delayMs = 1500;
  res = r.call("POST", "/v1/req", R"({"kind":"hello","hold":true})");
  EXPECT_EQ(res.status, 202);

  struct Bad {
    std::string body;
    int status;
    std::string error;
  } bad[] = {
      {"not json", 400, "bad request"},
      {R"({"kind":5})", 400, "bad request"},
      {R"({"kind":"hello","fields":{}})", 400, "bad request"},
      {R"({"kind":"hello","hold":"yes"})", 400, "bad request"},
      {R"({"kind":"hello","hold":null,"fields":null})", 202, ""},
      {"[1]", 400, "bad request"},
      {std::string(1 << 20, ' ') + "{}", 400, "bad request"},
      {R"({"kind":"CrofPost"})", 403, "that isn't available in BeamNG"},
      {R"({"kind":"hello","fields":[["a"]]})", 400, "bad field"},
  };
  // A null hold or fields counts as absent and is accepted. The padded body is 1,048,578 bytes,
  // two over the cap; its content would be valid JSON, so only the size refuses it.
  for (const auto& b : bad) {
    res = r.call("POST", "/v1/req", b.body);
    EXPECT_EQ(res.status, b.status) << b.body.substr(0, 40);
    if (!b.error.empty()) EXPECT_EQ(json::parse(res.body)["error"], b.error) << b.body.substr(0, 40);
  }
  auto log = r.env.lastLog(1);
  // The last case of the table wrote this line; adding a case after it changes what is expected
  // here.
  EXPECT_EQ(log[0], "BeamNG: hello refused (bad field)");
  r.call("POST", "/v1/req", R"({"kind":")" + std::string(50, 'k') + R"("})");
  // The 50 letters are clipped to 40 characters, the last being the ellipsis, so a long kind can't
  // fill the log.
  EXPECT_EQ(r.env.lastLog(1)[0], "BeamNG: " + std::string(39, 'k') + "… refused (that isn't available in BeamNG)");
  r.delayMs = 0;
  // Recording a request moves the status change stamp (count and kind are shown there).
  const uint64_t before = changeStamp();
  auto answer = runBeam(r.game, r.ex, shell::Config{}, bridge::Request{.ID = "x1", .Kind = "hello"});
  EXPECT_GT(changeStamp(), before);
  EXPECT_TRUE(waitAnswer(answer, std::chrono::seconds(5), {}));
  // msgTyping is accepted without a log line, so the refusal from before is still the last one,
  // yet the request statistics do record it.
  r.call("POST", "/v1/req", R"({"kind":"msgTyping"})");
  EXPECT_EQ(r.env.lastLog(1)[0], "BeamNG: " + std::string(39, 'k') + "… refused (that isn't available in BeamNG)");
  EXPECT_EQ(beamRequestStats().second, "msgTyping");
}

TEST(BeamRoutes, ChangeFeedEventsPingsAndListenerLimit) {
  Routes r;
  // A round every 20 ms and a ping after 300 ms keep the test short.
  setBeamFeedTiming({std::chrono::milliseconds(20), std::chrono::milliseconds(300)});
  put(r.ex / "calls.xml", "<calls/>");
  http::Response streams[3];
  for (auto& s : streams) {
    // The place is taken when the request is answered, not when the stream is read, so three
    // unread streams already fill the limit.
    s = r.call("GET", "/v1/events");
    ASSERT_EQ(s.status, 200);
    EXPECT_EQ(http::testing::header(s, "Content-Type"), "text/event-stream");
  }
  auto fourth = r.call("GET", "/v1/events");
  EXPECT_EQ(fourth.status, 429);
  EXPECT_EQ(json::parse(fourth.body)["error"], "too many listeners");
  // Two streams end unread; the third is read.
  streams[0] = {};
  streams[1] = {};
  std::string got;
  std::atomic<int> ticks{0};
  // Waits for five sink calls, the retry line and four rounds, so the file's first time is on
  // record before it goes. Five more calls make sure the removal is noticed on its own; putting
  // the file back too soon could merge both changes into one event.
  std::thread changer([&] {
    while (ticks < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fs::remove(r.ex / "calls.xml");
    int at = ticks;
    while (ticks < at + 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    put(r.ex / "calls.xml", "<calls><c/></calls>");
  });
  std::string one = "event: change\ndata: {\"file\":\"calls\"}\n\n";
  auto count = [&] {
    size_t n = 0;
    for (size_t at = got.find(one); at != std::string::npos; at = got.find(one, at + 1)) n++;
    return n;
  };
  streams[2].stream([&](std::string_view d) {
    got.append(d);
    ticks++;
    // Returning false ends the stream, here once two events and a ping have arrived. The cap of
    // 2000 calls, about 40 seconds at 20 ms each, makes a missing event fail the test instead of
    // hanging it.
    return !(count() >= 2 && got.find(": ping\n\n") != std::string::npos) && ticks < 2000;
  });
  changer.join();
  EXPECT_EQ(got.rfind("retry: 3000\n\n", 0), 0u);
  // One event is for the removal and one for the return of the file.
  size_t first = got.find(one);
  ASSERT_NE(first, std::string::npos) << got;
  EXPECT_NE(got.find(one, first + 1), std::string::npos) << got;
  // social.xml never exists, so its time stays 0 and no event names it.
  EXPECT_EQ(got.find("social"), std::string::npos);
  EXPECT_TRUE(beamActive());  // the open stream keeps the phone active
  streams[2] = {};
  // Had the ended streams kept their places, this would be a 429.
  EXPECT_EQ(r.call("GET", "/v1/events").status, 200);
}

// Collects the whole reply, sent as a body or as a stream. Not for /v1/events: the sink never says
// stop, so that stream would not end.
std::string streamed(const http::Response& r) {
  if (!r.stream) return r.body;
  std::string out;
  r.stream([&](std::string_view d) {
    out.append(d);
    return true;
  });
  return out;
}

TEST(BeamRoutes, ShotsThumbnailsAndMusic) {
  Routes t;
  auto user = t.env.userFolder("user", {"settings"});
  {
    std::scoped_lock l(shell::state().mu);
    // beamEnv() copies the settings at each call, so the next request already sees this folder.
    shell::state().cfg.BeamFolder = user.string();
  }
  std::vector<uint8_t> px(size_t(1000) * 500 * 4, 120);
  const std::string jpg = encodeJPEG(1000, 500, px, 90);
  put(user / "screenshots" / "trip" / "a.jpg", jpg);
  put(user / "screenshots" / "broken.png", "not a png");
  put(t.ex / "pics" / "p.jpg", jpg);
  put(t.ex / "pics" / "x.json", "{}");

  auto shots = t.call("GET", "/v1/shots");
  EXPECT_EQ(shots.status, 200);
  json j = json::parse(shots.body);
  EXPECT_EQ(j["ok"], true);
  // The broken picture is listed too: listing does not depend on the file being decodable.
  EXPECT_EQ(j["shots"].size(), 2u);

  auto width = [&](const std::string& target) {
    auto r = t.call("GET", target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(http::testing::header(r, "Content-Type"), "image/jpeg") << target;
    return decodePicture(streamed(r)).width;
  };
  EXPECT_EQ(width("/v1/shot/trip/a.jpg"), 1000);
  EXPECT_EQ(width("/v1/shot/trip/a.jpg?w=100"), 100);
  // 5000 is out of range and falls back to the route's own width, 360 for screenshots. The file
  // route falls back to 480, both for a width too small and for one that isn't a number.
  EXPECT_EQ(width("/v1/shot/trip/a.jpg?w=5000"), 360);
  EXPECT_EQ(width("/v1/file/pics/p.jpg?w=100"), 100);
  EXPECT_EQ(width("/v1/file/pics/p.jpg?w=20"), 480);
  EXPECT_EQ(width("/v1/file/pics/p.jpg?w=abc"), 480);
  // w on a non-picture type is ignored; a picture that cannot be shrunk is sent as it is
  auto plain = t.call("GET", "/v1/file/pics/x.json?w=100");
  EXPECT_EQ(streamed(plain), "{}");
  auto broken = t.call("GET", "/v1/shot/broken.png?w=100");
  EXPECT_EQ(http::testing::header(broken, "Content-Type"), "image/png");
  EXPECT_EQ(streamed(broken), "not a png");
  auto gone = t.call("GET", "/v1/shot/none.png");
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(json::parse(gone.body)["error"], "that screenshot isn't there any more");

  // Drops a list cached earlier, so the songs written next are found; the reset at the end keeps
  // them from later tests.
  resetMusicCache();
  put(t.env.root() / "home" / "Music" / "B - Two.mp3", "two");
  put(t.env.root() / "home" / "Music" / "A - One.ogg", "one");
  auto music = t.call("GET", "/v1/music");
  json m = json::parse(music.body);
  EXPECT_EQ(m["folders"], 1);
  ASSERT_EQ(m["songs"].size(), 2u);
  // The title is the part after the dash, and "A - One" comes before "B - Two". The path is left
  // out of the JSON, as the phone asks for a song by its position.
  EXPECT_EQ(m["songs"][0]["title"], "One");
  EXPECT_FALSE(m["songs"][0].contains("path"));
  auto song = t.call("GET", "/v1/music/0");
  EXPECT_EQ(http::testing::header(song, "Content-Type"), "audio/ogg");
  EXPECT_EQ(streamed(song), "one");
  // With two songs the last position is 1, so 2 is one past the end; the others are not plain
  // whole numbers.
  for (const char* bad : {"/v1/music/2", "/v1/music/-1", "/v1/music/x", "/v1/music/1.0"}) {
    auto r = t.call("GET", bad);
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_EQ(json::parse(r.body)["error"], "no such song") << bad;
  }
  resetMusicCache();
}
}  // namespace
}  // namespace ov::beamng
