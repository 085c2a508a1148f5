// Prints the CPU time of one server report's own work (the process check on one read of this
// machine's real process list, the stats feed read over loopback and parsed, the body
// built and encoded) with a feed of 64 players and 400 mods, and the time of one join
// progress poll while a first Join waits over 20 slot folders of 50 files each.
#include <httplib.h>
#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "bridge/game_folder.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "world/launcher/hooks.h"
#include "world/online/dedicated.h"
#include "world/online/join.h"
#include "world/online/save_slots.h"
namespace fs = std::filesystem;

namespace {
// The calling thread's CPU: the report's own work, without the feed server's side of
// the round trip (it runs in this process on its own thread).
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
double wallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
template <class Clock, class F>
double median(int runs, Clock clock, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const double a = clock();
    f();
    t.push_back(clock() - a);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

std::string feed() {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Server name=\"Bench\" mapName=\"Riverbend\" version=\"1.4\">"
                  "<Slots capacity=\"64\">";
  for (int i = 0; i < 64; ++i)
    s += "<Player isUsed=\"true\" isAdmin=\"false\" uptime=\"" + std::to_string(i * 60) + "\">Player " + std::to_string(i) + "</Player>";
  s += "</Slots><Mods>";
  for (int i = 0; i < 400; ++i)
    s += "<Mod name=\"FS25_Mod" + std::to_string(i) + "\" version=\"1.0." + std::to_string(i) +
         "\" author=\"Maker\" hash=\"0123456789abcdef\">A mod with a title " + std::to_string(i) + "</Mod>";
  s += "</Mods></Server>";
  return s;
}
}  // namespace

int main() {
  using namespace ov::world;
  const fs::path dir = fs::temp_directory_path() / ("ov-online-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "config");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

  // the stats feed on loopback
  httplib::Server srv;
  const std::string body = feed();
  srv.Get("/feed/dedicated-server-stats.xml", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/xml");
  });
  const int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto pass = [&] {
    const auto [panel, game] = dsRunning();
    nlohmann::ordered_json b{{"panel", panel}, {"game", game}, {"vorn", "3.43.4"}, {"port", port}, {"machine", "bench"}};
    const dsStats s = fetchDSStats(port, "code");
    b["stats"] = true;
    s.addTo(b);
    (void)b.dump();
  };
  pass();
  const double cpu = median(31, cpuMs, pass);
  const double wall = median(31, wallMs, pass);
  std::printf("report pass (one process list read, feed of %zu bytes with 64 players and 400 mods, body): "
              "%.2f ms CPU, %.2f ms wall (median of 31; target 5 ms beyond the HTTP round trips)\n",
              body.size(), cpu, wall);
  const double procs = median(31, cpuMs, [&] { (void)dsRunning(); });
  const double fetchOnly = median(31, cpuMs, [&] { (void)fetchDSStats(port, "code"); });
  const double parseOnly = median(31, cpuMs, [&] { (void)parseDSStats(body); });
  std::printf("  of which the process check: %.2f ms CPU (%zu processes on this machine)\n", procs,
              ov::platform::processImages().size());
  std::printf("  the feed fetched and parsed: %.2f ms CPU, of which the parse alone: %.2f ms CPU\n", fetchOnly, parseOnly);
  srv.stop();
  t.join();

  // a first Join waiting over 20 taken slots of 50 files each
  const fs::path game = dir / "game";
  for (int n = 1; n <= 20; ++n) {
    const fs::path slot = wsSlotDir(game, n);
    fs::create_directories(slot);
    ov::writeFileAtomic(slot / "careerSavegame.xml",
                        "<careerSavegame><settings><mapId>FS25_Farm.Farm</mapId></settings></careerSavegame>",
                        fs::perms(0644), false);
    for (int f = 1; f < 50; ++f) ov::writeFileAtomic(slot / ("file" + std::to_string(f) + ".xml"), "<x/>", fs::perms(0644), false);
  }
  fs::create_directories(game / "mods");
  {
    auto& st = ov::shell::state();
    std::scoped_lock l(st.mu);
    st.cfg.GameFolder = game.string();
  }
  ov::bridge::resetFolderCaches();
  auto& h = launcherHooks();
  h.plan = [](const ov::shell::Config&) {
    ov::bridge::LaunchPlan p;
    p.Kind = "exe";
    p.Target = "/bin/true";
    return p;
  };
  h.launch = [](const ov::bridge::LaunchPlan&) {};
  h.processes = []() -> std::optional<std::vector<std::string>> { return std::vector<std::string>{"FarmingSimulator2025Game.exe"}; };
  fs::remove_all(wsSlotDir(game, 20));
  (void)worldJoinFirstTime(game);  // records slot 20 as empty
  fs::create_directories(wsSlotDir(game, 20));
  for (int f = 0; f < 50; ++f) ov::writeFileAtomic(wsSlotDir(game, 20) / ("file" + std::to_string(f) + ".xml"), "<x/>", fs::perms(0644), false);
  std::string stage;
  const double poll = median(51, wallMs, [&] { stage = worldJoinProgress()["stage"]; });
  std::printf("worldJoinProgress, first Join waiting, 20 slots of 50 files: %.3f ms per poll (stage %s; median of 51; target 2 ms)\n",
              poll, stage.c_str());
  fs::remove_all(dir);
  return 0;
}
