// The generation-2 building builder's pieces: walls, roofs, the wall atlas and the
// small architectural parts.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "world/tile/gen2/passes.h"
#include "world/tile/kit/building_limits.h"
namespace ov::tile {

// One generation-2 building as its detail parts see it.
struct wl2BldIn {
  std::string kind, fac, roof;
  std::vector<wl2P> poly;  // counter-clockwise, metres
  double base = 0, lo = 0, top = 0, floorH = 3;
  int64_t levels = 1, doorWall = -1, variant = 0, bi = 0;
  bool plain = false;
  int64_t detail = 0;
};

// Facade row of the wall atlas: siding 0, brick 1, plaster 2, glass 3, others 0.
int64_t wl2FacadeRow(const std::string& fac);

void wl2MetalWalls(const wl2GetFn& get, const std::vector<wl2P>& poly, double base, double top);
void wl2Roof(const wl2GetFn& get, const std::string& roofShape, const std::string& fac, const std::vector<wl2P>& poly,
             int64_t row, double top, int64_t variant);

void wl2BuildingDetail(const wl2GetFn& get, const wl2BldIn& b);
using wl2WallAt = std::function<wl2P(double a, double b)>;
void wl2Storefront(const wl2GetFn& get, const wl2WallAt& P, double L, double yaw, double nx, double nz,
                   const wl2BldIn& b);
void wl2HouseFront(const wl2GetFn& get, const wl2WallAt& P, double L, double yaw, const wl2BldIn& b);
void wl2BoxUV(wsMesh& m, int64_t row, double cx, double cy, double cz, double hx, double hy, double hz, double yaw);
ddsImage wl2GlassTexture();
ddsImage wl2BandTexture(bool stripes, std::array<std::array<uint8_t, 3>, 4> colours);

}  // namespace ov::tile
