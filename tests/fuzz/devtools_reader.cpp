// The reader of the browser's side of the DevTools pipe: NUL-ended JSON texts in
// pieces of any size. The first byte sets the size cap of one message (so that short
// inputs reach it), the second where the stream is cut into pieces; the rest is the
// stream.
// Properties: nothing crashes or throws; the messages and the dropped count do not
// depend on how the stream is cut; every message handed out is a reply with an id
// (with a JSON result, or a non-empty error) or an event with a method and JSON params;
// no more messages come out than there were NULs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "platform/devtools_pipe.h"

namespace {
using ov::platform::DevToolsReader;
using ov::fuzz::check;
using ov::fuzz::checkEq;

std::string line(const DevToolsReader::Message& m) {
  if (m.reply) return "reply " + std::to_string(m.id) + (m.ok ? " ok " + m.result : " error " + m.error);
  return "event " + m.session + " " + m.method + " " + m.params;
}

std::vector<std::string> readAll(std::string_view stream, size_t cap, size_t piece, int64_t& dropped) {
  DevToolsReader r(cap);
  std::vector<std::string> out;
  auto take = [&](DevToolsReader::Message& m) {
    if (m.reply) {
      check(m.ok ? nlohmann::json::accept(m.result) : !m.error.empty(), "a reply has a result or an error");
    } else {
      check(nlohmann::json::accept(m.params), "event params are JSON");
    }
    out.push_back(line(m));
  };
  if (piece == 0) {
    r.feed(stream, take);
  } else {
    for (size_t at = 0; at < stream.size(); at += piece) r.feed(stream.substr(at, piece), take);
  }
  dropped = r.dropped();
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t cap = 8 + size_t(data[0]) * 4;  // 8 to 1028 bytes
  const size_t piece = 1 + size_t(data[1] % 17);
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  int64_t d1 = 0, d2 = 0;
  const auto whole = readAll(stream, cap, 0, d1);
  const auto cut = readAll(stream, cap, piece, d2);
  check(whole.size() == cut.size() && d1 == d2, "the cuts change what is read");
  for (size_t i = 0; i < whole.size(); ++i) checkEq(cut[i], whole[i], "the cuts change a message");
  const size_t nuls = size_t(std::count(stream.begin(), stream.end(), '\0'));
  check(whole.size() + size_t(d1) <= nuls + 1, "more messages than message ends");
  return 0;
}
