// Test set-up of the BeamNG tests: a private configuration folder and LOCALAPPDATA, a
// builder of fake BeamNG user folders, and the bridge's memory cleared before and after.
#pragma once
#include <functional>
#include <string>
#include "base/files.h"
#include "games/beamng/api.h"
#include "games/beamng/token.h"
#include "games/beamng/user_dirs.h"
#include "shell/shell_test_env.h"
namespace ov::beamng::testing {
namespace fs = std::filesystem;

// The text of what f throws, "" when it returns.
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

inline void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  writeFileAtomic(p, text);
}

struct BeamEnv {
  shell::testing::ShellEnv shell;
  BeamEnv() {
    shell.env.set("LOCALAPPDATA", local().string());
    fs::create_directories(local());
    clear();
  }
  ~BeamEnv() { clear(); }
  static void clear() {
    forgetBeamToken();
    resetBeamDirsCache();
    resetBeamActivity();
    setBeamClock({});
  }
  fs::path root() const { return shell.dir.path(); }
  fs::path local() const { return root() / "local"; }
  // A BeamNG user folder: version folders and a settings folder in the chosen one.
  fs::path userFolder(const std::string& name, std::initializer_list<const char*> subs) const {
    fs::path p = root() / name;
    for (auto s : subs) fs::create_directories(p / s);
    return p;
  }
  std::vector<std::string> lastLog(size_t n) const {
    std::scoped_lock l(shell::state().mu);
    auto& log = shell::state().log;
    std::vector<std::string> out;
    for (size_t i = log.size() > n ? log.size() - n : 0; i < log.size(); i++) out.push_back(log[i].substr(10));
    return out;
  }
};
}  // namespace ov::beamng::testing
