// Base-prop spawn lines: one self-closing tile.xml element per prop.
#include "world/tile/streets/parking/base_props.h"

#include <cmath>
#include <cstdio>

#include "world/tile/i3d_writer.h"
namespace ov::tile {
std::string bp3Line(const std::string& kind, int64_t variant, double x, double y, double z, double fx, double fz) {
  const std::string k = xmlAttr(kind);
  char tail[256];
  std::snprintf(tail, sizeof tail, "\" v=\"%lld\" x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" ry=\"%.3f\"/>", (long long)variant, x, y,
                z, std::atan2(fx, fz));
  return "  <bp k=\"" + k + tail;
}
}  // namespace ov::tile
