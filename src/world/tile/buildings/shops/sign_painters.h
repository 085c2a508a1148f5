// Painters of the shops' cells on the shared building sheets: the shop-interior cells of
// the parts sheet and the jobs of the sign sheet (fascia boards, blades, air-conditioner
// and neon cells), the awning fabrics and the wall ads.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "world/tile/image_kit.h"
namespace ov::tile {
void w3DrawShopCell(w3Img& img, int64_t k);
// Jobs that paint disjoint regions of the sign sheet and may run at once.
std::vector<std::function<void()>> w3DrawSignSheet(w3Img& sheet);
void w3DrawFabrics(w3Img& sheet);
void w3DrawAds(w3Img& sheet);
}  // namespace ov::tile
