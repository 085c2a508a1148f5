/*
 * Checks stream probing, health records, playlist rewriting and the relay against a fake server on
 * loopback. Apart from the plain address table, each test starts with a Streams, which resets the
 * shared state, leads made-up host names to that server and sets the clock and the peer address
 * the guard sees. Channels are built by hand, so no channel list has to be loaded. relay() then
 * runs one request through ltvRelayFor and collects the answer, whether it came as a body or as a
 * stream.
 */
#include <gtest/gtest.h>

#include "fake_hub.h"
#include "livetv/health.h"
#include "livetv/loader.h"
#include "livetv/pages.h"
#include "shell/shell_test_env.h"
namespace ov::livetv {
namespace {
using fakehub::Reply;
using Clock = std::chrono::system_clock;

// A fake stream host: made-up names reach the fake server on loopback, and the guard
// sees that server as the address each name stands for.
struct Streams {
  fakehub::FakeHub srv;
  shell::testing::ShellEnv env;
  // Stands still until a test moves it, so ages of minutes or hours are reached without waiting.
  Clock::time_point now = Clock::now();
  Streams() {
    // The allow table and the other state outlive a single test in the process, so they are
    // cleared both here and in the destructor.
    ltvResetForTest();
    ltvHealthResetForTest();
    ltvRelayResetForTest();
    // The hook holds this object's address, so the object has to stay alive and in place while the
    // code under test asks for the time.
    ltvHook().now = [this] { return now; };
    const std::string to = ":127.0.0.1:" + std::to_string(srv.port());
    http::testing::connectTo({"pub.test:80" + to, "pub.test:443" + to, "lan.test:80" + to, "self.test:80" + to,
                              "link.test:80" + to, "cdn2.test:443" + to});
    seeAs("203.0.113.5");
  }
  ~Streams() {
    http::testing::connectTo({});
    http::testing::seePeerAs(nullptr);
    ltvHealthResetForTest();
    ltvRelayResetForTest();
    ltvResetForTest();
  }
  // The peer address the guard tests for the fake server ("" = its real loopback one).
  void seeAs(std::string ip) {
    const int port = srv.port();
    // ip and port are captured by value, so a later seeAs replaces the whole function. A peer on
    // another port gets "", its real address.
    http::testing::seePeerAs([ip, port](std::string_view, int p) { return p == port ? ip : std::string(); });
  }
};

ltvStream stream(std::string url) {
  ltvStream s;
  s.URL = std::move(url);
  return s;
}

// The default keys differ for own and free channels, so the two kinds don't share health records
// or allowed hosts. Pass a key when two channels of the same kind meet in one test. The order of
// urls is the stream index.
ltvChannelPtr channel(bool own, std::vector<std::string> urls, std::string key = "") {
  auto c = std::make_shared<ltvChannel>();
  c->Key = !key.empty() ? key : own ? "m0123456789" : "f0123456789";
  c->Mine = own;
  for (auto& u : urls) c->Streams.push_back(stream(u));
  return c;
}

struct Relayed {
  int status = 0;
  http::Headers headers;
  std::string body;
  std::string header(const std::string& n) const {
    auto it = headers.find(n);
    return it == headers.end() ? "<none>" : it->second;
  }
};

Relayed relay(const ltvChannelPtr& c, std::string i, std::string u, std::string range = "") {
  http::Request req;
  req.method = "GET";
  req.query.emplace("ch", c->Key);
  req.query.emplace("i", i);
  req.query.emplace("u", u);
  if (!range.empty()) req.headers.emplace("Range", range);
  http::Response res;
  // The channel is passed in directly, so the "ch" value isn't looked up on this way;
  // ltvServeRelay does that.
  ltvRelayFor(c, req, res);
  Relayed out{res.status, res.headers, res.body};
  // Refusals and playlists are already in res.body, media arrives only here. The sink accepts
  // every piece, so the call returns once the upstream is done and the queue is empty.
  if (res.stream) res.stream([&](std::string_view piece) {
      out.body.append(piece);
      return true;
    });
  return out;
}

TEST(LtvIPOK, Table) {
  struct Case {
    const char* ip;
    bool open, priv;
  } cases[] = {
      {"8.8.8.8", true, true},         {"2001:4860::8888", true, true}, {"127.0.0.1", false, false},
      {"127.8.9.10", false, false},    {"::1", false, false},           {"0.0.0.0", false, false},
      {"0.1.2.3", false, false},       {"::", false, false},            {"169.254.1.1", false, false},
      {"fe80::1", false, false},       {"224.0.0.1", false, false},     {"239.1.1.1", false, false},
      {"ff02::1", false, false},       {"ff0e::1", false, false},       {"10.0.0.5", false, true},
      {"172.16.0.1", false, true},     {"172.31.255.1", false, true},   {"172.32.0.1", true, true},
      {"192.168.1.1", false, true},    {"fc00::1", false, true},        {"fd12::1", false, true},
      {"100.64.0.1", false, true},     {"::ffff:127.0.0.1", false, false}, {"::ffff:10.0.0.5", false, true},
      {"::ffff:8.8.8.8", true, true},  {"not an ip", false, false},     {"", false, false},
      {"255.255.255.255", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ltvIPOK(c.ip, false), c.open) << c.ip;
    EXPECT_EQ(ltvIPOK(c.ip, true), c.priv) << c.ip << " (own list)";
  }
}

TEST(LtvProbe, WhereTheStreamHostResolvesTo) {
  Streams t;
  // The same good answer serves each row, so only the peer address reported to the guard can
  // change the result.
  t.srv.on("GET", "/a.ts", Reply::make(200, "media bytes", "video/mp2t"));
  struct Case {
    const char* seen;
    bool free, own;
  } cases[] = {
      {"203.0.113.5", true, true}, {"", false, false}, {"10.0.0.5", false, true}, {"169.254.1.1", false, false},
      {"100.64.3.4", false, true},
  };
  for (const auto& c : cases) {
    t.seeAs(c.seen);
    EXPECT_EQ(ltvProbe(stream("http://pub.test/a.ts"), false), c.free) << c.seen;
    EXPECT_EQ(ltvProbe(stream("http://lan.test/a.ts"), true), c.own) << c.seen << " (own)";
  }
  // an address that is this PC by its own text never gets a socket either
  t.seeAs("");
  // The port is the fake server's real one, so a connection would have been answered; false can
  // only come from the guard.
  EXPECT_FALSE(ltvProbe(stream("http://127.0.0.1:" + std::to_string(t.srv.port()) + "/a.ts"), true));
}

TEST(LtvProbe, RedirectsTypesAndPlaylists) {
  Streams t;
  // /r1 leads to /r2 and so on until /r5 leads to /a.ts, so starting at /rN takes 6 - N redirects:
  // four from /r2, five from /r1.
  for (int i = 1; i <= 5; ++i)
    t.srv.on("GET", "/r" + std::to_string(i), Reply::redirect(i == 5 ? "/a.ts" : "/r" + std::to_string(i + 1)));
  // 206 has to count as live too, because the probe asks for a range.
  t.srv.on("GET", "/a.ts", Reply::make(206, "x", "video/mp2t"));
  t.srv.on("GET", "/page", Reply::make(200, "<html>hi</html>", "text/html; charset=utf-8"));
  t.srv.on("GET", "/empty", Reply::make(200, "", "video/mp2t"));
  t.srv.on("GET", "/gone", Reply::make(404, "no", "text/plain"));
  t.srv.on("GET", "/plain/master.m3u8",
           Reply::make(200, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://pub.test/media.m3u8\n",
                       "application/vnd.apple.mpegurl"));
  // A byte order mark, leading spaces, a blank line and an indented segment name, sent as
  // text/plain. The own master row is live only if the probe copes with all of these and finds
  // /a.ts.
  t.srv.on("GET", "/media.m3u8", Reply::make(200, "\xEF\xBB\xBF  #EXTM3U\n#EXTINF:6,\n\n  a.ts  \n", "text/plain"));
  t.srv.on("GET", "/nested.m3u8", Reply::make(200, "#EXTM3U\nplain/master.m3u8\n", "audio/mpegurl"));
  t.srv.on("GET", "/nothing.m3u8", Reply::make(200, "#EXTM3U\n# only comments\n", "application/x-mpegURL"));
  struct Case {
    const char* path;
    bool own, live;
  } cases[] = {
      {"/r2", false, true},                // four redirects to the media
      {"/r1", false, false},               // five
      {"/page", false, false},             {"/a.ts", false, true},
      {"/empty", false, false},            {"/gone", false, false},
      {"/plain/master.m3u8", false, false},  // its variant is plain http
      {"/plain/master.m3u8", true, true},  // master, media playlist, first segment: three fetches
      {"/nested.m3u8", true, false},       // a fourth fetch would be needed
      {"/nothing.m3u8", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ltvProbe(stream(std::string("http://pub.test") + c.path), c.own), c.live) << c.path;

  // the stream's own headers go along, and no more than the probe reads is asked for
  t.srv.clear();
  // 300000 bytes is more than the 262144 that "bytes=0-262143" covers, so the body doesn't end
  // before the probe's limit.
  t.srv.on("GET", "/a.ts", Reply::make(200, std::string(300000, 'x'), "video/mp2t"));
  ltvStream s = stream("http://pub.test/a.ts");
  EXPECT_TRUE(ltvProbe(s, false));
  s.UA = "Box/1.0";
  s.Referrer = "https://site.example/";
  EXPECT_TRUE(ltvProbe(s, false));
  auto seen = t.srv.requests("GET", "/a.ts");
  // Stops the test here on another count, since the lines below index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("user-agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 "
            "Safari/537.36 Edg/124.0");
  EXPECT_FALSE(seen[0].hasHeader("referer"));
  EXPECT_EQ(seen[0].header("range"), "bytes=0-262143");
  EXPECT_EQ(seen[1].header("user-agent"), "Box/1.0");
  EXPECT_EQ(seen[1].header("referer"), "https://site.example/");
}

TEST(LtvCheck, FreshRecordsAreKeptForFifteenMinutes) {
  Streams t;
  t.srv.on("GET", "/a.ts", Reply::make(200, "x", "video/mp2t"));
  // The first address has no answer set up, so the check must move on to the second and report
  // index 1, counted from zero.
  auto c = channel(false, {"http://pub.test/dead.ts", "http://pub.test/a.ts"});
  EXPECT_EQ(ltvHealthOf(c->Key), "");
  auto r = ltvCheck(*c);
  EXPECT_EQ(r.health, "live");
  EXPECT_EQ(r.stream, 1);
  EXPECT_EQ(ltvHealthOf(c->Key), "live");
  EXPECT_EQ(t.srv.count("GET", "/a.ts"), 1u);

  t.now += std::chrono::minutes(10);
  // Ten minutes later the record answers: the index is the same and the request count below stays
  // at 1.
  EXPECT_EQ(ltvCheck(*c).stream, 1);
  t.now += std::chrono::minutes(5);  // exactly 900 s: still fresh
  EXPECT_EQ(ltvHealthOf(c->Key), "live");
  EXPECT_EQ(t.srv.count("GET", "/a.ts"), 1u);
  // Now 16 minutes old, past the 900 seconds, so the record no longer counts and the next check
  // probes again.
  t.now += std::chrono::minutes(1);
  EXPECT_EQ(ltvHealthOf(c->Key), "");
  t.srv.on("GET", "/a.ts", Reply::make(500, "", "text/plain"));
  r = ltvCheck(*c);
  EXPECT_EQ(r.health, "offline");
  EXPECT_EQ(r.stream, -1);
  EXPECT_EQ(t.srv.count("GET", "/a.ts"), 2u);

  // a record still saying "checking" is probed again; only the first four streams count
  ltvHealthSet(c->Key, "checking", 0);
  // The fifth address would answer by the time of the check, so "offline" shows that it was not
  // tried. The separate key keeps the check from being answered by the record of c.
  auto five = channel(false, {"http://pub.test/1", "http://pub.test/2", "http://pub.test/3", "http://pub.test/4",
                              "http://pub.test/a.ts"},
                      "f5555555555");
  t.srv.on("GET", "/a.ts", Reply::make(200, "x", "video/mp2t"));
  EXPECT_EQ(ltvCheck(*five).health, "offline");
  EXPECT_EQ(ltvCheck(*c).health, "live");
}

TEST(LtvHealth, PrunesStaleRecordsPastThreeThousand) {
  Streams t;
  // Fills the store to exactly 3000, so the next record added after these went stale is the one
  // that sets off the pruning.
  for (int i = 0; i < 3000; ++i) ltvHealthSet("old" + std::to_string(i), "live", 0);
  t.now += std::chrono::minutes(16);
  ltvHealthSet("new", "offline", -1);
  EXPECT_TRUE(ltvHealthGet("new").second);
  EXPECT_EQ(ltvHealthGet("old1").first.State, "");  // deleted, not only stale
  // Another insertion must leave "new" alone, because that record is still fresh.
  ltvHealthSet("new2", "live", 0);
  EXPECT_EQ(ltvHealthGet("new").first.State, "offline");
}

TEST(LtvRewrite, Golden) {
  Streams t;
  const std::string base = "https://pub.test/live/index.m3u8?tok=1";
  // Mixes CRLF and LF and ends without a line break; the result has LF throughout and one at the
  // end. An address that can't be relayed stays as it is inside a tag but turns into a comment on
  // a line of its own. Blank lines keep their spaces.
  const std::string in =
      "#EXTM3U\r\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x1\r\n"
      "#EXT-X-MAP:URI=\"rtmp://x/init.mp4\"\n"
      "\n"
      "   \n"
      "#EXTINF:6,\n"
      "  segment1.ts  \n"
      "rtmp://media.example/live\n"
      "http://plain.test/seg2.ts\n"
      "https://cdn2.test:8443/other/seg3.ts\n"
      "#EXT-X-ENDLIST";
  // The default index of 3 has to match the one given to ltvRewrite below.
  auto rel = [](const std::string& u, int i = 3) { return ltvRelayURL("f0123456789", i, u); };
  const std::string want =
      "#EXTM3U\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"" + rel("https://pub.test/live/key.bin") + "\",IV=0x1\n"
      "#EXT-X-MAP:URI=\"rtmp://x/init.mp4\"\n"
      "\n"
      "   \n"
      "#EXTINF:6,\n" + rel("https://pub.test/live/segment1.ts") + "\n"
      "#rtmp://media.example/live\n"
      "#http://plain.test/seg2.ts\n" + rel("https://cdn2.test:8443/other/seg3.ts") + "\n"
      "#EXT-X-ENDLIST\n";
  EXPECT_EQ(ltvRewrite(in, base, "f0123456789", 3, false), want);
  // Spelled out in full because rel builds its text with ltvRelayURL itself, so the comparison
  // above would not notice a changed address format.
  EXPECT_EQ(rel("https://pub.test/live/segment1.ts"),
            "relay?ch=f0123456789&i=3&u=https%3A%2F%2Fpub.test%2Flive%2Fsegment1.ts");
  // own channels keep plain http
  EXPECT_NE(ltvRewrite("http://plain.test/seg2.ts\n", base, "m0123456789", 0, true).find("u=http%3A%2F%2Fplain"),
            std::string::npos);
  // a line past 1 MiB ends the rewriting with the lines before it
  EXPECT_EQ(ltvRewrite("#EXTM3U\n#" + std::string(1 << 20, 'x') + "\nseg.ts\n", base, "f0123456789", 0, false),
            "#EXTM3U\n");

  // the rewrite allowed the hosts it named (without port), for six hours
  auto free = channel(false, {"https://pub.test/live/index.m3u8"});
  // Works because this channel has the same key the rewrite used. The host was recorded from an
  // address with port 8443, and its case doesn't matter.
  EXPECT_TRUE(ltvRelayAllowed(*free, "https://CDN2.test/x.ts"));
  // The rewrite turned this plain http line into a comment before recording its host.
  EXPECT_FALSE(ltvRelayAllowed(*free, "https://plain.test/x.ts"));
  EXPECT_TRUE(ltvRelayAllowed(*free, "https://PUB.test:444/any"));  // a stream's own host
  // An entry holds only while its age is below six hours, so at exactly six it has run out. The
  // successful lookup above didn't renew it.
  t.now += std::chrono::hours(6);
  EXPECT_FALSE(ltvRelayAllowed(*free, "https://cdn2.test/x.ts"));
}

TEST(LtvRelayAllow, SixtyFourHostsPerChannel) {
  Streams t;
  auto c = channel(false, {"https://pub.test/a"});
  // h0 to h63 fill all 64 places, so the next host is turned away without replacing an older one.
  for (int i = 0; i < 64; ++i) ltvRelayAllow(c->Key, "h" + std::to_string(i) + ".test");
  ltvRelayAllow(c->Key, "late.test");
  EXPECT_TRUE(ltvRelayAllowed(*c, "https://h63.test/"));
  EXPECT_FALSE(ltvRelayAllowed(*c, "https://late.test/"));
  t.now += std::chrono::hours(5);
  ltvRelayAllow(c->Key, "h0.test");  // full: not even renewed
  // Six hours after the first entry. Had the call above renewed h0, it would be one hour old and
  // still pass.
  t.now += std::chrono::hours(1);
  EXPECT_FALSE(ltvRelayAllowed(*c, "https://h0.test/"));
}

TEST(LtvRelay, RefusalsBeforeAnyFetch) {
  Streams t;
  auto free = channel(false, {"https://pub.test/live/index.m3u8", "https://pub.test/b.m3u8"});
  // The host is the stream's own and so passes the allow test; the loopback test is what refuses
  // it.
  auto own = channel(true, {"http://127.0.0.1/x.ts"});
  struct Case {
    ltvChannelPtr c;
    std::string u;
    int status;
    std::string body;
  } cases[] = {
      {free, "https://other.test/seg.ts", 403, "not allowed\n"},
      {free, "http://pub.test/seg.ts", 403, "not allowed\n"},      // free channels: https only
      {free, "https://203.0.113.9/seg.ts", 403, "not allowed\n"},  // a bare address
      {free, "javascript:alert(1)", 400, "bad address\n"},
      {channel(false, {"https://203.0.113.9/a.m3u8"}), "", 403, "not allowed\n"},  // the rules refuse bare addresses
      {free, "/relative.ts", 400, "bad address\n"},
      {own, "", 403, "not allowed\n"},  // an own list's stream on this PC
      {own, "http://localhost/x.ts", 403, "not allowed\n"},
      {channel(false, {}), "", 404, "no stream\n"},
  };
  for (const auto& c : cases) {
    // An empty address means the channel's own stream 0. "/relative.ts" and the javascript address
    // yield no host, which gives 400 rather than 403.
    auto r = relay(c.c, "0", c.u);
    EXPECT_EQ(r.status, c.status) << c.u.substr(0, 60);
    EXPECT_EQ(r.body, c.body) << c.u.substr(0, 60);
  }
  // A host name of 1 MiB may fail to parse, giving 400, or parse and then not be on the allow
  // list, giving 403; both are refusals.
  const int huge = relay(free, "0", "https://user:pw@" + std::string(1 << 20, 'a') + ".test/").status;
  EXPECT_TRUE(huge == 400 || huge == 403) << huge;
  // Has to come before the accepted request below, which does try to connect.
  EXPECT_EQ(t.srv.requests().size(), 0u);

  // once a playlist of the channel named a host, it is accepted (here it then fails on TLS)
  ltvRewrite("https://cdn2.test/seg.ts\n", "https://pub.test/live/index.m3u8", free->Key, 0, false);
  auto r = relay(free, "0", "https://cdn2.test/seg.ts");
  // 502 instead of 403 shows that the request got past the refusals and failed in the fetch,
  // before any head arrived.
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, "can't be reached\n");
}

TEST(LtvRelay, NoSuchChannelThroughTheRoute) {
  Streams t;
  http::Request req;
  // No list was loaded after the reset, so the lookup finds nothing, though the key has the usual
  // form.
  req.query.emplace("ch", "f9999999999");
  http::Response res;
  ltvServeRelay(req, res);
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "no such channel\n");
}

TEST(LtvRelay, OwnChannelStreamsPlaylistsAndRanges) {
  Streams t;
  // A private address, which the guard accepts for own lists only.
  t.seeAs("10.0.0.5");
  // The type says nothing about a playlist here, so the relay has to go by the .m3u8 ending.
  t.srv.on("GET", "/live/index.m3u8",
           Reply::make(200, "#EXTM3U\n#EXTINF:6,\nseg1.ts\n", "application/octet-stream"));
  t.srv.on("GET", "/list", Reply::make(200, "#EXTM3U\nhttp://lan.test/live/seg1.ts\n", "audio/x-mpegurl"));
  // Named like a playlist but holding none: the relay collects it whole, then sends it on
  // unchanged under a neutral type.
  t.srv.on("GET", "/notalist.m3u8", Reply::make(200, "<p>sorry</p>", "text/html"));
  t.srv.on("GET", "/live/seg1.ts", Reply::file({std::string(200000, 's')}));
  t.srv.on("GET", "/b.ts", Reply::make(200, "second", "video/mp2t"));
  t.srv.on("GET", "/page", Reply::make(200, "<script>x</script>", "text/html; charset=utf-8"));
  t.srv.on("GET", "/svg", Reply::make(200, "<svg/>", "image/svg+xml"));
  t.srv.on("GET", "/gone.ts", Reply::make(404, "gone", "text/plain"));
  auto own = channel(true, {"http://lan.test/live/index.m3u8", "http://lan.test/b.ts"});

  auto r = relay(own, "0", "");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/vnd.apple.mpegurl");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
  // seg1.ts is resolved against the playlist's own address, hence the /live/ in the result.
  EXPECT_EQ(r.body, "#EXTM3U\n#EXTINF:6,\n" + ltvRelayURL(own->Key, 0, "http://lan.test/live/seg1.ts") + "\n");
  r = relay(own, "1", "http://lan.test/list");  // a playlist by its type alone
  // The index of the request, here 1, is carried into the rewritten addresses, so later requests
  // stay with the same stream.
  EXPECT_EQ(r.body, "#EXTM3U\n" + ltvRelayURL(own->Key, 1, "http://lan.test/live/seg1.ts") + "\n");
  r = relay(own, "0", "http://lan.test/notalist.m3u8");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.body, "<p>sorry</p>");

  // media: status and range headers passed on, the player's Range sent upstream
  r = relay(own, "0", "http://lan.test/live/seg1.ts", "bytes=100-");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.header("Content-Range"), "bytes 100-199999/200000");
  // Bytes 100 to 199999 of 200000 make 199900.
  EXPECT_EQ(r.body.size(), 199900u);
  EXPECT_EQ(t.srv.requests("GET", "/live/seg1.ts").back().header("range"), "bytes=100-");
  r = relay(own, "0", "http://lan.test/live/seg1.ts");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body.size(), 200000u);
  for (const char* p : {"/page", "/svg"}) {
    r = relay(own, "0", std::string("http://lan.test") + p);
    EXPECT_EQ(r.header("Content-Type"), "application/octet-stream") << p;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << p;
  }
  r = relay(own, "0", "http://lan.test/gone.ts");
  // An error from upstream reaches the player with its own status and text; 502 is kept for
  // fetches that never got a head.
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "gone");

  // an index out of range is stream 0
  for (const char* i : {"7", "-1", "x", ""}) EXPECT_EQ(relay(own, i, "").header("Content-Type"), "application/vnd.apple.mpegurl") << i;

  // the guard at connect time: this PC and self-assigned addresses stay refused for own lists
  for (const char* seen : {"", "169.254.1.1", "0.0.0.0"}) {
    // The address text itself is acceptable, so the refusal comes during the fetch and shows as
    // 502, not 403.
    t.seeAs(seen);
    r = relay(own, "1", "");
    EXPECT_EQ(r.status, 502) << seen;
    EXPECT_EQ(r.body, "can't be reached\n") << seen;
  }
}

TEST(LtvRelay, ThePlayerLeavingEndsTheUpstream) {
  Streams t;
  t.seeAs("10.0.0.5");
  // 4 MiB is well over the 1 MiB the relay queues, so the upstream is still waiting for room when
  // the player stops.
  t.srv.on("GET", "/long.ts", Reply::make(200, std::string(4 << 20, 'm'), "video/mp2t"));
  auto own = channel(true, {"http://lan.test/long.ts"});
  http::Request req;
  req.query.emplace("ch", own->Key);
  // Declared after t and so destroyed first: its stream function holds the object that cancels the
  // fetch, which then happens while the fake server still exists.
  http::Response res;
  ltvRelayFor(own, req, res);
  ASSERT_TRUE(res.stream);
  EXPECT_EQ(res.streamSize, int64_t(4 << 20));
  size_t got = 0;
  // Refuses more once 100000 bytes have come. A write joins pieces only up to 256 KiB, so the
  // total stays far below the full body.
  res.stream([&](std::string_view piece) {
    got += piece.size();
    return got < 100000;
  });
  EXPECT_LT(got, size_t(4 << 20));
}
}  // namespace
}  // namespace ov::livetv
