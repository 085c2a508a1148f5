// Our HTTP types over cpp-httplib. This is the only unit that sees the library: it
// takes over each accepted connection (peer check, header deadline and size, keep-alive)
// and hands requests to our Handler through the library's request parser.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <httplib.h>

#include "base/error.h"
#include "base/http.h"
#include "base/http_peer.h"
#include "base/sync.h"

namespace ov::http {
namespace {

using Clock = std::chrono::steady_clock;

// A body or a response write may sit idle this long before the connection is dropped.
constexpr auto kBodyIdle = std::chrono::seconds(60);
constexpr auto kWriteIdle = std::chrono::seconds(60);
// Blocking waits are cut into slices so that stop() is noticed promptly.
constexpr auto kSlice = std::chrono::milliseconds(200);
constexpr size_t kKeepAliveMax = 100000;
constexpr auto kWorkerIdle = std::chrono::seconds(30);
// While connections wait for a serving slot, a head still unfinished after this long gives
// its slot up: the page's own heads arrive whole at once, slow senders must not hold every
// slot until their head deadline.
constexpr auto kStarvedHeadGrace = std::chrono::seconds(1);

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// ---- task queue ---------------------------------------------------------------------

// A new connection runs on its own worker so that requests that wait (long polls, streams)
// cannot hold up quick ones; between requests it waits with the server's watchers instead
// (LibServer::park). At most maxWorkers connections are served at once, by workers and
// watchers together: each holds one of the pool's serving slots while it serves. Workers
// are started on demand up to the cap and leave after a quiet spell; a task that finds
// every slot taken waits in the queue.
class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t maxWorkers) : max_(std::max<size_t>(1, maxWorkers)) {}

  void enqueue(std::function<void()> fn) override {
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

  // True while tasks wait because every slot is taken; a head that is slow to arrive
  // then gives its slot up.
  bool starved() const { return starved_.load(std::memory_order_relaxed); }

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

  // Under m_: a worker for the queue, started when none is idle (up to the cap).
  void wakeWorker() {
    if (jobs_.size() > idle_ && workers_ < max_) {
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
    updateStarved();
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
      updateStarved();
      lock.unlock();
      try {
        fn();
      } catch (...) {
        // a connection task never throws; nothing may escape a worker
      }
      lock.lock();
      busy_--;
      updateStarved();
    }
    workers_--;
    if (workers_ == 0) done_.notify_all();
  }

  void updateStarved() { starved_.store(busy_ + jobs_.size() > max_, std::memory_order_relaxed); }

  std::mutex m_;
  std::condition_variable cv_, done_;
  std::deque<std::function<void()>> jobs_;
  size_t max_;
  size_t workers_ = 0, idle_ = 0;
  size_t busy_ = 0;  // slots taken: tasks being run and connections served by watchers
  bool stopping_ = false;
  std::atomic<bool> starved_{false};
};

// ---- connection stream --------------------------------------------------------------

std::string addrText(const sockaddr_storage& ss, int& port) {
  char buf[INET6_ADDRSTRLEN] = {};
  port = 0;
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    port = ntohs(a->sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
      // Dual-stack sockets report IPv4 peers as ::ffff:a.b.c.d; show the plain form.
      in_addr v4;
      std::memcpy(&v4, a->sin6_addr.s6_addr + 12, 4);
      inet_ntop(AF_INET, &v4, buf, sizeof buf);
    } else {
      inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    }
  }
  return buf;
}

bool peerIsLoopback(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
  int port;
  return isLoopback(addrText(ss, port));
}

constexpr std::string_view kRangeAlias = "X-Ov-Client-Range";

bool parseU64(std::string_view s, uint64_t& out);
std::string_view trimOWS(std::string_view s);

int pollMillis(Clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() + 1;
  return int(std::clamp<int64_t>(ms, 0, kSlice.count()));
}

// What the head said, parsed before the library sees it. The library is shown a head of
// our making: GET and HEAD as sent, every other method as POST (so it routes them to our
// one handler and reads no body), the target in origin form, without the framing headers.
struct HeadInfo {
  std::string method;     // as sent
  std::string target;     // origin form (an absolute-form target without its scheme and host)
  bool pathOverride = false;  // "*" or authority form: the path is the target as sent
  int64_t contentLength = -1;
  bool chunked = false;
  bool expectContinue = false;
  std::vector<std::pair<std::string, std::string>> hidden;  // framing headers, for our Request
};

bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}
bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

const char* reasonText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// Reads and writes one accepted socket for the library's parser. It reads each request
// head whole (deadline and size cap for the whole head, which the library itself only
// knows per line), judges its framing, and hands the library a cleaned head. Bodies are
// read only through BodySource, never by the library.
class ConnStream : public httplib::Stream {
 public:
  ConnStream(int fd, const std::atomic<socket_t>& listener, size_t maxHeader, const GrowingPool* pool)
      : fd_(fd), listener_(listener), maxHeader_(maxHeader), pool_(pool) {}

  void beginRequest(Clock::time_point deadline) {
    headerPhase_ = true;
    deadline_ = deadline;
    headStart_ = Clock::now();
    info_ = HeadInfo{};
  }
  void endHeaders() { headerPhase_ = false; }
  void beginBody(Clock::time_point deadline) {
    bodyPhase_ = true;
    bodyDeadline_ = deadline;
  }
  void endBody() { bodyPhase_ = false; }
  bool broken() const { return broken_; }
  const HeadInfo& head() const { return info_; }
  int fd() const { return fd_; }
  bool buffered() const { return off_ < len_; }

  // Whether the next request on a kept-alive connection has begun to arrive, without
  // waiting: 1 when bytes are there, 0 when none are yet, -1 when the peer closed or the
  // connection failed.
  int pollNext() {
    if (off_ < len_) return 1;
    ssize_t r = ::recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
    if (r > 0) {
      off_ = 0;
      len_ = size_t(r);
      return 1;
    }
    if (r == 0) return -1;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
  }

  bool is_readable() const override {
    return outOff_ < out_.size() || off_ < len_ || const_cast<ConnStream*>(this)->waitReadable();
  }

  bool is_writable() const override { return const_cast<ConnStream*>(this)->waitWritable(); }

  ssize_t read(char* ptr, size_t size) override {
    if (broken_) return -1;
    if (outOff_ < out_.size() || headerPhase_) return readHead(ptr, size);
    return 0;  // the library reads no body: bodies are ours (readBytes)
  }

  // Body bytes: more than 0, 0 at the end of the stream, -1 on failure or past the deadline.
  ssize_t readBytes(char* ptr, size_t size) {
    if (broken_) return -1;
    ssize_t f = fill();
    if (f <= 0) return f;
    size_t n = std::min(size, len_ - off_);
    std::memcpy(ptr, buf_ + off_, n);
    off_ += n;
    return ssize_t(n);
  }

  // One line of a chunked body without its line end; false when longer than max or cut off.
  bool readLine(std::string& out, size_t max) {
    out.clear();
    for (;;) {
      if (fill() <= 0) return false;
      const char* b = buf_ + off_;
      size_t avail = len_ - off_;
      const void* nl = std::memchr(b, '\n', avail);
      size_t take = nl ? size_t(static_cast<const char*>(nl) - b) + 1 : avail;
      if (out.size() + take > max) return false;
      out.append(b, take);
      off_ += take;
      if (nl) break;
    }
    out.pop_back();
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
  }

  // While corked, the answer's writes (its head, then its body) are gathered and go out
  // together when the answer is done (uncork) or once they pass kCorkBytes: sent one by
  // one with TCP_NODELAY, the head is a packet and a wake-up of the peer of its own.
  void cork() { corked_ = true; }
  bool uncork() {
    corked_ = false;
    return flushHeld(nullptr, 0) >= 0;
  }

  // The next n bytes written went out already (sendFile): they are taken and dropped.
  void dropNextWrites(size_t n) { drop_ += n; }

  ssize_t write(const char* ptr, size_t size) override {
    if (broken_) return -1;
    if (drop_ > 0) {
      size_t n = std::min(size, drop_);
      drop_ -= n;
      return ssize_t(n);
    }
    if (corked_) {
      if (held_.size() + size <= kCorkBytes) {
        held_.append(ptr, size);
        return ssize_t(size);
      }
      // Past the limit: what is held goes out now, together with this piece.
      return flushHeld(ptr, size);
    }
    if (!held_.empty()) return flushHeld(ptr, size);
    return sendNow(ptr, size);
  }

  ssize_t sendNow(const char* ptr, size_t size) {
    for (;;) {
      ssize_t r = ::send(fd_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (r >= 0) return r;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        broken_ = true;
        return -1;
      }
      if (!waitWritable()) return -1;
    }
  }

  // Sends the held bytes and then as much of ptr[0..size) as goes in the same call;
  // returns the count of ptr's bytes sent (more than 0 when size is), -1 on failure.
  ssize_t flushHeld(const char* ptr, size_t size) {
    while (!held_.empty()) {
      iovec iov[2] = {{held_.data() + heldOff_, held_.size() - heldOff_}, {const_cast<char*>(ptr), size}};
      msghdr m{};
      m.msg_iov = iov;
      m.msg_iovlen = size ? 2 : 1;
      ssize_t r = ::sendmsg(fd_, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (r < 0) {
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable()) continue;
        broken_ = true;
        dropHeld();
        return -1;
      }
      size_t left = held_.size() - heldOff_;
      if (size_t(r) < left) {
        heldOff_ += size_t(r);
        continue;
      }
      dropHeld();
      if (size_t(r) > left) return r - ssize_t(left);
    }
    return size ? sendNow(ptr, size) : 0;
  }

  // Up to count bytes of the file fd from off on, straight from the file to the socket
  // (within the same write deadline as write); moves off. More than 0 when bytes went,
  // 0 at the end of the file, -1 on failure.
  ssize_t sendFile(int fd, off_t& off, size_t count) {
    if (broken_ || flushHeld(nullptr, 0) < 0) return -1;
    for (;;) {
      ssize_t r = ::sendfile(fd_, fd, &off, std::min<size_t>(count, 1 << 20));
      if (r >= 0) return r;
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable()) continue;
      broken_ = true;
      return -1;
    }
  }

  void dropHeld() {
    if (held_.capacity() > 16 * 1024) std::string().swap(held_);  // an idle connection keeps no large buffer
    held_.clear();
    heldOff_ = 0;
  }

  bool writeAll(std::string_view d) {
    while (!d.empty()) {
      ssize_t n = write(d.data(), d.size());
      if (n <= 0) return false;
      d.remove_prefix(size_t(n));
    }
    return true;
  }

  // Answers a request we refuse before the library sees it, and ends the connection.
  void refuse(int status, std::string_view msg) {
    std::string body = std::string(msg) + "\n";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonText(status) +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body;
    writeAll(out);  // best effort: the connection is closed either way
    broken_ = true;
  }

  // Both ends of a connection stay what they were: asked once, not for every request.
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    if (!peerKnown_) {
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      peerPort_ = 0;
      if (getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) peerIP_ = addrText(ss, peerPort_);
      peerKnown_ = true;
    }
    ip = peerIP_;
    port = peerPort_;
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    if (!localKnown_) {
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      localPort_ = 0;
      if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) localIP_ = addrText(ss, localPort_);
      localKnown_ = true;
    }
    ip = localIP_;
    port = localPort_;
  }

  socket_t socket() const override { return fd_; }

 private:
  bool stopped() const { return listener_.load() == INVALID_SOCKET; }

  // Bytes ready in the buffer: more than 0, 0 at the end of the stream, -1 on failure.
  ssize_t fill() {
    if (off_ < len_) return ssize_t(len_ - off_);
    // Bytes that are there already are taken without a poll, within the same deadlines.
    bool wait = stopped() || Clock::now() >= readLimit(Clock::now());
    for (;;) {
      if (wait && !waitReadable()) return -1;
      wait = true;
      ssize_t r = ::recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
      if (r < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        broken_ = true;
        return -1;
      }
      if (r == 0) return 0;
      off_ = 0;
      len_ = size_t(r);
      return r;
    }
  }

  // End of the head in text (just past its empty line), searching from `from`; npos if none.
  static size_t headEnd(const std::string& text, size_t from) {
    for (size_t i = text.find('\n', from); i != std::string::npos; i = text.find('\n', i + 1)) {
      if (i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
      if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') return i + 3;
    }
    return std::string::npos;
  }

  // The library reads the head in small pieces; it gets the cleaned head we made.
  ssize_t readHead(char* ptr, size_t size) {
    if (outOff_ == out_.size()) {
      out_.clear();
      outOff_ = 0;
      std::string text;
      for (;;) {
        ssize_t f = fill();
        if (f < 0) return -1;
        if (f == 0) {
          if (text.empty()) return 0;  // the peer closed between requests
          broken_ = true;
          return -1;
        }
        size_t from = text.size() >= 2 ? text.size() - 2 : 0;
        text.append(buf_ + off_, len_ - off_);
        off_ = len_;
        // Empty lines before a request line are allowed and skipped.
        size_t lead = text.find_first_not_of("\r\n");
        if (lead == std::string::npos) lead = text.size();
        if (lead > 0) {
          text.erase(0, lead);
          from = 0;
        }
        size_t end = headEnd(text, from);
        if (end != std::string::npos) {
          off_ = len_ - (text.size() - end);  // what follows the head stays in the buffer
          text.resize(end);
          break;
        }
        if (text.size() > maxHeader_) {
          refuse(431, "431 request header too large");
          return -1;
        }
      }
      if (text.size() > maxHeader_) {
        refuse(431, "431 request header too large");
        return -1;
      }
      if (!cleanHead(text)) return -1;
    }
    size_t n = std::min(size, out_.size() - outOff_);
    std::memcpy(ptr, out_.data() + outOff_, n);
    outOff_ += n;
    return ssize_t(n);
  }

  // Judges a whole head and makes the library's copy; false when it was refused.
  bool cleanHead(const std::string& text) {
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty()) break;
      lines.push_back(line);
    }
    if (lines.empty()) return refuseBad("bad request line");
    // Request line: method, target, version, one blank between each.
    std::string_view rl = lines[0];
    size_t sp1 = rl.find(' '), sp2 = sp1 == std::string_view::npos ? sp1 : rl.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || rl.find(' ', sp2 + 1) != std::string_view::npos)
      return refuseBad("bad request line");
    std::string_view method = rl.substr(0, sp1), target = rl.substr(sp1 + 1, sp2 - sp1 - 1), version = rl.substr(sp2 + 1);
    if (!isToken(method) || target.empty() || (version != "HTTP/1.1" && version != "HTTP/1.0"))
      return refuseBad("bad request line");
    for (unsigned char c : target)
      if (c <= 0x20 || c == 0x7f) return refuseBad("bad request line");

    HeadInfo h;
    h.method.assign(method);
    std::string hostOverride;
    bool hasHostOverride = false;
    if (target.front() == '/') {
      h.target.assign(target);
    } else if (startsWithNoCase(target, "http://") || startsWithNoCase(target, "https://")) {
      // Absolute form: the target's host stands in for the Host header, so the host guard
      // judges the host the request was really meant for.
      std::string_view t = target.substr(target.find("://") + 3);
      size_t cut = t.find_first_of("/?");
      std::string_view authority = t.substr(0, cut);
      if (authority.empty() || authority.find('@') != std::string_view::npos) return refuseBad("bad request target");
      hostOverride.assign(authority);
      hasHostOverride = true;
      std::string_view pathQuery = cut == std::string_view::npos ? std::string_view() : t.substr(cut);
      h.target = pathQuery.empty() || pathQuery.front() != '/' ? "/" + std::string(pathQuery) : std::string(pathQuery);
    } else if ((target == "*" && method == "OPTIONS") || method == "CONNECT") {
      h.target.assign(target);
      h.pathOverride = true;
    } else {
      return refuseBad("bad request target");
    }

    int hosts = 0;
    std::vector<std::string_view> lengths, codings;
    std::string out;
    out.reserve(text.size() + 16);
    std::string_view libMethod = (method == "GET" || method == "HEAD") ? method : std::string_view("POST");
    out.append(libMethod).append(" ").append(h.pathOverride ? std::string_view("/") : std::string_view(h.target));
    out.append(" ").append(version).append("\r\n");
    for (size_t i = 1; i < lines.size(); i++) {
      std::string_view line = lines[i];
      if (line.front() == ' ' || line.front() == '\t') return refuseBad("folded header line");
      size_t colon = line.find(':');
      if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return refuseBad("bad header line");
      // A CR, NUL or other control byte inside a line is not passed on to the library or a route.
      for (unsigned char c : line)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return refuseBad("bad header line");
      std::string_view name = line.substr(0, colon), value = trimOWS(line.substr(colon + 1));
      if (iequals(name, "Host")) {
        hosts++;
        if (hasHostOverride) continue;
      } else if (iequals(name, "Content-Length")) {
        // A list ("5, 5") counts as that many values.
        for (std::string_view v = value;;) {
          size_t comma = v.find(',');
          lengths.push_back(trimOWS(v.substr(0, comma)));
          if (comma == std::string_view::npos) break;
          v.remove_prefix(comma + 1);
        }
        h.hidden.emplace_back(name, value);
        continue;
      } else if (iequals(name, "Transfer-Encoding")) {
        for (std::string_view v = value;;) {
          size_t comma = v.find(',');
          auto c = trimOWS(v.substr(0, comma));
          if (!c.empty()) codings.push_back(c);
          if (comma == std::string_view::npos) break;
          v.remove_prefix(comma + 1);
        }
        h.hidden.emplace_back(name, value);
        continue;
      } else if (iequals(name, "Expect")) {
        if (iequals(value, "100-continue")) h.expectContinue = true;
        h.hidden.emplace_back(name, value);
        continue;
      } else if (iequals(name, "Range")) {
        // The library answers 416 to any Range it cannot parse, on every route. Ranges are
        // Response::file's job; the name is put back before routing.
        out.append(kRangeAlias).append(": ").append(value).append("\r\n");
        continue;
      }
      out.append(line).append("\r\n");
    }
    if (hosts > 1) return refuseBad("more than one Host header");
    if (hasHostOverride) out.append("Host: ").append(hostOverride).append("\r\n");
    if (!codings.empty()) {
      // Only chunked is spoken; a body framed two ways is refused rather than guessed at.
      if (codings.size() != 1 || !iequals(codings[0], "chunked")) {
        refuse(501, "unsupported Transfer-Encoding");
        return false;
      }
      if (!lengths.empty()) return refuseBad("Content-Length with Transfer-Encoding");
      if (version == "HTTP/1.0") return refuseBad("chunked body in HTTP/1.0");
      h.chunked = true;
    }
    for (auto v : lengths) {
      uint64_t n = 0;
      if (!parseU64(v, n) || n > uint64_t(std::numeric_limits<int64_t>::max()) ||
          (h.contentLength >= 0 && uint64_t(h.contentLength) != n))
        return refuseBad("bad Content-Length");
      h.contentLength = int64_t(n);
    }
    out.append("\r\n");
    out_ = std::move(out);
    outOff_ = 0;
    info_ = std::move(h);
    return true;
  }

  bool refuseBad(std::string_view msg) {
    refuse(400, msg);
    return false;
  }

  // The head's deadline while it is read, the body's (and an idle limit) while that is.
  Clock::time_point readLimit(Clock::time_point now) const {
    auto limit = headerPhase_ ? deadline_ : now + kBodyIdle;
    if (bodyPhase_) limit = std::min(limit, bodyDeadline_);
    return limit;
  }

  bool slowHeadWhileStarved(Clock::time_point now) const {
    return headerPhase_ && !bodyPhase_ && pool_ && pool_->starved() && now - headStart_ >= kStarvedHeadGrace;
  }

  bool waitReadable() {
    auto limit = readLimit(Clock::now());
    for (;;) {
      auto now = Clock::now();
      if (stopped() || now >= limit || slowHeadWhileStarved(now)) {
        broken_ = true;  // a head or body that is not complete in time is dropped
        return false;
      }
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, pollMillis(limit - now));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) {
        broken_ = true;
        return false;
      }
    }
  }

  bool waitWritable() {
    if (broken_) return false;
    auto limit = Clock::now() + kWriteIdle;
    for (;;) {
      auto now = Clock::now();
      if (stopped() || now >= limit) {
        broken_ = true;
        return false;
      }
      pollfd p{fd_, POLLOUT, 0};
      int r = ::poll(&p, 1, pollMillis(limit - now));
      if (r > 0) {
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
          broken_ = true;
          return false;
        }
        return true;
      }
      if (r < 0 && errno != EINTR) {
        broken_ = true;
        return false;
      }
    }
  }

  int fd_;
  const std::atomic<socket_t>& listener_;
  size_t maxHeader_;
  const GrowingPool* pool_;
  char buf_[8192];
  size_t off_ = 0, len_ = 0;
  mutable std::string peerIP_, localIP_;
  mutable int peerPort_ = 0, localPort_ = 0;
  mutable bool peerKnown_ = false, localKnown_ = false;
  std::string out_;  // the cleaned head being handed to the library
  size_t outOff_ = 0;
  static constexpr size_t kCorkBytes = 64 * 1024;
  bool corked_ = false;
  std::string held_;  // answer bytes gathered while corked, from heldOff_ on not sent yet
  size_t heldOff_ = 0;
  size_t drop_ = 0;  // bytes written that sendFile sent already
  bool headerPhase_ = false;
  bool bodyPhase_ = false;
  bool broken_ = false;
  Clock::time_point deadline_{}, bodyDeadline_{}, headStart_{};
  HeadInfo info_;
};

}  // namespace

// The body of the current request, still on the connection. It is read only when a route
// asks (readBody), within the cap, the body deadline and the count of bodies received at
// once; whatever is left unread ends the connection after the answer.
struct BodySource {
  ConnStream* st = nullptr;
  const ServerOptions* opt = nullptr;
  std::atomic<size_t>* readers = nullptr;
  bool used = false;
  bool done = false;

  bool hasBody() const {
    const HeadInfo& h = st->head();
    return h.chunked || h.contentLength > 0;
  }
  // True once nothing of this request's body is left on the connection.
  bool consumed() const { return done || !hasBody(); }

  BodyRead read(size_t cap, const std::function<bool(std::string_view)>& sink) {
    if (used) return BodyRead::Broken;  // once only
    used = true;
    const HeadInfo& h = st->head();
    if (!hasBody()) {
      done = true;
      return BodyRead::Done;
    }
    if (!h.chunked && uint64_t(h.contentLength) > cap) return BodyRead::TooLarge;  // judged from the head
    // A cap on bodies in flight, so that slow senders cannot hold every worker.
    if (readers->fetch_add(1) >= opt->maxBodyReaders) {
      readers->fetch_sub(1);
      return BodyRead::Busy;
    }
    struct Release {
      std::atomic<size_t>* r;
      ConnStream* st;
      ~Release() {
        r->fetch_sub(1);
        st->endBody();
      }
    } release{readers, st};
    if (h.expectContinue && !st->writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return BodyRead::Broken;
    st->beginBody(Clock::now() + opt->bodyTimeout);
    char buf[16384];
    auto copy = [&](uint64_t n) {
      while (n > 0) {
        ssize_t got = st->readBytes(buf, size_t(std::min<uint64_t>(n, sizeof buf)));
        if (got <= 0) return BodyRead::Broken;
        n -= uint64_t(got);
        if (!sink(std::string_view(buf, size_t(got)))) return BodyRead::Stopped;
      }
      return BodyRead::Done;
    };
    if (!h.chunked) {
      BodyRead r = copy(uint64_t(h.contentLength));
      done = r == BodyRead::Done;
      return r;
    }
    uint64_t total = 0;
    std::string line;
    for (;;) {
      if (!st->readLine(line, 1024)) return BodyRead::Broken;
      std::string_view size = trimOWS(std::string_view(line).substr(0, line.find(';')));
      if (size.empty() || size.size() > 15) return BodyRead::Broken;
      uint64_t n = 0;
      for (char c : size) {
        int d = (c >= '0' && c <= '9') ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : -1;
        if (d < 0) return BodyRead::Broken;
        n = n * 16 + uint64_t(d);
      }
      if (n == 0) break;
      if (total + n > cap) return BodyRead::TooLarge;  // a chunked body stops at the cap
      total += n;
      if (BodyRead r = copy(n); r != BodyRead::Done) return r;
      if (!st->readLine(line, 2) || !line.empty()) return BodyRead::Broken;
    }
    // Trailer lines, up to the empty line; their content is not used.
    for (size_t bytes = 0;;) {
      if (!st->readLine(line, 8192)) return BodyRead::Broken;
      if (line.empty()) break;
      bytes += line.size();
      if (bytes > 8192) return BodyRead::Broken;
    }
    done = true;
    return BodyRead::Done;
  }
};

namespace {

// What the connection loop learned about the current request before the library routes
// it. The library only ever sees "/" as path (it matches patterns with std::regex, which
// we keep away from long client paths) and never sees Accept-Encoding (it would compress
// answers on its own, which breaks streams and ranges).
struct ConnCtx {
  ConnStream* stream = nullptr;
  std::string path;
  std::vector<std::string> acceptEncoding;
  BodySource body;
  // While an answer of a stated size is written: the sink that puts its bytes on this
  // connection (sendFileDirect sends around it).
  const void* directSink = nullptr;
};
thread_local ConnCtx* tlConn = nullptr;

// A file's bytes start..start+len for the answer being written, sent by sendfile when
// sink is the one that writes this answer straight to its connection; false when it is
// not (the caller copies the bytes through sink). The library still counts every byte
// through sink: the connection drops as many as sendfile sent. A file that shrank, or a
// peer that went away, leaves the answer short and the connection is cut.
bool sendFileDirect(const std::function<bool(std::string_view)>& sink, int fd, uint64_t start, uint64_t len) {
  ConnCtx* cc = tlConn;
  if (!cc || !cc->stream || cc->directSink != &sink) return false;
  static const char kUnsent[16384] = {};  // what the library is shown; never sent
  off_t off = off_t(start);
  while (len > 0) {
    ssize_t r = cc->stream->sendFile(fd, off, size_t(len));
    if (r <= 0) return true;
    len -= uint64_t(r);
    cc->stream->dropNextWrites(size_t(r));
    for (size_t n = size_t(r); n > 0;) {
      size_t piece = std::min(n, sizeof kUnsent);
      if (!sink(std::string_view(kUnsent, piece))) return true;
      n -= piece;
    }
  }
  return true;
}

// After an answer to a request whose body was left unread: stop sending, then take in
// (and drop) what the peer still sends for a short while, so that it reads the answer
// instead of a reset.
void lingeringClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  auto until = Clock::now() + std::chrono::milliseconds(1000);
  char buf[16384];
  size_t dropped = 0;
  while (dropped < (8u << 20)) {
    auto now = Clock::now();
    if (now >= until) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, pollMillis(until - now)) <= 0) break;
    ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r <= 0) break;
    dropped += size_t(r);
  }
}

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
  // One accepted connection: its stream (and what it has buffered) and how many requests
  // it has served. Owned by the worker that runs it or, between requests, by the watcher.
  struct Conn {
    Conn(int fd, const std::atomic<socket_t>& listener, size_t maxHeader, const GrowingPool* p)
        : st(fd, listener, maxHeader, p) {
      ctx.stream = &st;
    }
    ConnStream st;
    ConnCtx ctx;
    size_t served = 0;
    bool watched = false;  // in the watchers' epoll set (disarmed while it is served)
    // While parked: its place in the watchers' list (oldest first) and its deadline.
    bool parked = false;
    Conn *prev = nullptr, *next = nullptr;
    Clock::time_point deadline{};
  };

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
    auto* c = new Conn(sock, svr_sock_, opt_.maxHeaderBytes, pool.load());
    {
      std::scoped_lock l(pm_);
      conns_.insert(c);
    }
    runConn(c);
    return true;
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

  // Serves the requests that are there; a connection whose next request has not begun to
  // arrive is handed to the watcher, so that it holds no worker while it waits.
  void runConn(Conn* c) {
    tlConn = &c->ctx;
    bool linger = false, keep = false;
    const std::function<void(httplib::Request&)> setup = [this, c](httplib::Request& r) { setupRequest(*c, r); };
    bool answered = false;
    while (listening() && c->served < kKeepAliveMax) {
      // Right after an answer the next request is hardly ever there yet: unless it is
      // buffered already, the watchers' epoll tells (at once, when it did arrive) instead
      // of a read that finds nothing.
      int next = answered && !c->st.buffered() ? 0 : c->st.pollNext();
      if (next < 0) break;
      if (next == 0) {
        keep = true;
        break;
      }
      c->st.beginRequest(Clock::now() + opt_.headerTimeout);
      c->ctx.body = BodySource{&c->st, &opt_, &bodyReaders};
      bool closed = false, ok = false;
      try {
        ok = process_request(c->st, c->served + 1 == kKeepAliveMax, closed, setup);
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
    tlConn = nullptr;
    if (keep) park(c);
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

  // A connection waiting for its next request (or its first) holds no thread: it is
  // watched (epoll) by the watcher threads, which wait on every such connection at once.
  // The watcher that its bytes wake serves it and then waits again, taking the next
  // connection that is ready without sleeping when there is one. A watcher that takes a
  // connection while no other is waiting starts one more (up to the worker cap), so that
  // requests that wait long cannot hold up the others; one still silent at its deadline
  // (the head timeout from when it began waiting) is closed. A watcher serves only with
  // one of the pool's serving slots; when none is free the connection joins the pool's
  // queue, so that the cap holds for workers and watchers together.
  //
  // While at least as many watchers serve requests as the server has cores, the last
  // waiting one does not start another: it puts the ready connection in a hand-over
  // queue, which watchers take from as they finish their request. More threads than
  // cores would only take turns on them, and each turn is a wait of milliseconds for a
  // request of microseconds. When no watcher finished within kHandOver (they all wait on
  // something), the waiting one serves the oldest itself and starts one more.
  static constexpr auto kHandOver = std::chrono::milliseconds(1);

  void park(Conn* c) {
    std::unique_lock l(pm_);
    if (parkerStop_ || !startWatchers()) {
      l.unlock();
      closeConn(c, false);
      return;
    }
    auto deadline = Clock::now() + opt_.headerTimeout;
    c->deadline = deadline;
    linkParked(c);
    // Deadlines only grow, so the watchers need a new one only when none was set.
    if (nextDeadline_ == Clock::time_point::max()) {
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

  // Under pm_: the parked list, in the order of their deadlines (each is the head
  // timeout from when it was parked).
  void linkParked(Conn* c) {
    c->parked = true;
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
  // free one c goes to the pool's queue and is served in its turn, like a new connection.
  bool slotFor(Conn* c) {
    GrowingPool* p = pool.load();
    if (p->trySlot()) return true;
    p->enqueue([this, c] { runConn(c); });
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
        while (parkedHead_ && (parkerStop_ || parkedHead_->deadline <= now)) {
          Conn* c = parkedHead_;
          unlinkParked(c);
          epoll_ctl(epfd_, EPOLL_CTL_DEL, c->st.fd(), nullptr);
          closing.push_back(c);
        }
        nextDeadline_ = parkedHead_ ? parkedHead_->deadline : Clock::time_point::max();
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
      now = Clock::now();
      Conn* take = nullptr;
      if (!handOver_.empty() && now - handOver_.front().second >= kHandOver) {
        // Nobody came back for the oldest handed-over connection: this watcher serves it.
        if (n > 0 && ev.data.ptr && takeParked(ev.data.ptr))
          handOver_.emplace_back(static_cast<Conn*>(ev.data.ptr), now);
        take = handOver_.front().first;
        handOver_.pop_front();
      } else {
        if (n <= 0) continue;
        if (!ev.data.ptr) {
          if (!parkerStop_) {
            uint64_t v;
            while (::read(wakeFd_, &v, sizeof v) > 0) {
            }
          }
          continue;
        }
        if (!takeParked(ev.data.ptr)) continue;
        take = static_cast<Conn*>(ev.data.ptr);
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
  req.path = tlConn ? tlConn->path : hr.path;
  req.target = hr.target;
  if (tlConn) {
    const HeadInfo& h = tlConn->stream->head();
    req.method = h.method;
    req.target = h.target;
    if (h.pathOverride) req.path = h.target;
    req.contentLength = h.contentLength;
    req.chunked = h.chunked;
    for (const auto& [k, v] : h.hidden) req.headers.emplace(k, v);
    for (const auto& v : tlConn->acceptEncoding) req.headers.emplace("Accept-Encoding", v);
    req.bodySource = &tlConn->body;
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
          ConnCtx* cc = tlConn;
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

// ---- small helpers for Response::file ----------------------------------------------

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string httpDate(time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// IMF-fixdate only ("Sun, 06 Nov 1994 08:49:37 GMT"), which is what browsers send back.
std::optional<time_t> parseHTTPDate(std::string_view s) {
  if (s.size() != 29 || s.substr(3, 2) != ", " || s.substr(25) != " GMT") return std::nullopt;
  auto num = [&](size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; i++) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  std::tm tm{};
  int mon = -1;
  for (int i = 0; i < 12; i++)
    if (s.substr(8, 3) == kMonths[i]) mon = i;
  if (mon < 0 || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s[19] != ':' || s[22] != ':')
    return std::nullopt;
  int year, h, m, sec;
  if (!num(5, 2, tm.tm_mday) || !num(12, 4, year) || !num(17, 2, h) || !num(20, 2, m) || !num(23, 2, sec))
    return std::nullopt;
  tm.tm_mon = mon;
  tm.tm_year = year - 1900;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = sec;
  return timegm(&tm);
}

bool parseU64(std::string_view s, uint64_t& out) {
  if (s.empty() || s.size() > 19) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + uint64_t(c - '0');
  }
  return true;
}

std::string_view trimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

enum class RangeKind { None, One, Unsatisfiable };

// One byte range of a file of `size` bytes. A header we do not understand, or one asking
// for several ranges, is ignored and the whole file is sent (which HTTP allows).
RangeKind parseRange(std::string_view h, uint64_t size, uint64_t& start, uint64_t& len) {
  h = trimOWS(h);
  if (!startsWithNoCase(h, "bytes=")) return RangeKind::None;
  std::string_view spec = trimOWS(h.substr(6));
  if (spec.find(',') != std::string_view::npos) return RangeKind::None;
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeKind::None;
  std::string_view a = trimOWS(spec.substr(0, dash)), b = trimOWS(spec.substr(dash + 1));
  uint64_t x = 0, y = 0;
  if (a.empty()) {
    if (!parseU64(b, y)) return RangeKind::None;
    if (y == 0 || size == 0) return RangeKind::Unsatisfiable;
    len = std::min(y, size);
    start = size - len;
    return RangeKind::One;
  }
  if (!parseU64(a, x)) return RangeKind::None;
  if (b.empty()) {
    y = size ? size - 1 : 0;
  } else {
    if (!parseU64(b, y) || y < x) return RangeKind::None;
  }
  if (x >= size) return RangeKind::Unsatisfiable;
  y = std::min(y, size - 1);
  start = x;
  len = y - x + 1;
  return RangeKind::One;
}

// Go-style path clean: no "." or ".." segments, no doubled slashes; a trailing slash kept.
std::string cleanPath(std::string_view p) {
  if (p.empty()) return "/";
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (auto s : parts) {
    out += '/';
    out += s;
  }
  if (out.empty()) return "/";
  bool trailing = p.back() == '/' || p.ends_with("/.") || p.ends_with("/..");
  if (trailing) out += '/';
  return out;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

constexpr char kHex[] = "0123456789ABCDEF";

void pctEncode(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string escapePathKeepSlash(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    out += pathEscape(s.substr(i, j - i));
    if (j < s.size()) out += '/';
    i = j + 1;
  }
  return out;
}

}  // namespace

// ---- Request / Response -------------------------------------------------------------

bool CaseLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    unsigned char x = lowerASCII(a[i]), y = lowerASCII(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::string Request::header(std::string_view name) const {
  auto it = headers.lower_bound(std::string(name));
  if (it == headers.end() || !iequals(it->first, name)) return "";
  return it->second;
}

std::string Request::queryValue(std::string_view name) const {
  auto it = query.lower_bound(std::string(name));
  if (it == query.end() || it->first != name) return "";
  return it->second;
}

bool Request::hasHeader(std::string_view name) const { return headers.count(std::string(name)) > 0; }

void Response::setHeader(std::string_view name, std::string_view value) {
  headers.erase(std::string(name));
  headers.emplace(std::string(name), std::string(value));
}

void Response::addHeader(std::string_view name, std::string_view value) {
  headers.emplace(std::string(name), std::string(value));
}

void Response::text(int st, std::string_view msg) {
  status = st;
  stream = nullptr;
  streamSize = -1;
  setHeader("Content-Type", "text/plain; charset=utf-8");
  body.assign(msg);
  body += '\n';
}

void Response::send(std::string_view contentType, std::string b) {
  stream = nullptr;
  streamSize = -1;
  setHeader("Content-Type", contentType);
  body = std::move(b);
}

bool peerClosed() {
  if (!tlConn || !tlConn->stream) return false;
  const int fd = tlConn->stream->fd();
  pollfd p{fd, short(POLLIN | POLLRDHUP), 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
  char c;
  return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void Response::file(const Request& req, const std::string& path) {
  struct stat sb{};
  std::FILE* f = nullptr;
  if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || !(f = std::fopen(path.c_str(), "rb"))) {
    text(404, "404 page not found");
    return;
  }
  std::shared_ptr<std::FILE> fp(f, [](std::FILE* x) { std::fclose(x); });
  const uint64_t size = uint64_t(sb.st_size);
  const std::string lastMod = httpDate(sb.st_mtime);
  setHeader("Last-Modified", lastMod);
  setHeader("Accept-Ranges", "bytes");

  bool getLike = req.method == "GET" || req.method == "HEAD";
  if (getLike && !req.hasHeader("If-None-Match")) {
    auto ims = parseHTTPDate(trimOWS(req.header("If-Modified-Since")));
    if (ims && sb.st_mtime <= *ims) {
      headers.erase("Content-Type");
      status = 304;
      body.clear();
      stream = nullptr;
      streamSize = -1;
      return;
    }
  }

  std::string ct = contentTypeForExt(path);
  if (ct.empty()) {
    char head[512];
    size_t n = std::fread(head, 1, sizeof head, fp.get());
    ct = sniffContentType(std::string_view(head, n));
  }
  if (!headers.count("Content-Type")) setHeader("Content-Type", ct);

  uint64_t start = 0, len = size;
  status = 200;
  std::string range = req.header("Range");
  // If-Range: the range only holds while the file is the one the client has.
  if (!range.empty() && getLike && (!req.hasHeader("If-Range") || trimOWS(req.header("If-Range")) == lastMod)) {
    switch (parseRange(range, size, start, len)) {
      case RangeKind::Unsatisfiable:
        text(416, "invalid range: failed to overlap");
        setHeader("Content-Range", "bytes */" + std::to_string(size));
        return;
      case RangeKind::One:
        status = 206;
        setHeader("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(start + len - 1) +
                                       "/" + std::to_string(size));
        break;
      case RangeKind::None:
        start = 0;
        len = size;
        break;
    }
  }
  body.clear();
  streamSize = int64_t(len);
  stream = [fp, start, len](const std::function<bool(std::string_view)>& sink) {
    if (sendFileDirect(sink, fileno(fp.get()), start, len)) return;
    if (fseeko(fp.get(), off_t(start), SEEK_SET) != 0) return;
    std::vector<char> buf(64 * 1024);
    uint64_t left = len;
    while (left > 0) {
      size_t want = size_t(std::min<uint64_t>(left, buf.size()));
      size_t got = std::fread(buf.data(), 1, want, fp.get());
      if (got == 0) return;  // the file shrank: the connection is cut short
      if (!sink(std::string_view(buf.data(), got))) return;
      left -= got;
    }
  };
}

// ---- Mux ----------------------------------------------------------------------------

void Mux::handle(std::string pattern, Handler h, RouteRule rule) {
  if (pattern.empty() || pattern[0] != '/') throw Error("http: invalid pattern \"" + pattern + "\"");
  if (!h) throw Error("http: nil handler for \"" + pattern + "\"");
  if (has(pattern)) throw Error("http: multiple registrations for " + pattern);
  Route r{std::move(h), std::move(rule)};
  if (pattern.back() == '/') {
    auto it = std::find_if(prefixes_.begin(), prefixes_.end(),
                           [&](const auto& p) { return p.first.size() < pattern.size(); });
    prefixes_.insert(it, {std::move(pattern), std::move(r)});
  } else {
    exact_.emplace(std::move(pattern), std::move(r));
  }
}

const Mux::Route* Mux::route(std::string_view path) const {
  if (auto it = exact_.find(path); it != exact_.end()) return &it->second;
  for (const auto& [p, r] : prefixes_)
    if (path.starts_with(p)) return &r;
  return nullptr;
}

const Handler* Mux::match(std::string_view path) const {
  const Route* r = route(path);
  return r ? &r->h : nullptr;
}

bool Mux::has(std::string_view pattern) const {
  if (exact_.find(pattern) != exact_.end()) return true;
  return std::any_of(prefixes_.begin(), prefixes_.end(), [&](const auto& p) { return p.first == pattern; });
}

void Mux::serve(const Request& req, Response& res) const {
  // A path with "." or ".." segments or doubled slashes is sent to its clean form, so that
  // no route ever sees one (file routes join the path below their folder).
  if (req.method != "CONNECT") {
    std::string clean = cleanPath(req.path);
    if (clean != req.path) {
      std::string loc = escapePathKeepSlash(clean);
      if (auto q = req.target.find('?'); q != std::string::npos) loc += req.target.substr(q);
      res.status = 301;
      res.setHeader("Location", loc);
      return;
    }
  }
  const Route* r = route(req.path);
  if (!r) return res.text(404, "404 page not found");
  if (r->rule.head && !r->rule.head(req, res)) return;
  if (!r->rule.streamBody && !readWholeBody(req, r->rule.maxBody, res, r->rule.tooLarge)) return;
  r->h(req, res);
}

BodyRead readBody(const Request& req, size_t cap, const std::function<bool(std::string_view)>& sink) {
  if (req.bodySource) return req.bodySource->read(cap, sink);
  if (req.body.size() > cap) return BodyRead::TooLarge;
  if (!req.body.empty() && !sink(req.body)) return BodyRead::Stopped;
  return BodyRead::Done;
}

bool readWholeBody(const Request& req, size_t cap, Response& res, std::string_view tooLarge) {
  if (!req.bodySource) {
    if (req.body.size() <= cap) return true;
    res.text(400, tooLarge);
    return false;
  }
  if (req.bodySource->used) return true;  // read before, by an earlier step
  std::string body;
  switch (readBody(req, cap, [&](std::string_view d) {
    body.append(d);
    return true;
  })) {
    case BodyRead::Done:
      // The server made this request and owns it; routes see it as const.
      const_cast<Request&>(req).body = std::move(body);
      return true;
    case BodyRead::TooLarge:
      res.text(400, tooLarge);
      return false;
    case BodyRead::Busy:
      res.text(503, "busy, try again");
      return false;
    case BodyRead::Broken:
    case BodyRead::Stopped:
      break;
  }
  res.text(400, "bad request body");
  return false;
}

Handler Mux::handler() const {
  return [this](const Request& req, Response& res) { serve(req, res); };
}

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
                   tlConn ? tlConn->path.c_str() : "", e.what());
      res = Response{};
      res.text(500, "internal error");
    } catch (...) {
      res = Response{};
      res.text(500, "internal error");
    }
    const bool plain = !res.stream;
    fromResponse(res, hres);
    // A body left on the connection ends it: say so, so the peer does not send another.
    if (tlConn && !tlConn->body.consumed()) hres.set_header("Connection", "close");
    // A plain answer is written at once in a few pieces: they go out together. A stream
    // is not held back (its writer may wait between pieces).
    if (tlConn && plain) tlConn->stream->cork();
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

// ---- text helpers -------------------------------------------------------------------

bool splitHostPort(std::string_view hp, std::string& host, std::string& port) {
  size_t i = hp.rfind(':');
  if (i == std::string_view::npos) return false;
  std::string_view h = hp.substr(0, i), p = hp.substr(i + 1);
  if (!h.empty() && h.front() == '[') {
    if (h.size() < 2 || h.back() != ']') return false;
    h = h.substr(1, h.size() - 2);
    if (h.find_first_of("[]") != std::string_view::npos) return false;
  } else if (h.find_first_of(":[]") != std::string_view::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  if (p.find_first_of("[]") != std::string_view::npos) return false;
  host.assign(h);
  port.assign(p);
  return true;
}

std::string queryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (unreserved(c))
      out += char(c);
    else if (c == ' ')
      out += '+';
    else
      pctEncode(out, c);
  }
  return out;
}

std::string pathEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // one path segment: these sub-delimiters may stay, "/", ";", "," and "?" may not
    if (unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@')
      out += char(c);
    else
      pctEncode(out, c);
  }
  return out;
}

bool isLoopback(std::string_view addr) {
  std::string a(addr);
  in_addr v4{};
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, a.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

std::string sniffContentType(std::string_view data) {
  data = data.substr(0, 512);
  std::string_view t = data;
  while (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\n' || t[0] == '\r' || t[0] == '\f'))
    t.remove_prefix(1);
  static constexpr std::string_view htmlTags[] = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
  for (auto tag : htmlTags) {
    if (startsWithNoCase(t, tag) && t.size() > tag.size() && (t[tag.size()] == ' ' || t[tag.size()] == '>'))
      return "text/html; charset=utf-8";
  }
  if (t.starts_with("<?xml")) return "text/xml; charset=utf-8";
  struct Magic {
    std::string_view sig;
    const char* type;
  };
  static constexpr Magic magics[] = {
      {"%PDF-", "application/pdf"},
      {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {std::string_view("OggS\x00", 5), "application/ogg"},
      {"ID3", "audio/mpeg"},
      {"PK\x03\x04", "application/zip"},
      {"\x1F\x8B\x08", "application/x-gzip"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
  };
  for (const auto& m : magics)
    if (data.starts_with(m.sig)) return m.type;
  if (data.size() >= 14 && data.substr(0, 4) == "RIFF" && data.substr(8, 6) == "WEBPVP") return "image/webp";
  for (unsigned char c : data) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F))
      return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

std::string contentTypeForExt(std::string_view name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext(name.substr(dot));
  for (auto& c : ext) c = lowerASCII(c);
  static const std::map<std::string, std::string, std::less<>> types = {
      {".aac", "audio/aac"},
      {".avif", "image/avif"},
      {".bmp", "image/bmp"},
      {".css", "text/css; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".dds", "image/vnd-ms.dds"},
      {".flac", "audio/flac"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/x-icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".m3u8", "application/vnd.apple.mpegurl"},
      {".m4a", "audio/mp4"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".ogg", "audio/ogg"},
      {".otf", "font/otf"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ts", "video/mp2t"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".wav", "audio/wav"},
      {".webm", "video/webm"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xml", "text/xml; charset=utf-8"},
      {".zip", "application/zip"},
  };
  auto it = types.find(ext);
  return it == types.end() ? "" : it->second;
}

}  // namespace ov::http
