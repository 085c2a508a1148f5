// Test set-up of the logbook tests: the connector's test set-up, a fixed wall clock,
// the drafts list forgotten, and a time zone that is put back afterwards.
#pragma once
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <optional>
#include <tuple>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <nlohmann/json.hpp>
#include "fake_plugin.h"
#include "bridge/bus.h"
#include "games/ats/ats_test_env.h"
#include "games/ats/logbook/drafts.h"
#include "games/ats/logbook/event_log.h"
namespace ov::ats::testing {

struct ZoneGuard {
  std::optional<std::string> old;
  explicit ZoneGuard(const char* tz) {
    if (const char* o = std::getenv("TZ")) old = o;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (old) ::setenv("TZ", old->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
};

// One plugin connection served in the background; the test holds the plugin end.
struct LogbookConn {
  std::unique_ptr<testtools::FakePlugin> plugin;
  std::thread served;
  LogbookConn() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
    auto stream = std::make_shared<platform::PipeConn>(sv[0]);
    served = std::thread([stream] { atsServeConn(stream, "fake.exe"); });
    plugin = std::make_unique<testtools::FakePlugin>(sv[1], true);
  }
  ~LogbookConn() {
    plugin->closeWrite();
    served.join();
  }
  testtools::FakePlugin* operator->() { return plugin.get(); }
};

inline std::vector<bridge::Field> fields(std::vector<std::pair<std::string, std::string>> kv) {
  std::vector<bridge::Field> f;
  for (auto& [k, v] : kv) f.push_back({k, v});
  return f;
}

struct LogbookEnv : AtsEnv {
  int64_t now = 1700000000;
  Steady::time_point steady = Steady::time_point{} + std::chrono::hours(1000);
  LogbookEnv() {
    atsClock = [this] { return steady; };
    atsUnixClock = [this] { return now; };
    atsDraftsResetForTest();
    atsLogbookPhone = nullptr;
  }
  ~LogbookEnv() {
    atsDraftsResetForTest();
    atsLogbookPhone = nullptr;
  }
  // The plugin's last telemetry, received `age` before the steady clock's now, from a
  // current connection of the truck game.
  void tele(double speed, std::chrono::milliseconds age = {}, bool paused = false,
            std::optional<atsJob> job = std::nullopt, bool truck = true) {
    std::scoped_lock l(atsMu());
    auto& st = atsState();
    if (!st.current) {
      st.current = std::make_shared<atsSession>(std::make_shared<platform::PipeConn>(-1), "x");
      st.current->hello.game = "ats";
    }
    st.lastSeen = steady;
    atsTele t;
    if (truck) {
      t.truck = atsTruck{};
      t.truck->speed = speed;
    }
    t.job = std::move(job);
    t.paused = paused;
    t.at = steady - age;
    st.latestTele = t;
  }
  // Appends lines as the plugin's events would have left them.
  void log(const std::vector<std::tuple<int64_t, std::string, nlohmann::json>>& evs, const std::string& game = "ats") {
    fs::create_directories(data());
    std::string text;
    for (auto& [t, k, d] : evs) text += atsEncodeLogLine(t, game, k, d.dump(), std::nullopt) + "\n";
    FILE* f = std::fopen(events().c_str(), "ab");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  fs::path data() const { return shell.cfgDir() / "ats"; }
  fs::path events() const { return data() / "events.jsonl"; }
  // Lines of a file, each decoded.
  std::vector<nlohmann::json> lines(const fs::path& p) const {
    std::vector<nlohmann::json> out;
    auto t = readFile(p);
    if (!t) return out;
    size_t at = 0;
    while (at < t->size()) {
      size_t nl = t->find('\n', at);
      if (nl == std::string::npos) nl = t->size();
      out.push_back(nlohmann::json::parse(t->substr(at, nl - at), nullptr, false));
      at = nl + 1;
    }
    return out;
  }
};
}  // namespace ov::ats::testing
