// Test set-up of the bridge's tests: a private home and configuration folder, a key
// store file, a game user folder the shared state points at, caches forgotten.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include "base/files.h"
#include "bridge/game_folder.h"
#include "bridge/registry.h"
#include "platform/fake_platform.h"
#include "platform/test_env.h"
#include "shell/state.h"
namespace ov::bridge::testing {
namespace fs = std::filesystem;

struct BridgeEnv {
  platform::testing::TempDir dir;
  platform::testing::EnvGuard env;
  platform::FakeBackend fake{dir.path() / "home"};
  platform::ScopedBackend use{fake};
  shell::Config savedCfg;
  std::string savedGame;
  bool savedOK;

  BridgeEnv() {
    env.set("APPDATA", (dir.path() / "appdata").string());
    env.set("XDG_CONFIG_HOME", (dir.path() / "home" / ".config").string());
    setRegistryFile(dir.path() / "registry.json");
    setFolderEnvSource([] { return FolderEnv{}; });
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    savedCfg = st.cfg;
    savedGame = st.game;
    savedOK = st.gameOK;
  }
  ~BridgeEnv() {
    setRegistryFile({});
    setFolderEnvSource(nullptr);
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.cfg = savedCfg;
    st.game = savedGame;
    st.gameOK = savedOK;
  }
  // A game user folder the shared state uses; returns it.
  fs::path useGame(const std::string& name = "game") {
    fs::path g = dir.path() / name;
    fs::create_directories(g);
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.game = g.string();
    st.gameOK = true;
    return g;
  }
  void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    writeFileAtomic(p, text);
  }
};

inline void setMTime(const fs::path& p, std::chrono::system_clock::time_point t) {
  fs::last_write_time(p, std::chrono::file_clock::from_sys(t));
}
}  // namespace ov::bridge::testing
