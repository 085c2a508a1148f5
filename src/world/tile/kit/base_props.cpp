// Base-prop spawn lines: one self-closing tile.xml element per prop.
#include "world/tile/kit/base_props.h"

#include <cmath>
#include <cstdio>

#include "world/tile/kit/i3d_writer.h"
namespace ov::tile {
// The kind is escaped and joined outside the fixed buffer, so its length cannot truncate the
// numbers. The heading is 0 along +z and 1.571 along +x; (fx, fz) need not be unit length.
std::string bp3Line(const std::string& kind, int64_t variant, double x, double y, double z, double fx, double fz) {
  const std::string k = xmlAttr(kind);
  char tail[256];
  std::snprintf(tail, sizeof tail, "\" v=\"%lld\" x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" ry=\"%.3f\"/>", (long long)variant, x, y,
                z, std::atan2(fx, fz));
  return "  <bp k=\"" + k + tail;
}

std::string bp3LineWD(const std::string& kind, int64_t variant, int64_t wd, double x, double y, double z, double fx,
                      double fz) {
  std::string s = bp3Line(kind, variant, x, y, z, fx, fz);
  // Relies on bp3Line ending in exactly these two characters.
  s.resize(s.size() - 2);  // before "/>"
  return s + " wd=\"" + std::to_string(wd) + "\"/>";
}

int64_t bp3PickupDay(const std::string& name, int64_t i) {
  const std::string text = name.empty() ? "#" + std::to_string(i) : name;
  // A 32-bit FNV-1a hash with intended wraparound, so a name keeps its day, 1 to 5, between runs;
  // i counts only for nameless entries.
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return int64_t(h % 5) + 1;
}
}  // namespace ov::tile
