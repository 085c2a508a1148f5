// The program started in a home with a private runtime folder for the truck plugin's
// socket, the fake plugin connected to it, and the phone's requests over that socket.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_plugin.h"
#include "game_home.h"

namespace e2e {
struct TruckRun {
  std::filesystem::path run;
  Program program;
  std::unique_ptr<ov::testtools::FakePlugin> plugin;
  int asked = 0;

  explicit TruckRun(std::shared_ptr<Home> home, std::vector<std::pair<std::string, std::string>> env = {})
      : run(runDir(*home)), program(options(home, run, std::move(env))) {}
  // Connects the plugin as the truck game; false when the program never sends its settings.
  bool connect() {
    plugin = std::make_unique<ov::testtools::FakePlugin>((run / "OVOstrevaneATS").string());
    plugin->hello("ats", "1.2.3", "dx11");
    return plugin->waitT("cfg").has_value();
  }
  // One phone request; its reply, or null when none came.
  nlohmann::json ask(const std::string& kind, const nlohmann::json& args = nlohmann::json::object()) {
    std::string id = "r" + std::to_string(++asked);
    plugin->req(id, kind, args);
    auto r = plugin->waitRes(id);
    return r ? *r : nlohmann::json();
  }

 private:
  static std::filesystem::path runDir(const Home& home) {
    auto dir = home.path() / "run";
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    return dir;
  }
  static Options options(std::shared_ptr<Home> home, const std::filesystem::path& run,
                         std::vector<std::pair<std::string, std::string>> env) {
    env.emplace_back("XDG_RUNTIME_DIR", run.string());
    Options o;
    o.home = std::move(home);
    o.env = std::move(env);
    return o;
  }
};
}  // namespace e2e
