/*
 * Sorts building kinds into houses and shops by exact string comparison, so an unlisted kind is
 * neither.
 */
#include "world/tile/kit/building_kinds.h"
namespace ov::tile {

bool w3IsHouse(const std::string& k) {
  return k == "house" || k == "detached" || k == "residential" || k == "semidetached_house" || k == "bungalow";
}
bool w3IsShopKind(const std::string& k) { return k == "retail" || k == "commercial" || k == "shop" || k == "supermarket"; }

}  // namespace ov::tile
