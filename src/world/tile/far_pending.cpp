// Far-view operations the tile framework already calls; not built yet.
#include "world/tile/far_view.h"
#include "base/error.h"
#include "base/text.h"
#include "world/tile/dds.h"
namespace ov::tile {
void handleWorldFar(const std::filesystem::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) {
  throw Error("unknown request " + goQuote(req.Kind));
}
void handleWorldFarBld(const std::filesystem::path&, bridge::Response&, const shell::Config&,
                       const bridge::Request& req) {
  throw Error("unknown request " + goQuote(req.Kind));
}
// A flat mid gloss until the far view brings its own map.
std::string wfGlossDDS() {
  ddsImage g(4, 4);
  for (size_t i = 0; i < g.Pix.size(); i += 4) g.Pix[i] = g.Pix[i + 1] = g.Pix[i + 2] = 128, g.Pix[i + 3] = 255;
  return encodeDDS(g, 1);
}
}  // namespace ov::tile
