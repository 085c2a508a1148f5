// The greens of generation-2 tiles asked for with greens: the 4 m grass line and the lawn
// mesh below detail 3, flower beds and pots at every detail. The context answers where
// roads, buildings, water and lawn are.
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtTileIn;
struct wtGround;

struct wgRoad {
  std::vector<wl2P> p;
  double hw = 0;
  std::array<double, 4> b{};  // min x, min y, max x, max y, grown by hw + 4
};
struct wgBld {
  std::vector<wl2P> poly;  // counter-clockwise
  std::array<double, 4> b{};
  std::string kind;
  double area = 0;
  int64_t lv = 0;
  double h = 0;
};
using wgKey = std::pair<int64_t, int64_t>;

struct wgCtx {
  const wtTileIn* t = nullptr;
  const wtGround* g = nullptr;
  double size = 0;
  std::optional<ddsImage> img;
  std::vector<wgRoad> roads;
  std::map<wgKey, std::vector<size_t>> rb;
  std::vector<wgBld> blds;
  std::map<wgKey, std::vector<size_t>> bb;
  std::vector<std::vector<wl2P>> water;

  double roadGap(double x, double y) const;
  std::pair<int, double> nearRoad(double r, double x, double y) const;
  bool inBuilding(double m, double x, double y) const;
  bool grassy(double x, double y) const;
  std::pair<int, double> frontWall(const wgBld& b) const;
  bool freeB(double road, double bld, double x, double y) const;
  bool inWater(double x, double y) const;
};
wgCtx wgNewCtx(const wtTileIn& t, const wtGround& g, double mpu);
bool wgInPoly(const std::vector<wl2P>& poly, double x, double y);
std::array<double, 4> wgBox(const std::vector<wl2P>& poly, double pad);
std::string wgGrassLine(const wgCtx& ctx);
void wgLawnCover(const wgCtx& ctx, const NewMeshFn& get, wl2Out& out);
ddsImage wgLawnTexture();

// Beds into m (the "flowerBeds" mesh) and pot lines of tile.xml into pots.
void wgFlowers(const wgCtx& ctx, wsMesh& m, std::vector<std::string>& pots);
// A straight bed whose front runs from (x0, y0) to (x1, y1), reaching depth metres along
// the unit direction (nx, ny); v offsets its texture. False, adding nothing, when it
// does not fit.
bool wgBedStrip(const wgCtx& ctx, wsMesh& m, double nx, double ny, double depth, double v, double x0, double y0, double x1,
                double y1);
void wgBedRound(const wgCtx& ctx, wsMesh& m, double r, double phase, double x, double y);
// The kerb faces of a bed outline, from just below the ground up to top.
void wgSides(const wgCtx& ctx, wsMesh& m, const std::vector<wl2P>& ring, double top);
ddsImage wgFlowerTexture();
}  // namespace ov::tile
