// What the fuzz targets share: a property check that stops the run with the two
// sides printed, so a finding says what went wrong and not only where.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz_scratch.h"

namespace ov::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view a = {}, std::string_view b = {}) {
  std::fprintf(stderr, "property failed: %s\n", what);
  if (!a.empty() || !b.empty()) {
    std::string x = goQuote(a.substr(0, 2000)), y = goQuote(b.substr(0, 2000));
    std::fprintf(stderr, "  got:  %s\n  want: %s\n", x.c_str(), y.c_str());
  }
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

inline void checkEq(std::string_view got, std::string_view want, const char* what) {
  if (got != want) fail(what, got, want);
}

// What the XML writer keeps of a text: characters XML 1.0 does not allow become U+FFFD.
inline std::string asWritten(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    bool allowed = cp != kBadRune && cp != 0xFFFE && cp != 0xFFFF && (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r');
    out += allowed ? s.substr(i, n) : std::string_view("\xEF\xBF\xBD");
    i += n;
  }
  return out;
}

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace ov::fuzz
