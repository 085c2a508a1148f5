// Helpers of the benchmark programs that time our code beside outside tools.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace benchtools {
// A shell command with its output thrown away; its exit status.
inline int runQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }
// The best wall time of three runs of f in seconds; before runs untimed ahead of each.
inline double best3(const std::function<void()>& f, const std::function<void()>& before = [] {}) {
  double best = 1e9;
  for (int i = 0; i < 3; i++) {
    before();
    const auto t = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
  }
  return best;
}
// Data that compresses about as well as the game's maps: runs of a few values with noise.
inline void writeMapLike(const std::filesystem::path& p, size_t bytes, uint32_t seed) {
  std::string s(bytes, '\0');
  uint32_t x = seed | 1, v = 0;
  for (size_t i = 0; i < bytes; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    if ((x & 63) == 0) v = x >> 24;
    s[i] = char((x & 0x300) == 0 ? (x >> 8) : v);
  }
  std::ofstream(p, std::ios::binary) << s;
}
}  // namespace benchtools
