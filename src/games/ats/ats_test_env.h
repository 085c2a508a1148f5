// Test set-up of the truck-game tests: a private configuration folder, fixed process
// list and discovery, and the connection state cleared before and after.
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>
#include "base/files.h"
#include "games/ats/session.h"
#include "games/ats/settings.h"
#include "shell/shell_test_env.h"
namespace ov::ats::testing {
namespace fs = std::filesystem;

inline void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  writeFileAtomic(p, text);
}

// Waits up to 20 s for the condition; true as soon as it holds.
inline bool eventually(const std::function<bool()>& f) {
  using namespace std::chrono_literals;
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms))
    if (f()) return true;
  return f();
}

struct AtsEnv {
  shell::testing::ShellEnv shell;
  std::mutex procsMu;
  std::vector<std::string> procs;
  atsDiscovery disc;
  AtsEnv() {
    clear();
    atsProcList = [this] {
      std::scoped_lock l(procsMu);
      return procs;
    };
    disc.readFile = [](const fs::path& p) { return readFile(p); };
    atsEnv = [this] { return disc; };
  }
  ~AtsEnv() {
    clear();
    atsProcList = nullptr;
    atsEnv = nullptr;
  }
  static void clear() {
    atsResetState();
    atsClock = nullptr;
    atsUnixClock = nullptr;
    atsReqFn = nullptr;
  }
  void setProcs(std::vector<std::string> p) {
    std::scoped_lock l(procsMu);
    procs = std::move(p);
  }
  fs::path root() const { return shell.dir.path(); }
  // A game folder with the executable of that name.
  fs::path game(const std::string& rel, const std::string& exe = "amtrucks.exe") const {
    fs::path d = root() / rel;
    put(d / "bin" / "win_x64" / exe, "MZ");
    return d;
  }
  std::vector<std::string> log(size_t n = 20) const {
    std::scoped_lock l(shell::state().mu);
    auto& log = shell::state().log;
    std::vector<std::string> out;
    for (size_t i = log.size() > n ? log.size() - n : 0; i < log.size(); i++) out.push_back(log[i].substr(10));
    return out;
  }
  bool logged(const std::string& line) const {
    for (auto& l : log(60))
      if (l == line) return true;
    return false;
  }
};
}  // namespace ov::ats::testing
