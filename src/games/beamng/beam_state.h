// The one lock of the BeamNG bridge and the state it guards. File and network work never
// runs under it.
#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <filesystem>
namespace ov::beamng {

struct BeamState {
  std::mutex mu;
  // Token in memory ("" until first use) and whether each user folder holds it.
  std::string token;
  std::map<std::string, bool> tokenWrites;
  // Folder cache; no list yet differs from an empty list.
  std::optional<std::vector<std::filesystem::path>> dirs;
  std::chrono::steady_clock::time_point dirsAt{};
  // Listening state.
  std::string listenAddr, listenError;
  int listenPort = 0;
  // Phone activity.
  std::optional<std::chrono::system_clock::time_point> seen;
  std::string level, vehicle;
  // POST rate bucket.
  double bucket = 0;
  std::optional<std::chrono::steady_clock::time_point> bucketAt;
  // Open change-feed streams.
  int listeners = 0;
};
BeamState& beamState();
}  // namespace ov::beamng
