// A connection's socket: buffered reads within the head and body deadlines, the head
// read whole and judged before the library sees it, corked writes and sendfile.
#include "base/http_conn.h"

#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/http_peer.h"

namespace ov::http {
namespace wire {
namespace {

// A body or a response write may sit idle this long before the connection is dropped.
constexpr auto kBodyIdle = std::chrono::seconds(60);
constexpr auto kWriteIdle = std::chrono::seconds(60);
// Blocking waits are cut into slices so that stop() is noticed promptly.
constexpr auto kSlice = std::chrono::milliseconds(200);

int pollMillis(Clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() + 1;
  return int(std::clamp<int64_t>(ms, 0, kSlice.count()));
}

thread_local ConnCtx* tlConn = nullptr;

}  // namespace

ConnCtx*& currentConn() { return tlConn; }

void ConnIO::beginRequest(Clock::time_point deadline) {
  headerPhase_ = true;
  discard_ = false;
  deadline_ = deadline;
  partial_.clear();
  info_ = HeadInfo{};
}

void ConnIO::beginBody(Clock::time_point deadline, Clock::duration stall) {
  bodyPhase_ = true;
  bodyDeadline_ = deadline;
  bodyStall_ = stall;
}

// Whether the next request on a kept-alive connection has begun to arrive, without
// waiting: 1 when bytes are there, 0 when none are yet, -1 when the peer closed or the
// connection failed.
int ConnIO::pollNext() {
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

bool ConnIO::readable() const {
  return outOff_ < out_.size() || off_ < len_ || const_cast<ConnIO*>(this)->waitReadable();
}

ConnIO::Gather ConnIO::gatherBody(BodyGather& g) {
  for (;;) {
    if (off_ < len_) off_ += g.feed(buf_ + off_, len_ - off_);
    if (g.finished()) return Gather::Finished;
    if (broken_ || stopped()) {
      broken_ = true;
      return Gather::Failed;
    }
    ssize_t r = ::recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Gather::More;
    }
    if (r == 0) return Gather::Cut;  // its side closed before the body was whole
    if (r < 0) {
      broken_ = true;
      return Gather::Failed;
    }
    off_ = 0;
    len_ = size_t(r);
  }
}

void ConnIO::replayHead() {
  headerPhase_ = true;
  outOff_ = 0;
  discard_ = false;
  corked_ = false;  // the dropped answer's: the next one decides for itself
  dropHeld();
}

ssize_t ConnIO::headBytes(char* ptr, size_t size) {
  if (broken_) return -1;
  if (outOff_ < out_.size() || headerPhase_) return readHead(ptr, size);
  return 0;  // the library reads no body: bodies are ours (readBytes)
}

// Body bytes: more than 0, 0 at the end of the stream, -1 on failure or past the deadline.
ssize_t ConnIO::readBytes(char* ptr, size_t size) {
  if (broken_) return -1;
  ssize_t f = fill();
  if (f <= 0) return f;
  size_t n = std::min(size, len_ - off_);
  std::memcpy(ptr, buf_ + off_, n);
  off_ += n;
  return ssize_t(n);
}

// One line of a chunked body without its line end; false when longer than max or cut off.
bool ConnIO::readLine(std::string& out, size_t max) {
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

bool ConnIO::uncork() {
  corked_ = false;
  if (discard_) dropHeld();
  return flushHeld(nullptr, 0) >= 0;
}

ssize_t ConnIO::write(const char* ptr, size_t size) {
  if (broken_) return -1;
  if (discard_) return ssize_t(size);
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

ssize_t ConnIO::sendNow(const char* ptr, size_t size) {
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
ssize_t ConnIO::flushHeld(const char* ptr, size_t size) {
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
ssize_t ConnIO::sendFile(int fd, off_t& off, size_t count) {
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

void ConnIO::dropHeld() {
  if (held_.capacity() > 16 * 1024) std::string().swap(held_);  // an idle connection keeps no large buffer
  held_.clear();
  heldOff_ = 0;
}

bool ConnIO::writeAll(std::string_view d) {
  while (!d.empty()) {
    ssize_t n = write(d.data(), d.size());
    if (n <= 0) return false;
    d.remove_prefix(size_t(n));
  }
  return true;
}

// Answers a request we refuse before the library sees it, and ends the connection.
void ConnIO::refuse(int status, std::string_view msg) {
  std::string body = std::string(msg) + "\n";
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonText(status) +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body;
  // Best effort: the connection is closed either way, and a peer that reads nothing
  // must not hold the thread that takes in heads.
  for (std::string_view d(out); !d.empty();) {
    ssize_t r = ::send(fd_, d.data(), d.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    d.remove_prefix(size_t(r));
  }
  broken_ = true;
}

// Both ends of a connection stay what they were: asked once, not for every request.
void ConnIO::remote(std::string& ip, int& port) const {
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

void ConnIO::local(std::string& ip, int& port) const {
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

// Bytes ready in the buffer: more than 0, 0 at the end of the stream, -1 on failure.
ssize_t ConnIO::fill() {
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
size_t ConnIO::headEnd(const std::string& text, size_t from) {
  for (size_t i = text.find('\n', from); i != std::string::npos; i = text.find('\n', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
    if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') return i + 3;
  }
  return std::string::npos;
}

ConnIO::Head ConnIO::gatherHead(Clock::time_point now) {
  if (outOff_ < out_.size()) return Head::Ready;
  if (broken_) return Head::Failed;
  for (;;) {
    if (off_ == len_) {
      if (stopped() || now >= deadline_) {
        broken_ = true;  // a head that is not complete in time is dropped
        return Head::Failed;
      }
      ssize_t r = ::recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
      if (r < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Head::More;
        broken_ = true;
        return Head::Failed;
      }
      if (r == 0) {
        if (partial_.empty()) return Head::Closed;  // the peer closed between requests
        broken_ = true;
        return Head::Failed;
      }
      off_ = 0;
      len_ = size_t(r);
    }
    size_t from = partial_.size() >= 2 ? partial_.size() - 2 : 0;
    partial_.append(buf_ + off_, len_ - off_);
    off_ = len_;
    // Empty lines before a request line are allowed and skipped.
    size_t lead = partial_.find_first_not_of("\r\n");
    if (lead == std::string::npos) lead = partial_.size();
    if (lead > 0) {
      partial_.erase(0, lead);
      from = 0;
    }
    size_t end = headEnd(partial_, from);
    if (end == std::string::npos) {
      if (partial_.size() > maxHeader_) break;
      continue;
    }
    off_ = len_ - (partial_.size() - end);  // what follows the head stays in the buffer
    partial_.resize(end);
    if (partial_.size() > maxHeader_) break;
    HeadRefusal no = judgeHead(partial_, info_, out_);
    if (partial_.capacity() > 16 * 1024) std::string().swap(partial_);  // no large buffer kept
    partial_.clear();
    if (no.status != 0) {
      refuse(no.status, no.msg);
      return Head::Failed;
    }
    outOff_ = 0;
    return Head::Ready;
  }
  partial_.clear();
  refuse(431, "431 request header too large");
  return Head::Failed;
}

// The library reads the head in small pieces; it gets the cleaned head we made.
// (The server's loop has gathered it by then; a reader without one waits here.)
ssize_t ConnIO::readHead(char* ptr, size_t size) {
  for (;;) {
    Head h = gatherHead(Clock::now());
    if (h == Head::Ready) break;
    if (h == Head::Closed) return 0;
    if (h == Head::Failed || !waitReadable()) return -1;
  }
  size_t n = std::min(size, out_.size() - outOff_);
  std::memcpy(ptr, out_.data() + outOff_, n);
  outOff_ += n;
  return ssize_t(n);
}

// The head's deadline while it is read, the body's (and an idle limit) while that is.
Clock::time_point ConnIO::readLimit(Clock::time_point now) const {
  auto limit = headerPhase_ ? deadline_ : now + kBodyIdle;
  if (bodyPhase_) limit = std::min({limit, now + bodyStall_, bodyDeadline_});
  return limit;
}

bool ConnIO::waitReadable() {
  auto limit = readLimit(Clock::now());
  for (;;) {
    auto now = Clock::now();
    if (stopped() || now >= limit) {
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

bool ConnIO::waitWritable() {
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

bool sendFileDirect(const std::function<bool(std::string_view)>& sink, int fd, uint64_t start, uint64_t len) {
  ConnCtx* cc = currentConn();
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

}  // namespace wire

bool peerClosed() {
  const wire::ConnCtx* cc = wire::currentConn();
  if (!cc || !cc->stream) return false;
  const int fd = cc->stream->fd();
  pollfd p{fd, short(POLLIN | POLLRDHUP), 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
  char c;
  return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace ov::http
