// Our own HTTP types. The server library is used only in http_server.cpp;
// everything else sees Request, Response, Mux and Server.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
namespace ov::http {

// Header names compare case-insensitively.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, CaseLess>;

struct BodySource;  // the server's hold on a body not read yet

struct Request {
  std::string method;   // "GET", "POST", ...
  std::string path;     // decoded path without the query
  std::string target;   // the raw request target (path and query)
  std::multimap<std::string, std::string> query;  // decoded query values in order
  Headers headers;
  std::string body;
  std::string remoteAddr;  // peer address text ("127.0.0.1", "::1")
  int remotePort = 0;
  // Framing of the body as the head announced it: its Content-Length (-1 when none)
  // and whether it comes in chunks.
  int64_t contentLength = -1;
  bool chunked = false;
  // Set while the body still sits on the connection (servers with bodyByRoute): it is
  // read only through readBody, after the route's own checks on the head.
  BodySource* bodySource = nullptr;

  // First value or "" when absent.
  std::string header(std::string_view name) const;
  std::string queryValue(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // When set, the body is produced by this writer (chunked): it calls sink for each
  // piece and returns when done; sink returns false once the peer went away.
  std::function<void(const std::function<bool(std::string_view)>& sink)> stream;
  // When 0 or more, the stream writes exactly this many bytes and they are sent with a
  // Content-Length instead of chunks (files, ranges). Bytes beyond it are refused.
  int64_t streamSize = -1;

  void setHeader(std::string_view name, std::string_view value);  // replaces
  void addHeader(std::string_view name, std::string_view value);
  // Plain-text answer: "text/plain; charset=utf-8", the text and a line end.
  void text(int status, std::string_view msg);
  // Body with a content type.
  void send(std::string_view contentType, std::string body);
  // A file from disk with its content type from the extension; conditional and
  // range requests as usual. A missing file gives 404 "404 page not found".
  void file(const Request& req, const std::string& path);
};

using Handler = std::function<void(const Request&, Response&)>;

// Body cap of a route that states none.
inline constexpr size_t kDefaultBodyCap = 64 * 1024;

enum class BodyRead {
  Done,      // every byte went to the sink
  TooLarge,  // the body is longer than the cap (nothing beyond it was read)
  Broken,    // malformed, cut off, or not complete by the body deadline
  Busy,      // too many bodies are being received at once; try again
  Stopped,   // the sink returned false
};
// Reads the request's body in pieces, at most cap bytes in all, into sink. For a request
// whose body was already read (or made up by a test), hands out req.body. Once only.
// A body within the server's maxGatheredBody that is still on its way, asked for by a
// handler that runRoute started, is taken in by the server first, holding no thread: the
// handler is left by an exception of the server's own and started again, alone, once the
// body is whole. What ran before the handler (guards, the route's head rule) ran once and
// does not run again; the handler itself only checks before its readBody, and no
// catch (...) stands around it. A wrapper's code after next() does not see such an answer.
BodyRead readBody(const Request& req, size_t cap, const std::function<bool(std::string_view)>& sink);
// Starts a route's handler: the part of the request that goes on, alone, once a body that
// comes late is whole (see readBody). Routers call it for the handler they chose.
void runRoute(const Request& req, Response& res, Handler h);
// The answers to a body that the server or the wire kept from the route: 503 with
// kBodyBusy while too many bodies are received at once (try again), 400 with kBodyBroken
// for one that came malformed or cut off. Never the route's own verdict on the body.
inline constexpr std::string_view kBodyBusy = "busy, try again";
inline constexpr std::string_view kBodyBroken = "bad request body";
// For Busy and Broken: answers res so (plain text) and returns true. Done, TooLarge and
// Stopped are the route's to answer: false.
bool bodyFailed(BodyRead r, Response& res);
// The whole body into req.body (at most cap bytes). On a refusal answers res as a route
// answers a body beyond its limit (400 "request body too large"; 400/503 otherwise).
bool readWholeBody(const Request& req, size_t cap, Response& res,
                   std::string_view tooLarge = "request body too large");
// The route vouches for this request from its head alone (the token of the device it
// serves): its body, when it has to wait for it, is taken in whatever the other devices
// hold of the budget for waiting bodies. Before readBody.
void favourBody(const Request& req);

// What a route is judged by before its body is read.
struct RouteRule {
  // Runs on the head alone; answers res and returns false to refuse the request.
  std::function<bool(const Request&, Response&)> head;
  size_t maxBody = kDefaultBodyCap;  // a longer body answers 400 with tooLarge
  std::string tooLarge = "request body too large";
  // The route reads the body itself (readBody, in pieces, to a file): the Mux reads none.
  bool streamBody = false;
};

// Path router: a pattern without a trailing "/" matches exactly; one with a trailing
// "/" matches itself and everything below; the longest match wins; "/" catches the rest.
class Mux {
 public:
  void handle(std::string pattern, Handler h, RouteRule rule = {});
  // The handler for a path, or nullptr.
  const Handler* match(std::string_view path) const;
  // Dispatches: the route's head rule, its body cap (from the head when the body is still
  // on the connection), the body read, then the handler. With no match answers 404
  // "404 page not found".
  void serve(const Request& req, Response& res) const;
  Handler handler() const;  // a Handler that calls serve on this mux (mux must outlive it)
  bool has(std::string_view pattern) const;
  // Every pattern registered: the exact ones by name, then the prefixes, longest first.
  std::vector<std::string> patterns() const;

 private:
  struct Route {
    Handler h;
    RouteRule rule;
  };
  const Route* route(std::string_view path) const;
  std::map<std::string, Route, std::less<>> exact_;
  std::vector<std::pair<std::string, Route>> prefixes_;  // kept longest first
};

// Tests: the clock of the deadlines of connections that wait between their bytes (a new
// one for its head, a head that comes in pieces, a kept-alive one for its next request, a
// body taken in as it comes, one lingering after its answer), moved by hand. A server on
// one (ServerOptions::waitClock) closes such a connection once this clock passes its
// deadline, never by the time the machine takes, so that a deadline's verdict rests on
// the clock alone.
class WaitClock {
 public:
  using Clock = std::chrono::steady_clock;
  WaitClock();  // at the steady clock's now
  ~WaitClock();
  WaitClock(const WaitClock&) = delete;
  WaitClock& operator=(const WaitClock&) = delete;
  Clock::time_point now() const;
  // Moves it on, and returns once every server on it has closed the waiting connections
  // due by then.
  void advance(Clock::duration d);
  // Waits until the servers on it hold at least n connections that wait for bytes which
  // have not come (none unread); false when they do not within `limit` (a test's bound,
  // never its verdict).
  bool waitForWaiting(size_t n, std::chrono::seconds limit = std::chrono::seconds(60));

  // The servers' side: each one's calls that close what is due at a time and that count
  // its waiting connections, and the note that what waits may have changed.
  int attach(std::function<void(Clock::time_point)> expire, std::function<size_t()> waiting);
  void detach(int id);
  void changed();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct ServerOptions {
  std::chrono::seconds headerTimeout{10};
  // How long a kept-alive connection may wait for its next request (0: headerTimeout).
  std::chrono::seconds idleTimeout{0};
  size_t maxHeaderBytes = 64 * 1024;
  size_t maxBodyBytes = 64 * 1024 * 1024;  // hard cap when the server reads bodies itself
  bool loopbackOnly = true;                // refuse peers that are not on this PC
  size_t maxWorkers = 256;                 // request tasks grow on demand up to this
  // False: the whole body (at most maxBodyBytes, judged from the head) is read before the
  // handler runs. True: the handler gets the head with the body still on the connection,
  // for the routes (Mux rules, readBody) to read when they allow it.
  bool bodyByRoute = false;
  // A body whose route's cap is at most maxGatheredBody is taken in by the connection
  // watchers as it arrives, holding no thread, and must be whole within headerTimeout of
  // its head; the route's handler goes on once it is (see readBody). While they wait,
  // such bodies hold at most maxGatheredBytes (by their announced size; a chunked one by
  // its cap): more answer 503.
  size_t maxGatheredBody = 1 << 20;
  size_t maxGatheredBytes = size_t(64) << 20;
  // Longer bodies are read by the route's own thread as they come:
  std::chrono::seconds bodyTimeout{30};  // a whole body must arrive within this, and none
                                         // may pause for longer than headerTimeout
  size_t maxBodyReaders = 32;            // bodies received at once; more answer 503
  // Servers open to the network: connections at once from one device (deviceKey) and
  // in all, judged when a connection is accepted; one past either is closed before any
  // byte of it is read, unless the device is at its own cap with a connection that waits
  // for a request (kept alive, or silent since it was made): its oldest such one is
  // closed instead. 0: no cap. A device that favouredDevice names (asked only once the
  // total is reached) may pass the total, never its own cap. An address it names whose
  // device is a whole network (an IPv6 /64) is a device of its own: the others of that
  // network never take its places nor close its connections.
  size_t maxConnsPerDevice = 0;
  size_t maxConns = 0;
  std::function<bool(std::string_view device)> favouredDevice;
  // What the waiting bodies of one device may hold of maxGatheredBytes (0: all of it).
  size_t maxGatheredPerDevice = 0;
  // A ready connection that no watcher was free for waits for one to come back while the
  // others are only waiting for a core, but no longer than this: then one more watcher
  // serves it. Zero: it never waits for busy cores; max(): no limit.
  std::chrono::milliseconds handOverWait{75};
  // Tests: the clock of the waiting connections' deadlines (the steady clock when none).
  std::shared_ptr<WaitClock> waitClock;
  std::chrono::steady_clock::time_point waitNow() const;
};

// One listening server. Bind first (the handover needs to know whether the address
// is free), then run.
class Server {
 public:
  explicit Server(Handler root, ServerOptions opt = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // "host:port" ("[::1]:80" for IPv6); port 0 picks a free one. False when taken.
  bool bind(const std::string& hostPort);
  int port() const;
  // Serves until stop(); returns false when serving failed. `serving` is called once the
  // connection watchers are up, just before the accept loop takes its first connection.
  bool run(const std::function<void()>& serving = {});
  // Stops accepting; run() returns once the requests in progress have ended.
  void stop();
  // Why the last bind failed ("" after a successful one).
  std::string error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Splits "host:port" / "[v6]:port" at the last ':'; false when it does not split.
bool splitHostPort(std::string_view hp, std::string& host, std::string& port);
// Percent-encoding for query values.
std::string queryEscape(std::string_view s);
std::string pathEscape(std::string_view s);
// Who counts as one device on the network: an IPv4 peer by its address (IPv4-mapped
// ones in their plain form), an IPv6 peer by its /64 network, within which a device may
// change its address at will, except a link-local one (fe80::/10) or one within the /64
// of one of the PC's own global addresses (where every device of the home network is,
// whatever netmask the interface gives) by its whole address.
std::string deviceKey(std::string_view remoteAddr);
namespace testing {
// In-process tests only: the PC's own IPv6 addresses as deviceKey sees them, each with
// its interface's netmask length ("2001:db8:1:2::9/64"), in place of its interfaces'.
// Pass nullptr to end it.
void machineV6AddressesAre(std::function<std::vector<std::string>()> list);
}  // namespace testing
// True for 127.0.0.0/8, ::1 and IPv4-mapped 127.x addresses (address text, no port).
bool isLoopback(std::string_view addr);
// Content type from the first bytes of a body, for answers that set none.
std::string sniffContentType(std::string_view data);
// Content type of a file name's extension ("" when unknown).
std::string contentTypeForExt(std::string_view fileName);
}  // namespace ov::http
