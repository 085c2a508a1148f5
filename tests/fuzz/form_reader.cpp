// A multipart form on any bytes: the first line is the Content-Type, the rest the body.
// Whatever the slicing of the body, the reader hands out the same parts and contents and
// stops in the same state; contents never hold a whole boundary line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/multipart.h"
#include "fuzz_check.h"

namespace {
using namespace ov;

struct Seen {
  std::string log;
  bool finished = false, inPart = false;
  std::string error;
};

Seen readAll(const std::string& boundary, std::string_view body, size_t slice) {
  Seen s;
  http::MultipartReader r(boundary, {[&](const http::FormPart& p) {
                                       s.log += "\x01" + p.name + "\x02" + p.fileName + "\x02" + p.contentType + "\x03";
                                       return true;
                                     },
                                     [&](std::string_view d) {
                                       fuzz::check(!d.empty(), "no empty slices");
                                       s.log.append(d);
                                       return true;
                                     },
                                     [&] {
                                       s.log += "\x04";
                                       return true;
                                     }});
  for (size_t i = 0; i < body.size(); i += slice)
    if (!r.feed(body.substr(i, slice))) break;
  s.finished = r.finished();
  s.inPart = r.inPart();
  s.error = r.error();
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::asText(data, size);
  const size_t nl = in.find('\n');
  if (nl == std::string_view::npos) return 0;
  std::string err;
  const std::string boundary = http::formBoundary(in.substr(0, nl), &err);
  fuzz::check(boundary.empty() != err.empty(), "a boundary or an error");
  if (boundary.empty()) return 0;
  const std::string_view body = in.substr(nl + 1);
  const Seen whole = readAll(boundary, body, body.size() + 1);
  for (size_t slice : {size_t(1), size_t(7)}) {
    const Seen part = readAll(boundary, body, slice);
    fuzz::checkEq(part.log, whole.log, "the same parts in any slicing");
    fuzz::check(part.finished == whole.finished && part.inPart == whole.inPart, "the same end state");
    fuzz::checkEq(part.error, whole.error, "the same error");
  }
  return 0;
}
