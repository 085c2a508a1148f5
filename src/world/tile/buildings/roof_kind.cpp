// Mapped colour texts and the flat-roof kind of a building from its mapped roof colour
// or the ground photo.
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/ground/ground_ops.h"
namespace ov::tile {

wta3Colour w3HexRGB(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return {};
  double v[3];
  for (int k = 0; k < 3; k++) {
    int x = 0;
    for (int j = 1; j <= 2; j++) {
      const char c = s[size_t(2 * k + j)];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return {};
      x = x * 16 + d;
    }
    v[k] = x;
  }
  return {true, v[0], v[1], v[2]};
}

int64_t w3B::flatKind() const {
  wta3Colour c = w3HexRGB(in.rcol);
  if (!c.ok) c = wta3RoofColour(in.photo, poly);
  if (!c.ok) return -1;
  const double L = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  if (L < 78) return 1;
  if (L >= 198) return 2;
  if (L >= 150 && c.r - c.b < 8) return 3;
  return 0;
}

}  // namespace ov::tile
