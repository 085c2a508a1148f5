#include "platform/process_tree.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include "base/error.h"
#include "platform/process.h"
#include "platform/tied_children.h"
namespace ov::platform {

std::optional<ProcessOwner> processOwner(int pid) {
  if (pid <= 0) return std::nullopt;
  const std::string dir = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
  std::ifstream f(dir + "/stat");
  std::string line;
  if (!std::getline(f, line)) return std::nullopt;
  // the name in parentheses may hold blanks and parentheses: read after the last ')'
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  int ppid = 0;
  if (!(rest >> state >> ppid)) return std::nullopt;
  return ProcessOwner{ppid, unsigned(st.st_uid)};
}

bool killProcess(int pid) { return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0; }

int startReaped(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  if (argv.empty()) throw Error("no program to run");
  for (const auto& a : argv)
    if (a.find('\0') != std::string::npos) throw Error(std::strerror(EINVAL));
  Child child;
  child.argv = argv;
  child.cwd = cwd;
  int err = 0;
  const pid_t pid = startFree(child, err);
  if (pid < 0) throw Error(std::strerror(err));
  // waited for by a thread of its own, so the ended program leaves nothing behind
  reapInBackground(pid);
  return int(pid);
}
}  // namespace ov::platform
