// The road-life attributes of a road line.
#include "world/tile/i3d_writer.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/tile_input.h"
namespace ov::tile {

std::string rl3RoadXML(const wtTileIn& t, int64_t i) {
  if (t.detail() < 3 || i < 0 || uint64_t(i) >= t.Roads.size()) return "";
  std::string s;
  if (t.RL) {
    // Several texts for one road: the first one is written.
    for (const auto& b : t.RL->RB)
      if (b.I == i && !b.R.empty()) {
        s += " br=\"" + xmlAttr(b.R) + "\"";
        break;
      }
    for (const auto& c : t.RL->RC)
      if (c.I == i) {
        s += " cz=\"1\"";
        break;
      }
  }
  const std::string& k = t.Roads[size_t(i)].Kind;
  if (k == "motorway" || k == "trunk") s += " rs=\"1\"";
  return s;
}

}  // namespace ov::tile
