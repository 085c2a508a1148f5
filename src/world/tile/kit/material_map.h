// The material map: the working picture of every physically based sheet. Per pixel a
// colour, a height, smoothness, metalness, ambient occlusion and a no-cavity flag,
// painted in parallel rows by a pure per-pixel painter, then turned into the three
// textures of a game material (diffuse, tangent-space normal, gloss) and their wet
// variants. The streets, ground and barrier stages paint their own sheets in it too.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {

// One pixel from a painter. ao <= 0 means "no occlusion" and is stored as 255.
struct m3Px {
  w3RGB c;
  double h = 0;   // metres, larger is higher
  double s = 0;   // smoothness 0..1
  double m = 0;   // metalness 0..1
  double ao = 0;  // ambient occlusion 0..1
  bool noCav = false;
};

// Largest map side that is allocated; a larger request gives an empty map.
inline constexpr int kM3MaxSide = 16384;
// Maps up to this many pixels encode their three files at once; larger ones one at a time.
inline constexpr int64_t kM3ParallelEncode = 8388608;

struct m3Map {
  int W = 0, H = 0;
  double pxU = 1;                    // pixels per metre across
  std::function<double(int)> pxV;    // pixels per metre down, per row
  bool wrapX = true, wrapY = true;   // neighbours wrap (true) or clamp at the edges
  std::vector<uint8_t> col;          // 3 per pixel, rows from the top
  std::vector<float> h;              // 1 per pixel
  std::vector<uint8_t> sm;           // smoothness, metalness, occlusion, no-cavity flag

  // Paints rows y0..y1-1; coord(x, y) gives (u, v), painter(x, y, u, v) the pixel.
  // Rows run on the m3Par workers; each pixel is written once.
  template <class Coord, class Painter>
  void drawRows(int y0, int y1, const Coord& coord, const Painter& paint);
  template <class Painter>
  void draw(const Painter& paint) {
    drawRows(0, H, [this](int x, int y) { return std::pair<double, double>((x + 0.5) / pxU, (y + 0.5) / pxV(y)); },
             paint);
  }
  void set(int x, int y, const m3Px& p);
  // Scales every colour byte so that each channel's mean comes to the target's.
  void matchMean(const w3RGB& target);
  void copyRow(int dst, int src);

  int nx(int c) const;  // neighbour column, wrapped or clamped
  int ny(int r) const;  // neighbour row
  float hAt(int x, int y) const { return h[size_t(ny(y)) * size_t(W) + size_t(nx(x))]; }

  ddsImage diffuse() const;
  ddsImage normal(double slopeLimit) const;
  ddsImage gloss(int f, int r, double d) const;
  std::vector<float> boxBlur(int r) const;
  std::vector<float> wetMask(int r) const;
  // name, name + "_n", name + "_g"
  wtFiles encode(const std::string& name, int gf, int cavR, double cavD, double slopeLimit) const;
  // name + "_wd", name + "_wg"
  wtFiles encodeWet(const std::string& name, int gf, int cavR) const;
};

m3Map newM3Map(int W, int H, double pxU, double pxV);

template <class Coord, class Painter>
void m3Map::drawRows(int y0, int y1, const Coord& coord, const Painter& paint) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, H);
  m3Par(y0, y1, [&](int64_t yy) {
    const int y = int(yy);
    for (int x = 0; x < W; x++) {
      const std::pair<double, double> uv = coord(x, y);
      set(x, y, paint(x, y, uv.first, uv.second));
    }
  });
}

}  // namespace ov::tile
