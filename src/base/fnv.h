// FNV-1a over 32 and 64 bits: small, stable hashes for cache keys and folder names. Its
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
constexpr uint64_t kFnv1a64Basis = 14695981039346656037ull;
constexpr uint64_t fnv1a64(std::string_view s, uint64_t h = kFnv1a64Basis) {
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}
}  // namespace ov
