// Test set-up of the updaters' tests: a private configuration folder, a fixed desktop,
// and the shared state put back afterwards.
#pragma once
#include <functional>
#include <string>
#include "base/error.h"
#include "platform/fake_platform.h"
#include "platform/test_env.h"
#include "shell/state.h"
namespace ov::updates::testing {
namespace fs = std::filesystem;

// Member order matters: fake takes its home from dir and use is built on fake, so each stands
// after what it needs. Destruction runs the other way, after the destructor's body has put the
// shared state back.
struct Env {
  platform::testing::TempDir dir;
  platform::testing::EnvGuard env;
  platform::FakeBackend fake{dir.path() / "home"};
  platform::ScopedBackend use{fake};
  shell::Config savedCfg = shell::c0();
  std::string savedGame;
  bool savedOK = false;

  Env() {
    env.set("APPDATA", (dir.path() / "appdata").string());
    std::scoped_lock l(shell::state().mu);
    // Both values are copied under one lock, so they belong to the same moment.
    savedGame = shell::state().game;
    savedOK = shell::state().gameOK;
  }
  ~Env() {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = savedCfg;
    shell::state().game = savedGame;
    shell::state().gameOK = savedOK;
  }
  fs::path cfgDir() const { return dir.path() / "appdata" / "DaderururAriz"; }
  fs::path path(const std::string& rel) const { return dir.path() / rel; }
};

// Gives the exception's text, or an empty string when f returns normally; a throw not derived from
// std::exception passes through.
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
}  // namespace ov::updates::testing
