// The per-tile context every land builder works in: the tile, its height grid and
// ground raster, the land meshes (made on first use), the gathered effects and the
// counts of built objects.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/land/landuse/effects.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtTileIn;
struct lx3In;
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

  // Farmstead placement: the structure a footprint (metres) of that farm kind becomes,
  // with its size and height from the outline and h (0: not mapped); lon picks the
  // barn's colour. Builds at most one structure.
  void place(const std::string& kind, const std::vector<w3V2>& pts, double h, double lon);

  // Farm buildings: each tests its footprint, adds to "lx3Farm" and "lx3Deco" and counts itself.
  void barn(bool red, double cx, double cz, double theta, double hl, double hw, double wh);
  void shed(double cx, double cz, double theta, double hl, double hw, double wh);
  void silo(double cx, double cz, double r, double h);
  void bin(double cx, double cz, double r, double h);
  void elevator(double cx, double cz, double theta, double hl, double hw, double h);
  // The top centre of the tower, or nothing when the ground has no room.
  std::optional<w3V3> cooling(double cx, double cz, double r, double h);

  // Small structures: the hub point of a turbine tower (none without room), a golf flag,
  // a park sign showing row i of the sign picture, facing (nx, nz), and a ticket booth.
  std::optional<w3V3> windTower(double x, double z, double hub);
  void flag(double x, double z);
  void parkSign(int64_t i, double x, double z, double nx, double nz);
  void booth(double x, double z, double theta);

  // Ski lifts and groomed pistes of the land-use block; the snow keeps off the building
  // parts among the tile's nodes so far.
  void lifts(const lx3In& lx);
  void pistes(const lx3In& lx, const std::vector<wl2Node>& built = {});
  // Desert plants: (x, z) in metres, the mapped height, seed s = 0.37 x + 0.11 z.
  void palm(double x, double z, double h, double s);
  void saguaro(double x, double z, double h, double s);
  void joshua(double x, double z, double h, double s);
  void shrub(double x, double z, double s);

 private:
  bool spotClear(double x, double z, double gap) const;
};

}  // namespace ov::tile
