// The truck-game event log on any bytes: read whole and read in two steps split at a
// byte the input picks, the records and the offset are the same (a line read once,
// nothing lost); every kept record has a kind; and any bytes logged as an event's data
// come back as the same event.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json.h"
#include "fuzz_check.h"
#include "games/ats/logbook/event_log.h"

namespace {
using namespace ov;
using fuzz::check;

std::string kindsOf(const ats::atsLinesRead& r) {
  std::string k;
  for (auto& x : r.recs) {
    check(!x->kind.empty(), "a kept record has a kind");
    check(x->data().is_object(), "the data map is an object");
    k += x->kind + "\n";
  }
  return k;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t cut = data[0] % size;
  std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  cut = std::min(cut, in.size());
  ats::atsLinesRead whole = ats::atsScanLines(in, 0, false);
  ats::atsLinesRead a = ats::atsScanLines(std::string_view(in).substr(0, cut), 0, false);
  ats::atsLinesRead b = ats::atsScanLines(std::string_view(in).substr(size_t(a.offset)), a.offset, a.inLong);
  check(a.offset <= int64_t(cut), "a read takes no byte it did not get");
  fuzz::checkEq(kindsOf(a) + kindsOf(b), kindsOf(whole), "two steps read what one does");
  check(b.offset == whole.offset && b.inLong == whole.inLong, "two steps end where one does");

  std::string line = ats::atsEncodeLogLine(7, in, "kind", in, std::nullopt);
  check(line.find('\n') == std::string::npos, "a log line is one line");
  auto back = ats::atsParseLogLine(line);
  check(back.has_value() && back->kind == "kind" && back->time == 7, "a logged event reads back");
  json d = parseJSON(in);
  if (!d.is_discarded()) check(back->raw == d, "valid data is kept as it came");
  return 0;
}
