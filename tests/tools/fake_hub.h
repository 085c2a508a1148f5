// A scriptable stand-in for the Hub on a loopback port: each route (method + path)
// answers what the test scripted, and every request is recorded. Thread-safe.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
namespace fakehub {

struct Part {  // one part of a multipart body
  std::string name, filename, contentType, content;
};

struct Seen {
  std::string method, path, target;  // target = path and query as sent
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  nlohmann::json json;  // the body decoded, or null
  std::vector<Part> parts;
  std::string header(const std::string& name) const;  // first value or ""
  bool hasHeader(const std::string& name) const;
  std::string query(const std::string& name) const;
};

// A file served the way release servers do (or misbehave): Range honoured with 206,
// ignored with 200, or answered 416; the body may be cut, paused or sent slowly.
struct Download {
  std::string content;
  enum class Range { Honour, Ignore, Refuse } range = Range::Honour;
  int64_t dropAfter = -1;   // close the connection after this many body bytes
  int64_t stallAfter = -1;  // then pause `stall` before the rest
  std::chrono::milliseconds stall{0};
  size_t chunk = 65536;     // bytes per write
  std::chrono::milliseconds pace{0};  // a pause before every write but the first (a drip)
};

struct Reply {
  int status = 200;
  std::string body = "{}";
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  bool drop = false;  // send the head, then close without the promised body
  bool chunked = false;  // the body in chunks, with no Content-Length announced
  std::shared_ptr<const Download> download{};  // when set, serves this file instead of body
  static Reply file(Download d) {
    Reply r;
    r.download = std::make_shared<const Download>(std::move(d));
    return r;
  }
  static Reply json(const nlohmann::json& v, int status = 200) { return make(status, v.dump(), "application/json"); }
  static Reply error(int status, const std::string& msg) {
    return make(status, nlohmann::json{{"error", msg}}.dump(), "application/json");
  }
  static Reply redirect(const std::string& location, int status = 302) {
    Reply r = make(status, "", "text/plain");
    r.headers.emplace_back("Location", location);
    return r;
  }
  static Reply make(int status, std::string body, std::string contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
  }
};

// A certificate and key for a TLS fake (PEM files); empty: plain HTTP.
struct TLS {
  std::string certFile, keyFile;
};
// A self-signed certificate for 127.0.0.1 made with openssl in dir (trust it through
// SSL_CERT_FILE). Throws when openssl fails.
TLS makeTestCertificate(const std::string& dir);

// A peer on 127.0.0.1 that speaks no HTTP: each connection gets `bytes` once it has sent
// something, and is closed; with no bytes, the connections are taken and never answered
// (a Hub that never answers) until the peer ends.
class RawPeer {
 public:
  explicit RawPeer(std::string bytes = "");
  ~RawPeer();  // stops and joins
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

class FakeHub {
 public:
  FakeHub() : FakeHub("127.0.0.1") {}  // listens on 127.0.0.1 with a free port at once
  explicit FakeHub(const std::string& host);  // on another address of this PC (IPv4)
  explicit FakeHub(const TLS& tls);           // over https on 127.0.0.1
  FakeHub(const std::string& host, const TLS& tls);
  ~FakeHub();  // stops and joins
  FakeHub(const FakeHub&) = delete;
  FakeHub& operator=(const FakeHub&) = delete;

  int port() const { return port_; }
  std::string url() const { return scheme_ + "://" + host_ + ":" + std::to_string(port_); }

  // A fixed answer, or one computed per request. Later scripts of a route replace
  // earlier ones. Routes without a script answer 404 {"error":"not found"}.
  void on(const std::string& method, const std::string& path, Reply r);
  void on(const std::string& method, const std::string& path, std::function<Reply(const Seen&)> f);
  // The answer of every route without a script (instead of the 404).
  void fallback(Reply r);
  // Answers queued for one route, used in order before its script.
  void once(const std::string& method, const std::string& path, Reply r);

  std::vector<Seen> requests() const;
  std::vector<Seen> requests(const std::string& method, const std::string& path) const;
  size_t count(const std::string& method, const std::string& path) const;
  // Waits until the route saw at least n requests; false after the limit.
  bool waitCount(const std::string& method, const std::string& path, size_t n,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Distinct client connections seen so far.
  size_t connections() const;
  void clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::string host_;
  std::string scheme_ = "http";
};
// A fixture's tile input moved to the tile a request asks for (its z, x and y), marked as
// generation 2 where the request asks for that one (g=2): a fixture served at any place.
inline nlohmann::json tileAsked(nlohmann::json tile, const Seen& s) {
  tile["z"] = std::stoll(s.query("z"));
  tile["x"] = std::stoll(s.query("x"));
  tile["y"] = std::stoll(s.query("y"));
  if (s.query("g") == "2") tile["v"] = 2;
  return tile;
}
}  // namespace fakehub
