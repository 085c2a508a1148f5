// The road-life attributes of a road line.
#include <algorithm>

#include "world/tile/kit/i3d_writer.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

std::string rl3RoadXML(const wtTileIn& t, int64_t i) {
  if (t.detail() < 3 || i < 0 || uint64_t(i) >= t.Roads.size()) return "";
  std::string s;
  if (t.RL) {
    // Several texts for one road: the first one is written.
    // The lists are read to kRlMaxRecords, as the street pass reads the closures.
    const auto& RB = t.RL->RB;
    const auto& RC = t.RL->RC;
    for (size_t j = 0; j < std::min(RB.size(), kRlMaxRecords); ++j)
      if (const auto& b = RB[j]; b.I == i && !b.R.empty()) {
        s += " br=\"" + xmlAttr(b.R) + "\"";
        break;
      }
    for (size_t j = 0; j < std::min(RC.size(), kRlMaxRecords); ++j)
      if (RC[j].I == i) {
        s += " cz=\"1\"";
        break;
      }
  }
  const std::string& k = t.Roads[size_t(i)].Kind;
  if (k == "motorway" || k == "trunk") s += " rs=\"1\"";
  return s;
}

}  // namespace ov::tile
