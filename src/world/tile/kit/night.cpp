// The night record of a detail-3 tile and its recorders (kit/night.h); the passes that
// turn the record into output are the finish's (finish/night.cpp).
#include "world/tile/kit/night.h"

#include <fmt/format.h>
#include <utility>

namespace ov::tile {

bool wu3On(const wtTileIn& t) {
  auto u = t.BaseTex.find("_ultra");
  return t.detail() > 2 && u != t.BaseTex.end() && u->second == "1";
}

wu3Tile* wu3TileOf(const wtTileIn& t, wl2Out& out) {
  if (t.detail() < 3) return nullptr;
  if (!out.ex) {
    out.ex = std::make_shared<wu3Tile>();
    out.ex->ultra = wu3On(t);
    out.ex->cap = out.ex->ultra ? 260 : 70;
  }
  return out.ex.get();
}

void wu3MarkDense(wu3Tile& ex, bool dense) { ex.dense = dense; }

// The buildings framework moves the held rooftop lines into tile.xml when it finishes.
std::vector<std::string> wu3TakeProps(wu3Tile& ex) { return std::exchange(ex.props, {}); }

void roofProp(wu3Tile* x, int k, double ry, w3V3 p) {
  if (!x || x->props.size() >= 3000) return;
  x->props.push_back(fmt::format("  <roofAC x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" ry=\"{:.3f}\" k=\"{}\"/>", p[0], p[1], p[2], ry, k));
}

void wash(wu3Tile* x, const w3F& f, double a0, double a1, double y0, double y1, double off, w3V3 n) {
  if (!x || a1 - a0 < 0.2 || y1 - y0 < 0.2) return;
  x->washes.push_back({{f.at(a0, y0, off), f.at(a1, y0, off), f.at(a1, y1, off), f.at(a0, y1, off)}, n});
}

void halo(wu3Tile* x, const w3F& f, double a0, double a1, double y0, double y1, double off) {
  if (!x) return;
  x->halos.push_back({{f.at(a1, y0, off), f.at(a0, y0, off), f.at(a0, y1, off), f.at(a1, y1, off)}, {f.nx, 0, f.nz}});
}

}  // namespace ov::tile
