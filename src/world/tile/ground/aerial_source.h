// The map-picture service as the ground photo of a detail-3 tile reads it: the cached
// map facts and one 256-pixel source picture through the raw-picture cache. The World's
// map pictures put themselves in at start-up (installGroundPhotoSource); until then the
// fetch's hooks say there is no world map.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "world/tile/kit/dds.h"
namespace ov::shell {
struct Config;
}
namespace ov::tile {
struct aerialFacts {
  bool on = false;
  std::string attribution;
  bool ground = false;
  std::string error;  // not empty: the facts could not be had
};
// A 256 × 256 picture, none without an error (no such picture), or an error.
struct aerialPic {
  std::optional<ddsImage> pic;
  std::string error;
};
}  // namespace ov::tile
