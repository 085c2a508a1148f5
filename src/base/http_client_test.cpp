#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/http.h"
#include "base/http_client.h"
#include "fake_hub.h"
#include "test_zip.h"

namespace ov::http {
namespace {

// The far end: our own server on a free loopback port, with a few fixed routes.
struct Peer {
  explicit Peer(Handler h) : srv(std::move(h)) {
    if (!srv.bind("127.0.0.1:0")) throw Error("bind: " + srv.error());
    th = std::thread([this] { srv.run(); });
  }
  ~Peer() {
    srv.stop();
    th.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(srv.port()); }
  std::string url(std::string_view p) const { return base() + std::string(p); }
  Server srv;
  std::thread th;
};

using testzip::gzipOf;

std::string hdr(const FetchResult& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

TEST(HttpFetch, StatusHeadersAndUserAgentPassThrough) {
  Peer p([](const Request& req, Response& res) {
    res.status = std::stoi(req.queryValue("status"));
    res.setHeader("X-Agent", req.header("User-Agent"));
    res.setHeader("X-Accept", req.header("Accept"));
    res.send("text/plain", "body of " + req.queryValue("status"));
  });
  for (int st : {200, 201, 404, 500, 503}) {
    FetchOptions o;
    o.headers = {{"Accept", "application/geo+json"}};
    auto r = fetch(p.url("/?status=" + std::to_string(st)), o);
    EXPECT_EQ(r.status, st);
    EXPECT_EQ(r.body, "body of " + std::to_string(st));  // bodies of errors come back too
    EXPECT_EQ(hdr(r, "x-agent"), std::string(kUserAgent));
    EXPECT_EQ(hdr(r, "X-Accept"), "application/geo+json");
    EXPECT_EQ(r.url, p.url("/?status=" + std::to_string(st)));
    EXPECT_FALSE(r.truncated);
  }
}

TEST(HttpFetch, BodiesAreSentAsGivenWithoutAddedContentType) {
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> seen;  // method, content type
  Peer p([&](const Request& req, Response& res) {
    std::scoped_lock l(m);
    seen.emplace_back(req.method, req.hasHeader("Content-Type") ? req.header("Content-Type") : "(none)");
    res.send("application/octet-stream", req.body);
  });
  struct Case {
    const char* method;
    std::string body;
    const char* ct;
    const char* wantCT;
  } cases[] = {
      {"POST", std::string("raw\0bytes", 9), nullptr, "(none)"},
      {"POST", "{\"a\":1}", "application/json", "application/json"},
      {"PUT", "", nullptr, "(none)"},
      {"DELETE", "x", nullptr, "(none)"},
      {"POST", std::string(200000, 'b'), nullptr, "(none)"},  // large: no 100-continue wait
  };
  for (const auto& c : cases) {
    FetchOptions o;
    o.method = c.method;
    o.body = c.body;
    if (c.ct) o.headers = {{"Content-Type", c.ct}};
    auto r = fetch(p.url("/"), o);
    EXPECT_EQ(r.body, c.body) << c.method;
    std::scoped_lock l(m);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, c.method);
    EXPECT_EQ(seen.back().second, c.wantCT) << c.method;
  }
}

TEST(HttpFetch, BodyCapCutsOrFails) {
  const std::string big(100000, 'z');
  Peer p([&](const Request&, Response& res) { res.send("text/plain", big); });
  FetchOptions o;
  o.maxBody = 1000;
  auto r = fetch(p.url("/"), o);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, big.substr(0, 1000));
  EXPECT_TRUE(r.truncated);

  o.maxBody = big.size();  // exactly the size: nothing is cut
  r = fetch(p.url("/"), o);
  EXPECT_EQ(r.body.size(), big.size());
  EXPECT_FALSE(r.truncated);

  o.maxBody = 1000;
  o.failOverMax = true;
  EXPECT_EQ(errorOf([&] { fetch(p.url("/"), o); }), "response too large");
}

TEST(HttpFetch, DecompressionCountsDecodedBytes) {
  const std::string plain(1 << 20, 'q');
  const std::string packed = gzipOf(plain);
  ASSERT_LT(packed.size(), 10000u);
  Peer p([&](const Request& req, Response& res) {
    res.setHeader("Content-Encoding", "gzip");
    res.send("text/plain", packed);
    res.setHeader("X-Asked", req.header("Accept-Encoding"));
  });
  FetchOptions o;
  o.decompress = true;
  auto r = fetch(p.url("/"), o);
  EXPECT_TRUE(r.body == plain);
  EXPECT_TRUE(contains(hdr(r, "X-Asked"), "gzip"));

  o.maxBody = 5000;  // more than the packed size, far less than the decoded size
  r = fetch(p.url("/"), o);
  EXPECT_EQ(r.body.size(), 5000u);
  EXPECT_TRUE(r.truncated);
  o.failOverMax = true;
  EXPECT_EQ(errorOf([&] { fetch(p.url("/"), o); }), "response too large");

  FetchOptions raw;  // without the option the bytes come as sent
  EXPECT_TRUE(fetch(p.url("/"), raw).body == packed);
}

// The request target goes out as the caller built it: an empty query keeps its "?",
// on the first request and after a redirect.
TEST(HttpFetch, TheTargetIsSentAsBuiltEmptyQueryIncluded) {
  fakehub::FakeHub hub;
  hub.fallback(fakehub::Reply::make(200, "ok", "text/plain"));
  struct Case {
    std::string path, sent;
  } cases[] = {
      {"/api/ats/board?", "/api/ats/board?"}, {"/api/ats/lists?", "/api/ats/lists?"},
      {"/a?x=1", "/a?x=1"},                   {"/a?x=", "/a?x="},
      {"/a", "/a"},                           {"/a?#top", "/a?"},
      {"/a??", "/a??"},                       {"/?", "/?"},
  };
  for (const auto& c : cases) {
    hub.clear();
    auto r = fetch(hub.url() + c.path);
    ASSERT_EQ(hub.requests().size(), 1u) << c.path;
    EXPECT_EQ(hub.requests()[0].target, c.sent) << c.path;
    EXPECT_EQ(r.url, hub.url() + c.path) << c.path;  // the address as given, fragment and all
  }
  hub.clear();
  hub.on("GET", "/old", fakehub::Reply::redirect("/new?"));
  fetch(hub.url() + "/old");
  ASSERT_EQ(hub.requests().size(), 2u);
  EXPECT_EQ(hub.requests()[1].target, "/new?");
}

TEST(HttpFetch, RedirectChainsAndLimits) {
  Peer p([](const Request& req, Response& res) {
    int n = std::stoi(req.path.substr(1));
    if (n > 0) {
      res.status = 302;
      // relative, absolute-path and absolute forms of Location
      std::string next = std::to_string(n - 1);
      res.setHeader("Location", n % 3 == 0 ? next : n % 3 == 1 ? "/" + next : "http://" + req.header("Host") + "/" + next);
      return;
    }
    res.text(200, "arrived");
  });
  auto r = fetch(p.url("/5"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "arrived\n");
  EXPECT_EQ(r.url, p.url("/0"));

  FetchOptions o;
  o.maxRedirects = 5;
  EXPECT_EQ(fetch(p.url("/5"), o).status, 200);
  o.maxRedirects = 4;
  EXPECT_TRUE(contains(errorOf([&] { fetch(p.url("/5"), o); }), "too many redirects"));
  o.maxRedirects = 0;  // not followed: the redirect itself comes back
  r = fetch(p.url("/5"), o);
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(hdr(r, "Location"), p.url("/4"));
}

TEST(HttpFetch, RedirectsToOtherSchemesAreRefused) {
  Peer p([](const Request&, Response& res) {
    res.status = 302;
    res.setHeader("Location", "file:///etc/passwd");
  });
  EXPECT_TRUE(contains(errorOf([&] { fetch(p.url("/")); }), "unsupported address scheme"));
  for (const char* bad : {"file:///etc/passwd", "ftp://example.com/x", "gopher://x/"})
    EXPECT_TRUE(contains(errorOf([&] { fetch(bad); }), "unsupported address scheme")) << bad;
  EXPECT_TRUE(contains(errorOf([&] { fetch("not a url"); }), "parse")) << errorOf([&] { fetch("not a url"); });
}

TEST(HttpFetch, CredentialsStayWithTheirOrigin) {
  std::mutex m;
  std::vector<std::string> auths, cookies;
  Handler record = [&](const Request& req, Response& res) {
    std::scoped_lock l(m);
    auths.push_back(req.hasHeader("Authorization") ? req.header("Authorization") : "-");
    cookies.push_back(req.hasHeader("Cookie") ? req.header("Cookie") : "-");
    res.text(200, "ok");
  };
  Peer other(record);
  Peer home([&](const Request& req, Response& res) {
    if (req.path == "/same") {
      res.status = 307;
      res.setHeader("Location", "/end");
    } else if (req.path == "/cross") {
      res.status = 307;
      res.setHeader("Location", other.url("/end"));
    } else {
      record(req, res);
    }
  });
  FetchOptions o;
  o.headers = {{"authorization", "Bearer secret"}, {"Cookie", "c=1"}, {"X-Keep", "1"}};
  fetch(home.url("/same"), o);
  fetch(home.url("/cross"), o);
  std::scoped_lock l(m);
  ASSERT_EQ(auths.size(), 2u);
  EXPECT_EQ(auths[0], "Bearer secret");
  EXPECT_EQ(cookies[0], "c=1");
  EXPECT_EQ(auths[1], "-");  // another port is another origin
  EXPECT_EQ(cookies[1], "-");
}

TEST(HttpFetch, RedirectMethodRules) {
  std::mutex m;
  std::vector<std::string> arrivals;
  Peer p([&](const Request& req, Response& res) {
    if (req.path.starts_with("/r")) {
      res.status = std::stoi(req.path.substr(2));
      res.setHeader("Location", "/end");
      return;
    }
    std::scoped_lock l(m);
    arrivals.push_back(req.method + " " + req.body + " " + req.header("Content-Type"));
    res.text(200, "ok");
  });
  struct Case {
    int status;
    const char* want;
  } cases[] = {
      {301, "GET  "},
      {302, "GET  "},
      {303, "GET  "},
      {307, "POST payload application/json"},
      {308, "POST payload application/json"},
  };
  for (const auto& c : cases) {
    FetchOptions o;
    o.method = "POST";
    o.body = "payload";
    o.headers = {{"Content-Type", "application/json"}};
    EXPECT_EQ(fetch(p.url("/r" + std::to_string(c.status)), o).status, 200);
    std::scoped_lock l(m);
    EXPECT_EQ(arrivals.back(), c.want) << c.status;
  }
}

TEST(HttpFetch, TimeOutAndRefusedConnection) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  Peer p([&](const Request&, Response& res) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return release; });
    res.text(200, "late");
  });
  FetchOptions o;
  o.timeout = std::chrono::milliseconds(300);
  std::string err = errorOf([&] { fetch(p.url("/"), o); });
  EXPECT_TRUE(contains(err, "timed out")) << err;
  {
    std::scoped_lock l(m);
    release = true;
  }
  cv.notify_all();

  // a port that was free a moment ago: nobody listens there
  int freePort;
  {
    Server probe([](const Request&, Response&) {});
    ASSERT_TRUE(probe.bind("127.0.0.1:0"));
    freePort = probe.port();
  }
  err = errorOf([&] { fetch("http://127.0.0.1:" + std::to_string(freePort) + "/"); });
  EXPECT_TRUE(contains(err, "connection refused")) << err;
  err = errorOf([&] { fetch("http://no-such-host.invalid/"); });
  EXPECT_TRUE(contains(err, "no such host")) << err;
}

TEST(HttpFetch, TransportErrorsNeverCarryRequestHeaders) {
  FetchOptions o;
  o.headers = {{"Authorization", "Bearer top-secret-token"}};
  std::string err = errorOf([&] { fetch("http://no-such-host.invalid/x", o); });
  EXPECT_FALSE(contains(err, "top-secret-token")) << err;
  // a header that would smuggle another one in is refused before anything is sent
  o.headers = {{"Authorization", "Bearer top-secret-token\r\nX-Evil: 1"}};
  err = errorOf([&] { fetch("http://127.0.0.1:1/", o); });
  EXPECT_TRUE(contains(err, "invalid header field \"Authorization\"")) << err;
  EXPECT_FALSE(contains(err, "top-secret-token")) << err;
}

TEST(HttpFetch, SequentialCallsReuseOneConnection) {
  std::mutex m;
  std::set<int> ports;
  Peer p([&](const Request& req, Response& res) {
    std::scoped_lock l(m);
    ports.insert(req.remotePort);
    res.text(200, "ok");
  });
  for (int i = 0; i < 100; i++) ASSERT_EQ(fetch(p.url("/n")).status, 200);
  std::scoped_lock l(m);
  EXPECT_EQ(ports.size(), 1u);
}

TEST(HttpFetch, StreamingCallbacks) {
  const std::string big(300000, 'k');
  Peer p([&](const Request&, Response& res) { res.send("application/octet-stream", big); });
  FetchOptions o;
  std::string got;
  int64_t lastNow = 0, lastTotal = 0;
  o.onData = [&](std::string_view d) {
    got.append(d);
    return true;
  };
  o.onProgress = [&](int64_t now, int64_t total) {
    lastNow = now;
    lastTotal = total;
  };
  auto r = fetch(p.url("/"), o);
  EXPECT_EQ(r.body, "");
  EXPECT_TRUE(got == big);
  EXPECT_EQ(lastTotal, int64_t(big.size()));
  EXPECT_EQ(lastNow, int64_t(big.size()));

  got.clear();
  o.onData = [&](std::string_view d) {
    got.append(d);
    return got.size() < 1000;  // enough
  };
  o.onProgress = nullptr;
  r = fetch(p.url("/"), o);
  EXPECT_TRUE(r.truncated);
  EXPECT_LT(got.size(), big.size());
}

}  // namespace
}  // namespace ov::http
