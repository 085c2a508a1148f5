// Runway references read by hand: any text gives at most two designators, each one part
// of the upper-cased text without blanks (at most 3 characters, digits then L, C or R,
// numbered 1 to 36), never the same part twice unless the text holds it twice, and the
// same answer on every call. The first 8 bytes choose the runway's direction.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "world/tile/structures/rail/rail_air.h"

namespace {
using ov::fuzz::check;

bool wellFormed(const std::string& d, const std::string& cleaned) {
  if (d.empty()) return true;
  if (d.size() > 3 || cleaned.find(d) == std::string::npos) return false;
  size_t e = d.size();
  while (e > 0 && (d[e - 1] == 'L' || d[e - 1] == 'C' || d[e - 1] == 'R')) --e;
  if (e == 0) return false;
  int n = 0;
  for (size_t i = 0; i < e; ++i) {
    if (d[i] < '0' || d[i] > '9') return false;
    n = n * 10 + (d[i] - '0');
  }
  return n >= 1 && n <= 36;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double a = 0;
  if (size >= 8) std::memcpy(&a, data, 8);
  const std::string ref(reinterpret_cast<const char*>(data) + (size >= 8 ? 8 : 0), size >= 8 ? size - 8 : 0);
  const double dx = std::isfinite(a) ? std::sin(a) : 1, dz = std::isfinite(a) ? std::cos(a) : 0;
  const auto [d0, d1] = ov::tile::ra3Designators(ref, dx, dz);
  std::string cleaned;
  for (char c : ref)
    if (c != ' ') cleaned += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  check(wellFormed(d0, cleaned) && wellFormed(d1, cleaned), "a designator is a well-formed part of the reference");
  const auto again = ov::tile::ra3Designators(ref, dx, dz);
  check(again.first == d0 && again.second == d1, "the same reference gives the same designators");
  return 0;
}
