// Test set-up of the call voice side: a hand-moved clock, a fresh call record, the
// call writer's hooks in place, and the page's report route at hand.
#pragma once
#include <string>
#include <thread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "base/route_test_util.h"
#include "phone/call_voice.h"
#include "phone/services.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::phone::testing {
using nlohmann::json;

// The clock of the voice rules, moved by hand; the call records start fresh.
struct VoiceClock {
  VClock::time_point now = VClock::time_point(std::chrono::hours(1000));
  VoiceClock() {
    resetVoiceForTests();
    setVoiceClock([this] { return now; });
    installCallHooks();
    voicePolled();  // a page "polls", so no test opens a window unless it lets time pass
  }
  ~VoiceClock() {
    hub::setCallHooks({});
    setVoiceClock({});
    resetVoiceForTests();
  }
  void advance(std::chrono::seconds s) { now += s; }
};

// A call of the Hub's poll.
inline json call(const std::string& id, const std::string& state, int64_t epoch = 1, const std::string& name = "Bert") {
  return {{"id", id}, {"with", "p2"}, {"name", name}, {"state", state}, {"epoch", epoch}, {"incoming", true},
          {"start", 100}, {"answer", 0}};
}

inline http::Response report(const json& body) {
  http::Mux mux;
  voiceRoutes(mux);
  return http::testing::serveCall(mux, "POST", "/api/voice/state", body.dump());
}

inline void setVoiceCalls(bool on) {
  std::scoped_lock l(shell::state().mu);
  shell::state().cfg.VoiceCalls = on;
}

inline bool logHas(const std::string& text) {
  std::scoped_lock l(shell::state().mu);
  for (auto& line : shell::state().log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Waits (long enough for a loaded machine) until the fake desktop opened n addresses.
inline bool waitOpened(const platform::FakeBackend& fake, size_t n) {
  for (int i = 0; i < 2000; ++i) {
    if (fake.opened().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct VoiceTest : ::testing::Test {
  shell::testing::ShellEnv env;
  VoiceClock clock;
  shell::Config c = shell::defaultConfig();
  fs::path D = env.dir.path() / "vorn";
  VoiceTest() { setVoiceCalls(true); }
  void advance(std::chrono::seconds s) { clock.advance(s); }
  bool waitOpened(size_t n) { return testing::waitOpened(env.fake, n); }
};
}  // namespace ov::phone::testing
