// Running a helper program by argument vector (never through a shell), with its
// output read and its run bounded in time.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
namespace ov::platform {

struct RunResult {
  int code = -1;       // exit status; -1 when ended by a signal or killed at the bound
  bool timedOut = false;
  std::string out;     // standard output (at most 4 MiB), standard error is dropped
};
struct RunOptions {
  std::filesystem::path cwd;        // "" = ours
  bool mergeErrors = false;         // standard error into out as well
  std::function<void()> onStarted;  // called once the process exists, before waiting
};
// Starts argv[0] (searched on PATH when it has no '/'), stdin from /dev/null, and
// waits at most `limit`; a run past the bound is killed with its process group.
// Throws ov::Error "<name> isn't installed" when the program is not found, or the
// start's reason.
RunResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                     const RunOptions& opt = {});
// The full path of a program on PATH, or nullopt.
std::optional<std::filesystem::path> findProgram(const std::string& name);
// The list an exec or spawn call takes (arguments or environment): a pointer to each
// string, then a null one. The pointers are into `v`, which the calls only read, so it
// must outlive the call. It allocates: make it before a fork, never in the child.
inline std::vector<char*> execList(const std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}
// True when the text holds a NUL, which no argument, path or environment value may.
inline bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }
}  // namespace ov::platform
