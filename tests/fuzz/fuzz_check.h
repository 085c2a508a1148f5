// What the fuzz targets share: a property check that stops the run with the two
// sides printed, so a finding says what went wrong and not only where.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"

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

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace ov::fuzz
