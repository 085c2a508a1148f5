// Test set-up of online play: worldHubCall replaced by a script that records each call,
// a clock the test moves, tasks run at once, a browser that writes down what it was
// given, and a private configuration folder. Everything is put back afterwards.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "base/error.h"
#include "bridge/bus.h"
#include "platform/test_env.h"
#include "shell/config.h"
#include "world/online/hub_call.h"
#include "world/online/movement.h"
#include "world/online/mod_page.h"
#include "world/online/online_hooks.h"
#include "world/online/online_kinds.h"
#include "world/online/vox_state.h"
namespace ov::world::testing {

struct OnlineEnv {
  struct Seen {
    std::string method, path;
    std::optional<json> body;
  };
  struct Answer {
    int status = 200;
    json obj = json::object();
  };
  platform::testing::TempDir dir;
  platform::testing::EnvGuard env;
  shell::Config c;
  std::vector<Seen> seen;
  std::deque<Answer> script;  // answers in turn; the last one stays
  std::optional<std::string> transportError;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  std::vector<std::string> opened;
  bool callsOn = true;
  std::set<std::string> party;
  WorldHubCallFn saved = worldHubCall;

  OnlineEnv() {
    env.set("APPDATA", (dir.path() / "appdata").string());
    c.HubURL = "http://hub.test";
    worldHubCall = [this](std::string_view m, std::string_view p, const std::optional<json>& b, const shell::Config&) {
      seen.push_back({std::string(m), std::string(p), b});
      if (transportError) throw Error(*transportError);
      Answer a = script.empty() ? Answer{} : script.front();
      if (script.size() > 1) script.pop_front();
      HubAnswer h;
      h.status = a.status;
      h.obj = a.obj.is_object() ? a.obj : json::object();
      return h;
    };
    auto& h = onlineHooks();
    h.now = [this] { return now; };
    h.openBrowser = [this](const std::string& a) { opened.push_back(a); };
    h.voiceCallsOn = [this] { return callsOn; };
    h.partySet = [this] { return party; };
    h.spawn = [](std::function<void()> f) { f(); };
    resetWorldJoin();
    resetWorldMv();
    resetWorldModPages();
    resetVoxState();
  }
  ~OnlineEnv() {
    worldHubCall = saved;
    resetOnlineHooks();
    resetVoxState();
  }
  // The next answers of the Hub.
  void answers(std::string_view j, int status = 200) { script.push_back({status, json::parse(j)}); }
  void answersInTurn(std::vector<std::pair<int, std::string>> list) {
    script.clear();
    for (auto& [st, j] : list) script.push_back({st, json::parse(j)});
  }
  fs::path cfgDir() const { return dir.path() / "appdata" / "DaderururAriz"; }
};

inline bridge::Request ask(std::string kind, std::vector<bridge::Field> f = {}) {
  bridge::Request r;
  r.ID = "q1";
  r.Kind = std::move(kind);
  r.Fields = std::move(f);
  return r;
}
using Fields = std::vector<std::pair<std::string, std::string>>;
inline Fields fieldsOf(const bridge::Response& r) {
  Fields out;
  for (auto& f : r.Fields) out.emplace_back(f.name, f.value);
  return out;
}
inline std::vector<std::string> valuesOf(const bridge::Response& r, const std::string& name) {
  std::vector<std::string> out;
  for (auto& f : r.Fields)
    if (f.name == name) out.push_back(f.value);
  return out;
}
// Runs a handler; the thrown error's text, "" when it succeeded.
template <class F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
}  // namespace ov::world::testing
