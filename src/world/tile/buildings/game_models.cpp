// The parts of the game-model placement the buildings framework owns: which models
// stand nearby, the model's tile.xml line and the shell getter.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/kit/i3d_writer.h"
namespace ov::tile {

std::vector<std::string> gbAvoid(const wl2Out& out, const std::vector<wl2P>& poly) {
  std::vector<std::string> ids;
  if (out.gbNear.empty()) return ids;
  // An empty footprint measures from (0, 0).
  double cx = 0, cz = 0;
  for (const auto& p : poly) cx += p[0], cz += p[1];
  const double n = double(std::max<size_t>(1, poly.size()));
  cx /= n, cz /= n;
  for (const auto& g : out.gbNear)
    if (std::hypot(g.x - cx, g.z - cz) <= 32) ids.push_back(g.id);
  return ids;
}

std::string gbLine(const gbModel& m, double x, double z, double ry, double s, double y) {
  return fmt::format("  <gb p=\"{}\" x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" ry=\"{:.4f}\" s=\"{:.3f}\"/>", xmlAttr(m.path), x,
                     y, z, ry, s);
}

wl2GetFn gbGet(const wl2GetFn& get) {
  return [get](const std::string& name, const std::string& tex, const std::string& spec, bool, bool shadows,
               int64_t clip) { return get(name + "_gb", tex, spec, false, shadows, clip); };
}

}  // namespace ov::tile
