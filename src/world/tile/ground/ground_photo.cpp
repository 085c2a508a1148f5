// The tile's ground photo, as every photo-reading stage sees it.
#include <cmath>

#include "world/tile/kit/dds.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
std::optional<wta3Photo> wta3PhotoOf(const wtTileIn& t, double mpu) {
  const ddsImage& a = t.Aer;
  if (!(mpu > 0) || !(double(t.Units) > 0) || a.W != a.H || a.W < 64) return std::nullopt;
  if (a.Pix.size() < size_t(a.W) * size_t(a.H) * 4) return std::nullopt;  // not a whole picture
  return wta3Photo{&a, double(a.W) / (double(t.Units) * mpu)};
}

wta3Photo::Colour wta3Photo::at(double x, double z) const {
  const double cx = std::floor(x * px), cz = std::floor(z * px);
  // Also refuses NaN: no comparison with it holds.
  if (!img || !(cx >= 0 && cz >= 0 && cx < double(img->W) && cz < double(img->H))) return {};
  const uint8_t* p = img->at(int(cx), int(cz));
  return {true, double(p[0]), double(p[1]), double(p[2])};
}
}  // namespace ov::tile
