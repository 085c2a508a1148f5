// The local server's parsers of what a browser sends: path cleaning, the route
// table, byte ranges and dates, through the server's own private headers.
//
// Properties: a clean path is clean and cleaning it again changes nothing; the
// route table picks what a plain longest-match over the same patterns picks, and
// a path that is not clean is redirected to its clean form; an accepted range lies
// inside the file and its canonical spelling reads back the same; a date read or
// printed reads back to the same second.
#include "base/error.h"
#include "base/http.h"
#include "base/http_dates_ranges.h"
#include "base/http_path.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"

namespace {
using namespace ov::http;
using namespace ov::http::wire;
using ov::fuzz::check;
using ov::fuzz::checkEq;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percentDecode(std::string_view s, bool plusIsBlank) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      int a = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1, b = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
      if (a < 0 || b < 0) ov::fuzz::fail("bad percent escape", s);
      out.push_back(char(a * 16 + b));
      i += 2;
    } else if (s[i] == '+' && plusIsBlank) {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

void checkClean(const std::string& in) {
  const std::string c = cleanPath(in);
  check(!c.empty() && c[0] == '/', "clean path starts with a slash");
  check(c.find("//") == std::string::npos, "clean path has no doubled slash");
  std::string_view rest(c);
  while (!rest.empty()) {
    rest.remove_prefix(1);
    std::string_view seg = rest.substr(0, rest.find('/'));
    check(seg != "." && seg != "..", "clean path has no dot segment");
    rest.remove_prefix(seg.size());
  }
  checkEq(cleanPath(c), c, "cleaning twice");
  if (!in.empty() && in.back() == '/') check(c.back() == '/', "a trailing slash is kept");
}

// The route a plain search picks: the exact pattern, else the longest prefix pattern.
int expectedRoute(const std::vector<std::string>& patterns, const std::string& path) {
  int best = -1;
  for (size_t i = 0; i < patterns.size(); ++i)
    if (patterns[i].back() != '/' && patterns[i] == path) return int(i);
  for (size_t i = 0; i < patterns.size(); ++i) {
    const auto& p = patterns[i];
    if (p.back() == '/' && path.starts_with(p) && (best < 0 || p.size() > patterns[best].size())) best = int(i);
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);

  // Routes: a few patterns (duplicates refused), then one path to route.
  std::vector<std::string> patterns;
  Mux mux;
  int called = -1;
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    std::string p = "/" + in.ConsumeRandomLengthString(12);
    const bool dup = std::find(patterns.begin(), patterns.end(), p) != patterns.end();
    const int index = int(patterns.size());
    try {
      mux.handle(p, [&called, index](const Request&, Response&) { called = index; });
      check(!dup, "a pattern registered twice");
      patterns.push_back(p);
    } catch (const ov::Error&) {
      check(dup, "a new pattern refused");
    }
  }
  std::string path = in.ConsumeRandomLengthString(64);
  checkClean(path);
  const std::string query = in.ConsumeRandomLengthString(16);
  const Handler* h = mux.match(path);
  const int want = expectedRoute(patterns, path);
  check((h != nullptr) == (want >= 0), "a route matched");
  Request req;
  req.method = "GET";
  req.path = path;
  req.target = pathEscape(path) + (query.empty() ? "" : "?" + query);
  Response res;
  mux.serve(req, res);
  const std::string clean = cleanPath(path);
  if (clean != path) {
    check(res.status == 301 && called < 0, "an unclean path is redirected");
    auto l = res.headers.find("Location");
    check(l != res.headers.end(), "redirect has a Location");
    const std::string loc = l->second;
    const size_t q = loc.find('?');
    checkEq(percentDecode(loc.substr(0, q), false), clean, "redirect names the clean path");
    if (!query.empty()) checkEq(loc.substr(q + 1), query, "redirect keeps the query");
  } else if (want >= 0) {
    check(called == want, "the route the longest match picks");
  } else {
    check(res.status == 404, "no route answers 404");
  }

  // Escapes read back.
  checkEq(percentDecode(pathEscape(path), false), path, "path escape reads back");
  check(pathEscape(path).find_first_of("/?#;, ") == std::string::npos, "path escape is one segment");
  checkEq(percentDecode(queryEscape(query), true), query, "query escape reads back");

  // Ranges over a file of some size.
  // Sizes up to 10^18 bytes: range numbers are read up to 19 digits, far past any file.
  const uint64_t fileSize = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint64_t>(0, 1000)
                                             : in.ConsumeIntegralInRange<uint64_t>(0, 1000000000000000000ULL);
  const std::string range = in.ConsumeRandomLengthString(48);
  uint64_t start = 0, len = 0;
  switch (parseRange(range, fileSize, start, len)) {
    case RangeKind::One: {
      check(len >= 1 && start < fileSize && len <= fileSize - start, "range inside the file");
      uint64_t s2 = 0, l2 = 0;
      const std::string canon = "bytes=" + std::to_string(start) + "-" + std::to_string(start + len - 1);
      check(parseRange(canon, fileSize, s2, l2) == RangeKind::One && s2 == start && l2 == len, "range reads back");
      break;
    }
    case RangeKind::Unsatisfiable: break;
    case RangeKind::None: break;
  }

  // Dates: what is read prints and reads back to the same second, and every second
  // from year 1 to 9999 does too.
  const std::string date = in.ConsumeRandomLengthString(32);
  if (auto t = parseHTTPDate(date)) {
    std::tm tm{};
    if (gmtime_r(&*t, &tm) && tm.tm_year + 1900 >= 0 && tm.tm_year + 1900 <= 9999) {
      auto again = parseHTTPDate(httpDate(*t));
      check(again && *again == *t, "read date prints and reads back");
    }
  }
  const time_t any = time_t(in.ConsumeIntegralInRange<int64_t>(-62135596800LL, 253402300799LL));
  const std::string printed = httpDate(any);
  auto back = parseHTTPDate(printed);
  if (!back || *back != any) ov::fuzz::fail("printed date reads back", printed);
  return 0;
}
