// The fake PowerShell of tests/tools on PATH for one test, with its record folder.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/test_env.h"
namespace ov::bridge::testing {
namespace fs = std::filesystem;

struct FakePwsh {
  platform::testing::TempDir dir;
  platform::testing::EnvGuard env;
  fs::path rec = dir.path() / "rec";
  explicit FakePwsh(bool installed = true) {
    fs::create_directories(rec);
    fs::create_directories(dir.path() / "bin");
    if (installed) fs::create_symlink(fs::path(OV_SOURCE_DIR) / "tests" / "tools" / "fake_pwsh", dir.path() / "bin" / "pwsh");
    // Only the fake's folder and the system's, so a real pwsh elsewhere is never reached.
    env.set("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
    env.set("OV_FAKE_PWSH_DIR", rec.string());
  }
  void answer(const std::string& out, int code = 0) {
    std::ofstream(rec / "answer", std::ios::binary) << out;
    std::ofstream(rec / "code") << code;
  }
  std::vector<std::string> args() const {
    std::vector<std::string> out;
    std::ifstream in(rec / "args");
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::string file() const {
    std::ifstream in(rec / "file", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  int runs() const {
    std::ifstream in(rec / "runs");
    int n = 0;
    for (std::string l; std::getline(in, l);) n++;
    return n;
  }
};
}  // namespace ov::bridge::testing
