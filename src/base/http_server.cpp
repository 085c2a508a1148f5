// The local server over cpp-httplib: the listener, the loop that serves each connection's
// requests through the library's parser and answer writer, and the conversion to and
// from our Request and Response. This is the only unit that sees the library.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <httplib.h>

#include "base/http.h"
#include "base/http_conn.h"
#include "base/http_framing.h"
#include "base/http_peer.h"
#include "base/http_pool.h"
#include "base/http_wire.h"

namespace ov::http {
namespace {

using wire::Clock;
using wire::Conn;
using wire::ConnCtx;
using wire::ConnIO;
using wire::currentConn;
using wire::HeadInfo;
using wire::iequals;
using wire::kRangeAlias;
using wire::lowerASCII;
using wire::parseU64;
using wire::peerIsLoopback;
using wire::Watchers;
using wire::WorkerPool;

constexpr size_t kKeepAliveMax = 100000;

// ---- task queue ---------------------------------------------------------------------

// The library's task queue. It hands each accepted connection here, on its accept thread:
// setting it up and handing it to the watchers never waits, so that runs right there.
// The workers are ours (WorkerPool).
class LibQueue : public httplib::TaskQueue {
 public:
  LibQueue(size_t maxWorkers, std::function<void()> beforeShutdown)
      : pool(maxWorkers), beforeShutdown_(std::move(beforeShutdown)) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  // The watchers stop before the workers are waited for.
  void shutdown() override {
    beforeShutdown_();
    pool.shutdown();
  }
  WorkerPool pool;

 private:
  std::function<void()> beforeShutdown_;
};

// ---- the library's view of a connection ---------------------------------------------

// Hands one connection's ConnIO to the library's request parser and answer writer.
class LibStream : public httplib::Stream {
 public:
  explicit LibStream(ConnIO& io) : io_(io) {}
  bool is_readable() const override { return io_.readable(); }
  bool is_writable() const override { return io_.writable(); }
  ssize_t read(char* ptr, size_t size) override { return io_.headBytes(ptr, size); }
  ssize_t write(const char* ptr, size_t size) override { return io_.write(ptr, size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { io_.remote(ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { io_.local(ip, port); }
  socket_t socket() const override { return io_.fd(); }

 private:
  ConnIO& io_;
};

class LibServer : public httplib::Server {
 public:
  explicit LibServer(const ServerOptions& opt)
      : opt_(opt),
        devices_(opt),
        watchers_(opt, pool, [this](Conn* c) { runConn(c); }) {}

  // Closes the listening socket; the accept loop then ends.
  void closeListener() {
    socket_t s = svr_sock_.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) {
      ::shutdown(s, SHUT_RDWR);
      ::close(s);
    }
  }
  bool listening() const { return svr_sock_.load() != INVALID_SOCKET; }
  // The library listens with a queue of 5: a burst of connections (a page's parallel
  // loads, or many slow senders at once) would have the rest wait a second or more for
  // the peer's SYN retry. Listening again on a bound socket only resizes its queue.
  void widenBacklog() {
    socket_t s = svr_sock_.load();
    if (s != INVALID_SOCKET) ::listen(s, SOMAXCONN);
  }
  // Set by the task queue factory; lives until every connection task has ended.
  std::atomic<WorkerPool*> pool{nullptr};
  std::atomic<size_t> bodyReaders{0};
  std::atomic<size_t> gatheredBytes{0};  // held by bodies the watchers take in

  // The first connection finds its watcher waiting (see Watchers::start).
  void startWatchers() { watchers_.start(); }
  // Ends the watchers and closes the connections that wait (see Watchers::stop).
  void stopWatchers() { watchers_.stop(); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    // Peers that are not on this PC never get a byte read, whatever we listen on.
    if (opt_.loopbackOnly && !peerIsLoopback(sock)) {
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      return false;
    }
    // A device gets a few connections at once, the server a bounded total: one more is
    // closed here, before a byte of it is read, so that no device can take the
    // program's descriptors or the places of the others.
    wire::DeviceTicket device;
    if (counted()) {
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      int port = 0;
      if (getpeername(sock, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
        // A device at its own cap that keeps connections waiting for nothing (a phone's
        // browser keeps several alive, stale ones too after its Wi-Fi dropped) gives up
        // its oldest one for the new.
        const std::string addr = wire::addrText(ss, port);
        std::string key = deviceKey(addr);
        // The favoured device has a place of its own among the others of its network.
        if (key != addr && opt_.favouredDevice && opt_.favouredDevice(addr)) key = addr;
        bool atCap = false;
        device = devices_.take(key, &atCap);
        if (!device && atCap && watchers_.closeIdleOf(key)) device = devices_.take(key);
      }
      if (!device) {
        ::close(sock);
        return false;
      }
    }
    // Head and body go out in separate writes; without this the body waits for the
    // peer's delayed ACK.
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Every read and write here waits by poll within its deadline; sendfile must not
    // block past them either.
    if (int fl = fcntl(sock, F_GETFL); fl >= 0) fcntl(sock, F_SETFL, fl | O_NONBLOCK);
    watchers_.add(new Conn(sock, svr_sock_, opt_.maxHeaderBytes, std::move(device)));
    return true;
  }

  void setupRequest(Conn& c, httplib::Request& r) {
    c.st.endHeaders();
    c.ctx.path = std::move(r.path);
    r.path = std::string("/");  // not a literal: GCC 12 warns falsely about one here
    r.ranges.clear();  // ranges are Response::file's job, not the library's
    {
      auto [b, e] = r.headers.equal_range(std::string(kRangeAlias));
      std::vector<std::string> ranges;
      for (auto it = b; it != e; ++it) ranges.push_back(it->second);
      r.headers.erase(b, e);
      for (auto& v : ranges) r.headers.emplace("Range", std::move(v));
    }
    c.ctx.acceptEncoding.clear();
    auto [b, e] = r.headers.equal_range("Accept-Encoding");
    for (auto it = b; it != e; ++it) c.ctx.acceptEncoding.push_back(it->second);
    r.headers.erase(b, e);
  }

  // Serves the requests whose heads are there (the first one is); a connection whose
  // next head has not arrived whole is handed to the watchers, so that it holds no
  // thread while it waits.
  void runConn(Conn* c) {
    currentConn() = &c->ctx;
    bool linger = false;
    using Step = Watchers::Step;
    Step wait = Step::Close;
    const std::function<void(httplib::Request&)> setup = [this, c](httplib::Request& r) { setupRequest(*c, r); };
    bool answered = false;
    while (listening() && c->served < kKeepAliveMax) {
      // Right after an answer the next request is hardly ever there yet: unless it is
      // buffered already, the watchers' epoll tells (at once, when it did arrive) instead
      // of a read that finds nothing.
      Step next = answered && !c->st.buffered() ? Step::Idle : watchers_.step(c);
      if (next != Step::Ready) {
        wait = next;
        break;
      }
      c->ctx.body = BodySource{&c->st, &opt_, &bodyReaders, &c->gather, &gatheredBytes};
      c->ctx.body.deviceGathered = c->device.gathered();
      c->replay = false;
      bool closed = false, ok = false;
      try {
        LibStream io(c->st);
        ok = process_request(io, c->served + 1 == kKeepAliveMax, closed, setup);
      } catch (...) {
        ok = false;
      }
      if (c->ctx.body.pending && !c->st.broken()) {
        // The route asked for a body still on its way: the watchers take it in, and its
        // handler goes on once it is whole (the first answer was dropped).
        c->st.replayHead();
        c->replay = true;
        wait = Step::Body;
        break;
      }
      c->served++;
      answered = true;
      if (!c->st.uncork()) ok = false;
      const bool unread = !c->ctx.body.consumed();
      c->gather.reset();  // what it held for this request goes back to the budget
      if (unread) {
        linger = !c->st.broken();
        break;
      }
      if (!ok || closed || c->st.broken()) break;
    }
    currentConn() = nullptr;
    if (wait == Step::Idle) {
      c->idleSince = watchers_.waitNow();
      watchers_.park(c, c->idleSince + (opt_.idleTimeout.count() > 0 ? opt_.idleTimeout : opt_.headerTimeout));
    } else if (wait == Step::Head) {
      watchers_.park(c, c->st.headDeadline());
    } else if (wait == Step::Body) {
      watchers_.park(c, c->gather.deadline);
    } else {
      watchers_.close(c, linger);
    }
  }

  bool counted() const { return opt_.maxConnsPerDevice > 0 || opt_.maxConns > 0 || opt_.maxGatheredPerDevice > 0; }

  const ServerOptions& opt_;
  wire::DeviceTable devices_;  // outlives the connections the watchers hold
  Watchers watchers_;
};

void setListenOptions(socket_t fd) {
  // SO_REUSEADDR only: a second copy must find the address taken (no SO_REUSEPORT).
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool isReservedHeader(std::string_view k) {
  return iequals(k, "REMOTE_ADDR") || iequals(k, "REMOTE_PORT") || iequals(k, "LOCAL_ADDR") ||
         iequals(k, "LOCAL_PORT");
}

// Header text that would end the header line early (response splitting).
bool badHeaderText(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

Request toRequest(const httplib::Request& hr) {
  Request req;
  req.method = hr.method;
  ConnCtx* cc = currentConn();
  req.path = cc ? cc->path : hr.path;
  req.target = hr.target;
  if (cc) {
    const HeadInfo& h = cc->stream->head();
    req.method = h.method;
    req.target = h.target;
    if (h.pathOverride) req.path = h.target;
    req.contentLength = h.contentLength;
    req.chunked = h.chunked;
    for (const auto& [k, v] : h.hidden) req.headers.emplace(k, v);
    for (const auto& v : cc->acceptEncoding) req.headers.emplace("Accept-Encoding", v);
    req.bodySource = &cc->body;
  }
  req.query.insert(hr.params.begin(), hr.params.end());
  for (const auto& [k, v] : hr.headers)
    if (!isReservedHeader(k)) req.headers.emplace(k, v);
  req.remoteAddr = hr.remote_addr;
  req.remotePort = hr.remote_port;
  return req;
}

using Writer = std::function<void(const std::function<bool(std::string_view)>&)>;

void fromResponse(Response& res, httplib::Response& hres) {
  hres.status = res.status;
  std::string ct;
  bool hasCT = false;
  for (const auto& [k, v] : res.headers) {
    // framing headers are the library's to write
    if (iequals(k, "Content-Length") || iequals(k, "Transfer-Encoding") || iequals(k, "Connection"))
      continue;
    if (k.empty() || badHeaderText(k) || badHeaderText(v)) {
      std::fprintf(stderr, "http: dropped answer header %s with a line break in it\n",
                   badHeaderText(k) ? "(bad name)" : k.c_str());
      continue;
    }
    if (iequals(k, "Content-Type")) {
      hasCT = true;
      if (res.stream) {
        if (ct.empty()) ct = v;
        continue;
      }
    }
    hres.headers.emplace(k, v);
  }
  if (!res.stream || res.streamSize == 0) {
    if (!res.body.empty() && !hasCT) hres.headers.emplace("Content-Type", sniffContentType(res.body));
    if (res.stream && hasCT) hres.headers.emplace("Content-Type", ct);
    hres.body = res.stream ? std::string() : std::move(res.body);
    return;
  }
  if (ct.empty()) ct = "application/octet-stream";
  auto writer = std::make_shared<Writer>(std::move(res.stream));
  auto ran = std::make_shared<bool>(false);
  if (res.streamSize > 0) {
    hres.set_content_provider(
        size_t(res.streamSize), ct, [writer, ran](size_t, size_t length, httplib::DataSink& sink) {
          if (*ran) return false;  // the writer gave fewer bytes than promised
          *ran = true;
          size_t left = length;
          const std::function<bool(std::string_view)> put = [&](std::string_view d) {
            if (d.size() > left) return false;
            left -= d.size();
            return d.empty() || sink.write(d.data(), d.size());
          };
          ConnCtx* cc = currentConn();
          if (cc) cc->directSink = &put;
          bool ok = true;
          try {
            (*writer)(put);
          } catch (...) {
            ok = false;
          }
          if (cc) cc->directSink = nullptr;
          return ok && left == 0;
        });
  } else {
    hres.set_chunked_content_provider(ct, [writer, ran](size_t, httplib::DataSink& sink) {
      if (*ran) return false;
      *ran = true;
      try {
        (*writer)([&](std::string_view d) { return d.empty() ? !peerClosed() : sink.write(d.data(), d.size()); });
      } catch (...) {
        return false;
      }
      sink.done();
      return true;
    });
  }
}

}  // namespace

// ---- Server -------------------------------------------------------------------------

struct Server::Impl {
  Handler root;
  ServerOptions opt;
  LibServer svr{opt};
  int port = 0;
  std::string err;
  mutable std::mutex m;
  std::condition_variable cv;
  bool running = false;
  bool stopped = false;

  void dispatch(const httplib::Request& hr, httplib::Response& hres) {
    Response res;
    ConnCtx* cc = currentConn();
    Request req;
    try {
      if (cc && cc->held) {
        // Its body is whole now: the handler that asked for it goes on, with the request
        // and answer as the first run left them; nothing before it runs again.
        auto held = std::move(cc->held);
        req = std::move(held->req);
        req.bodySource = &cc->body;
        cc->body.resumed = true;
        res = std::move(held->res);
        held->h(req, res);
      } else {
        req = toRequest(hr);
        bool go = true;
        if (!opt.bodyByRoute) {
          // This server reads every body itself, up to its hard cap.
          go = readWholeBody(req, opt.maxBodyBytes, res);
          if (!go && res.status == 400 && res.body == "request body too large\n")
            res.text(413, "413 request body too large");
          req.bodySource = nullptr;
        }
        if (go) root(req, res);
      }
    } catch (const wire::BodyPending&) {
      // answered once the body is whole (below)
    } catch (const std::exception& e) {
      std::fprintf(stderr, "http: %s %s: handler failed: %s\n", hr.method.c_str(),
                   currentConn() ? currentConn()->path.c_str() : "", e.what());
      res = Response{};
      res.text(500, "internal error");
    } catch (...) {
      res = Response{};
      res.text(500, "internal error");
    }
    if (cc && cc->body.pending) {
      // This run's answer is dropped: the handler goes on once the body is whole.
      cc->held = std::make_unique<ConnCtx::Held>(
          ConnCtx::Held{std::move(req), std::move(cc->body.resumeFrom), std::move(cc->body.resume)});
      res = Response{};
      cc->stream->discardAnswer();
    }
    const bool plain = !res.stream;
    fromResponse(res, hres);
    // A body left on the connection ends it: say so, so the peer does not send another.
    if (cc && !cc->body.consumed()) hres.set_header("Connection", "close");
    // A plain answer is written at once in a few pieces: they go out together. A stream
    // is not held back (its writer may wait between pieces).
    if (cc && plain) cc->stream->cork();
  }
};

Server::Server(Handler root, ServerOptions opt) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
  impl_->opt = opt;
  auto& s = impl_->svr;
  s.set_socket_options(setListenOptions);
  s.set_read_timeout(opt.headerTimeout);
  size_t maxWorkers = opt.maxWorkers;
  s.new_task_queue = [&s, maxWorkers] {
    auto* q = new LibQueue(maxWorkers, [&s] { s.stopWatchers(); });
    s.pool = &q->pool;
    return q;
  };
  Impl* impl = impl_.get();
  auto h = [impl](const httplib::Request& hr, httplib::Response& hres) { impl->dispatch(hr, hres); };
  // Every method but GET and HEAD reaches the library as POST (see HeadInfo); the content
  // reader form keeps the library from reading the body.
  s.Get("/", h);
  s.Post("/", [impl](const httplib::Request& hr, httplib::Response& hres, const httplib::ContentReader&) {
    impl->dispatch(hr, hres);
  });
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("internal error\n", "text/plain; charset=utf-8");
  });
}

Server::~Server() {
  stop();
  std::unique_lock lock(impl_->m);
  impl_->cv.wait(lock, [&] { return !impl_->running; });
}

bool Server::bind(const std::string& hostPort) {
  std::string host, portText;
  uint64_t port = 0;
  std::scoped_lock lock(impl_->m);
  if (!splitHostPort(hostPort, host, portText) || !parseU64(portText, port) || port > 65535) {
    impl_->err = "bad listen address \"" + hostPort + "\"";
    return false;
  }
  if (impl_->port != 0) {
    impl_->err = "listen tcp " + hostPort + ": already listening";
    return false;
  }
  if (host.empty()) host = "0.0.0.0";
  errno = 0;
  int got = 0;
  if (port == 0) {
    got = impl_->svr.bind_to_any_port(host);
  } else if (impl_->svr.bind_to_port(host, int(port))) {
    got = int(port);
  }
  if (got <= 0) {
    int e = errno;
    impl_->err = "listen tcp " + hostPort + ": " + (e ? std::strerror(e) : "cannot listen");
    for (auto& c : impl_->err) c = lowerASCII(c);
    return false;
  }
  impl_->svr.widenBacklog();
  impl_->port = got;
  impl_->err.clear();
  return true;
}

int Server::port() const {
  std::scoped_lock lock(impl_->m);
  return impl_->port;
}

std::string Server::error() const {
  std::scoped_lock lock(impl_->m);
  return impl_->err;
}

bool Server::run(const std::function<void()>& serving) {
  {
    std::scoped_lock lock(impl_->m);
    if (impl_->stopped) return true;
    if (impl_->port == 0 || impl_->running) return false;
    impl_->running = true;
  }
  bool ok = false;
  try {
    // Already listening: the first connection's watcher need not be started on its arrival.
    impl_->svr.startWatchers();
    if (serving) serving();
    ok = impl_->svr.listen_after_bind();
  } catch (...) {
    ok = false;
  }
  {
    std::scoped_lock lock(impl_->m);
    impl_->running = false;
    if (impl_->stopped) ok = true;  // stopped on purpose
  }
  impl_->cv.notify_all();
  return ok;
}

void Server::stop() {
  {
    std::scoped_lock lock(impl_->m);
    impl_->stopped = true;
  }
  impl_->svr.closeListener();
}

}  // namespace ov::http
