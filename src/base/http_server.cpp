// The local server over cpp-httplib: the listener, the worker pool and the watchers of
// idle connections, the loop that serves each connection's requests through the
// library's parser and answer writer, and the conversion to and from our Request and
// Response. This is the only unit that sees the library.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_set>

#include <httplib.h>

#include "base/http.h"
#include "base/http_conn.h"
#include "base/http_framing.h"
#include "base/http_peer.h"
#include "base/http_wire.h"
#include "base/sync.h"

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
using wire::lingeringClose;
using wire::lowerASCII;
using wire::parseU64;
using wire::peerIsLoopback;

constexpr size_t kKeepAliveMax = 100000;
constexpr auto kWorkerIdle = std::chrono::seconds(30);

// ---- task queue ---------------------------------------------------------------------

// Every connection waits for its head with the server's watchers (LibServer::park), which
// hold no thread for it; only a connection whose head is there whole is served. At most
// maxWorkers connections are served at once, by watchers and workers together: each
// holds one of the pool's serving slots while it serves. A connection that finds every
// slot taken waits in the queue; workers are started for it on demand (while a slot is
// free, up to the cap) and leave after a quiet spell.
class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t maxWorkers) : max_(std::max<size_t>(1, maxWorkers)) {}

  // The library hands each accepted connection here, on its accept thread: setting it up
  // and handing it to the watchers never waits, so it runs right there.
  void enqueue(std::function<void()> fn) override { fn(); }

  // A connection to serve once a slot is free.
  void queue(std::function<void()> fn) {
    std::scoped_lock lock(m_);
    jobs_.push_back(std::move(fn));
    wakeWorker();
  }

  // A slot for a watcher that serves a connection itself; false when none is free that a
  // queued task is not about to take (the connection then goes to the queue instead).
  bool trySlot() {
    std::scoped_lock lock(m_);
    if (busy_ + jobs_.size() >= max_) return false;
    busy_++;
    return true;
  }

  void releaseSlot() {
    std::scoped_lock lock(m_);
    busy_--;
    if (!jobs_.empty()) wakeWorker();
  }

  // Run first when the pool shuts down (the server's watchers of idle connections stop
  // before the workers are waited for).
  std::function<void()> beforeShutdown;

  void shutdown() override {
    if (beforeShutdown) beforeShutdown();
    std::unique_lock lock(m_);
    stopping_ = true;
    cv_.notify_all();
    done_.wait(lock, [&] { return workers_ == 0; });
  }

 private:
  // Under m_.
  bool runnable() const { return !jobs_.empty() && busy_ < max_; }

  // Under m_: a worker for the queue, started when none is idle and a slot is free (up
  // to the cap); without a free slot the holder of the next one to be freed wakes it.
  void wakeWorker() {
    if (jobs_.size() > idle_ && workers_ < max_ && busy_ < max_) {
      workers_++;
      try {
        std::thread([this] {
          nameThread("http worker");
          work();
        }).detach();
      } catch (const std::system_error&) {
        workers_--;  // no thread to be had now: the job waits for a running worker
      }
    }
    cv_.notify_one();
  }

  void work() {
    std::unique_lock lock(m_);
    for (;;) {
      idle_++;
      cv_.wait_for(lock, kWorkerIdle, [&] { return runnable() || (stopping_ && jobs_.empty()); });
      idle_--;
      if (!runnable()) {
        if (jobs_.empty()) break;  // stopping, or quiet for kWorkerIdle
        continue;                  // the queue waits for a slot; its holder wakes a worker
      }
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      busy_++;
      lock.unlock();
      try {
        fn();
      } catch (...) {
        // a connection task never throws; nothing may escape a worker
      }
      lock.lock();
      busy_--;
    }
    workers_--;
    if (workers_ == 0) done_.notify_all();
  }

  std::mutex m_;
  std::condition_variable cv_, done_;
  std::deque<std::function<void()>> jobs_;
  size_t max_;
  size_t workers_ = 0, idle_ = 0;
  size_t busy_ = 0;  // slots taken: tasks being run and connections served by watchers
  bool stopping_ = false;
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
  explicit LibServer(const ServerOptions& opt) : opt_(opt) {}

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
  std::atomic<GrowingPool*> pool{nullptr};
  std::atomic<size_t> bodyReaders{0};

  ~LibServer() override {
    stopParker();
    if (epfd_ >= 0) ::close(epfd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  // Ends the watchers of idle connections and closes those connections; connections
  // that finish a request after this are closed instead of kept. Waits for the watchers
  // (and the requests they run) to end.
  void stopParker() {
    std::unique_lock l(pm_);
    parkerStop_ = true;
    if (wakeFd_ >= 0) {
      uint64_t one = 1;
      if (::write(wakeFd_, &one, sizeof one) < 0) {
        // the watchers still end at their next deadline
      }
    }
    watchersDone_.wait(l, [&] { return watchers_ == 0; });
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    // Peers that are not on this PC never get a byte read, whatever we listen on.
    if (opt_.loopbackOnly && !peerIsLoopback(sock)) {
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      return false;
    }
    // Head and body go out in separate writes; without this the body waits for the
    // peer's delayed ACK.
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Every read and write here waits by poll within its deadline; sendfile must not
    // block past them either.
    if (int fl = fcntl(sock, F_GETFL); fl >= 0) fcntl(sock, F_SETFL, fl | O_NONBLOCK);
    auto* c = new Conn(sock, svr_sock_, opt_.maxHeaderBytes);
    {
      std::scoped_lock l(pm_);
      conns_.insert(c);
    }
    // Its head is awaited by the watchers (their epoll reports at once when it is there).
    park(c, Clock::now() + opt_.headerTimeout);
    return true;
  }

  // Where a connection stands between requests.
  enum class Step {
    Ready,  // a whole head is there: serve it
    Idle,   // no request has begun to arrive: wait for one
    Head,   // a head has begun and is still to come whole: wait for the rest
    Close,
  };

  // Takes in what has arrived on c without waiting.
  Step step(Conn* c) {
    if (!c->st.inHead()) {
      int next = c->st.pollNext();
      if (next < 0) return Step::Close;
      if (next == 0) return Step::Idle;
      c->st.beginRequest(Clock::now() + opt_.headerTimeout);
    }
    switch (c->st.gatherHead()) {
      case ConnIO::Head::Ready: return Step::Ready;
      case ConnIO::Head::More: return Step::Head;
      case ConnIO::Head::Closed:
      case ConnIO::Head::Failed: break;
    }
    return Step::Close;
  }

  void setupRequest(Conn& c, httplib::Request& r) {
    c.st.endHeaders();
    c.ctx.path = std::move(r.path);
    r.path = "/";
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
    Step wait = Step::Close;
    const std::function<void(httplib::Request&)> setup = [this, c](httplib::Request& r) { setupRequest(*c, r); };
    bool answered = false;
    while (listening() && c->served < kKeepAliveMax) {
      // Right after an answer the next request is hardly ever there yet: unless it is
      // buffered already, the watchers' epoll tells (at once, when it did arrive) instead
      // of a read that finds nothing.
      Step next = answered && !c->st.buffered() ? Step::Idle : step(c);
      if (next != Step::Ready) {
        wait = next;
        break;
      }
      c->ctx.body = BodySource{&c->st, &opt_, &bodyReaders};
      bool closed = false, ok = false;
      try {
        LibStream io(c->st);
        ok = process_request(io, c->served + 1 == kKeepAliveMax, closed, setup);
      } catch (...) {
        ok = false;
      }
      c->served++;
      answered = true;
      if (!c->st.uncork()) ok = false;
      if (!c->ctx.body.consumed()) {
        linger = !c->st.broken();
        break;
      }
      if (!ok || closed || c->st.broken()) break;
    }
    currentConn() = nullptr;
    if (wait == Step::Idle) park(c, Clock::now() + opt_.headerTimeout);
    else if (wait == Step::Head) park(c, c->st.headDeadline());
    else closeConn(c, linger);
  }

  void closeConn(Conn* c, bool linger) {
    int fd = c->st.fd();
    {
      std::scoped_lock l(pm_);
      conns_.erase(c);
    }
    delete c;
    if (linger) lingeringClose(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  // ---- the watchers of idle connections -------------------------------------------

  // A connection waiting for its next request (or its first), or for the rest of a head
  // that comes slowly, holds no thread: it is watched (epoll) by the watcher threads,
  // which wait on every such connection at once. The watcher that its bytes wake takes
  // them in; once the head is whole it serves the connection and then waits again,
  // taking the next connection that is ready without sleeping when there is one. A
  // watcher that takes a connection to serve while no other is waiting starts one more
  // (up to the worker cap), so that requests that wait long cannot hold up the others.
  // One still silent, or its head still not whole, at its deadline (the head timeout from
  // when it began waiting, or from its head's first bytes) is closed. A watcher serves
  // only with one of the pool's serving slots; when none is free the connection joins the
  // pool's queue, so that the cap holds for workers and watchers together.
  //
  // While at least as many watchers serve requests as the server has cores, the last
  // waiting one does not start another: it puts the ready connection in a hand-over
  // queue, which watchers take from as they finish their request. More threads than
  // cores would only take turns on them, and each turn is a wait of milliseconds for a
  // request of microseconds. When no watcher finished within kHandOver (they all wait on
  // something), the waiting one serves the oldest itself and starts one more.
  static constexpr auto kHandOver = std::chrono::milliseconds(1);

  void park(Conn* c, Clock::time_point deadline) {
    std::unique_lock l(pm_);
    if (parkerStop_ || !startWatchers()) {
      l.unlock();
      closeConn(c, false);
      return;
    }
    c->deadline = deadline;
    linkParked(c);
    // The watchers need a new deadline only when this one comes first: that is rare, as
    // the list's deadlines only grow.
    if (deadline < nextDeadline_) {
      nextDeadline_ = deadline;
      uint64_t one = 1;
      if (::write(wakeFd_, &one, sizeof one) < 0) {
        // the watchers still wake at their own deadline
      }
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = c;
    // A served connection stays in the set, disarmed by its one-shot event: arming it
    // again is one call, and it reports at once when its next request is there already.
    // (Under the lock: a stop closes every parked connection.)
    if (epoll_ctl(epfd_, c->watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c->st.fd(), &ev) != 0) {
      unlinkParked(c);
      l.unlock();
      closeConn(c, false);
      return;
    }
    c->watched = true;
  }

  // Under pm_: the parked list, in the order of their deadlines (mostly the head timeout
  // from when each was parked, so a new one goes last); one whose deadline comes before
  // the last one's (a head that came in part) goes in the ordered map instead.
  void linkParked(Conn* c) {
    c->parked = true;
    if (parkedTail_ && c->deadline < parkedTail_->deadline) {
      c->early = true;
      c->earlyAt = early_.emplace(c->deadline, c);
      return;
    }
    c->prev = parkedTail_;
    c->next = nullptr;
    (parkedTail_ ? parkedTail_->next : parkedHead_) = c;
    parkedTail_ = c;
  }
  // Under pm_: an event's connection, unless it was closed (its deadline passed, the
  // server stopped) after epoll reported it; false when it is not there to take.
  bool takeParked(const void* p) {
    auto it = conns_.find(static_cast<Conn*>(const_cast<void*>(p)));
    return it != conns_.end() && unlinkParked(*it);
  }
  // Under pm_: false when c was not parked (someone took it already).
  bool unlinkParked(Conn* c) {
    if (!c->parked) return false;
    c->parked = false;
    if (c->early) {
      c->early = false;
      early_.erase(c->earlyAt);
      return true;
    }
    (c->prev ? c->prev->next : parkedHead_) = c->next;
    (c->next ? c->next->prev : parkedTail_) = c->prev;
    c->parked = false;
    c->prev = c->next = nullptr;
    return true;
  }

  // Under pm_: the epoll set and the first watcher.
  bool startWatchers() {
    if (watchers_ > 0) return true;
    if (epfd_ < 0) {
      epfd_ = epoll_create1(EPOLL_CLOEXEC);
      wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (epfd_ < 0 || wakeFd_ < 0) return false;
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = nullptr;
      if (epoll_ctl(epfd_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) return false;
    }
    return addWatcher();
  }

  // Under pm_.
  bool addWatcher() {
    try {
      std::thread([this] {
        nameThread("http watch");
        watch();
      }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    watchers_++;
    return true;
  }

  // Under pm_: whether this watcher may serve c itself, taking a serving slot. Without a
  // free one c goes to the pool's queue and is served in its turn.
  bool slotFor(Conn* c) {
    GrowingPool* p = pool.load();
    if (p->trySlot()) return true;
    p->queue([this, c] { runConn(c); });
    return false;
  }

  void serveWithSlot(Conn* c) {
    runConn(c);
    pool.load()->releaseSlot();
  }

  // Under pm_: one more watcher when none is left waiting.
  void spareWatcher() {
    if (idleWatchers_ == 0 && watchers_ < std::max<size_t>(1, opt_.maxWorkers)) addWatcher();
  }

  // The cores this program may run on: as many watchers can serve at once without
  // taking turns.
  static size_t coreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
  }

  void watch() {
    std::unique_lock l(pm_);
    auto idleSince = Clock::now();
    bool served = false;  // this watcher just finished serving a connection
    for (;;) {
      auto now = Clock::now();
      // Expired connections are closed by whichever watcher sees their deadline pass.
      std::vector<Conn*> closing;
      if (parkerStop_ || now >= nextDeadline_) {
        auto expire = [&](Conn* c) {
          unlinkParked(c);
          epoll_ctl(epfd_, EPOLL_CTL_DEL, c->st.fd(), nullptr);
          closing.push_back(c);
        };
        while (parkedHead_ && (parkerStop_ || parkedHead_->deadline <= now)) expire(parkedHead_);
        while (!early_.empty() && (parkerStop_ || early_.begin()->first <= now)) expire(early_.begin()->second);
        nextDeadline_ = parkedHead_ ? parkedHead_->deadline : Clock::time_point::max();
        if (!early_.empty()) nextDeadline_ = std::min(nextDeadline_, early_.begin()->first);
      }
      if (parkerStop_) {
        for (auto& [c, at] : handOver_) closing.push_back(c);
        handOver_.clear();
      }
      if (parkerStop_ || (watchers_ > 1 && now - idleSince >= kWorkerIdle)) {
        l.unlock();
        for (Conn* c : closing) closeConn(c, false);
        l.lock();
        if (--watchers_ == 0) watchersDone_.notify_all();
        return;
      }
      // A watcher back from a request takes a connection that waits for one first.
      if (served && !handOver_.empty()) {
        Conn* c = handOver_.front().first;
        handOver_.pop_front();
        bool mine = slotFor(c);
        l.unlock();
        for (Conn* k : closing) closeConn(k, false);
        if (mine) serveWithSlot(c);
        l.lock();
        idleSince = Clock::now();
        continue;
      }
      served = false;
      auto until = nextDeadline_;
      if (watchers_ > 1) until = std::min(until, idleSince + kWorkerIdle);
      if (!handOver_.empty()) until = std::min(until, handOver_.front().second + kHandOver);
      int timeout = until == Clock::time_point::max()
                        ? -1
                        : int(std::clamp<int64_t>(
                              std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1, 0,
                              std::numeric_limits<int>::max()));
      idleWatchers_++;
      l.unlock();
      for (Conn* c : closing) closeConn(c, false);
      epoll_event ev{};
      int n = epoll_wait(epfd_, &ev, 1, timeout);
      l.lock();
      idleWatchers_--;
      Conn* ready = nullptr;  // the event's connection, with its head whole
      if (n > 0 && !ev.data.ptr) {
        if (!parkerStop_) {
          uint64_t v;
          while (::read(wakeFd_, &v, sizeof v) > 0) {
          }
        }
      } else if (n > 0 && takeParked(ev.data.ptr)) {
        auto* c = static_cast<Conn*>(ev.data.ptr);
        l.unlock();
        // Its bytes are taken in here without a slot or a thread of its own: only a whole
        // head is served.
        switch (step(c)) {
          case Step::Ready: ready = c; break;
          case Step::Idle: park(c, c->deadline); break;  // woken with nothing to read
          case Step::Head: park(c, c->st.headDeadline()); break;
          case Step::Close: closeConn(c, false); break;
        }
        l.lock();
      }
      now = Clock::now();
      Conn* take = nullptr;
      if (!handOver_.empty() && now - handOver_.front().second >= kHandOver) {
        // Nobody came back for the oldest handed-over connection: this watcher serves it.
        if (ready) handOver_.emplace_back(ready, now);
        take = handOver_.front().first;
        handOver_.pop_front();
      } else {
        if (!ready) continue;
        take = ready;
        if (idleWatchers_ == 0 && watchers_ - 1 >= cores_) {
          handOver_.emplace_back(take, now);
          continue;
        }
      }
      if (!slotFor(take)) continue;
      spareWatcher();
      l.unlock();
      serveWithSlot(take);
      l.lock();
      idleSince = Clock::now();
      served = true;
    }
  }

  std::mutex pm_;
  std::condition_variable watchersDone_;
  Conn *parkedHead_ = nullptr, *parkedTail_ = nullptr;  // parked connections, oldest first
  std::multimap<Clock::time_point, Conn*> early_;      // parked ones due before the list's last
  std::unordered_set<Conn*> conns_;  // every open connection
  // Ready connections no watcher was free for, with the time each was put there.
  std::deque<std::pair<Conn*, Clock::time_point>> handOver_;
  const size_t cores_ = coreCount();
  Clock::time_point nextDeadline_ = Clock::time_point::max();
  size_t watchers_ = 0, idleWatchers_ = 0;
  int epfd_ = -1, wakeFd_ = -1;
  bool parkerStop_ = false;

  const ServerOptions& opt_;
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
    try {
      Request req = toRequest(hr);
      bool go = true;
      if (!opt.bodyByRoute) {
        // This server reads every body itself, up to its hard cap.
        go = readWholeBody(req, opt.maxBodyBytes, res);
        if (!go && res.status == 400 && res.body == "request body too large\n")
          res.text(413, "413 request body too large");
        req.bodySource = nullptr;
      }
      if (go) root(req, res);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "http: %s %s: handler failed: %s\n", hr.method.c_str(),
                   currentConn() ? currentConn()->path.c_str() : "", e.what());
      res = Response{};
      res.text(500, "internal error");
    } catch (...) {
      res = Response{};
      res.text(500, "internal error");
    }
    const bool plain = !res.stream;
    fromResponse(res, hres);
    // A body left on the connection ends it: say so, so the peer does not send another.
    ConnCtx* cc = currentConn();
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
    auto* p = new GrowingPool(maxWorkers);
    p->beforeShutdown = [&s] { s.stopParker(); };
    s.pool = p;
    return p;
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

bool Server::run() {
  {
    std::scoped_lock lock(impl_->m);
    if (impl_->stopped) return true;
    if (impl_->port == 0 || impl_->running) return false;
    impl_->running = true;
  }
  bool ok = false;
  try {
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
