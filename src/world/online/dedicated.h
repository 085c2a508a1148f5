// The game's dedicated server hosted on this PC: finding its program and panel port,
// reading the panel's stats feed, and starting, restarting and stopping it.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "shell/config.h"
namespace ov::world {
namespace fs = std::filesystem;

inline constexpr const char* kServerImage = "dedicatedServer.exe";
inline constexpr const char* kServerGameImage = "FarmingSimulator2025Game.exe";

struct dsPlayer {
  std::string name;
  bool admin = false;
  int64_t uptime = 0;
};
struct dsMod {
  std::string name, title, version, author;
};
struct dsStats {
  std::string Name, Map, Version;
  int64_t Capacity = 0;
  std::vector<dsPlayer> Players;
  std::vector<dsMod> Mods;
  // name, map, version, capacity, players, mods (lists never missing)
  void addTo(nlohmann::ordered_json& out) const;
};

// One process of the list the host operations look at.
struct HostProc {
  int pid = 0;
  int ppid = 0;
  unsigned uid = 0;
  std::string image;  // base name of argv[0] ("dedicatedServer.exe" under Wine too)
};
// What hosting reaches outside itself; the tests put doubles in.
struct HostHooks {
  std::function<std::vector<HostProc>()> processes;  // throws when the list can't be read
  // Only the image names of the list (no owner reads: the checks of what runs); throws
  // when the list can't be read.
  std::function<std::vector<std::string>()> images;
  std::function<unsigned()> uid;                     // this user
  std::function<void(int pid)> kill;                 // ends one process
  std::function<void(const fs::path& exe)> start;    // throws "couldn't start the server program: %v"
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::string()> machine;                   // "" when the host name is unknown
  std::function<void(std::function<void()>)> spawn;       // a task of its own
  std::function<void(const std::string& address)> openPanel;
  std::function<std::chrono::steady_clock::time_point()> now;
};
HostHooks& hostHooks();
void resetHostHooks();

std::string dsExe(const shell::Config& c);
int dsPort(const std::string& exe);
bool procRunning(std::string_view image);
// Whether the server program and its game run, from one read of the process list.
struct dsRunningNow {
  bool panel = false, game = false;
};
dsRunningNow dsRunning();
std::string urlQueryEscape(std::string_view text);
dsStats parseDSStats(std::string_view body);  // throws ov::Error with the feed's failure
dsStats fetchDSStats(int port, const std::string& code);
void dsStart(const shell::Config& c);
void killImage(std::string_view image);
void dsStop();
std::pair<bool, std::string> dsDo(const std::string& order, const shell::Config& c);
}  // namespace ov::world
