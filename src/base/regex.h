// RE2 set-up shared by the log readers: each pattern is compiled once, on first use, and
// a bad pattern (always one of ours) fails its match quietly instead of writing to stderr.
#pragma once
#include <re2/re2.h>

namespace ov {
inline RE2::Options quietRE2() {
  RE2::Options o;
  o.set_log_errors(false);
  return o;
}
}  // namespace ov

// Defines `const RE2& name()`, the pattern compiled on its first call. Left defined (no
// #undef after use): in a unity batch this header is read once for several files.
#define OV_RE(name, pattern)                       \
  const RE2& name() {                              \
    static const RE2 r(pattern, ::ov::quietRE2()); \
    return r;                                      \
  }
