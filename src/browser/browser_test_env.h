// Test set-up of the browser's tests: a private configuration folder, fresh browser and
// TV state, a recording engine in place of the stand-in, and a short long poll.
#pragma once
#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "base/error.h"
#include "bridge/bus.h"
#include "browser/bus_handlers.h"
#include "browser/engine.h"
#include "browser/requests.h"
#include "browser/state.h"
#include "browser/tvs.h"
#include "shell/shell_test_env.h"
namespace ov::browser::testing {

// Polls until the condition holds or the time (ms) is up; a loaded machine gets 20 s.
inline bool eventually(const std::function<bool()>& f, int ms = 20000) {
  // The default gives 1000 tries 20 ms apart, not counting the time the condition itself takes.
  // With ms below 20 the loop does not run and only the last check counts.
  for (int i = 0; i < ms / 20; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One more look after the last sleep, so a change during that sleep still counts.
  return f();
}

// Keeps commands and wake-ups instead of running a browser. The lock lets a test read while
// another thread sends. taken() returns a copy and empties nothing, so a later call sees the
// earlier commands again.
struct RecEngine : fwEngine {
  std::mutex mu;
  std::vector<fwCmd> cmds;
  int wakes = 0;
  fwSrc* src = nullptr;
  bool tv = false;
  bool alive() override { return true; }
  void cmd(const fwCmd& c) override {
    std::scoped_lock l(mu);
    cmds.push_back(c);
  }
  void wake() override {
    std::scoped_lock l(mu);
    ++wakes;
  }
  std::vector<fwCmd> taken() {
    std::scoped_lock l(mu);
    return cmds;
  }
  int wakeCount() {
    std::scoped_lock l(mu);
    return wakes;
  }
};

struct BrowserEnv : shell::testing::ShellEnv {
  std::mutex mu;
  std::vector<std::shared_ptr<RecEngine>> made;
  BrowserEnv() {
    fwResetForTests();
    fwTVResetForTests();
    // The maker captures this environment, and the lock covers the list because an engine may be
    // made on another thread than the test's.
    setEngineMaker([this](fwSrc* s, bool tv) {
      auto e = std::make_shared<RecEngine>();
      e->src = s;
      e->tv = tv;
      std::scoped_lock l(mu);
      made.push_back(e);
      return e;
    });
    setTVEngineMakerForTests({});
    setPollLengthForTests(std::chrono::milliseconds(300));
    setClockForTests({});
    {
      std::scoped_lock l(shell::state().mu);
      shell::state().cfg.WebOff = false;
    }
  }
  ~BrowserEnv() {
    // Drops the maker that points at this object before its members are destroyed.
    setEngineMaker({});
    setPollLengthForTests(std::chrono::milliseconds(20000));
    setClockForTests({});
    fwResetForTests();
    fwTVResetForTests();
  }
  std::shared_ptr<RecEngine> mainEngine() {
    std::scoped_lock l(mu);
    // Engines stand in the order they were made, so with several main engines the oldest is
    // returned.
    for (auto& e : made)
      if (!e->tv) return e;
    return nullptr;
  }
  fs::path storePath() const { return cfgDir() / "fs25web_store.json"; }
};

// A chromium that starts like a busy PC's: a script in dir that runs it behind
// tests/tools/slow_browser.py with these switches (see there).
inline std::string slowBrowser(const fs::path& dir, const std::string& switches) {
  const fs::path script = dir / "slow-chromium";
  fs::create_directories(dir);
  {
    // The stream is closed at the end of this block: Linux refuses to run a file that is still
    // open for writing.
    std::ofstream f(script);
    f << "#!/bin/sh\nexec /usr/bin/python3 " << OV_SOURCE_DIR << "/tests/tools/slow_browser.py " << switches
      << " -- \"$@\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}

inline bridge::Request req(std::string kind, std::initializer_list<std::pair<const char*, std::string>> fields) {
  bridge::Request r;
  r.ID = "q1";
  r.Kind = std::move(kind);
  for (auto& [n, v] : fields) r.Fields.push_back({n, v});
  return r;
}

struct Reply {
  bool ok = true;
  std::string error;
  std::vector<bridge::Field> fields;
  // Missing and empty fields both give ""; has() tells them apart.
  std::string get(const std::string& n) const {
    for (auto& f : fields)
      if (f.name == n) return f.value;
    return "";
  }
  bool has(const std::string& n) const {
    for (auto& f : fields)
      if (f.name == n) return true;
    return false;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& f : fields) out.push_back(f.name);
    return out;
  }
};

// A handler's throw becomes ok = false plus its text. The fields are copied in both cases, so a
// test can see what was added to the reply before the failure.
inline Reply ask(const bridge::Request& r, const shell::Config& cfg = shell::defaultConfig()) {
  bridge::Response res;
  Reply out;
  try {
    handleWebOp(res, cfg, r);
  } catch (const Error& e) {
    out.ok = false;
    out.error = e.what();
  }
  out.fields = res.Fields;
  return out;
}
}  // namespace ov::browser::testing
