// Stations mixed in the browser by the Hub's OV Razaz Uvure web app and sent straight to
// this program: one long Ogg Vorbis song in the game's library plus its song list.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "base/http.h"
#include "media/library.h"
#include "shell/config.h"
namespace ov::media {
namespace fs = std::filesystem;

// The family's public website, whose pages may send stations as well as the user's Hub.
inline constexpr std::string_view kFamilySite = "https://ostrevane.net";

struct MixSong {
  double start = 0, end = 0;  // NaN when the post gave no number
  std::string title, artist, album, cover;  // cover: the name of a cover part ("c3")
};

// Whether a station may come from a page of that origin.
bool musicOriginOK(std::string_view origin, const shell::Config& cfg);

// Stores the station and its song list; covers maps part names ("c0") to picture bytes.
// Throws ov::BadErr with the user's words, ov::Error for file system faults.
MusicSong importMix(const fs::path& gameFolder, std::string_view name, const std::vector<MixSong>& songs,
                    const std::map<std::string, std::string>& covers, double length, std::string_view station);

// The route /api/music/mix (any method: its own origin rule and preflight).
void musicMixAPI(const http::Request& req, http::Response& res);
}  // namespace ov::media
