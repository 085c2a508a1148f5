// BeamNG's own screenshots and the PC user's music for the phone's gallery and player,
// and the cached JPEG thumbnails the game phones ask for.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/image.h"
#include "shell/config.h"
namespace ov::beamng {
namespace fs = std::filesystem;

struct BeamShot {
  std::string name;  // below the screenshots folder, "/" separated
  int64_t size = 0;
  int64_t time = 0;  // Unix milliseconds
};
inline constexpr size_t kMaxShots = 300;
// The screenshots of every BeamNG user folder (the first folder wins a name), newest first.
std::vector<BeamShot> listShots(const shell::Config& settings);
nlohmann::json shotsJSON(const std::vector<BeamShot>& shots);

// The picture shrunk to width by box averaging, opaque; the picture itself when it is
// not wider than width.
Picture scaleDown(const Picture& src, int width);
// The cache folder of thumbnails, shared with the truck game's phone.
fs::path beamThumbDir();
// The thumbnail's file name: FNV-1a 64 of the path as given, size, Unix seconds, width.
std::string thumbName(std::string_view path, int64_t size, int64_t mtimeSeconds, int width);
// The path of a JPEG thumbnail of the picture at that width, made on first use.
// Throws ov::Error (the file-system or decoding reason).
fs::path shotThumb(const fs::path& path, int width);
// The width the query's w asks for, or fallback outside 64 to 1280.
int thumbWidth(std::string_view w, int fallback);

struct BeamSong {
  int i = 0;
  std::string title, artist, album;
  int64_t size = 0;
  fs::path path;  // never sent
};
inline constexpr size_t kMaxSongs = 3000;
// The content type of an audio file by its extension; "" when it is not a song.
std::string audioType(const fs::path& p);
// The user's music folders that exist.
std::vector<fs::path> musicDirs();
std::vector<BeamSong> scanMusic(const std::vector<fs::path>& folders);
// The song list, rescanned when the kept one is older than 60 s (an empty one is not kept).
std::vector<BeamSong> musicList(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
void resetMusicCache();
nlohmann::json songsJSON(const std::vector<BeamSong>& songs);

}  // namespace ov::beamng
