// HTTP dates and byte ranges as the local server reads and writes them.
#include "base/http_dates_ranges.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/http_wire.h"

namespace ov::http::wire {
namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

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

// One byte range of a file of `size` bytes. A header we do not understand, or one asking
// for several ranges, is ignored and the whole file is sent (which HTTP allows).
RangeKind parseRange(std::string_view h, uint64_t size, uint64_t& start, uint64_t& len) {
  h = wire::trimOWS(h);
  if (!wire::startsWithNoCase(h, "bytes=")) return RangeKind::None;
  std::string_view spec = wire::trimOWS(h.substr(6));
  if (spec.find(',') != std::string_view::npos) return RangeKind::None;
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeKind::None;
  std::string_view a = wire::trimOWS(spec.substr(0, dash)), b = wire::trimOWS(spec.substr(dash + 1));
  uint64_t x = 0, y = 0;
  if (a.empty()) {
    if (!wire::parseU64(b, y)) return RangeKind::None;
    if (y == 0 || size == 0) return RangeKind::Unsatisfiable;
    len = std::min(y, size);
    start = size - len;
    return RangeKind::One;
  }
  if (!wire::parseU64(a, x)) return RangeKind::None;
  if (b.empty()) {
    y = size ? size - 1 : 0;
  } else {
    if (!wire::parseU64(b, y) || y < x) return RangeKind::None;
  }
  if (x >= size) return RangeKind::Unsatisfiable;
  y = std::min(y, size - 1);
  start = x;
  len = y - x + 1;
  return RangeKind::One;
}

}  // namespace ov::http::wire
