// The process facts hosting needs beyond the process list: parent and owner, ending one
// process by its id, and a start that a thread of its own reaps.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
namespace ov::platform {
struct ProcessOwner {
  int ppid = 0;
  unsigned uid = 0;
};
// From /proc; nullopt when the process is gone or can't be read.
std::optional<ProcessOwner> processOwner(int pid);
// SIGKILL to one process by its id; false when it was gone or not ours to end.
bool killProcess(int pid);
// Starts argv (argv[0] searched on PATH when it has no '/') in `cwd`, stdin and output on
// /dev/null, in a process group of its own, and returns its id at once. Throws ov::Error
// with the start's reason.
int startReaped(const std::vector<std::string>& argv, const std::filesystem::path& cwd);
}  // namespace ov::platform
