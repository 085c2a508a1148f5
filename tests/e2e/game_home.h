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

// The game running, as the test's programs see it, for as long as the test needs it.
struct FakeGame : ListedProcess {
  FakeGame() : ListedProcess("FarmingSimulator2025.exe") {}
};

// A file's bytes, "" when it is missing.
inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// True once the program's state knows the game's folder (its folder watch found it). The
// bus's first pass waits for the watch's first look, at most 2 s; a test whose checks need
// the state to know the folder says so with this wait.
inline bool gameKnown(Program& p) {
  return waitFor([&] { return p.get("/api/status").json()["gameOK"] == true; }, std::chrono::seconds(15));
}

inline bool logHas(const Program& p, const std::string& s) {
  for (auto& l : p.logLines())
    if (l.find(s) != std::string::npos) return true;
  return false;
}

}  // namespace e2e
