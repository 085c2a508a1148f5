// The building kinds the tier plan and the detail-3 buildings read.
#pragma once
#include <string>
namespace ov::tile {
// The building kinds the entry treats as houses and as shops.
bool w3IsHouse(const std::string& kind);
bool w3IsShopKind(const std::string& kind);
}  // namespace ov::tile
