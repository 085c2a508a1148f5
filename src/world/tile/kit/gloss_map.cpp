/*
 * Fills a 4 × 4 image, one BC1 block, with a single colour and encodes it.
 */
#include "world/tile/kit/gloss_map.h"

#include "world/tile/kit/dds.h"
namespace ov::tile {

std::string wfGlossDDS() {
  ddsImage g(4, 4);
  for (size_t i = 0; i < g.Pix.size(); i += 4) g.Pix[i] = 34, g.Pix[i + 1] = 240, g.Pix[i + 2] = 0, g.Pix[i + 3] = 255;
  return encodeDDSBC1(g, 1);
}

}  // namespace ov::tile
