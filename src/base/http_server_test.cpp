#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <sched.h>

#include "base/error.h"
#include "base/http.h"
#include "base/http_client.h"
#include "raw_socket.h"

namespace ov::http {
namespace {

namespace fs = std::filesystem;

// A server on a free loopback port, served on its own thread for the test's life.
struct Running {
  Server srv;
  std::thread th;
  std::string host = "127.0.0.1";
  explicit Running(Handler h, ServerOptions o = {}, std::string addr = "127.0.0.1:0")
      : srv(std::move(h), o) {
    if (!srv.bind(addr)) throw Error("bind: " + srv.error());
    th = std::thread([this] { srv.run(); });
  }
  ~Running() {
    srv.stop();
    th.join();
  }
  std::string url(std::string_view path) const {
    return "http://" + host + ":" + std::to_string(srv.port()) + std::string(path);
  }
};

// A gate that holds handlers until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void pass() {
    std::unique_lock l(m);
    waiting++;
    cv.notify_all();
    cv.wait(l, [&] { return open; });
  }
  void waitFor(int n) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return waiting >= n; });
  }
  void release() {
    std::scoped_lock l(m);
    open = true;
    cv.notify_all();
  }
};

// A server that serves at most `cap` requests at once and holds each one at its gate;
// the gate's count of waiting requests is how many reached the handler.
struct HeldServer {
  Gate gate;
  Running s;
  explicit HeldServer(size_t cap)
      : s([this](const Request& req, Response& res) {
          gate.pass();
          res.text(200, "ok " + req.path);
        },
          capped(cap)) {}
  int entered() {
    std::scoped_lock l(gate.m);
    return gate.waiting;
  }
  static ServerOptions capped(size_t cap) {
    ServerOptions o;
    o.maxWorkers = cap;
    return o;
  }
};

int connectTo(const std::string& ip, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{10, 0};  // a test never hangs on a silent server
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

bool sendAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    s.remove_prefix(size_t(n));
  }
  return true;
}

// Everything the server sends until it closes (or goes quiet for the receive time-out).
std::string recvAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

// Whether the server closes the connection without a byte of answer. Waits up to a
// minute for it, so that when a deadline of the server's is passed on a busy machine
// does not matter, only that it is.
bool closedUnanswered(int fd) {
  timeval tv{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char c;
  const ssize_t n = recv(fd, &c, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Whether the server has neither closed the connection nor sent a byte on it (yet).
bool stillOpen(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

// Reads one answer of an "ok <path>" route (its body ends the answer).
std::string okAnswer(int fd, std::string_view path) {
  std::string got, want = "ok " + std::string(path) + "\n";
  char buf[4096];
  while (got.find("\r\n\r\n" + want) == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

TEST(HttpMux, LongestPatternWins) {
  Mux mux;
  std::string hit;
  for (std::string p : {"/", "/api/status", "/world/", "/world/tiles/", "/logo.png"})
    mux.handle(p, [p, &hit](const Request&, Response&) { hit = p; });
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"/", "/"},
      {"/api/status", "/api/status"},
      {"/api/status/", "/"},
      {"/api/statusx", "/"},
      {"/world/", "/world/"},
      {"/world", "/"},
      {"/world/a/b", "/world/"},
      {"/world/tiles/", "/world/tiles/"},
      {"/world/tiles/3/4", "/world/tiles/"},
      {"/logo.png", "/logo.png"},
      {"/nothing", "/"},
  };
  for (const auto& c : cases) {
    hit.clear();
    Request req;
    req.method = "GET";
    req.path = req.target = c.path;
    Response res;
    mux.serve(req, res);
    EXPECT_EQ(hit, c.want) << c.path;
  }
}

TEST(HttpMux, NoMatchAndRegistrationErrors) {
  Mux mux;
  mux.handle("/a", [](const Request&, Response& r) { r.text(200, "a"); });
  Request req;
  req.method = "GET";
  req.path = req.target = "/b";
  Response res;
  mux.serve(req, res);
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "404 page not found\n");
  EXPECT_EQ(res.headers.find("content-type")->second, "text/plain; charset=utf-8");

  EXPECT_TRUE(mux.has("/a"));
  EXPECT_FALSE(mux.has("/a/"));
  EXPECT_THROW(mux.handle("/a", [](const Request&, Response&) {}), Error);
  EXPECT_THROW(mux.handle("", [](const Request&, Response&) {}), Error);
  EXPECT_THROW(mux.handle("x", [](const Request&, Response&) {}), Error);
}

TEST(HttpMux, UncleanPathsRedirectToTheirCleanForm) {
  Mux mux;
  bool called = false;
  mux.handle("/", [&](const Request&, Response&) { called = true; });
  struct Case {
    const char* path;
    const char* target;
    const char* location;
  } cases[] = {
      {"/fonts/../secret", "/fonts/../secret", "/secret"},
      {"/a//b", "/a//b?x=1", "/a/b?x=1"},
      {"/a/./b/", "/a/./b/", "/a/b/"},
      {"/..", "/..", "/"},
      {"/a b/..", "/a%20b/..", "/"},
  };
  for (const auto& c : cases) {
    Request req;
    req.method = "GET";
    req.path = c.path;
    req.target = c.target;
    Response res;
    mux.serve(req, res);
    EXPECT_EQ(res.status, 301) << c.path;
    EXPECT_EQ(res.headers.find("Location")->second, c.location) << c.path;
  }
  EXPECT_FALSE(called);
}

TEST(HttpText, SplitHostPort) {
  struct Case {
    const char* in;
    bool ok;
    const char* host;
    const char* port;
  } cases[] = {
      {"127.0.0.1:47321", true, "127.0.0.1", "47321"},
      {"localhost:80", true, "localhost", "80"},
      {"[::1]:47321", true, "::1", "47321"},
      {":8080", true, "", "8080"},
      {"host:", true, "host", ""},
      {"localhost", false, "", ""},
      {"::1:80", false, "", ""},
      {"[::1]", false, "", ""},
      {"[::1:80", false, "", ""},
      {"[::1]x:80", false, "", ""},
      {"a]:80", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string h, p;
    EXPECT_EQ(splitHostPort(c.in, h, p), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(h, c.host) << c.in;
      EXPECT_EQ(p, c.port) << c.in;
    }
  }
}

// The PC's own IPv6 addresses as the test says, for as long as it lives.
struct MachineV6Addresses {
  explicit MachineV6Addresses(std::function<std::vector<std::string>()> list) {
    testing::machineV6AddressesAre(std::move(list));
  }
  ~MachineV6Addresses() { testing::machineV6AddressesAre(nullptr); }
};

// One device, one key: an IPv6 device by its /64 network, but a link-local one, or one
// within the /64 of one of the PC's own addresses (where every device of the home
// network is), by its own address. The PC's /64 is its home network whatever netmask
// its interface gives: a short one makes no outside range home, a /128 no less.
TEST(HttpText, DeviceKeys) {
  const std::vector<std::string> none,
      home = {"2001:db8:1:2::9/64", "2001:db8:ff00:12::1/56", "not an address", "::/0x", "fe80::9/64", "::1/128"},
      shortMasks = {"2001:db8:5::9/32", "2002:c000:204::1/16", "2001:db8:aa:bb::1/48", "::/0"},
      fullMask = {"2001:db8:7:8::1/128"};
  const std::vector<std::string>* onLink = &none;
  MachineV6Addresses seam([&] { return *onLink; });
  struct Case {
    const char* addr;
    const char* key;
    const std::vector<std::string>& machine;  // the PC's own addresses
  } cases[] = {
      {"192.168.1.20", "192.168.1.20", none},
      {"::ffff:192.168.1.20", "192.168.1.20", none},
      {"2001:db8:1:2::1", "2001:0db8:0001:0002::/64", none},
      {"2001:db8:1:2:aaaa::9", "2001:0db8:0001:0002::/64", none},
      {"fe80::1", "fe80::1", none},
      {"FE80::1C2:3", "fe80::1c2:3", none},
      {"fe80::2", "fe80::2", none},
      {"febf::1", "febf::1", none},
      {"fec0::1", "fec0:0000:0000:0000::/64", none},
      // The PC's own /64s: each device of them by its whole address, the others by
      // their /64.
      {"2001:db8:1:2::1", "2001:db8:1:2::1", home},
      {"2001:DB8:1:2:AAAA::9", "2001:db8:1:2:aaaa::9", home},
      {"2001:db8:1:3::1", "2001:0db8:0001:0003::/64", home},
      {"2001:db8:ff00:12::5", "2001:db8:ff00:12::5", home},
      {"2001:db8:ff00:13::5", "2001:0db8:ff00:0013::/64", home},  // within the /56 the interface gives
      {"2001:db8:ff00:1200::5", "2001:0db8:ff00:1200::/64", home},
      {"::1:2:3:4", "0000:0000:0000:0000::/64", home},  // the loopback address is no home network
      {"192.168.1.20", "192.168.1.20", home},
      {"fe80::2", "fe80::2", home},
      // Short netmasks: only the PC's own /64 is home, not the range around it.
      {"2001:db8:5:0:1::7", "2001:db8:5:0:1::7", shortMasks},
      {"2001:db8:6::1", "2001:0db8:0006:0000::/64", shortMasks},
      {"2001:db8:5:1::1", "2001:0db8:0005:0001::/64", shortMasks},
      {"2002:c000:204::77", "2002:c000:204::77", shortMasks},
      {"2002:0808:0808::1", "2002:0808:0808:0000::/64", shortMasks},
      {"2001:db8:aa:bb::2", "2001:db8:aa:bb::2", shortMasks},
      {"2001:db8:aa:bc::2", "2001:0db8:00aa:00bc::/64", shortMasks},
      {"2a00:1450::1", "2a00:1450:0000:0000::/64", shortMasks},  // "::/0" is no address of the PC's
      // A /128 netmask still has its /64 home.
      {"2001:db8:7:8::5", "2001:db8:7:8::5", fullMask},
      {"2001:db8:7:9::5", "2001:0db8:0007:0009::/64", fullMask},
  };
  for (const auto& c : cases) {
    onLink = &c.machine;
    EXPECT_EQ(deviceKey(c.addr), c.key) << c.addr << (c.machine.empty() ? "" : " (with the PC's addresses)");
  }
}

TEST(HttpText, Escapes) {
  struct Case {
    const char* in;
    const char* query;
    const char* path;
  } cases[] = {
      {"abc-_.~XYZ09", "abc-_.~XYZ09", "abc-_.~XYZ09"},
      {"a b", "a+b", "a%20b"},
      {"a/b?c", "a%2Fb%3Fc", "a%2Fb%3Fc"},
      {"x=1&y+z", "x%3D1%26y%2Bz", "x=1&y+z"},
      {"é", "%C3%A9", "%C3%A9"},
      {"50%;,", "50%25%3B%2C", "50%25%3B%2C"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queryEscape(c.in), c.query) << c.in;
    EXPECT_EQ(pathEscape(c.in), c.path) << c.in;
  }
}

TEST(HttpText, IsLoopback) {
  struct Case {
    const char* addr;
    bool ok;
  } cases[] = {
      {"127.0.0.1", true},  {"127.255.0.9", true}, {"::1", true},       {"::ffff:127.0.0.1", true},
      {"128.0.0.1", false}, {"10.0.0.1", false},   {"::ffff:10.0.0.1", false}, {"::2", false},
      {"localhost", false}, {"", false},           {"0.0.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopback(c.addr), c.ok) << c.addr;
}

TEST(HttpText, ContentTypes) {
  EXPECT_EQ(contentTypeForExt("a/b/page.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(contentTypeForExt("x.png"), "image/png");
  EXPECT_EQ(contentTypeForExt("dir.d/noext"), "");
  EXPECT_EQ(contentTypeForExt("x.unknownext"), "");
  struct Case {
    std::string data;
    const char* type;
  } cases[] = {
      {"  <!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {"<p>hi</p>", "text/html; charset=utf-8"},
      {"{\"a\":1}", "text/plain; charset=utf-8"},
      {std::string("\x89PNG\r\n\x1a\n....", 12), "image/png"},
      {std::string("\0\1\2", 3), "application/octet-stream"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(sniffContentType(c.data), c.type) << c.data;
}

TEST(HttpTypes, RequestLookups) {
  Request r;
  r.headers.emplace("X-Thing", "one");
  r.headers.emplace("x-thing", "two");
  r.query.emplace("a", "1");
  r.query.emplace("a", "2");
  EXPECT_EQ(r.header("X-THING"), "one");
  EXPECT_TRUE(r.hasHeader("x-Thing"));
  EXPECT_EQ(r.header("missing"), "");
  EXPECT_FALSE(r.hasHeader("missing"));
  EXPECT_EQ(r.queryValue("a"), "1");
  EXPECT_EQ(r.queryValue("A"), "");  // query names are case-sensitive

  Response res;
  res.addHeader("Set-Cookie", "a");
  res.addHeader("set-cookie", "b");
  EXPECT_EQ(res.headers.count("SET-COOKIE"), 2u);
  res.setHeader("Set-Cookie", "c");
  EXPECT_EQ(res.headers.count("set-cookie"), 1u);
  EXPECT_TRUE(CaseLess{}("abc", "ABD"));
  EXPECT_FALSE(CaseLess{}("ABC", "abc"));
  EXPECT_FALSE(CaseLess{}("abc", "ABC"));
}

TEST(HttpServer, ConvertsRequestAndResponse) {
  std::mutex m;
  Request seen;
  Running s([&](const Request& req, Response& res) {
    {
      std::scoped_lock l(m);
      seen = req;
    }
    res.status = 418;
    res.addHeader("X-Multi", "1");
    res.addHeader("X-Multi", "2");
    res.send("application/json", "{\"echo\":\"" + req.body + "\"}");
  });
  FetchOptions o;
  o.method = "POST";
  o.body = "hello";
  o.headers = {{"X-Test", "yes"}, {"Content-Type", "text/plain"}, {"Accept-Encoding", "gzip"}};
  auto r = fetch(s.url("/a%20b/c?x=1&x=2&y=%C3%A9+z"), o);
  EXPECT_EQ(r.status, 418);
  EXPECT_EQ(r.body, "{\"echo\":\"hello\"}");  // not compressed although the client allowed gzip
  EXPECT_EQ(r.headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(r.headers.count("x-multi"), 2u);

  std::scoped_lock l(m);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/a b/c");
  EXPECT_EQ(seen.target, "/a%20b/c?x=1&x=2&y=%C3%A9+z");
  EXPECT_EQ(seen.query.count("x"), 2u);
  EXPECT_EQ(seen.queryValue("x"), "1");
  EXPECT_EQ(seen.queryValue("y"), "é z");
  EXPECT_EQ(seen.header("x-test"), "yes");
  EXPECT_EQ(seen.header("Accept-Encoding"), "gzip");
  EXPECT_FALSE(seen.hasHeader("REMOTE_ADDR"));
  EXPECT_EQ(seen.body, "hello");
  EXPECT_EQ(seen.remoteAddr, "127.0.0.1");
  EXPECT_GT(seen.remotePort, 0);
}

// The program starts its background loops from run()'s callback: it is called once, and
// a request sent from it is answered by the accept loop that follows.
TEST(HttpServer, RunCallsServingOnceThenAnswers) {
  Server srv([](const Request&, Response& res) { res.text(200, "up"); });
  ASSERT_TRUE(srv.bind("127.0.0.1:0")) << srv.error();
  int calls = 0;
  std::thread client;
  std::string body;
  std::thread th([&] {
    srv.run([&] {
      ++calls;
      client = std::thread([&] {
        body = fetch("http://127.0.0.1:" + std::to_string(srv.port()) + "/").body;
        srv.stop();
      });
    });
  });
  th.join();
  client.join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(body, "up\n");
}

TEST(HttpServer, StreamsChunksAndSniffsUntypedBodies) {
  Running s([](const Request& req, Response& res) {
    if (req.path == "/stream") {
      res.setHeader("Content-Type", "text/event-stream");
      res.stream = [](const std::function<bool(std::string_view)>& sink) {
        for (int i = 0; i < 3; i++)
          if (!sink("piece" + std::to_string(i) + "\n")) return;
      };
    } else if (req.path == "/split") {
      res.setHeader("X-Name", "a\r\nInjected: 1");
      res.setHeader("X-Fine", "yes");
      res.text(200, "ok");
    } else if (req.path == "/throw") {
      throw std::runtime_error("boom with a secret");
    } else {
      res.body = "{\"a\":1}";
    }
  });
  FetchOptions o;
  o.headers = {{"Accept-Encoding", "gzip, br"}};
  auto r = fetch(s.url("/stream"), o);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "piece0\npiece1\npiece2\n");
  EXPECT_EQ(r.headers.find("Transfer-Encoding")->second, "chunked");
  EXPECT_EQ(r.headers.find("Content-Type")->second, "text/event-stream");

  r = fetch(s.url("/plain"));
  EXPECT_EQ(r.headers.find("Content-Type")->second, "text/plain; charset=utf-8");
  for (const char* range : {"bytes=0-1", "bytes=oops"}) {
    FetchOptions withRange;
    withRange.headers = {{"Range", range}};
    r = fetch(s.url("/plain"), withRange);
    EXPECT_EQ(r.status, 200) << range;  // only file answers honour ranges
    EXPECT_EQ(r.body, "{\"a\":1}") << range;
  }

  r = fetch(s.url("/split"));
  EXPECT_EQ(r.headers.count("Injected"), 0u);
  EXPECT_EQ(r.headers.count("X-Name"), 0u);
  EXPECT_EQ(r.headers.find("X-Fine")->second, "yes");

  r = fetch(s.url("/throw"));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "internal error\n");
}

TEST(HttpServer, StreamSinkReportsAPeerThatWentAway) {
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  bool sawRefusal = false;
  Running s([&](const Request&, Response& res) {
    res.stream = [&](const std::function<bool(std::string_view)>& sink) {
      const std::string piece(64 * 1024, 'r');
      bool refused = false;
      for (int i = 0; i < 100000 && !refused; i++) refused = !sink(piece);
      std::scoped_lock l(m);
      ended = true;
      sawRefusal = refused;
      cv.notify_all();
    };
  });
  FetchOptions o;
  size_t got = 0;
  o.onData = [&](std::string_view d) {
    got += d.size();
    return got < 200000;  // the listener leaves after a few pieces
  };
  o.maxBody = size_t(1) << 40;
  auto r = fetch(s.url("/radio"), o);
  EXPECT_TRUE(r.truncated);
  std::unique_lock l(m);
  cv.wait(l, [&] { return ended; });
  EXPECT_TRUE(sawRefusal);
}

TEST(HttpServer, QuickRequestAnsweredWhileManyAreHeld) {
  Gate gate;
  Running s([&](const Request& req, Response& res) {
    if (req.path == "/hold") gate.pass();
    res.text(200, "ok");
  });
  constexpr int kHeld = 40;
  std::vector<std::thread> held;
  std::atomic<int> done{0};
  for (int i = 0; i < kHeld; i++)
    held.emplace_back([&] {
      if (fetch(s.url("/hold")).status == 200) done++;
    });
  gate.waitFor(kHeld);
  auto quick = fetch(s.url("/quick"));
  EXPECT_EQ(quick.status, 200);
  EXPECT_EQ(quick.body, "ok\n");
  gate.release();
  for (auto& t : held) t.join();
  EXPECT_EQ(done.load(), kHeld);
}

TEST(HttpServer, TasksBeyondTheWorkerCapWaitTheirTurn) {
  HeldServer h(2);
  std::atomic<int> done{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 3; i++)
    ts.emplace_back([&] {
      if (fetch(h.s.url("/")).status == 200) done++;
    });
  h.gate.waitFor(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(h.entered(), 2);  // the third waits in the queue
  h.gate.release();
  for (auto& t : ts) t.join();
  EXPECT_EQ(done.load(), 3);  // and is not lost
}

// The cap holds for every road a request takes to its handler: a connection that was
// waiting for its first head (it holds no worker then) and sends it while the one
// serving slot is taken waits, and so do new connections that arrive beside it.
TEST(HttpServer, WorkerCapHoldsForConnectionsThatWaitedForTheirHead) {
  HeldServer h(1);
  Running& s = h.s;
  // Connected before the held request, so it is taken up (and set waiting) first.
  int late = connectTo("127.0.0.1", s.srv.port());
  ASSERT_GE(late, 0);
  int held = connectTo("127.0.0.1", s.srv.port());
  ASSERT_GE(held, 0);
  ASSERT_TRUE(sendAll(held, "GET /held HTTP/1.1\r\nHost: x\r\n\r\n"));
  h.gate.waitFor(1);
  ASSERT_TRUE(sendAll(late, "GET /late HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::vector<int> fresh;
  for (int i = 0; i < 3; i++) {
    int fd = connectTo("127.0.0.1", s.srv.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /fresh HTTP/1.1\r\nHost: x\r\n\r\n"));
    fresh.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(h.entered(), 1);  // the others wait their turn
  h.gate.release();
  EXPECT_EQ(okAnswer(held, "/held").substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(okAnswer(late, "/late").substr(0, 12), "HTTP/1.1 200");
  for (int fd : fresh) EXPECT_EQ(okAnswer(fd, "/fresh").substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(h.entered(), 5);
  for (int fd : fresh) close(fd);
  close(late);
  close(held);
}

// Connections that wait for their next request (kept alive) or their first (silent)
// hold no worker, and are closed at their deadline on the server's clock, not before: one
// served again meanwhile waits from then on.
TEST(HttpServer, IdleKeptAliveConnectionsHoldNoWorkerAndCloseAtTheDeadline) {
  ServerOptions o;
  o.maxWorkers = 1;
  o.headerTimeout = std::chrono::seconds(3);
  o.waitClock = std::make_shared<WaitClock>();
  WaitClock& clock = *o.waitClock;
  Running s([](const Request& req, Response& res) { res.text(200, "ok " + req.path); }, o);
  auto answer = okAnswer;
  std::vector<int> idle;
  for (int i = 0; i < 5; i++) {
    int fd = connectTo("127.0.0.1", s.srv.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(answer(fd, "/a").substr(0, 12), "HTTP/1.1 200");
    idle.push_back(fd);
  }
  int silent = connectTo("127.0.0.1", s.srv.port());  // never sends a byte
  ASSERT_GE(silent, 0);
  // Five kept-alive connections and a silent one wait, yet the one worker still answers.
  int quick = connectTo("127.0.0.1", s.srv.port());
  ASSERT_GE(quick, 0);
  ASSERT_TRUE(sendAll(quick, "GET /quick HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_NE(recvAll(quick).find("\r\n\r\nok /quick\n"), std::string::npos);
  close(quick);
  idle.push_back(silent);
  ASSERT_TRUE(clock.waitForWaiting(idle.size()));
  // Just before the deadline none is closed; one of them is served again then.
  clock.advance(o.headerTimeout - std::chrono::milliseconds(1));
  for (int fd : idle) ASSERT_TRUE(stillOpen(fd));
  ASSERT_TRUE(sendAll(idle[0], "GET /b HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(answer(idle[0], "/b").substr(0, 12), "HTTP/1.1 200");
  ASSERT_TRUE(clock.waitForWaiting(idle.size()));
  // At the deadline every other one is closed by the server, unanswered (the clock's
  // advance returns once it is).
  clock.advance(std::chrono::milliseconds(1));
  for (size_t i = 1; i < idle.size(); i++) {
    ASSERT_FALSE(stillOpen(idle[i])) << i;
    EXPECT_TRUE(closedUnanswered(idle[i])) << i;
  }
  EXPECT_TRUE(stillOpen(idle[0])) << "served again, it waits from its answer on";
  clock.advance(o.headerTimeout);
  ASSERT_FALSE(stillOpen(idle[0]));
  EXPECT_TRUE(closedUnanswered(idle[0]));
  for (int fd : idle) close(fd);
}

// Requests that wait on kept-alive connections, more of them than the cores the server
// may use (ready connections then wait for a finishing watcher first): each of them is
// still served, and a quick request beside them is answered.
TEST(HttpServer, HeldRequestsOnKeptAliveConnectionsBeyondTheCores) {
  Gate gate;
  Running s([&](const Request& req, Response& res) {
    if (req.path == "/hold") gate.pass();
    res.text(200, "ok " + req.path);
  });
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int held = CPU_COUNT(&set) + 3;
  auto answer = [](int fd, std::string_view path) { return okAnswer(fd, path).substr(0, 12); };
  std::vector<int> fds;
  for (int i = 0; i <= held; i++) {
    int fd = connectTo("127.0.0.1", s.srv.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(answer(fd, "/a"), "HTTP/1.1 200");
    fds.push_back(fd);
  }
  // Every connection is now kept alive between requests; all but the last one hold.
  for (int i = 0; i < held; i++) ASSERT_TRUE(sendAll(fds[size_t(i)], "GET /hold HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  {
    std::unique_lock l(gate.m);
    EXPECT_TRUE(gate.cv.wait_until(l, until, [&] { return gate.waiting >= held; }))
        << gate.waiting << " of " << held << " held requests reached their route";
  }
  ASSERT_TRUE(sendAll(fds.back(), "GET /quick HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(answer(fds.back(), "/quick"), "HTTP/1.1 200");
  gate.release();
  for (int i = 0; i < held; i++) EXPECT_EQ(answer(fds[size_t(i)], "/hold"), "HTTP/1.1 200") << i;
  for (int fd : fds) close(fd);
}

size_t threadCount() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
  return n;
}

// The calling thread (and the threads it starts) on one of its cores for a while.
struct OneCore {
  cpu_set_t all;
  bool ok = false;
  OneCore() {
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0) return;
    int cpu = 0;
    while (!CPU_ISSET(cpu, &all)) cpu++;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ok = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCore() {
    if (ok) sched_setaffinity(0, sizeof all, &all);
  }
};

// Requests that keep every core busy (the server may use one here) are served by about
// as many watchers as there are cores: a ready connection that waits for a core past
// the hand-over time starts no thread while the watchers that serve are runnable, each
// one more would only take turns with them. Every request is still answered. (The limit
// on how long a queue may wait for them is set far past this test's run: how long the
// core takes depends on whatever else runs on it, and this rule is judged alone.)
TEST(HttpServer, BusyCoresStartNoMoreWatchers) {
  // The server's threads start from this one and keep its single core.
  OneCore pinned;
  ASSERT_TRUE(pinned.ok);
  {
    ServerOptions opt;
    opt.handOverWait = std::chrono::milliseconds::max();
    Running s([](const Request& req, Response& res) {
      if (req.path == "/spin") {
        // 20 ms of this thread's own CPU time: runnable all along, never asleep.
        timespec t0{}, t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        do clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        while ((t.tv_sec - t0.tv_sec) * 1000000000L + (t.tv_nsec - t0.tv_nsec) < 20000000L);
      }
      res.text(200, "ok " + req.path);
    }, opt);
    constexpr int kConns = 16;
    std::vector<int> fds;
    for (int i = 0; i < kConns; i++) {
      int fd = connectTo("127.0.0.1", s.srv.port());
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(sendAll(fd, "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
      ASSERT_EQ(okAnswer(fd, "/a").substr(0, 12), "HTTP/1.1 200");
      fds.push_back(fd);
    }
    const size_t before = threadCount();
    for (int fd : fds) ASSERT_TRUE(sendAll(fd, "GET /spin HTTP/1.1\r\nHost: x\r\n\r\n"));
    size_t peak = before;
    for (int fd : fds) {
      peak = std::max(peak, threadCount());
      EXPECT_EQ(okAnswer(fd, "/spin").substr(0, 12), "HTTP/1.1 200");
    }
    // One watcher serves, one more waits; a watcher caught asleep for a moment (writing
    // its answer) may add one. Without the rule every late hand-over added a thread.
    EXPECT_LE(peak, before + 3) << before << " threads before, " << peak << " with " << kConns
                                << " busy requests on one core";
    for (int fd : fds) close(fd);
  }
}

// A long request that keeps the only core busy holds a quick one back for the hand-over
// limit at most, not for as long as it runs: the quick one gets a watcher of its own.
TEST(HttpServer, ALongRequestOnEveryCoreDoesNotHoldAQuickOneToItsEnd) {
  OneCore pinned;
  ASSERT_TRUE(pinned.ok);
  {
    std::atomic<bool> longRuns{false}, quickAnswered{false}, cutShort{false};
    Running s([&](const Request& req, Response& res) {
      if (req.path == "/long") {
        // On the core until the quick one is answered, or 5 s at most.
        longRuns = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!quickAnswered && std::chrono::steady_clock::now() < until) {
        }
        cutShort = quickAnswered.load();
      }
      res.text(200, "ok " + req.path);
    });
    int a = connectTo("127.0.0.1", s.srv.port()), b = connectTo("127.0.0.1", s.srv.port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(sendAll(a, "GET /long HTTP/1.1\r\nHost: x\r\n\r\n"));
    while (!longRuns) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(sendAll(b, "GET /quick HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(okAnswer(b, "/quick").substr(0, 12), "HTTP/1.1 200");
    quickAnswered = true;
    EXPECT_EQ(okAnswer(a, "/long").substr(0, 12), "HTTP/1.1 200");
    EXPECT_TRUE(cutShort) << "the quick request was answered only once the long one ended";
    close(a);
    close(b);
  }
}

// Connections whose heads come slowly hold no thread while they wait for the rest: 200
// of them, each adding a header line now and then, leave the thread count where it was
// and the page is answered beside them; each is closed, unanswered, at its head deadline.
TEST(HttpServer, SlowHeadsHoldNoThread) {
  ServerOptions o;  // the program's worker cap
  o.headerTimeout = std::chrono::seconds(2);
  o.waitClock = std::make_shared<WaitClock>();  // the heads' deadline passes when the test says
  WaitClock& clock = *o.waitClock;
  Running s([](const Request& req, Response& res) { res.text(200, "ok " + req.path); }, o);
  ASSERT_EQ(fetch(s.url("/warm")).status, 200);
  const size_t before = threadCount();
  constexpr int kSlow = 200;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; i++) {
    int fd = connectTo("127.0.0.1", s.srv.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /slow HTTP/1.1\r\nHost: x\r\n"));
    slow.push_back(fd);
  }
  size_t peak = threadCount();
  for (int round = 0; round < 5; round++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int fd : slow) EXPECT_TRUE(sendAll(fd, "X-Slow: 1\r\n"));
    peak = std::max(peak, threadCount());
  }
  auto quick = fetch(s.url("/quick"));
  EXPECT_EQ(quick.status, 200);
  EXPECT_EQ(quick.body, "ok /quick\n");
  peak = std::max(peak, threadCount());
  EXPECT_LE(peak, before + 8) << before << " threads before, " << peak << " with " << kSlow << " slow heads";
  // Whole or not, a head is cut at its deadline (from its first bytes), not before.
  ASSERT_TRUE(clock.waitForWaiting(kSlow));
  clock.advance(o.headerTimeout - std::chrono::milliseconds(1));
  for (int fd : slow) ASSERT_TRUE(stillOpen(fd));
  clock.advance(std::chrono::milliseconds(1));
  for (int fd : slow) {
    ASSERT_FALSE(stillOpen(fd));  // closed by the time the clock's advance returns
    EXPECT_TRUE(closedUnanswered(fd));
    close(fd);
  }
}

// A head that arrives in pieces, with pauses between them, is judged whole once it is
// there: served, refused for its size, or refused for what it says.
TEST(HttpServer, HeadsInPiecesAreJudgedWhole) {
  std::atomic<int> calls{0};
  ServerOptions o;
  o.maxHeaderBytes = 4096;
  Running s([&](const Request& req, Response& res) {
    calls++;
    res.text(200, "ok " + req.path);
  }, o);
  struct Case {
    std::vector<std::string> pieces;
    std::string status;
    int calls;
  };
  const std::string pad = "X-Pad: " + std::string(1500, 'a') + "\r\n";
  const Case cases[] = {
      {{"\r\nGE", "T /p HTTP/1.1\r", "\nHost: x\r\n", "Connection: close\r\n\r", "\n"}, "HTTP/1.1 200", 1},
      {{"GET /big HTTP/1.1\r\n", pad, pad, pad}, "HTTP/1.1 431", 0},  // the last piece passes the cap
      {{"GET /two HTTP/1.1\r\nHost: a\r\n", "Host: b\r\n\r\n"}, "HTTP/1.1 400", 0},
  };
  for (const auto& c : cases) {
    calls = 0;
    int fd = connectTo("127.0.0.1", s.srv.port());
    ASSERT_GE(fd, 0);
    for (const auto& p : c.pieces) {
      sendAll(fd, p);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string got = recvAll(fd);
    close(fd);
    EXPECT_EQ(got.substr(0, 12), c.status) << c.pieces[0] << "...: " << got;
    EXPECT_EQ(calls.load(), c.calls) << c.pieces[0];
  }
}

TEST(HttpServer, HeaderLimits) {
  std::atomic<int> calls{0};
  ServerOptions o;
  o.maxHeaderBytes = 4096;
  Running s([&](const Request&, Response& res) { calls++; res.text(200, "ok"); }, o);
  auto ask = [&](size_t headerLines, size_t lineLen) {
    int fd = connectTo("127.0.0.1", s.srv.port());
    std::string req = "GET / HTTP/1.1\r\nHost: x\r\n";
    for (size_t i = 0; i < headerLines; i++) req += "X-Pad" + std::to_string(i) + ": " + std::string(lineLen, 'a') + "\r\n";
    req += "Connection: close\r\n\r\n";
    sendAll(fd, req);
    std::string got = recvAll(fd);
    close(fd);
    return got;
  };
  EXPECT_EQ(ask(10, 100).substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(ask(20, 1000).substr(0, 12), "HTTP/1.1 431");  // many lines, each short
  EXPECT_EQ(ask(1, 20000).substr(0, 10), "HTTP/1.1 4");    // one overlong line
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(ask(1, 10).substr(0, 12), "HTTP/1.1 200");  // the server is unharmed
}

TEST(HttpServer, PipelinedRequestsOnOneConnection) {
  Running s([](const Request& req, Response& res) { res.text(200, req.path + " " + req.body); });
  int fd = connectTo("127.0.0.1", s.srv.port());
  ASSERT_GE(fd, 0);
  sendAll(fd,
          "POST /one HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
          "GET /two HTTP/1.1\r\nHost: x\r\nRange: bytes=0-0\r\nConnection: close\r\n\r\n");
  std::string got = recvAll(fd);
  close(fd);
  size_t one = got.find("/one abc\n"), two = got.find("/two \n");
  EXPECT_NE(one, std::string::npos) << got;
  EXPECT_NE(two, std::string::npos) << got;
  EXPECT_LT(one, two);
}

TEST(HttpServer, SlowHeadIsCutAtTheDeadline) {
  std::atomic<int> calls{0};
  ServerOptions o;
  o.headerTimeout = std::chrono::seconds(1);
  Running s([&](const Request&, Response& res) { calls++; res.text(200, "ok"); }, o);
  int fd = connectTo("127.0.0.1", s.srv.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n"));
  // One header line every 200 ms, for far longer than the deadline: each line is on
  // time by itself, the head as a whole is not.
  bool cut = false;
  for (int i = 0; i < 40 && !cut; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!sendAll(fd, "X-Slow: 1\r\n")) cut = true;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      char b;
      if (recv(fd, &b, 1, MSG_DONTWAIT) <= 0) cut = true;
    }
  }
  close(fd);
  EXPECT_TRUE(cut);
  EXPECT_EQ(calls.load(), 0);
}

TEST(HttpServer, BodyOverTheCapIsRefused) {
  std::atomic<int> calls{0};
  ServerOptions o;
  o.maxBodyBytes = 1000;
  Running s([&](const Request&, Response& res) { calls++; res.text(200, "ok"); }, o);
  FetchOptions f;
  f.method = "POST";
  f.body = std::string(5000, 'x');
  EXPECT_EQ(fetch(s.url("/"), f).status, 413);
  f.body = std::string(900, 'x');
  EXPECT_EQ(fetch(s.url("/"), f).status, 200);
  EXPECT_EQ(calls.load(), 1);
}

// A local address that is not loopback, to play a peer from the network.
std::string lanAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string out;
  for (auto* i = list; i && out.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char buf[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf);
    if (!isLoopback(buf)) out = buf;
  }
  freeifaddrs(list);
  return out;
}

TEST(HttpServer, LoopbackOnlyRefusesOtherPeers) {
  std::string lan = lanAddress();
  if (lan.empty()) GTEST_SKIP() << "no non-loopback address on this machine";
  for (bool loopbackOnly : {true, false}) {
    std::atomic<int> calls{0};
    ServerOptions o;
    o.loopbackOnly = loopbackOnly;
    Running s([&](const Request&, Response& res) { calls++; res.text(200, "ok"); }, o, "0.0.0.0:0");
    int fd = connectTo(lan, s.srv.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string got = recvAll(fd);
    close(fd);
    if (loopbackOnly) {
      EXPECT_EQ(got, "");
      EXPECT_EQ(calls.load(), 0);
      s.host = "127.0.0.1";
      EXPECT_EQ(fetch(s.url("/")).status, 200);  // this PC still gets in
    } else {
      EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200");
      EXPECT_EQ(calls.load(), 1);
    }
  }
}

// A server open to the network counts each device's connections as it accepts them:
// one past the device's cap, or past the total, is closed before a byte of it is read;
// a favoured device passes the total but not its own cap; a closed connection frees its
// place. (Here every connection holds a request in progress: none waits idle.)
TEST(HttpServer, ConnectionsAreCappedPerDeviceAndInAllWhenAccepted) {
  std::atomic<int> calls{0};
  std::atomic<bool> favour{false};
  Gate gate;
  ServerOptions o;
  o.maxConnsPerDevice = 2;
  o.maxConns = 4;
  o.favouredDevice = [&](std::string_view d) { return favour && d == "127.0.0.9"; };
  Running s(
      [&](const Request& req, Response& res) {
        calls++;
        gate.pass();
        res.text(200, "ok " + req.path);
      },
      o);
  std::vector<int> open;
  // A kept-alive request from this address: whether it reached the route (the
  // connection stays), or the connection was closed unread.
  auto ask = [&](const std::string& from) {
    int fd = testtools::connectLoopbackFrom(from, s.srv.port());
    if (fd < 0) return false;
    int before;
    {
      std::scoped_lock l(gate.m);
      before = gate.waiting;
    }
    sendAll(fd, "GET /c HTTP/1.1\r\nHost: x\r\n\r\n");
    for (;;) {
      {
        std::unique_lock l(gate.m);
        if (gate.cv.wait_for(l, std::chrono::milliseconds(10), [&] { return gate.waiting > before; })) break;
      }
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        close(fd);
        return false;
      }
    }
    open.push_back(fd);
    return true;
  };
  struct Row {
    const char* from;
    bool favoured, answered;
  } rows[] = {
      {"127.0.0.2", false, true},  {"127.0.0.2", false, true}, {"127.0.0.2", false, false},  // its cap
      {"127.0.0.3", false, true},  {"127.0.0.3", false, true},                               // the total
      {"127.0.0.4", false, false}, {"127.0.0.9", false, false},
      {"127.0.0.9", true, true},   {"127.0.0.9", true, true},  {"127.0.0.9", true, false},  // its own cap
  };
  int answered = 0;
  for (const auto& r : rows) {
    favour = r.favoured;
    EXPECT_EQ(ask(r.from), r.answered) << r.from << (r.favoured ? " favoured" : "");
    answered += r.answered;
  }
  EXPECT_EQ(calls.load(), answered) << "a refused connection reached the route";
  // The favoured device's connections count in the total too: once they and one more
  // close, another device gets a place.
  gate.release();
  for (int fd : open) EXPECT_EQ(okAnswer(fd, "/c").substr(0, 12), "HTTP/1.1 200");
  for (int i = 0; i < 3; i++) {
    close(open.back());
    open.pop_back();
  }
  bool got = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30); !got && std::chrono::steady_clock::now() < until;) {
    got = ask("127.0.0.4");
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(got);
  for (int fd : open) close(fd);
}

// A device at its cap whose connections wait for nothing (kept alive between requests,
// or silent since they were made) gets its next one served: its oldest waiting one is
// closed for it. Connections whose next request has begun are no such ones, nor are
// another device's.
TEST(HttpServer, ADeviceAtItsCapGivesUpItsOldestIdleConnectionForANewOne) {
  ServerOptions o;
  o.maxConnsPerDevice = 3;
  o.maxConns = 100;
  o.headerTimeout = std::chrono::seconds(60);  // nothing here waits for a deadline
  o.idleTimeout = std::chrono::seconds(60);
  Running s([&](const Request& req, Response& res) { res.text(200, "ok " + req.path); }, o);
  const int port = s.srv.port();
  auto get = [&](int fd, const std::string& path) {
    sendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    return okAnswer(fd, path).substr(0, 12);
  };
  // Three silent ones, then a fourth with a request: served, and the first is closed.
  int silent[3];
  for (int& fd : silent) ASSERT_GE(fd = testtools::connectLoopbackFrom("127.0.0.2", port), 0);
  int fourth = testtools::connectLoopbackFrom("127.0.0.2", port);
  ASSERT_GE(fourth, 0);
  EXPECT_EQ(get(fourth, "/a"), "HTTP/1.1 200");
  char c;
  EXPECT_EQ(recv(silent[0], &c, 1, 0), 0) << "the oldest silent connection is closed";
  EXPECT_EQ(get(silent[1], "/b"), "HTTP/1.1 200");
  EXPECT_EQ(get(silent[2], "/b"), "HTTP/1.1 200");
  // All three kept alive between requests now: the next one is served as well (it may
  // come before the last answered one is back waiting; then it is asked again).
  bool got = false;
  int fifth = -1;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30); !got && std::chrono::steady_clock::now() < until;) {
    fifth = testtools::connectLoopbackFrom("127.0.0.2", port);
    got = fifth >= 0 && get(fifth, "/c") == "HTTP/1.1 200";
    if (!got) {
      close(fifth);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(got) << "a device's idle connections shut it out";
  // Three with a request begun, and another device's idle one beside them: the next one
  // of the device is closed unread.
  int other = testtools::connectLoopbackFrom("127.0.0.4", port);
  ASSERT_GE(other, 0);
  EXPECT_EQ(get(other, "/d"), "HTTP/1.1 200");
  int begun[3];
  for (int& fd : begun) {
    ASSERT_GE(fd = testtools::connectLoopbackFrom("127.0.0.3", port), 0);
    sendAll(fd, "GET /e HTTP/1.1\r\n");
  }
  int refused = testtools::connectLoopbackFrom("127.0.0.3", port);
  ASSERT_GE(refused, 0);
  sendAll(refused, "GET /f HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(recvAll(refused), "");
  for (int fd : begun) {
    sendAll(fd, "Host: x\r\n\r\n");
    EXPECT_EQ(okAnswer(fd, "/e").substr(0, 12), "HTTP/1.1 200");
  }
  EXPECT_EQ(get(other, "/g"), "HTTP/1.1 200");
  for (int fd : {silent[0], silent[1], silent[2], fourth, fifth, other, refused, begun[0], begun[1], begun[2]}) close(fd);
}

// A connection that waits between requests, but whose next request has arrived whole
// and waits only for a free worker, is no idle one for its device's cap: with the one
// worker held and nobody reading the request yet, the device's new connection is
// refused and the waiting request is served once the worker is back.
TEST(HttpServer, ADeviceAtItsCapKeepsAConnectionWhoseNextRequestHasArrived) {
  Gate gate;
  ServerOptions o;
  o.maxWorkers = 1;
  o.maxConnsPerDevice = 1;
  o.maxConns = 100;
  o.waitClock = std::make_shared<WaitClock>();  // no deadline passes here
  Running s(
      [&](const Request& req, Response& res) {
        if (req.path == "/hold") gate.pass();
        res.text(200, "ok " + req.path);
      },
      o);
  struct Release {
    Gate& gate;
    ~Release() { gate.release(); }  // the server stops only once its request ends
  } releaseAtEnd{gate};
  const int port = s.srv.port();
  int idle = testtools::connectLoopbackFrom("127.0.0.2", port);
  ASSERT_GE(idle, 0);
  ASSERT_TRUE(sendAll(idle, "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(okAnswer(idle, "/a").substr(0, 12), "HTTP/1.1 200");
  ASSERT_TRUE(o.waitClock->waitForWaiting(1));  // kept alive, waiting
  int held = testtools::connectLoopbackFrom("127.0.0.3", port);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(sendAll(held, "GET /hold HTTP/1.1\r\nHost: x\r\n\r\n"));
  gate.waitFor(1);
  // Its whole next request is in the server's socket (acknowledged), unread.
  ASSERT_TRUE(sendAll(idle, "GET /b HTTP/1.1\r\nHost: x\r\n\r\n"));
  for (int unacked = 1; unacked > 0;) {
    ASSERT_EQ(ioctl(idle, SIOCOUTQ, &unacked), 0);
    if (unacked > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // (the ack may be delayed)
  }
  int refused = testtools::connectLoopbackFrom("127.0.0.2", port);
  ASSERT_GE(refused, 0);
  sendAll(refused, "GET /c HTTP/1.1\r\nHost: x\r\n\r\n");
  // One of the two is closed by the server: the new one.
  pollfd p[2] = {{refused, POLLIN, 0}, {idle, POLLIN, 0}};
  ASSERT_GT(poll(p, 2, 60000), 0);
  const bool kept = stillOpen(idle);
  gate.release();  // (a new one let in would be answered now)
  EXPECT_TRUE(kept) << "the connection with a request waiting was closed";
  EXPECT_TRUE(closedUnanswered(refused));
  EXPECT_EQ(okAnswer(held, "/hold").substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(okAnswer(idle, "/b").substr(0, 12), "HTTP/1.1 200");
  for (int fd : {idle, held, refused}) close(fd);
}

// Runs fn on a thread of its own in a network namespace of its own, its loopback up with
// these IPv6 addresses (each in its /64): the test's own network, which reaches no
// outside address. "" once it ran, else why this machine cannot make one.
std::string inOwnNetwork(const std::vector<std::string>& addrs, const std::function<void()>& fn) {
  std::string why;
  std::thread t([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      why = std::string("no network namespace of the test's own: ") + std::strerror(errno);
      return;
    }
    const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    bool ok = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
    struct {
      in6_addr addr;
      uint32_t prefixLen;
      int ifIndex;
    } add{};
    add.prefixLen = 64;
    add.ifIndex = int(if_nametoindex("lo"));
    for (const auto& a : addrs)
      ok = ok && inet_pton(AF_INET6, a.c_str(), &add.addr) == 1 && ioctl(fd, SIOCSIFADDR, &add) == 0;
    if (fd >= 0) close(fd);
    if (!ok) {
      why = std::string("the test network's addresses: ") + std::strerror(errno);
      return;
    }
    // A new address may be taken a moment after it was given (until then binding it fails).
    for (const auto& a : addrs) {
      sockaddr_in6 at{};
      at.sin6_family = AF_INET6;
      inet_pton(AF_INET6, a.c_str(), &at.sin6_addr);
      for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
        const int probe = socket(AF_INET6, SOCK_STREAM, 0);
        const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        close(probe);
        if (bound) break;
        if (errno != EADDRNOTAVAIL || std::chrono::steady_clock::now() > until) {
          why = "the test network's address " + a + ": " + std::strerror(errno);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    fn();
  });
  t.join();
  return why;
}

// A connection from one address of the test's network to another's port; -1 when it
// cannot be made.
int connectFrom6(const std::string& from, const std::string& to, int port) {
  const int fd = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 src{}, dst{};
  src.sin6_family = dst.sin6_family = AF_INET6;
  dst.sin6_port = htons(uint16_t(port));
  if (fd < 0 || inet_pton(AF_INET6, from.c_str(), &src.sin6_addr) != 1 || inet_pton(AF_INET6, to.c_str(), &dst.sin6_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  timeval tv{10, 0};  // a test never hangs on a silent server
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// On IPv6 a home network is one /64: a stranger at another address of it, with idle
// connections and begun heads past the device cap, never closes the paired phone's
// connections nor keeps its next one out, whether the phone is within the PC's own
// prefixes (each device by its address) or outside them and paired (its address a
// device of its own).
TEST(HttpServer, AStrangerInThePhonesSlash64CannotShutItOut) {
  const std::string pc = "2001:db8:1:2::1", phone = "2001:db8:1:2::10", stranger = "2001:db8:1:2::20";
  struct Row {
    const char* what;
    std::vector<std::string> onLink;
    bool paired;
  } rows[] = {
      {"within the PC's own prefix", {"2001:db8:1:2::1/64"}, false},
      {"outside the PC's prefixes, paired", {}, true},
  };
  for (const auto& r : rows) {
    const std::string why = inOwnNetwork({pc, phone, stranger}, [&] {
      MachineV6Addresses seam([&] { return r.onLink; });
      ServerOptions o;
      o.loopbackOnly = false;
      o.maxConnsPerDevice = 4;
      o.maxConns = 100;
      o.favouredDevice = [&](std::string_view d) { return r.paired && d == phone; };
      o.waitClock = std::make_shared<WaitClock>();  // no deadline passes here
      Running s([](const Request& req, Response& res) { res.text(200, "ok " + req.path); }, o, "[::]:0");
      const int port = s.srv.port();
      auto get = [&](int fd, const std::string& path) {
        sendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        return okAnswer(fd, path).substr(0, 12);
      };
      // The phone's connections, each kept alive after a request, up to its cap (the
      // first the oldest).
      std::vector<int> kept;
      for (size_t i = 0; i < o.maxConnsPerDevice; i++) {
        kept.push_back(connectFrom6(phone, pc, port));
        ASSERT_EQ(get(kept.back(), "/a"), "HTTP/1.1 200") << r.what;
        ASSERT_TRUE(o.waitClock->waitForWaiting(kept.size())) << r.what;
        o.waitClock->advance(std::chrono::milliseconds(1));
      }
      // The stranger: silent connections, then begun heads, three times its cap.
      std::vector<int> theirs;
      for (int i = 0; i < 12; i++) {
        const int fd = connectFrom6(stranger, pc, port);
        if (fd < 0) continue;
        if (i >= 4) sendAll(fd, "GET /x HTTP/1.1\r\n");
        theirs.push_back(fd);
      }
      // Another device's request answered: every connection before it has been judged.
      const int probe = connectFrom6("::1", "::1", port);
      ASSERT_EQ(get(probe, "/probe"), "HTTP/1.1 200") << r.what;
      for (size_t i = 0; i < kept.size(); i++) EXPECT_TRUE(stillOpen(kept[i])) << r.what << ": the phone's connection " << i;
      // The phone's next connection is served (its oldest idle one giving way), and so is
      // each of the others.
      const int next = connectFrom6(phone, pc, port);
      ASSERT_GE(next, 0);
      EXPECT_EQ(get(next, "/next"), "HTTP/1.1 200") << r.what << ": shut out";
      for (size_t i = 1; i < kept.size(); i++) EXPECT_EQ(get(kept[i], "/b"), "HTTP/1.1 200") << r.what << " " << i;
      for (int fd : kept) close(fd);
      for (int fd : theirs) close(fd);
      close(probe);
      close(next);
    });
    if (!why.empty()) GTEST_SKIP() << why;
  }
}

TEST(HttpServer, ListensOnIPv6Loopback) {
  std::string addr;
  Server probe([](const Request&, Response&) {});
  if (!probe.bind("[::1]:0")) GTEST_SKIP() << "no IPv6 loopback: " << probe.error();
  probe.stop();
  std::mutex m;
  std::string remote;
  Running s(
      [&](const Request& req, Response& res) {
        std::scoped_lock l(m);
        remote = req.remoteAddr;
        res.text(200, "six");
      },
      {}, "[::1]:0");
  s.host = "[::1]";
  auto r = fetch(s.url("/"));
  EXPECT_EQ(r.body, "six\n");
  std::scoped_lock l(m);
  EXPECT_EQ(remote, "::1");
}

TEST(HttpServer, BindFailures) {
  Server a([](const Request&, Response&) {});
  ASSERT_TRUE(a.bind("127.0.0.1:0"));
  EXPECT_EQ(a.error(), "");
  Server b([](const Request&, Response&) {});
  EXPECT_FALSE(b.bind("127.0.0.1:" + std::to_string(a.port())));  // taken
  EXPECT_NE(b.error(), "");
  for (const char* bad : {"127.0.0.1", "127.0.0.1:x", "127.0.0.1:70000", "::1:80"}) {
    EXPECT_FALSE(b.bind(bad)) << bad;
    EXPECT_NE(b.error().find("bad listen address"), std::string::npos) << bad;
  }
  Server unbound([](const Request&, Response&) {});
  EXPECT_FALSE(unbound.run());
}

// Connections that arrive faster than they are accepted wait in the listen queue
// instead of being dropped for the peer to retry a second or more later. Bound and not
// yet serving, the server accepts nothing: every connect must still be completed.
TEST(HttpServer, ABurstOfConnectionsWaitsInTheListenQueue) {
  Server a([](const Request&, Response&) {});
  ASSERT_TRUE(a.bind("127.0.0.1:0"));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(a.port()));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  std::vector<pollfd> fds;
  for (int i = 0; i < 64; i++) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    int r = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(r == 0 || errno == EINPROGRESS);
    fds.push_back({fd, POLLOUT, 0});
  }
  // Well below the peer's first SYN retry (1 s): a dropped connect is still pending then.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  int connected = 0;
  for (auto& p : fds) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    int err = -1;
    socklen_t len = sizeof err;
    if (poll(&p, 1, int(std::max<int64_t>(0, left.count()))) == 1 &&
        getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
      connected++;
    close(p.fd);
  }
  EXPECT_EQ(connected, 64);
}

TEST(HttpServer, StopEndsRunAndStopBeforeRunReturnsAtOnce) {
  Server a([](const Request&, Response&) {});
  ASSERT_TRUE(a.bind("127.0.0.1:0"));
  a.stop();
  EXPECT_TRUE(a.run());

  Server b([](const Request&, Response& r) { r.text(200, "ok"); });
  ASSERT_TRUE(b.bind("127.0.0.1:0"));
  std::atomic<bool> result{false};
  std::thread t([&] { result = b.run(); });
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(b.port()) + "/").status, 200);
  b.stop();
  t.join();
  EXPECT_TRUE(result.load());
}

class HttpFileServe : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ov_http_file_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "ten.txt") << "0123456789";
    big.resize(1 << 20);
    for (size_t i = 0; i < big.size(); i++) big[i] = char('a' + i % 26);
    std::ofstream(dir / "big.bin", std::ios::binary) << big;
    srv = std::make_unique<Running>([this](const Request& req, Response& res) {
      res.file(req, (dir / req.path.substr(1)).string());
    });
  }
  void TearDown() override {
    srv.reset();
    fs::remove_all(dir);
  }
  FetchResult get(const std::string& path, std::vector<std::pair<std::string, std::string>> headers = {},
                  std::string method = "GET") {
    FetchOptions o;
    o.headers = std::move(headers);
    o.method = std::move(method);
    return fetch(srv->url(path), o);
  }
  static std::string hdr(const FetchResult& r, const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? "" : it->second;
  }
  fs::path dir;
  std::string big;
  std::unique_ptr<Running> srv;
};

TEST_F(HttpFileServe, Ranges) {
  struct Case {
    const char* range;
    long status;
    const char* body;
    const char* contentRange;
  } cases[] = {
      {"", 200, "0123456789", ""},
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=-30", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"bytes=10-", 416, nullptr, "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", ""},
      {"bytes=abc", 200, "0123456789", ""},  // not understood: the whole file
      {"items=0-1", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> h;
    if (*c.range) h.emplace_back("Range", c.range);
    auto r = get("/ten.txt", h);
    EXPECT_EQ(r.status, c.status) << c.range;
    if (c.body) {
      EXPECT_EQ(r.body, c.body) << c.range;
    }
    EXPECT_EQ(hdr(r, "Content-Range"), c.contentRange) << c.range;
    if (c.status != 416) {
      EXPECT_EQ(hdr(r, "Content-Type"), "text/plain; charset=utf-8") << c.range;
    }
  }
}

TEST_F(HttpFileServe, ConditionalAndMissing) {
  auto first = get("/ten.txt");
  std::string lastMod = hdr(first, "Last-Modified");
  ASSERT_NE(lastMod, "");
  EXPECT_EQ(hdr(first, "Accept-Ranges"), "bytes");

  auto again = get("/ten.txt", {{"If-Modified-Since", lastMod}});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  EXPECT_EQ(get("/ten.txt", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}).status, 200);
  EXPECT_EQ(get("/ten.txt", {{"If-Modified-Since", "garbage"}}).status, 200);

  // a range of a file that changed since the client's copy gives the whole file
  auto stale = get("/ten.txt", {{"Range", "bytes=0-1"}, {"If-Range", "Sun, 06 Nov 1994 08:49:37 GMT"}});
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.body, "0123456789");
  EXPECT_EQ(get("/ten.txt", {{"Range", "bytes=0-1"}, {"If-Range", lastMod}}).status, 206);

  for (const char* missing : {"/nope.txt", "/"}) {
    auto r = get(missing);
    EXPECT_EQ(r.status, 404) << missing;
    EXPECT_EQ(r.body, "404 page not found\n") << missing;
  }
  auto head = get("/ten.txt", {}, "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(hdr(head, "Content-Length"), "10");
  EXPECT_EQ(head.body, "");
}

TEST_F(HttpFileServe, LargeFileWithLengthAndTail) {
  FetchOptions o;
  auto r = get("/big.bin");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(hdr(r, "Content-Length"), std::to_string(big.size()));
  EXPECT_TRUE(r.body == big);
  auto tail = get("/big.bin", {{"Range", "bytes=1000000-"}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_TRUE(tail.body == big.substr(1000000));
}

}  // namespace
}  // namespace ov::http

namespace ov::http {
namespace {
// A server that leaves bodies to its routes, as the program's own does.
struct RouteServer {
  Mux mux;
  std::atomic<int> calls{0};
  std::unique_ptr<Running> run;
  explicit RouteServer(ServerOptions o = {}) {
    o.bodyByRoute = true;
    RouteRule refusing;
    refusing.head = [](const Request& req, Response& res) {
      if (req.header("Origin").empty()) return true;
      res.text(403, "no");
      return false;
    };
    refusing.maxBody = 100;
    mux.handle("/small", [this](const Request& req, Response& res) {
      calls++;
      res.text(200, req.method + " " + req.header("Host") + " " + req.target + " [" + req.body + "]");
    }, refusing);
    mux.handle("/default", [this](const Request& req, Response& res) {
      calls++;
      res.text(200, std::to_string(req.body.size()));
    });
    RouteRule stream;
    stream.streamBody = true;
    mux.handle("/stream", [this](const Request& req, Response& res) {
      calls++;
      size_t pieces = 0, bytes = 0;
      // Past what the watchers take in whole: read here as it comes.
      auto r = readBody(req, 4 << 20, [&](std::string_view d) {
        pieces++;
        bytes += d.size();
        return true;
      });
      res.text(r == BodyRead::Done ? 200 : 400, std::to_string(bytes) + " in " + std::to_string(pieces > 1 ? 2 : pieces));
    }, stream);
    mux.handle("/", [this](const Request& req, Response& res) {
      calls++;
      res.text(200, req.method + " " + req.path);
    });
    run = std::make_unique<Running>(mux.handler(), o);
  }
  int port() const { return run->srv.port(); }
  // Sends raw bytes and returns the whole answer (the connection is closed by "Connection: close" or the server).
  std::string ask(const std::string& raw) {
    int fd = connectTo("127.0.0.1", port());
    sendAll(fd, raw);
    std::string got = recvAll(fd);
    close(fd);
    return got;
  }
};

std::string statusOf(const std::string& reply) { return reply.substr(0, 12); }
std::string bodyOf(const std::string& reply) {
  auto at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

TEST(HttpHead, MalformedFramingAndHostsAreRefusedBeforeTheRoute) {
  RouteServer s;
  struct Case { std::string head; const char* status; const char* body; } cases[] = {
      {"POST /small HTTP/1.1\r\nHost: a\r\nHost: b\r\n", "HTTP/1.1 400", "more than one Host header\n"},
      {"POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n", "HTTP/1.1 400", "bad Content-Length\n"},
      {"POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: 12abc\r\n", "HTTP/1.1 400", "bad Content-Length\n"},
      {"POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n", "HTTP/1.1 400", "bad Content-Length\n"},
      {"POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999\r\n", "HTTP/1.1 400", "bad Content-Length\n"},
      {"POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.1 400",
       "Content-Length with Transfer-Encoding\n"},
      {"POST /small HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n", "HTTP/1.1 501", "unsupported Transfer-Encoding\n"},
      {"GET /small HTTP/1.1\r\nHost: a\r\n Folded: x\r\n", "HTTP/1.1 400", "folded header line\n"},
      {"GET  /small HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1 400", "bad request line\n"},
      {"GET /small HTTP/2.0\r\nHost: a\r\n", "HTTP/1.1 400", "bad request line\n"},
      {"GET small HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1 400", "bad request target\n"},
      {"G(T /small HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1 400", "bad request line\n"},
      // Control bytes inside a header line (a lone CR, a NUL) never reach a route.
      {"GET /small HTTP/1.1\r\nHost: a\r\nX-A: 1\rX-B: 2\r\n", "HTTP/1.1 400", "bad header line\n"},
      // (length given: a plain literal would end at the NUL, leaving a head that never ends)
      {std::string("GET /small HTTP/1.1\r\nHost: a\r\nX-A: 1\0\r\n", 39), "HTTP/1.1 400", "bad header line\n"},
      {"GET /small HTTP/1.1\r\nHost: a\x01" "b\r\n", "HTTP/1.1 400", "bad header line\n"},
  };
  for (auto& c : cases) {
    auto got = s.ask(c.head + "\r\n");
    EXPECT_EQ(statusOf(got), c.status) << c.head << got;
    EXPECT_EQ(bodyOf(got), c.body) << c.head;
  }
  EXPECT_EQ(s.calls.load(), 0);
}

TEST(HttpHead, EveryMethodAndTargetFormReachesTheRoutes) {
  RouteServer s;
  struct Case { std::string head; std::string body; } cases[] = {
      {"TRACE /x HTTP/1.1\r\nHost: a:1\r\n", "TRACE /x\n"},
      {"FROB /x HTTP/1.1\r\nHost: a:1\r\n", "FROB /x\n"},
      {"DELETE /x HTTP/1.1\r\nHost: a:1\r\n", "DELETE /x\n"},
      {"OPTIONS /x HTTP/1.1\r\nHost: a:1\r\n", "OPTIONS /x\n"},
      {"HEAD /x HTTP/1.1\r\nHost: a:1\r\n", ""},
      // Absolute form: the target's host is the Host the routes (and the host guard) see.
      {"GET http://evil.example:80/small?q=1 HTTP/1.1\r\nHost: 127.0.0.1:1\r\n", "GET evil.example:80 /small?q=1 []\n"},
      {"GET HTTP://h:2 HTTP/1.1\r\n", "GET /\n"},
      // A POST with neither a length nor chunks has an empty body: answered at once.
      {"POST /small HTTP/1.1\r\nHost: a:1\r\n", "POST a:1 /small []\n"},
  };
  for (auto& c : cases) {
    auto got = s.ask(c.head + "Connection: close\r\n\r\n");
    EXPECT_EQ(statusOf(got), "HTTP/1.1 200") << c.head << got;
    EXPECT_EQ(bodyOf(got), c.body) << c.head;
  }
}

// (A body waited for would never come: each answer would be the cut of an unfinished
// body, not the route's refusal.)
TEST(HttpBody, JudgedFromTheHeadBeforeAnyByteIsRead) {
  RouteServer s;
  // The head rule refuses: the 60 MB announced are never waited for.
  auto got = s.ask("POST /small HTTP/1.1\r\nHost: a\r\nOrigin: http://evil.example\r\nContent-Length: 60000000\r\n\r\nxx");
  EXPECT_EQ(statusOf(got), "HTTP/1.1 403") << got;
  EXPECT_NE(got.find("Connection: close"), std::string::npos);
  // Over the route's cap: 400 with its text at once, also for 100 GB.
  for (const char* len : {"101", "100000000000"}) {
    got = s.ask(std::string("POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: ") + len + "\r\n\r\nxx");
    EXPECT_EQ(statusOf(got), "HTTP/1.1 400") << got;
    EXPECT_EQ(bodyOf(got), "request body too large\n");
  }
  // The default cap of a route that states none.
  got = s.ask("POST /default HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(kDefaultBodyCap + 1) + "\r\n\r\n");
  EXPECT_EQ(bodyOf(got), "request body too large\n");
  EXPECT_EQ(s.calls.load(), 0);
}

TEST(HttpBody, ChunkedBodiesStopAtTheCapAndBadChunksAreRefused) {
  RouteServer s;
  auto got = s.ask("POST /small HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                   "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nX-Trailer: t\r\n\r\n");
  EXPECT_EQ(bodyOf(got), "POST a /small [abcde]\n") << got;
  got = s.ask("POST /small HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string("40\r\n") +
              std::string(64, 'x') + "\r\n40\r\n" + std::string(64, 'y') + "\r\n0\r\n\r\n");
  EXPECT_EQ(bodyOf(got), "request body too large\n") << got;
  for (const char* bad : {"zz\r\nabc\r\n0\r\n\r\n", "3\r\nabcXY0\r\n\r\n", "fffffffffffffffff\r\n"}) {
    got = s.ask(std::string("POST /small HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n") + bad);
    EXPECT_EQ(bodyOf(got), "bad request body\n") << bad;
  }
}

TEST(HttpBody, StreamingRoutesReadInPiecesAndFormsGetTheRouteCap) {
  RouteServer s;
  std::string big(300000, 'z');
  auto got = s.ask("POST /stream HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(big.size()) +
                   "\r\nConnection: close\r\n\r\n" + big);
  EXPECT_EQ(bodyOf(got), "300000 in 2\n") << got.substr(0, 200);
  // A form body is a body like any other: the route's cap holds, not a library's own.
  std::string form = "a=" + std::string(20000, 'b');
  got = s.ask("POST /default HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
              std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form);
  EXPECT_EQ(bodyOf(got), std::to_string(form.size()) + "\n") << got.substr(0, 200);
}

TEST(HttpBody, ExpectContinueIsAnsweredOnlyWhenTheBodyIsWanted) {
  RouteServer s;
  int fd = connectTo("127.0.0.1", s.port());
  sendAll(fd, "POST /small HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 3\r\nConnection: close\r\n\r\n");
  char buf[256];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, size_t(n)).substr(0, 12), "HTTP/1.1 100");
  sendAll(fd, "abc");
  std::string rest = recvAll(fd);
  close(fd);
  EXPECT_NE(rest.find("POST a /small [abc]"), std::string::npos) << rest;
  auto got = s.ask("POST /small HTTP/1.1\r\nHost: a\r\nOrigin: http://x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  EXPECT_EQ(statusOf(got), "HTTP/1.1 403") << got;
}

// Bodies longer than the watchers take in (uploads) are read by the route's thread: a
// cap on how many at once, and a deadline for each.
TEST(HttpBody, SlowBodiesAreCutAndCannotHoldEveryWorker) {
  ServerOptions o;
  o.bodyTimeout = std::chrono::seconds(5);
  o.maxBodyReaders = 2;
  o.maxGatheredBody = 0;  // every body is read by the route's thread
  RouteServer s(o);
  // Two senders that trickle: they take the two body slots until the body deadline.
  std::vector<int> slow;
  for (int i = 0; i < 2; i++) {
    int fd = connectTo("127.0.0.1", s.port());
    sendAll(fd, "POST /default HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\nx");
    slow.push_back(fd);
  }
  // Once both are being read (they may take a moment to get there), a third body is
  // told to try again; before that it may still be taken.
  std::string got;
  for (int i = 0; i < 200 && statusOf(got) != "HTTP/1.1 503"; i++) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = s.ask("POST /default HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  }
  EXPECT_EQ(statusOf(got), "HTTP/1.1 503") << got;
  // Requests without a body are not held up at all.
  EXPECT_EQ(statusOf(s.ask("GET /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")), "HTTP/1.1 200");
  for (int fd : slow) {
    EXPECT_TRUE(closedUnanswered(fd)) << "dropped at the body deadline";
    close(fd);
  }
  got = s.ask("POST /default HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  EXPECT_EQ(bodyOf(got), "5\n") << got;
}

// At full size with the program's own limits: 256 senders that announce a body and
// then trickle (or stop), and 256 that never finish their head, do not keep the page
// from its answers: status requests and a small POST are answered while they hang on.
TEST(HttpBody, ManySlowSendersDoNotStarveThePage) {
  ServerOptions o;  // the defaults the program runs with: 256 workers, 32 body slots
  // A head deadline past the client's 10 s guard: the page must not depend on the slow
  // heads timing out.
  o.headerTimeout = std::chrono::seconds(30);
  RouteServer s(o);
  std::vector<int> slow;
  auto hold = [&](const std::string& text) {
    int fd = connectTo("127.0.0.1", s.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, text));
    slow.push_back(fd);
  };
  for (int i = 0; i < 256; i++) hold("POST /default HTTP/1.1\r\nHost: a\r\nContent-Length: 60000\r\n\r\nx");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int round = 0; round < 3; round++) {
    EXPECT_EQ(statusOf(s.ask("GET /api/status HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")), "HTTP/1.1 200")
        << "round " << round;
  }
  for (int i = 0; i < 256; i++) hold("GET /api/status HTTP/1.1\r\nHost: a\r\nX-Slow: ");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int round = 0; round < 3; round++) {
    EXPECT_EQ(statusOf(s.ask("GET /api/status HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")), "HTTP/1.1 200")
        << "round " << round;
  }
  // A small body still finds a slot, or is told at once to try again; never left waiting.
  auto got = s.ask("POST /default HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  EXPECT_TRUE(statusOf(got) == "HTTP/1.1 200" || statusOf(got) == "HTTP/1.1 503") << got;
  for (int fd : slow) close(fd);
}
// Bodies within the route's cap that come slowly are taken in by the watchers: 200
// senders that announce 4000 bytes and send a byte now and then hold no thread, the
// page's own POST is answered beside them (its body whole or in pieces), and each slow
// body is cut, unanswered, at the head deadline.
TEST(HttpBody, SlowBodiesHoldNoThreadAndAreCutLikeHeads) {
  ServerOptions o;  // the program's limits: 256 workers, 32 body readers
  o.headerTimeout = std::chrono::seconds(2);
  RouteServer s(o);
  ASSERT_EQ(statusOf(s.ask("GET /warm HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")), "HTTP/1.1 200");
  const size_t before = threadCount();
  constexpr int kSlow = 200;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; i++) {
    int fd = connectTo("127.0.0.1", s.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "POST /default HTTP/1.1\r\nHost: a\r\nContent-Length: 4000\r\n\r\nx"));
    slow.push_back(fd);
  }
  size_t peak = threadCount();
  for (int round = 0; round < 4; round++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int fd : slow) EXPECT_TRUE(sendAll(fd, "x"));
    peak = std::max(peak, threadCount());
  }
  auto got = s.ask("POST /default HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  EXPECT_EQ(bodyOf(got), "5\n") << got;
  {
    int fd = connectTo("127.0.0.1", s.port());
    sendAll(fd, "POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhe");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sendAll(fd, "llo");
    got = recvAll(fd);
    close(fd);
    EXPECT_EQ(bodyOf(got), "POST a /small [hello]\n") << got;
  }
  peak = std::max(peak, threadCount());
  // Each body's route runs once as it arrives (and leaves at once): the watchers that do
  // it grow with the cores, never with the bodies.
  cpu_set_t set;
  CPU_ZERO(&set);
  const size_t cores = sched_getaffinity(0, sizeof set, &set) == 0 ? size_t(CPU_COUNT(&set)) : 8;
  EXPECT_LE(peak, before + cores + 8) << before << " threads before, " << peak << " with " << kSlow << " slow bodies";
  for (int fd : slow) {
    EXPECT_TRUE(closedUnanswered(fd));
    close(fd);
  }
}

// Bodies that come in pieces, with pauses between them, are decoded whole by the watchers
// and the route runs once, as for a body that came with its head; the connection goes on
// to its next request.
TEST(HttpBody, BodiesInPiecesAreTakenInWhole) {
  RouteServer s;
  const std::string chunked = "POST /small HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // sent with a pause between them
    std::string body;                 // of the answer
  } cases[] = {
      {"a length", {"POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: 6\r\n\r\nab", "cd", "ef"}, "POST a /small [abcdef]\n"},
      {"chunks cut anywhere", {chunked + "\r\n3", "\r\nab", "c\r", "\n2;x=1\r\nde\r\n0\r\nX-T: 1", "\r\n\r\n"},
       "POST a /small [abcde]\n"},
      {"expecting 100-continue",
       {"POST /small HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", "a", "bc"},
       "POST a /small [abc]\n"},
      {"chunks past the cap", {chunked + "\r\n40\r\n" + std::string(64, 'x'), "\r\n40\r\n"}, "request body too large\n"},
      {"a bad chunk size", {chunked + "\r\n3\r\nabc\r\n", "zz\r\n"}, "bad request body\n"},
      {"a bad chunk end", {chunked + "\r\n3\r\nab", "cXY\r\n"}, "bad request body\n"},
  };
  for (const auto& c : cases) {
    const int before = s.calls.load();
    int fd = connectTo("127.0.0.1", s.port());
    for (const auto& piece : c.pieces) {
      sendAll(fd, piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // The next request on the same connection, when the body was taken whole.
    const bool whole = c.body.starts_with("POST");
    if (whole) sendAll(fd, "GET /next HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    std::string got = recvAll(fd);
    close(fd);
    EXPECT_NE(got.find("\r\n\r\n" + c.body), std::string::npos) << c.what << ": " << got;
    if (whole) EXPECT_NE(got.find("GET /next"), std::string::npos) << c.what << ": " << got;
    EXPECT_EQ(s.calls.load() - before, whole ? 2 : 0) << c.what;
  }
}
}  // namespace
}  // namespace ov::http

namespace ov::http {
namespace {

// How the body of a request follows its head.
enum class Late { InTheHead, After20ms, After300ms, On100Continue };
const char* lateName(Late l) {
  switch (l) {
    case Late::InTheHead: return "with the head";
    case Late::After20ms: return "20 ms late";
    case Late::After300ms: return "300 ms late";
    case Late::On100Continue: return "after 100 Continue";
  }
  return "";
}

// Sends a POST whose body comes as `late` says; the connection is left open for the answer.
int postLate(int port, std::string_view path, std::string_view body, Late late, std::string extra = {}) {
  int fd = connectTo("127.0.0.1", port);
  if (fd < 0) return fd;
  std::string head = "POST " + std::string(path) + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + extra +
                     "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                     (late == Late::On100Continue ? "Expect: 100-continue\r\n" : "") + "\r\n";
  if (late == Late::InTheHead) {
    sendAll(fd, head + std::string(body));
    return fd;
  }
  sendAll(fd, head);
  if (late == Late::On100Continue) {
    std::string got;
    char c;
    while (got.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) got += c;
    if (!got.starts_with("HTTP/1.1 100 ")) ADD_FAILURE() << "no 100 Continue: " << got;
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(late == Late::After20ms ? 20 : 300));
  }
  sendAll(fd, body);
  return fd;
}

// A body that comes after its head is taken in by the watchers and the route goes on
// once it is whole. What comes before the route's handler (a guard that counts, the
// route's head rule) runs once per request however late the body, the headers it set
// stay on the answer, and a streamed answer goes out piece by piece as it is written.
TEST(HttpBody, LateBodiesRunWhatCameBeforeTheRouteOnce) {
  std::atomic<int> guards{0}, heads{0}, routes{0};
  Mux mux;
  RouteRule counted;
  counted.head = [&](const Request&, Response&) {
    heads++;
    return true;
  };
  counted.maxBody = 1000;
  mux.handle("/echo", [&](const Request& req, Response& res) {
    routes++;
    res.text(200, "[" + req.body + "]");
  }, counted);
  // A stream whose second piece waits until the test has read the first one.
  std::mutex m;
  std::condition_variable cv;
  bool firstSeen = false, waitedInVain = false;
  RouteRule own = counted;
  own.streamBody = true;
  mux.handle("/stream", [&](const Request& req, Response& res) {
    // A handler that reads its body itself only checks before it: that part may run again.
    std::string body;
    if (readBody(req, 1000, [&](std::string_view d) {
          body.append(d);
          return true;
        }) != BodyRead::Done)
      return res.text(400, "no body");
    routes++;
    res.setHeader("Content-Type", "text/plain");
    res.stream = [&, body](const std::function<bool(std::string_view)>& sink) {
      if (!sink("first " + body + "\n")) return;
      {
        std::unique_lock l(m);
        waitedInVain = !cv.wait_for(l, std::chrono::seconds(5), [&] { return firstSeen; });
      }
      sink("second\n");
    };
  }, own);
  ServerOptions o;
  o.bodyByRoute = true;
  Running s([&](const Request& req, Response& res) {
    res.setHeader("X-Guard", std::to_string(++guards));
    mux.serve(req, res);
  }, o);

  for (Late late : {Late::InTheHead, Late::After20ms, Late::After300ms, Late::On100Continue}) {
    SCOPED_TRACE(lateName(late));
    const int g = guards, h = heads, r = routes;
    int fd = postLate(s.srv.port(), "/echo", "hello", late);
    std::string got = recvAll(fd);
    close(fd);
    EXPECT_EQ(bodyOf(got), "[hello]\n") << got;
    EXPECT_NE(got.find("X-Guard: " + std::to_string(g + 1) + "\r\n"), std::string::npos) << got;
    EXPECT_EQ(guards - g, 1);
    EXPECT_EQ(heads - h, 1);
    EXPECT_EQ(routes - r, 1);

    {
      std::scoped_lock l(m);
      firstSeen = waitedInVain = false;
    }
    fd = postLate(s.srv.port(), "/stream", "abc", late);
    std::string streamed;
    char buf[4096];
    while (streamed.find("first abc\n") == std::string::npos) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      streamed.append(buf, size_t(n));
    }
    {
      std::scoped_lock l(m);
      firstSeen = true;
    }
    cv.notify_all();
    streamed += recvAll(fd);
    close(fd);
    EXPECT_NE(streamed.find("second\n"), std::string::npos) << streamed;
    std::scoped_lock l(m);
    EXPECT_FALSE(waitedInVain) << "the first piece was held back until the stream ended";
    EXPECT_EQ(guards - g, 2);
    EXPECT_EQ(heads - h, 2);
    EXPECT_EQ(routes - r, 2);
  }
}
}  // namespace
}  // namespace ov::http
