// Running outside tools from tests: by argument vector with the output thrown away
// (tests that make files with ffmpeg and friends), or a shell line whose output an
// oracle's answer is compared with (unzip, xmllint, sha256sum).
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"

namespace testtools {
// True when the tool ran and exited 0.
inline bool runQuietly(const std::vector<std::string>& argv) {
  // Made before the fork: the child may not allocate before exec (another thread may
  // have held the allocator's lock at the fork).
  std::vector<char*> a = ov::platform::execList(argv);
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(a[0], a.data());
    _exit(127);
  }
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) < 0) return false;
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// What `sh -c cmd` printed on its output and error streams, followed by "rc=" and its
// exit code ("rc=0" alone for a quiet success).
inline std::string shellOutput(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int st = ::pclose(p);
  return out + "rc=" + std::to_string(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
}
}  // namespace testtools
