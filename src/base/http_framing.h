// The request's framing, judged before any route sees it: the head read whole and
// checked, and the body read by its Content-Length or in chunks within caps judged
// from the head. Private to the local server's units.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http.h"
#include "base/http_wire.h"

namespace ov::http {
namespace wire {

class ConnIO;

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

// The library answers 416 to any Range it cannot parse, on every route; it sees the
// header under this name, which is put back before routing.
inline constexpr std::string_view kRangeAlias = "X-Ov-Client-Range";

// How a refused head is answered (status 0: the head was accepted).
struct HeadRefusal {
  int status = 0;
  std::string_view msg;
};

// A request body that the watchers take in as it arrives, so that no thread waits on a
// slow sender: decoded by its length or its chunks into memory, at most the route's cap.
// While it waits for bytes it holds its announced size (a chunked one: the cap) of the
// server's budget for such bodies; the hold ends with the request.
class BodyGather {
 public:
  enum class State {
    Off,       // not begun
    More,      // the rest is still to come
    Done,      // the whole body is in data()
    TooLarge,  // a chunked body passed the cap (nothing beyond it was taken)
    Broken,    // malformed chunks
    Busy,      // the budget for bodies held at once is spent
  };
  BodyGather() = default;
  BodyGather(const BodyGather&) = delete;
  BodyGather& operator=(const BodyGather&) = delete;
  ~BodyGather() { reset(); }

  void start(const HeadInfo& h, size_t cap);
  // Takes bytes of the body from p[0..n); returns how many were the body's (what follows
  // belongs to the next request).
  size_t feed(const char* p, size_t n);
  // Holds the body's share of the budget while it waits, and of its device's share of it
  // when device is given; false (and Busy) when either is spent. A favoured body takes
  // its share whatever the others hold.
  bool reserve(std::atomic<size_t>& budget, size_t max, std::atomic<size_t>* device = nullptr, size_t deviceMax = 0,
               bool favoured = false);
  State state() const { return state_; }
  bool active() const { return state_ != State::Off; }
  bool finished() const { return state_ != State::Off && state_ != State::More; }
  const std::string& data() const { return data_; }
  void reset();

  Clock::time_point deadline{};  // the whole body must be here by then

 private:
  enum class Part { Length, SizeLine, Chunk, ChunkEnd, Trailer };
  // One line of the chunked framing, at most max bytes with its line end; true once whole.
  bool takeLine(const char*& p, const char* end, size_t max);
  void lineDone();

  State state_ = State::Off;
  Part part_ = Part::Length;
  size_t cap_ = 0;
  uint64_t left_ = 0;  // bytes still to come of the length-framed body or the current chunk
  size_t trailerBytes_ = 0;
  std::string data_, line_;
  std::atomic<size_t>* budget_ = nullptr;
  std::atomic<size_t>* device_ = nullptr;
  size_t held_ = 0;
};

// Thrown through a route that asks for a body the watchers are to take in first: the
// request is answered once the body is whole, by running it again from its head.
struct BodyPending {};

// Judges a whole head (from its request line to its empty line) into info and the
// library's cleaned copy.
HeadRefusal judgeHead(const std::string& text, HeadInfo& info, std::string& libHead);

// The reason phrase of the statuses a refusal uses.
const char* reasonText(int status);

}  // namespace wire

// The body of the current request, still on the connection. It is read only when a route
// asks (readBody), within the cap, the body deadline and the count of bodies received at
// once; whatever is left unread ends the connection after the answer.
// A body whose cap is at most opt->maxGatheredBody is taken in by the watchers (gather):
// what is there already is taken at once, and when more is to come the route is left
// (BodyPending) and run again once the body is whole. A longer one is read here, by the
// route's thread, within the count of such bodies received at once.
struct BodySource {
  wire::ConnIO* st = nullptr;
  const ServerOptions* opt = nullptr;
  std::atomic<size_t>* readers = nullptr;
  wire::BodyGather* gather = nullptr;      // none: every body is read by the route's thread
  std::atomic<size_t>* gathered = nullptr;  // the budget of bodies held while they arrive
  std::atomic<size_t>* deviceGathered = nullptr;  // what the connection's device holds of it
  bool favoured = false;  // see favourBody
  bool used = false;
  bool done = false;
  bool pending = false;  // the route asked for a body still to come: run it again once whole

  bool hasBody() const;
  // True once nothing of this request's body is left on the connection.
  bool consumed() const;
  BodyRead read(size_t cap, const std::function<bool(std::string_view)>& sink);

 private:
  BodyRead fromGather(size_t cap, const std::function<bool(std::string_view)>& sink);
};

}  // namespace ov::http
