// The ground photo fetch of a detail-3 tile, its process-wide photo-on flag and the
// stale test of a cached tile, with the pieces tests replace.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "world/tile/ground/stages.h"
#include "world/tile/ground/aerial_source.h"
namespace ov::tile {
struct wta3FetchHooks {
  std::function<aerialFacts(const shell::Config&)> info = [](const shell::Config&) { return aerialFacts{}; };
  std::function<aerialPic(const std::filesystem::path&, const std::string&, int64_t, int64_t, int64_t,
                          const shell::Config&)>
      picture = [](const std::filesystem::path&, const std::string&, int64_t, int64_t, int64_t,
                   const shell::Config&) { return aerialPic{}; };
  std::chrono::milliseconds wait{40000};           // the one timer of a fetch
  std::function<void(std::function<void()>)> start;  // runs a worker task; empty: a detached thread
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};
// The hooks every fetch and stale test use; tests set them and put them back.
wta3FetchHooks& wta3Hooks();
bool wta3LastOn();
void wta3SetLastOn(bool on);  // tests
// The picture-set key: FNV-1a 32 of the attribution in base 36.
std::string wta3Key(const std::string& attribution);
// Copies src into dst with src's top-left pixel at (x0, y0), at most 256 × 256 pixels.
void wta3Paste(ddsImage& dst, const ddsImage& src, int x0, int y0);
}  // namespace ov::tile
