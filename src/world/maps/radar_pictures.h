// Radar pictures: map tiles stamped with the time of their radar frame, stored as DDS
// in a folder per frame below world/radar; only the two newest frames stay.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include "shell/config.h"
namespace ov::tile {
namespace fs = std::filesystem;

inline constexpr int kRadarMaxZoom = 12;
inline constexpr int kRadarKeep = 2;

fs::path worldRadarRoot(const fs::path& gameFolder);
// One radar tile from the Hub: its bytes (none for a 404) and the frame time of the
// X-OV-Radar-Time header (0 when missing or not a number). Throws "server said %d"
// for other statuses, "no server set" or the transport's error. Replaceable.
struct RadarPicture {
  std::optional<std::string> bytes;
  int64_t time = 0;
};
using RadarFetchFn = std::function<RadarPicture(int64_t z, int64_t x, int64_t y, const shell::Config& c)>;
extern RadarFetchFn worldRadarFetch;
RadarPicture worldRadarFetchHTTP(int64_t z, int64_t x, int64_t y, const shell::Config& c);
// Removes, with their contents, the frame folders (real folders named by a decimal
// number) after the `keep` greatest; files, links and other names are never touched.
int worldRadarSweep(const fs::path& gameFolder, int keep);
// Forgets the newest frame time seen (tests).
void radarPicturesReset();
}  // namespace ov::tile
