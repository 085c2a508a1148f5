// Road, sidewalk, wall and roof pictures of generation-2 tiles, painted per pixel
// from fixed noise seeds: the same name always gives the same bytes.
#include <cmath>
#include <string>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {

double txNoise(int64_t x, int64_t y, int64_t s) { return wtNoise(x, y, s); }

void txPut(ddsImage& im, int x, int y, double r, double g, double b) {
  uint8_t* p = im.at(x, y);
  p[0] = clampU8(r);
  p[1] = clampU8(g);
  p[2] = clampU8(b);
  p[3] = 255;
}

struct RoadLook {
  std::string base;
  bool worn = false, white = false;
};

// Takes the "_wh" and "_w" markers off a name and keeps them as flags. "_wh" has to go first:
// "road2_w_wh" becomes "road2_w", which then ends in "_w", giving base "road2" with both flags
// set. Tested the other way round, "_w" would stay in the base and no paint rule would match it.
RoadLook roadLook(std::string name) {
  RoadLook l;
  if (auto at = name.find("_wh"); at != std::string::npos) {
    name.erase(at, 3);
    l.white = true;
  }
  if (name.size() >= 2 && name.compare(name.size() - 2, 2, "_w") == 0) {
    name.resize(name.size() - 2);
    l.worn = true;
  }
  l.base = std::move(name);
  return l;
}

struct Rgb {
  double r, g, b;
};

}  // namespace

ddsImage wl2SidewalkTexture() {
  ddsImage im(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      double v = 176 + 16 * (txNoise(x, y, 21) - 0.5);
      // Rows 0 and 32 and columns 60 to 63 are darkened as joints; a pixel on both loses 40 only
      // once.
      if (y % 32 == 0 || x >= 60) v -= 40;
      txPut(im, x, y, v, v - 2, v - 6);
    }
  return im;
}

ddsImage wl2WallTexture(const std::string& kind) {
  ddsImage im(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      double b = txNoise(x, y, 7) - 0.5;
      Rgb c;
      if (kind == "brick") {
        c = {142 + 24 * b, 74 + 14 * b, 58 + 10 * b};
        // Odd courses shift by half of the eight-pixel brick: upright joints fall at x = 0, 8, 16
        // and so on for y = 0 to 2, and at x = 4, 12, 20 for y = 4 to 6.
        int off = (y / 4) % 2 == 1 ? 4 : 0;
        if (y % 4 == 3 || (x + off) % 8 == 0) c = {186, 178, 164};
      } else if (kind == "metal") {
        c = {150 + 6 * b, 156 + 6 * b, 160 + 6 * b};
        if (x % 6 == 0 || x % 6 == 1) c = {c.r - 28, c.g - 28, c.b - 28};
      } else if (kind == "siding") {
        c = {214 + 8 * b, 208 + 8 * b, 194 + 8 * b};
        if (y % 5 == 0) c = {c.r - 34, c.g - 34, c.b - 34};
      } else {
        c = {204 + 10 * b, 194 + 10 * b, 176 + 10 * b};
      }
      // Laid over the finished wall colour, so no joint shows through the window. One-pixel bars
      // at x = 32 and y = 28 split it into four panes.
      if (kind != "metal" && x >= 20 && x <= 43 && y >= 14 && y <= 41) {
        bool frame = x == 20 || x == 32 || x == 43 || y == 14 || y == 28 || y == 41;
        c = frame ? Rgb{228, 226, 220} : Rgb{52, 64, 78};
      }
      txPut(im, x, y, c.r, c.g, c.b);
    }
  return im;
}

ddsImage wl2RoofTexture(const std::string& kind) {
  ddsImage im(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      double b = txNoise(x, y, 31) - 0.5;
      if (kind == "metal") {
        double c = 120 + 8 * b;
        if (x % 8 == 0 || x % 8 == 1) c -= 26;
        txPut(im, x, y, 0.78 * c, 0.9 * c, c);
      } else {
        double c = 74 + 22 * b;
        // Each course of eight rows moves its joints by five of the ten columns, so they
        // alternate: x = 0, 10, 20 in course 0 and x = 5, 15, 25 in course 1.
        if (y % 8 == 0 || (x + 5 * (y / 8)) % 10 == 0) c -= 22;
        txPut(im, x, y, 1.05 * c, 0.95 * c, 0.9 * c);
      }
    }
  return im;
}

ddsImage wl2RoadTexture(const std::string& name) {
  const RoadLook look = roadLook(name);
  const std::string& base = look.base;
  const bool loose = base == "gravel2" || base == "dirt2";
  const Rgb white{232, 232, 226}, yellow{226, 176, 38};
  const Rgb centre = look.white ? white : yellow;
  // Paint bands per look: (edge at U = 0, edge at U = 1), as colours; further lines below.
  enum class Edge { none, white, centre };
  // A base that no rule below names, such as "road_res", keeps both edges at none and comes out as
  // asphalt without lines.
  Edge e0 = Edge::none, e1 = Edge::none;
  if (base == "road2" || base == "road4" || base == "road2d" || base == "road_lane") e0 = e1 = Edge::white;
  if (base == "road2ow" || base == "road_mw") {
    e0 = Edge::centre;
    e1 = Edge::white;
  }
  ddsImage im(256, 512);
  // Rows in parallel: each pixel depends on its position only and each row has one writer.
  m3Par(0, 512, [&](int64_t row) {
    const int y = int(row);
    for (int x = 0; x < 256; x++) {
      double U = (x + 0.5) / 256, V = y / 512.0;
      double n1 = txNoise(x, y, 41);
      Rgb c;
      if (loose) {
        double F = 150 + 60 * (n1 - 0.5);
        if (std::fabs(U - 0.3) < 0.07 || std::fabs(U - 0.7) < 0.07) F -= 20;
        c = base == "dirt2" ? Rgb{0.82 * F, 0.66 * F, 0.48 * F} : Rgb{F, 0.9 * F, 0.74 * F};
      } else {
        // The integer divisions give each block of 7 by 7 pixels one noise value, which lays
        // coarse blotches under the per-pixel grain.
        double G = 60 + 16 * (n1 - 0.5) + 10 * (txNoise(x / 7, y / 7, 43) - 0.5);
        if (std::fabs(U - 0.27) < 0.06 || std::fabs(U - 0.73) < 0.06) G -= 5;
        c = {G, G, G + 3};
        if (look.worn) {
          c = {c.r + 20, c.g + 20, c.b + 18};
          if (txNoise(x / 23, y / 31, 47) > 0.9) c = {c.r - 10, c.g - 10, c.b - 9};
          if (txNoise(x / 2, y / 2, 49) > 0.993) c = {c.r - 30, c.g - 30, c.b - 30};
        }
      }
      // Paint coverage, one value per block of 3 by 5 pixels when worn. At 0.75, a paint value of
      // 232 over asphalt at 80 gives 80 + 152 * 0.75 = 194, so the surface shows through.
      double u = look.worn ? 0.75 + 0.25 * txNoise(x / 3, y / 5, 51) : 1;
      auto paint = [&](const Rgb& p) { c = {c.r + (p.r - c.r) * u, c.g + (p.g - c.g) * u, c.b + (p.b - c.b) * u}; };
      auto edge = [&](Edge e) {
        if (e == Edge::white) paint(white);
        else if (e == Edge::centre) paint(centre);
      };
      // Rows 0 to 127 of 512: one dash and a gap three times as long, so the picture repeated
      // along V gives an even dashed line.
      const bool dash = V < 0.25;
      auto near = [&](double at, double half) { return std::fabs(U - at) < half; };
      // These bounds hit columns 6 to 9; the other edge mirrors them at 246 to 249.
      if (U > 0.022 && U < 0.04) edge(e0);
      if (U > 0.96 && U < 0.978) edge(e1);
      if (base == "road2") {
        if (dash && near(0.5, 0.009)) paint(centre);
      } else if (base == "road4") {
        // Columns 124 to 126 and 129 to 131: a double line with two bare columns between.
        if (near(0.491, 0.005) || near(0.509, 0.005)) paint(centre);
        if (dash && (near(0.25, 0.006) || near(0.75, 0.006))) paint(white);
      } else if (base == "road2d") {
        if (near(0.488, 0.007) || near(0.512, 0.007)) paint(centre);
      } else if (base == "road2ow") {
        if (dash && near(0.5, 0.009)) paint(white);
      } else if (base == "road_mw") {
        if (dash && (near(0.355, 0.006) || near(0.645, 0.006))) paint(white);
      }
      txPut(im, x, y, c.r, c.g, c.b);
    }
  });
  return im;
}

}  // namespace ov::tile
