/*
 * Runs fetch and its word mappings against real sockets on loopback: each test starts a small
 * server with a handler, sends requests through libcurl and checks both what came back and what
 * the server saw. Handlers run outside the test's own thread, so records they share with a test
 * sit behind a mutex, taken by the test only once fetch has returned. Those records are declared
 * before the server that uses them, so the server is torn down first. Failures are compared either
 * by the log sentence of what() or by the fault and plain words of FetchError. The table of curl
 * failures needs no network at all, as it calls curlFailureWords directly.
 */
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>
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
  // Port 0 lets the system pick a free port, so tests don't clash over a fixed one. Binding comes
  // before the thread starts: a failed bind throws while there is no thread to join, and port() is
  // known as soon as the constructor returns.
  explicit Peer(Handler h) : srv(std::move(h)) {
    if (!srv.bind("127.0.0.1:0")) throw Error("bind: " + srv.error());
    th = std::thread([this] { srv.run(); });
  }
  // stop() must come before join(), because it is what ends run() in the thread. Without the join,
  // destroying a thread that is still joinable would terminate the whole test program.
  ~Peer() {
    srv.stop();
    th.join();
  }
  // The port is asked of the server since the system chose it at bind. The address is literal, so
  // no name lookup is involved.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(srv.port()); }
  std::string url(std::string_view p) const { return base() + std::string(p); }
  // Declared before the thread that runs it: members are built in this order and destroyed in
  // reverse, so the server exists for as long as the thread object does.
  Server srv;
  std::thread th;
};

using testzip::gzipOf;

// A missing header reads as "", the same as an empty one. A test that must tell the two apart has
// to look in r.headers itself.
std::string hdr(const FetchResult& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

// Catches ov::Error and what derives from it, FetchError included; another exception type escapes
// and fails the test. When nothing is thrown the result is "(no error)", so a comparison with an
// expected message fails visibly instead of passing on an empty string.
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
    // The wanted status travels in the query, so one handler serves all five codes. Setting it
    // before send() shows that send() leaves the status alone.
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
    // Looked up in lower case although the server set "X-Agent": header names compare without
    // regard to case.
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
    // Runs in the server's thread while the test waits inside fetch. The test must therefore not
    // hold this mutex during a fetch, or the handler could not answer.
    std::scoped_lock l(m);
    // "(none)" keeps an absent header apart from one sent with an empty value. libcurl by itself
    // labels a POST body as a form, and this is where such an added type would show.
    seen.emplace_back(req.method, req.hasHeader("Content-Type") ? req.header("Content-Type") : "(none)");
    res.send("application/octet-stream", req.body);
  });
  struct Case {
    const char* method;
    // A std::string, so a body may hold a NUL: the first case gives its length, 9, explicitly (3 +
    // 1 + 5), as a plain literal would end after "raw".
    std::string body;
    // nullptr means the caller sets no Content-Type, and then none may arrive.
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
    // Taken after fetch and released at the end of each round, before the next request needs it in
    // the handler. back() is then the entry of this case.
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
  // 100000 bytes are offered and 1000 kept: the cut is reported by truncated alone, with the
  // status still 200 and no exception.
  auto r = fetch(p.url("/"), o);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, big.substr(0, 1000));
  EXPECT_TRUE(r.truncated);

  o.maxBody = big.size();  // exactly the size: nothing is cut
  r = fetch(p.url("/"), o);
  EXPECT_EQ(r.body.size(), big.size());
  EXPECT_FALSE(r.truncated);

  o.maxBody = 1000;
  // Same cap, but now going over it is an error and the caller gets no partial body.
  o.failOverMax = true;
  EXPECT_EQ(errorOf([&] { fetch(p.url("/"), o); }), "response too large");
}

TEST(HttpFetch, DecompressionCountsDecodedBytes) {
  // 1 MiB of one letter packs to under 10000 bytes, so a cap counted on packed bytes would give a
  // clearly different result from one counted on decoded bytes.
  const std::string plain(1 << 20, 'q');
  const std::string packed = gzipOf(plain);
  ASSERT_LT(packed.size(), 10000u);
  Peer p([&](const Request& req, Response& res) {
    // Sent packed whatever the request accepts, so the last fetch of this test can show that a
    // client that did not ask for decoding leaves the bytes alone.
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
    // path is what the caller appends to the hub's address, sent is the target the hub must see.
    // They differ in one row: "/a?#top" goes out as "/a?", since a fragment stays with the client
    // while the empty query is kept.
    std::string path, sent;
  } cases[] = {
      {"/api/ats/board?", "/api/ats/board?"}, {"/api/ats/lists?", "/api/ats/lists?"},
      {"/a?x=1", "/a?x=1"},                   {"/a?x=", "/a?x="},
      {"/a", "/a"},                           {"/a?#top", "/a?"},
      {"/a??", "/a??"},                       {"/?", "/?"},
  };
  for (const auto& c : cases) {
    // Forgets the requests of the previous case, so the count of 1 and index 0 below belong to
    // this one.
    hub.clear();
    auto r = fetch(hub.url() + c.path);
    ASSERT_EQ(hub.requests().size(), 1u) << c.path;
    EXPECT_EQ(hub.requests()[0].target, c.sent) << c.path;
    EXPECT_EQ(r.url, hub.url() + c.path) << c.path;  // the address as given, fragment and all
  }
  hub.clear();
  hub.on("GET", "/old", fakehub::Reply::redirect("/new?"));
  fetch(hub.url() + "/old");
  // One request for "/old" and one for the redirect's target, in that order.
  ASSERT_EQ(hub.requests().size(), 2u);
  EXPECT_EQ(hub.requests()[1].target, "/new?");
}

TEST(HttpFetch, RedirectChainsAndLimits) {
  Peer p([](const Request& req, Response& res) {
    // The path is the number of redirects still to come: "/5" leads to "/4" and so on down to
    // "/0", which answers.
    int n = std::stoi(req.path.substr(1));
    if (n > 0) {
      res.status = 302;
      // relative, absolute-path and absolute forms of Location
      std::string next = std::to_string(n - 1);
      // The remainder picks the form of Location. From "/5": 5 gives a full address, 4 gives "/3",
      // 3 gives the bare "2", 2 a full address again and 1 gives "/0", so one chain covers all
      // three forms.
      res.setHeader("Location", n % 3 == 0 ? next : n % 3 == 1 ? "/" + next : "http://" + req.header("Host") + "/" + next);
      return;
    }
    res.text(200, "arrived");
  });
  auto r = fetch(p.url("/5"));
  EXPECT_EQ(r.status, 200);
  // text() ends the body with a newline, which send() does not do.
  EXPECT_EQ(r.body, "arrived\n");
  EXPECT_EQ(r.url, p.url("/0"));

  FetchOptions o;
  // "/5" needs exactly five redirects, so a limit of 5 still arrives and a limit of 4 fails on the
  // last hop.
  o.maxRedirects = 5;
  EXPECT_EQ(fetch(p.url("/5"), o).status, 200);
  o.maxRedirects = 4;
  EXPECT_TRUE(contains(errorOf([&] { fetch(p.url("/5"), o); }), "too many redirects"));
  o.maxRedirects = 0;  // not followed: the redirect itself comes back
  r = fetch(p.url("/5"), o);
  EXPECT_EQ(r.status, 302);
  // Headers come back as the server sent them: at n = 5 the Location is the full form, built from
  // the request's Host, which is why it equals p.url("/4").
  EXPECT_EQ(hdr(r, "Location"), p.url("/4"));
}

TEST(HttpFetch, RedirectsToOtherSchemesAreRefused) {
  Peer p([](const Request&, Response& res) {
    res.status = 302;
    res.setHeader("Location", "file:///etc/passwd");
  });
  // The first address is plain http and passes; it is the redirect's target that is refused. The
  // loop below gives such addresses directly, so both ways in are covered.
  EXPECT_TRUE(contains(errorOf([&] { fetch(p.url("/")); }), "unsupported address scheme"));
  for (const char* bad : {"file:///etc/passwd", "ftp://example.com/x", "gopher://x/"})
    EXPECT_TRUE(contains(errorOf([&] { fetch(bad); }), "unsupported address scheme")) << bad;
  EXPECT_TRUE(contains(errorOf([&] { fetch("not a url"); }), "parse")) << errorOf([&] { fetch("not a url"); });
}

TEST(HttpFetch, CredentialsStayWithTheirOrigin) {
  std::mutex m;
  std::vector<std::string> auths, cookies;
  // Both vectors grow by one entry per request, so the same index in each means the same request;
  // "-" marks an absent header.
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
  // "authorization" is in lower case on purpose of the check: dropping it on the way to another
  // origin must not depend on how the caller spelled the name.
  o.headers = {{"authorization", "Bearer secret"}, {"Cookie", "c=1"}, {"X-Keep", "1"}};
  // The order matters below: this call leaves entry 0, the one across origins entry 1. The hops
  // themselves are not recorded, only the arrivals at "/end".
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
      // "/r301" without its first two characters is the status to redirect with.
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
    // Method, body and content type joined by single spaces. "GET  " with two spaces thus means
    // both body and type were empty: after 301, 302 and 303 the POST becomes a GET and its
    // Content-Type goes with the body.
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
    // The redirecting request returns before it is recorded, so the newest entry is the request
    // that reached "/end".
    EXPECT_EQ(arrivals.back(), c.want) << c.status;
  }
}

TEST(HttpFetch, TimeOutAndRefusedConnection) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  Peer p([&](const Request&, Response& res) {
    std::unique_lock l(m);
    // Holds the answer back until the test has seen its timeout. The predicate covers a wake-up
    // without cause and a release that came before the wait began.
    cv.wait(l, [&] { return release; });
    res.text(200, "late");
  });
  FetchOptions o;
  o.timeout = std::chrono::milliseconds(300);
  std::string err = errorOf([&] { fetch(p.url("/"), o); });
  EXPECT_TRUE(contains(err, "timed out")) << err;
  {
    std::scoped_lock l(m);
    // Lets the blocked handler finish before p is torn down at the end of the test. Set under the
    // mutex, so the change cannot fall between the handler's check and its sleep and be missed.
    release = true;
  }
  cv.notify_all();

  // a port that was free a moment ago: nobody listens there
  int freePort;
  {
    // Bound only to learn a free port and never run; the end of this block gives the port back, so
    // a connection to it is refused.
    Server probe([](const Request&, Response&) {});
    ASSERT_TRUE(probe.bind("127.0.0.1:0"));
    freePort = probe.port();
  }
  err = errorOf([&] { fetch("http://127.0.0.1:" + std::to_string(freePort) + "/"); });
  EXPECT_TRUE(contains(err, "connection refused")) << err;
  // The top-level name "invalid" is reserved and does not exist in DNS, so the lookup fails
  // wherever the test runs.
  err = errorOf([&] { fetch("http://no-such-host.invalid/"); });
  EXPECT_TRUE(contains(err, "no such host")) << err;
}

// Each way a transfer fails, said in plain words for the pages (what the user can act
// on), while what() keeps curl's sentence for the log.
TEST(HttpFetch, FailuresInPlainWords) {
  // a port that was free a moment ago: nobody listens there
  int freePort;
  {
    Server probe([](const Request&, Response&) {});
    ASSERT_TRUE(probe.bind("127.0.0.1:0"));
    freePort = probe.port();
  }
  fakehub::RawPeer silent, notHTTP("SSH-2.0-OpenSSH_9.2\r\n");  // takes the request and says nothing; no HTTP
  struct Case {
    std::string url;
    std::chrono::milliseconds limit;  // 0: the default
    FetchFault fault;
    std::string plain, words;  // words: a part of what()
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(freePort) + "/", {}, FetchFault::Connect, "nothing answers at that address",
       "connection refused"},
      {"http://no-such-host.invalid/", {}, FetchFault::Resolve, "no server by that name",
       "lookup no-such-host.invalid: no such host"},
      {silent.url() + "/", std::chrono::milliseconds(300), FetchFault::Timeout, "nothing came back in 0.3 s", "timed out"},
      {notHTTP.url() + "/", {}, FetchFault::BadAnswer, "what came back isn't a web answer", "HTTP/0.9"},
      {"ftp://127.0.0.1/", {}, FetchFault::BadAddress, "that isn't a web address", "unsupported address scheme"},
  };
  for (const auto& c : cases) {
    FetchOptions o;
    // Only the silent peer has a limit of its own: 300 ms keeps the test quick and must come back
    // in the words as "0.3 s".
    if (c.limit.count() > 0) o.timeout = c.limit;
    try {
      fetch(c.url, o);
      // Reached only when fetch returned without throwing. An ov::Error that is no FetchError
      // isn't caught here and fails the test too.
      ADD_FAILURE() << c.url;
    } catch (const FetchError& e) {
      EXPECT_EQ(e.fault, c.fault) << c.url;
      EXPECT_EQ(e.plain, c.plain) << c.url;
      EXPECT_TRUE(contains(e.what(), c.words)) << c.url << ": " << e.what();
    }
  }
}

// The one mapping of curl's failures, row by row, as the system and curl reported them.
TEST(HttpFetch, CurlFailuresInPlainWords) {
  using namespace std::chrono_literals;
  struct Case {
    CURLcode code;
    // These tell apart failures that share a curl code: the six rows of CURLE_COULDNT_CONNECT
    // differ in the errno, the expired and the self-signed certificate in verify. Where both are 0
    // the text can decide, as for "Connection reset by peer" or a certificate for another name.
    long osErr = 0, verify = 0;
    std::string text;
    // Named in the words of a timeout; with 0 there is no figure to give and they end "in time".
    std::chrono::milliseconds limit{0};
    // Splits the timeouts: false gives "nothing came back in 45 s", true "the answer didn't come
    // whole in 45 s".
    bool answered = false;
    std::string plain;
  } cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, 0, 0, "Could not resolve host: hub.ostrevane.net", 45s, false, "no server by that name"},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, 0, "Failed to connect to 127.0.0.1 port 37561 after 0 ms: Couldn't connect to server",
       45s, false, "nothing answers at that address"},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, 0, "Failed to connect", 45s, false, "this PC has no way through to that address"},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, 0, "Failed to connect", 45s, false, "this PC has no way through to that address"},
      {CURLE_COULDNT_CONNECT, ETIMEDOUT, 0, "Failed to connect", 45s, false, "nothing answered at that address in time"},
      {CURLE_COULDNT_CONNECT, EACCES, 0, "Failed to connect", 45s, false, "this PC didn't let the connection out"},
      {CURLE_COULDNT_CONNECT, 0, 0, "Failed to connect", 45s, false, "no connection could be made to that address"},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, "Operation timed out after 45000 milliseconds with 0 bytes received", 45s, false,
       "nothing came back in 45 s"},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, "Operation timed out after 45001 milliseconds with 20 out of 90 bytes received",
       45s, true, "the answer didn't come whole in 45 s"},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, "Operation timed out", 15min, false, "nothing came back in 15 min"},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, "Operation timed out", 1500ms, false, "nothing came back in 1.5 s"},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, "Operation timed out", 0ms, false, "nothing came back in time"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_HAS_EXPIRED, "SSL certificate problem: certificate has expired",
       45s, false, "the server's certificate has expired"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_NOT_YET_VALID, "SSL certificate problem: certificate is not yet valid",
       45s, false, "the server's certificate isn't valid yet"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "SSL certificate problem: self-signed certificate",
       45s, false, "the server's certificate isn't signed by anyone this PC trusts"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
       "SSL certificate problem: unable to get local issuer certificate", 45s, false,
       "the server's certificate isn't signed by anyone this PC trusts"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_REVOKED, "SSL certificate problem: certificate revoked", 45s, false,
       "the server's certificate was withdrawn"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, 0, "SSL: no alternative certificate subject name matches target host name 'hub.x'",
       45s, false, "the server's certificate is for another name"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, 0, "SSL peer certificate or SSH remote key was not OK", 45s, false,
       "the server's certificate isn't one this PC trusts"},
      {CURLE_SSL_CONNECT_ERROR, 0, 0, "error:0A00010B:SSL routines::wrong version number", 45s, false,
       "the server there doesn't speak https"},
      {CURLE_SSL_CONNECT_ERROR, ECONNRESET, 0, "OpenSSL SSL_connect: Connection reset by peer in connection to hub.x:443",
       45s, false, "the server reset the connection while a secure one was set up"},
      {CURLE_SSL_CONNECT_ERROR, 0, 0, "OpenSSL/3.0.11: error:0A000410:SSL routines::sslv3 alert handshake failure", 45s,
       false, "a secure connection couldn't be set up"},
      {CURLE_SSL_CACERT_BADFILE, 0, 0, "error setting certificate file: /x.pem", 45s, false,
       "this PC's list of trusted certificates couldn't be read"},
      {CURLE_GOT_NOTHING, 0, 0, "Empty reply from server", 45s, false, "the server closed the connection without answering"},
      {CURLE_RECV_ERROR, ECONNRESET, 0, "Recv failure: Connection reset by peer", 45s, false,
       "the server reset the connection before the answer was whole"},
      {CURLE_RECV_ERROR, 0, 0, "Recv failure: Connection reset by peer", 45s, false,
       "the server reset the connection before the answer was whole"},
      {CURLE_RECV_ERROR, 0, 0, "Recv failure: Broken pipe", 45s, true, "the connection broke before the answer was whole"},
      {CURLE_SEND_ERROR, EPIPE, 0, "Send failure: Broken pipe", 45s, false,
       "the server reset the connection while the request went out"},
      {CURLE_SEND_ERROR, 0, 0, "Send failure", 45s, false, "the connection broke while the request went out"},
      {CURLE_PARTIAL_FILE, 0, 0, "transfer closed with 70 bytes remaining to read", 45s, true,
       "the answer was cut off before it was whole"},
      {CURLE_HTTP2_STREAM, 0, 0, "Stream error in the HTTP/2 framing layer", 45s, true,
       "the connection broke before the answer was whole"},
      {CURLE_WEIRD_SERVER_REPLY, 0, 0, "Unsupported HTTP version in response", 45s, false, "what came back isn't a web answer"},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, 0, "Received HTTP/0.9 when not allowed", 45s, false, "what came back isn't a web answer"},
      {CURLE_BAD_CONTENT_ENCODING, 0, 0, "Error while processing content unencoding", 45s, true,
       "the answer came packed in a way that couldn't be unpacked"},
      {CURLE_URL_MALFORMAT, 0, 0, "URL using bad/illegal format", 45s, false, "that isn't a web address"},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, 0, "Could not resolve proxy: proxy.lan", 45s, false, "no proxy server by that name"},
      {CURLE_SSL_SHUTDOWN_FAILED, 0, 0, "Failed to shut down the SSL connection", 45s, true,
       "a secure connection couldn't be set up"},
      {CURLE_OUT_OF_MEMORY, 0, 0, "Out of memory", 45s, false, "this PC ran out of memory"},
      {CURLE_SEND_FAIL_REWIND, 0, 0, "Send failed since rewinding of the data stream failed", 45s, false,
       "the connection failed"},
  };
  for (const auto& c : cases) {
    CurlFailure f;
    f.code = int(c.code);
    f.osErr = c.osErr;
    f.verify = c.verify;
    f.text = c.text;
    f.limit = c.limit;
    f.answered = c.answered;
    EXPECT_EQ(curlFailureWords(f), c.plain) << curl_easy_strerror(c.code) << " / " << c.text;
  }
  // Every fault has words of its own for the failures that are not curl's.
  for (int f = int(FetchFault::Other); f <= int(FetchFault::NotAllowed); f++)
    EXPECT_FALSE(faultWords(FetchFault(f)).empty()) << f;
  EXPECT_EQ(limitWords(std::chrono::milliseconds(45000)), "45 s");
  EXPECT_EQ(limitWords(std::chrono::milliseconds(300)), "0.3 s");
  // A very short limit is shown as 0.1 s, not rounded down to "0 s".
  EXPECT_EQ(limitWords(std::chrono::milliseconds(20)), "0.1 s");
  EXPECT_EQ(limitWords(std::chrono::minutes(15)), "15 min");
  // Stays in seconds, as 90 s is no whole number of minutes.
  EXPECT_EQ(limitWords(std::chrono::seconds(90)), "90 s");
}

TEST(HttpFetch, TransportErrorsNeverCarryRequestHeaders) {
  FetchOptions o;
  o.headers = {{"Authorization", "Bearer top-secret-token"}};
  std::string err = errorOf([&] { fetch("http://no-such-host.invalid/x", o); });
  EXPECT_FALSE(contains(err, "top-secret-token")) << err;
  // a header that would smuggle another one in is refused before anything is sent
  o.headers = {{"Authorization", "Bearer top-secret-token\r\nX-Evil: 1"}};
  // The message is about the header and not about a failed connection, which shows the check comes
  // before connecting. It names the field but leaves out the value, so the token stays out of the
  // log.
  err = errorOf([&] { fetch("http://127.0.0.1:1/", o); });
  EXPECT_TRUE(contains(err, "invalid header field \"Authorization\"")) << err;
  EXPECT_FALSE(contains(err, "top-secret-token")) << err;
}

TEST(HttpFetch, SequentialCallsReuseOneConnection) {
  std::mutex m;
  // The client's port as the server sees it, one for each connection. A set of size 1 after 100
  // requests means they all came over the same one.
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
  // With this callback set, the pieces go to it and r.body stays empty.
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
  // The total is known here because the server announces the body's length; the last report must
  // have both figures at 300000.
  EXPECT_EQ(lastTotal, int64_t(big.size()));
  EXPECT_EQ(lastNow, int64_t(big.size()));

  got.clear();
  o.onData = [&](std::string_view d) {
    got.append(d);
    // Returning false ends the transfer without an exception, and truncated is set. The check
    // comes after a whole piece is appended, so got may pass 1000; the test asks only that it
    // stays below the full 300000.
    return got.size() < 1000;  // enough
  };
  o.onProgress = nullptr;
  r = fetch(p.url("/"), o);
  EXPECT_TRUE(r.truncated);
  EXPECT_LT(got.size(), big.size());
}

}  // namespace
}  // namespace ov::http
