// Test helpers for the program's children: a start with a low limit of open descriptors
// that the program then raises, and a probe program that writes down what it got.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/tied_children.h"

namespace ov::platform::testing {
namespace fs = std::filesystem;

// As the program starts: a soft limit of 300 below the hard one (unless the process
// raised it before), then raised. The limit its children get back; 0 when the hard
// limit leaves no room to tell the two apart.
inline uint64_t startWithLowFileLimit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_max <= 300) return 0;
  if (startingFileLimit() == 0) {
    rl.rlim_cur = 300;
    ::setrlimit(RLIMIT_NOFILE, &rl);
  }
  const uint64_t now = raiseFileLimit();
  return startingFileLimit() < now ? startingFileLimit() : 0;
}

// A descriptor of ours left open across exec on purpose (no close-on-exec): no child
// may get it.
struct StrayFD {
  int fd = ::open("/dev/null", O_RDONLY);
  ~StrayFD() { ::close(fd); }
};

// A program that writes to `report` its soft limit of open descriptors and then the
// numbers of the descriptors it holds, one a line; the rename marks it done. (The shell
// that reads a script holds it open: the report comes from a shell of its own.)
inline void writeProbe(const fs::path& script, const fs::path& report) {
  std::ofstream(script) << "#!/bin/sh\n"
                        << "exec sh -c 'exec > \"$1.tmp\"; ulimit -Sn; ls /proc/$$/fd; mv \"$1.tmp\" \"$1\"' - '"
                        << report.string() << "'\n";
  fs::permissions(script, fs::perms(0755));
}

// The probe's report once it is there (within 30 s), else "(never ran)"; then gone.
inline std::string probeReport(const fs::path& report) {
  for (int i = 0; i < 3000 && !fs::exists(report); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream f(report);
  if (!f) return "(never ran)";
  std::stringstream s;
  s << f.rdbuf();
  fs::remove(report);
  return s.str();
}

// What the probe reports when it got the limit and only its standard descriptors.
inline std::string probeWants(uint64_t limit) { return std::to_string(limit) + "\n0\n1\n2\n"; }

}  // namespace ov::platform::testing
