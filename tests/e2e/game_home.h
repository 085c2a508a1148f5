// A private home whose Documents hold the farming game's user folder with a fresh
// beacon, the fake mod on that folder's exchange, and the config.json the program
// starts with.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "fake_mod.h"
#include "harness.h"

namespace e2e {

struct GameHome {
  std::shared_ptr<Home> home = std::make_shared<Home>();
  fs::path game = home->path() / "Documents" / "My Games" / "FarmingSimulator2025";
  fakemod::FakeMod mod{fakemod::FakeMod::exchangeOf(game)};

  explicit GameHome(const nlohmann::json& cfg = {{"hubURL", ""}}) {
    fs::create_directories(game);
    mod.writeBeacon(1);
    writeConfig(cfg);
  }
  void writeConfig(const nlohmann::json& cfg) const {
    fs::create_directories(home->configDir());
    std::ofstream(home->configFile()) << cfg.dump();
  }
  Options opts() const {
    Options o;
    o.home = home;
    return o;
  }
};

// A child whose process name is the game's, for as long as the test needs it.
struct FakeGame {
  pid_t pid = -1;
  FakeGame() {
    pid = fork();
    if (pid == 0) {
      execl("/bin/sleep", "FarmingSimulator2025.exe", "300", (char*)nullptr);
      _exit(127);
    }
  }
  FakeGame(const FakeGame&) = delete;
  FakeGame& operator=(const FakeGame&) = delete;
  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~FakeGame() { stop(); }
};

// A file's bytes, "" when it is missing.
inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline bool logHas(const Program& p, const std::string& s) {
  for (auto& l : p.logLines())
    if (l.find(s) != std::string::npos) return true;
  return false;
}

}  // namespace e2e
