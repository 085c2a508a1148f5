// The truck phone's media remote for players on the PC, and its music app over the
// folder the user chose for the game's music (atsMusicFiles is declared with the
// connector's neighbours: its music route serves the same list).
#pragma once
#include <cstddef>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include <string>
#include <utility>
namespace ov::ats {
// "atsMediaCmd": {"ok":true}; throws the PC media control's text.
nlohmann::json atsXMediaCmd(const std::vector<bridge::Field>& fields);
// "atsMusic".
nlohmann::json atsXMusic(const std::vector<bridge::Field>& fields);
inline constexpr size_t kMusicFiles = 2000, kMusicEntries = 100000;
inline constexpr int kMusicCacheS = 60;
void atsMusicForgetForTest();

// The game music folder and its audio files (sorted full paths).
std::pair<std::string, std::vector<std::string>> atsMusicFiles();
}  // namespace ov::ats
