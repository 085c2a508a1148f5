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

// Judges a whole head (from its request line to its empty line) into info and the
// library's cleaned copy.
HeadRefusal judgeHead(const std::string& text, HeadInfo& info, std::string& libHead);

// The reason phrase of the statuses a refusal uses.
const char* reasonText(int status);

}  // namespace wire

// The body of the current request, still on the connection. It is read only when a route
// asks (readBody), within the cap, the body deadline and the count of bodies received at
// once; whatever is left unread ends the connection after the answer.
struct BodySource {
  wire::ConnIO* st = nullptr;
  const ServerOptions* opt = nullptr;
  std::atomic<size_t>* readers = nullptr;
  bool used = false;
  bool done = false;

  bool hasBody() const;
  // True once nothing of this request's body is left on the connection.
  bool consumed() const { return done || !hasBody(); }
  BodyRead read(size_t cap, const std::function<bool(std::string_view)>& sink);
};

}  // namespace ov::http
