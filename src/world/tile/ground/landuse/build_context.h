// The per-tile context every land builder works in: the tile, its height grid and
// ground raster, the land meshes (made on first use), the gathered effects and the
// counts of built objects.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/geometry_kit.h"
#include "world/tile/ground/landuse/effects.h"
#include "world/tile/stage_types.h"
namespace ov::tile {
struct wtTileIn;
struct wtGround;
struct wg3Ground;
struct wsMesh;

struct lx3Build {
  const wtTileIn& t;
  double mpu = 0;
  const wtGround& g;
  const wg3Ground* w = nullptr;  // none: every footprint is clear
  double size = 0;               // tile edge in metres
  std::shared_ptr<wsMesh> solid, deco, plants, piste, sign;
  NewMeshFn next;
  std::shared_ptr<wsMesh> gbSolid, gbDeco;
  lx3FX fx;
  std::vector<std::string> signs;          // park names, one per row of the sign picture
  std::map<std::string, int64_t> counts;   // built objects by kind

  lx3Build(const wtTileIn& tile, double metresPerUnit, const wtGround& ground, const wg3Ground* raster,
           NewMeshFn maker);

  // "lx3Farm" (with collision), "lx3Deco", "lx3Plants" and "lx3Sign", asked of next once.
  wsMesh& farm();
  wsMesh& decoM();
  wsMesh& plantM();
  wsMesh& signM();

  std::array<w3V2, 4> rectPts(double cx, double cz, double theta, double hl, double hw) const;
  // Every point, every edge midpoint and the mean point inside the tile, off water,
  // more than gap from a road and from paving.
  bool clear(const std::vector<w3V2>& pts, double gap) const;
  bool circleClear(double cx, double cz, double radius, double gap) const;
  // Floor of a footprint: 0.15 m below its lowest ground point.
  double baseY(const std::vector<w3V2>& pts) const;

 private:
  bool spotClear(double x, double z, double gap) const;
};

}  // namespace ov::tile
