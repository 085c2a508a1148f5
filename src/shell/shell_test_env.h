// Test set-up of the shell's tests: a private folder as APPDATA, a fixed desktop,
// and the shared state's settings put back afterwards.
#pragma once
#include "platform/fake_platform.h"
#include "platform/test_env.h"
#include "shell/state.h"
namespace ov::shell::testing {
namespace fs = std::filesystem;

struct ShellEnv {
  platform::testing::TempDir dir;
  platform::testing::EnvGuard env;
  platform::FakeBackend fake{dir.path() / "home"};
  platform::ScopedBackend use{fake};
  Config savedCfg = c0();

  ShellEnv() { env.set("APPDATA", appData().string()); }
  ~ShellEnv() {
    std::scoped_lock l(state().mu);
    state().cfg = savedCfg;
  }
  fs::path appData() const { return dir.path() / "appdata"; }
  fs::path cfgDir() const { return appData() / "DaderururAriz"; }
};
}  // namespace ov::shell::testing
