// The CPU time a process or one of its threads used so far, as /proc/<pid>/stat keeps it:
// for the benchmarks and tests that weigh a program's work (what it used, never a timed
// verdict).
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "base/files.h"

namespace testtools {
// Whose time: the process's own (all its threads), or with that of the children it reaped.
enum class CPUOf { itself, withReaped };

// The CPU seconds (user + system) of a stat file: a process's (/proc/<pid>/stat) or one
// thread's (/proc/<pid>/task/<tid>/stat); -1 when it can't be read.
inline double cpuSeconds(const std::string& statPath, CPUOf of = CPUOf::itself) {
  const auto stat = ov::readFile(statPath);
  // "pid (name) S ...": the name may hold anything, so the fields follow the last ')'.
  const size_t close = stat ? stat->rfind(')') : std::string::npos;
  if (close == std::string::npos) return -1;
  std::istringstream in(stat->substr(close + 1));
  std::string field;
  double ticks = 0;
  const int last = of == CPUOf::withReaped ? 17 : 15;  // utime, stime[, cutime, cstime]
  for (int i = 3; i <= last && in >> field; ++i)
    if (i >= 14) ticks += std::atof(field.c_str());
  return ticks / double(::sysconf(_SC_CLK_TCK));
}
inline double cpuSeconds(pid_t pid, CPUOf of = CPUOf::itself) {
  return cpuSeconds("/proc/" + std::to_string(pid) + "/stat", of);
}
}  // namespace testtools
