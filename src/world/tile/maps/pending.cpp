// Map-picture operations the ground photo already calls; until the map pictures land the
// service says it has no world map, so no tile fetches a photo.
#include "world/tile/maps/aerial_source.h"
namespace ov::tile {
aerialFacts aerialInfoGround(const shell::Config&) { return {}; }
aerialPic aerialPicture(const std::filesystem::path&, const std::string&, int64_t, int64_t, int64_t,
                        const shell::Config&) {
  return {};
}
}  // namespace ov::tile
