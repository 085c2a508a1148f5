// The ground raster of a detail-3 tile: colour, ground class and feature bits per pixel,
// road distances and tree shade, and the class tables of the ground cover.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/ground/slope.h"
namespace ov::tile {

struct wtTileIn;
struct wtRoadIn;
struct wg3Paved;
struct wg3RoadEnds;
struct wg3Berm;

// Feature bits of the raster's mask.
enum : uint8_t {
  kG3Bld = 1,
  kG3Water = 2,
  kG3Park = 4,
  kG3Pitch = 8,
  kG3Court = 16,
  kG3Sea = 32,
  kG3Beach = 64,
  kG3Shingle = 128,
};

// Ground classes 0..11: cover mesh name, metres per texture repeat, palette colour.
inline constexpr int kG3Classes = 12;
struct wg3ClassInfo {
  const char* mesh;
  double repeat;
  double r, g, b;
};
const wg3ClassInfo& wg3Class(int cls);

struct wg3Ground {
  int S = 0;
  double size = 0;  // tile edge in metres
  double px = 0;    // pixels per metre
  // Where the raster lies in the world: its north-west corner (the tile's column and row
  // times its edge) and the height its heights are counted from (the tile's lowest).
  double ox = 0, oz = 0, oy = 0;
  ddsImage img;
  std::vector<uint8_t> cls;
  std::vector<float> corner, shade, rd;
  std::vector<uint8_t> mask;
  std::array<int64_t, kG3Classes> stats{};
  std::shared_ptr<wg3Paved> pv;
  std::shared_ptr<wg3RoadEnds> ends;  // the paved roads' free ends, set with pv
  bool foldP = false;
  std::shared_ptr<lx3Slope> sl;
  std::shared_ptr<wg3Berm> berm;

  // An empty raster of S × S pixels over a tile edge of size metres (rd 9 everywhere).
  static wg3Ground make(int S, double size);
  // ORs bit into the mask of every pixel whose centre lies inside the polygon (metres).
  void fill(const std::vector<std::array<double, 2>>& poly, uint8_t bit);
  // ORs bit into the mask of every pixel within r metres of the polyline (metres).
  void line(const std::vector<std::array<double, 2>>& pts, uint8_t bit, double r);
  // The pixel column or row of a coordinate in metres, clamped into the raster.
  int64_t pix(double v) const;
  size_t at(double x, double z) const { return size_t(pix(x)) + size_t(pix(z)) * size_t(S); }
  void count();  // recounts stats from cls
  // The texture coordinate at tile x (or z) of a texture repeating every H metres from the
  // world's origin, so that a neighbour's pattern goes on over the tile's edge: the tile's
  // offset taken within one repeat in double, so the float it is stored in keeps the
  // precision of the tile's own coordinates.
  double repeatX(double x, double H) const { return (std::fmod(ox, H) + x) / H; }
  double repeatZ(double z, double H) const { return (std::fmod(oz, H) + z) / H; }
};

struct wg3RGBd {
  double r = 0, g = 0, b = 0;
};
// Bilinear sample at pixel coordinates (pixel centres at +0.5), channels 0..255.
wg3RGBd wg3Bilinear(const ddsImage& img, double x, double y);
// Box reduction by the integer factor k (k < 2: the picture itself), alpha 255.
ddsImage wg3Half(const ddsImage& img, int k);

// The painting's working planes, per pixel: the road owning rd and its direction, the
// distance to the nearest other road and its direction, verge wear and the tree ring.
struct wg3PaintPlanes {
  std::vector<int32_t> owner;
  std::vector<float> dx, dz, sec, sdx, sdz, verge, ring;
  explicit wg3PaintPlanes(size_t n = 0)
      : owner(n, -1), dx(n, 0.f), dz(n, 0.f), sec(n, 9.f), sdx(n, 0.f), sdz(n, 0.f), verge(n, 0.f), ring(n, 0.f) {}
};
// The detail-3 ground raster of the tile painted at S pixels from the Hub picture,
// the map features and the tile's ground photo; keep, when given, receives the planes.
wg3Ground wg3Paint(const wtTileIn& t, const ddsImage& picture, int S, double mpu, wg3PaintPlanes* keep = nullptr);
// The six kinds of way on foot, by bicycle or on horseback (no carriageway; the ground's
// paths and the street trees read them the same).
bool wg3FootWay(const std::string& kind);
// The seven path kinds, those and the track: their verges wear and their strips are soil.
bool wg3PathKind(const std::string& kind);
// Whether the painting measures the road's distance (on the ground, of a sane width).
bool wg3RoadPainted(const wtRoadIn& r);

}  // namespace ov::tile
