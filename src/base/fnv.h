// FNV-1a over 32 bits: a small, stable hash for cache keys and folder names. Its
// values are stored in file and folder names, so it never changes; it is no defence
// against anyone choosing the input.
#pragma once
#include <cstdint>
#include <string_view>
namespace ov {
constexpr uint32_t kFnv1aBasis = 2166136261u;
// Continues from h, so several pieces hash as one text.
constexpr uint32_t fnv1a32(std::string_view s, uint32_t h = kFnv1aBasis) {
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}
}  // namespace ov
