// One accepted connection's socket: reads within the head and body deadlines through
// its own buffer, the head read whole (and judged) before the library parses it, and
// answers written with their head and body together. Also the record the server keeps
// for each connection and the one that the current thread serves. Private to the local
// server's units.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/http_devices.h"
#include "base/http_framing.h"
#include "base/http_wire.h"

struct sockaddr_storage;

namespace ov::http::wire {

// Reads and writes one accepted socket for the library's parser. It reads each request
// head whole (deadline and size cap for the whole head, which the library itself only
// knows per line), judges its framing, and hands the library a cleaned head. Bodies are
// read only through BodySource, never by the library. The server is stopped once the
// listener holds -1.
class ConnIO {
 public:
  ConnIO(int fd, const std::atomic<int>& listener, size_t maxHeader)
      : fd_(fd), listener_(listener), maxHeader_(maxHeader) {}
  // A request begins to arrive; its head must be whole by the deadline.
  void beginRequest(Clock::time_point deadline);
  // Between beginRequest and the library's taking the head (endHeaders).
  bool inHead() const { return headerPhase_; }
  Clock::time_point headDeadline() const { return deadline_; }
  enum class Head {
    Ready,   // the head is there whole and was accepted
    More,    // the rest is still to come
    Closed,  // the peer closed before a request began
    Failed,  // refused (and answered), cut off, failed or past its deadline
  };
  // Takes in what has arrived of the head without waiting for more, so that a connection
  // whose head comes slowly can wait without a thread of its own; past its deadline by
  // now, it is cut.
  Head gatherHead(Clock::time_point now);
  void endHeaders() { headerPhase_ = false; }
  // A body is read by the deadline, and no wait for its next bytes lasts past stall.
  void beginBody(Clock::time_point deadline, Clock::duration stall);
  void endBody() { bodyPhase_ = false; }
  enum class Gather {
    More,      // the body's rest is still to come
    Finished,  // the gather has its answer (whole, too large, malformed or refused)
    Cut,       // the peer stopped sending (closed its side) before the body was whole:
               // the route is still told, and its answer may still be read
    Failed,    // the connection failed or the server stops
  };
  // Takes in what has arrived of a body without waiting for more.
  Gather gatherBody(BodyGather& g);
  // The request goes on once its body is whole: the library reads the same cleaned head
  // once more (for the answer it writes), and the answer of the run that left it is dropped.
  void replayHead();
  void discardAnswer() { discard_ = true; }
  bool broken() const { return broken_; }
  const HeadInfo& head() const { return info_; }
  int fd() const { return fd_; }
  bool buffered() const { return off_ < len_; }
  // Whether the next request on a kept-alive connection has begun to arrive, without
  // waiting: 1 when bytes are there, 0 when none are yet, -1 when the peer closed or the
  // connection failed.
  int pollNext();
  // Whether bytes are there or come within the deadline in force.
  bool readable() const;
  bool writable() const { return const_cast<ConnIO*>(this)->waitWritable(); }
  // The cleaned head of the request, in pieces as the library reads it; 0 once the
  // peer closed between requests, -1 when the head was refused or is not complete in time.
  ssize_t headBytes(char* ptr, size_t size);
  // Body bytes: more than 0, 0 at the end of the stream, -1 on failure or past the deadline.
  ssize_t readBytes(char* ptr, size_t size);
  // One line of a chunked body without its line end; false when longer than max or cut off.
  bool readLine(std::string& out, size_t max);
  // While corked, the answer's writes (its head, then its body) are gathered and go out
  // together when the answer is done (uncork) or once they pass kCorkBytes: sent one by
  // one with TCP_NODELAY, the head is a packet and a wake-up of the peer of its own.
  void cork() { corked_ = true; }
  bool uncork();
  // The next n bytes written went out already (sendFile): they are taken and dropped.
  void dropNextWrites(size_t n) { drop_ += n; }
  ssize_t write(const char* ptr, size_t size);
  ssize_t sendNow(const char* ptr, size_t size);
  // Sends the held bytes and then as much of ptr[0..size) as goes in the same call;
  // returns the count of ptr's bytes sent (more than 0 when size is), -1 on failure.
  ssize_t flushHeld(const char* ptr, size_t size);
  // Up to count bytes of the file fd from off on, straight from the file to the socket
  // (within the same write deadline as write); moves off. More than 0 when bytes went,
  // 0 at the end of the file, -1 on failure.
  ssize_t sendFile(int fd, off_t& off, size_t count);
  void dropHeld();
  bool writeAll(std::string_view d);
  // Answers a request we refuse before the library sees it, and ends the connection.
  // Only what the socket takes at once is sent: a refusal never waits for the peer.
  void refuse(int status, std::string_view msg);
  // Both ends of a connection stay what they were: asked once, not for every request.
  void remote(std::string& ip, int& port) const;
  void local(std::string& ip, int& port) const;
 private:
  bool stopped() const { return listener_.load() == -1; }
  // Bytes ready in the buffer: more than 0, 0 at the end of the stream, -1 on failure.
  ssize_t fill();
  // End of the head in text (just past its empty line), searching from `from`; npos if none.
  static size_t headEnd(const std::string& text, size_t from);
  // The library reads the head in small pieces; it gets the cleaned head we made.
  ssize_t readHead(char* ptr, size_t size);
  // The head's deadline while it is read, the body's (and an idle limit) while that is.
  Clock::time_point readLimit(Clock::time_point now) const;
  bool waitReadable();
  bool waitWritable();
  int fd_;
  const std::atomic<int>& listener_;
  size_t maxHeader_;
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
  bool discard_ = false;  // the answer being written is dropped (see replayHead)
  bool broken_ = false;
  Clock::time_point deadline_{}, bodyDeadline_{};
  Clock::duration bodyStall_{};
  std::string partial_;  // the head so far, while it is still arriving
  HeadInfo info_;
};

// What the connection loop learned about the current request before the library routes
// it. The library only ever sees "/" as path (it matches patterns with std::regex, which
// we keep away from long client paths) and never sees Accept-Encoding (it would compress
// answers on its own, which breaks streams and ranges).
struct ConnCtx {
  ConnIO* stream = nullptr;
  std::string path;
  std::vector<std::string> acceptEncoding;
  BodySource body;
  // While an answer of a stated size is written: the sink that puts its bytes on this
  // connection (sendFileDirect sends around it).
  const void* directSink = nullptr;
  // A request whose handler waits for its body (BodySource::resume): the request as the
  // first run made it, the answer as the guards left it, and the handler that goes on.
  struct Held {
    Request req;
    Response res;
    Handler h;
  };
  std::unique_ptr<Held> held;
};

// One accepted connection: its stream (and what it has buffered) and how many requests
// it has served. Owned by the thread that serves it or, while it waits for a head, by
// the watchers.
struct Conn {
  Conn(int fd, const std::atomic<int>& listener, size_t maxHeader, DeviceTicket dev = {})
      : device(std::move(dev)), st(fd, listener, maxHeader) {
    ctx.stream = &st;
  }
  // Its place in its device's count (first: given back after what it holds is).
  DeviceTicket device;
  ConnIO st;
  ConnCtx ctx;
  size_t served = 0;
  // The body of the current request, while the watchers take it in or once they have;
  // replay: the request goes on once it is whole (ConnCtx::held).
  BodyGather gather;
  bool replay = false;
  // After an answer to a request whose body was left unread: the watchers take in and
  // drop what the peer still sends until the deadline, so that it reads the answer
  // instead of a reset.
  bool lingering = false;
  size_t lingered = 0;
  bool watched = false;  // in the watchers' epoll set (disarmed while it is served)
  // While parked: its place in the watchers' list (oldest first) or, with a deadline
  // before the list's last one, in their ordered map; and its deadline.
  bool parked = false;
  bool early = false;
  // Since when it has waited for a request with none begun (kept alive, or new).
  Clock::time_point idleSince{};
  Conn *prev = nullptr, *next = nullptr;
  std::multimap<Clock::time_point, Conn*>::iterator earlyAt{};
  Clock::time_point deadline{};
};

// The request the current thread serves (set by the connection loop), or nullptr.
ConnCtx*& currentConn();

// A file's bytes start..start+len for the answer being written, sent by sendfile when
// sink is the one that writes this answer straight to its connection; false when it is
// not (the caller copies the bytes through sink).
bool sendFileDirect(const std::function<bool(std::string_view)>& sink, int fd, uint64_t start, uint64_t len);


// The peer's address as text (IPv4-mapped addresses in their plain form) and its port.
std::string addrText(const sockaddr_storage& ss, int& port);
// Whether the peer of a connected socket is on this PC.
bool peerIsLoopback(int fd);

}  // namespace ov::http::wire
