// Helpers of the benchmark programs that time our code beside outside tools.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <chrono>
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
}  // namespace benchtools
