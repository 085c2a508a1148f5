// The landmark pass: the working record of one pass, with the furniture, the ground
// tests and the structure builders of every landmark kind.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "world/tile/kit/dds.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/kit/seg_index.h"
namespace ov::tile {
struct wl3Water;

// A polygon or polyline in tile metres with its bounding box and, for long ones, the
// segment grid that answers the same as the plain scans.
struct l3Shape {
  wtPts pts;
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  std::shared_ptr<const wl3SegIndex> idx;
  l3Shape(wtPts p, bool closed);
  bool inside(double x, double z) const;
  wl3Seg nearest(double x, double z) const;
};

// Every face of a box; degrees to radians.
inline constexpr int kL3All = 7;
inline constexpr double kL3Deg = 3.14159265358979323846 / 180;
// Laid paving cells of one pass stop at this count.
inline constexpr int64_t kL3MaxPaved = 5000;
// Signs farther than this from the tile origin are not built; monument columns stop
// at this height.
inline constexpr double kL3Far = 1e6, kL3MaxColumn = 1000;
// Plaza edges longer than this get no furniture.
inline constexpr double kL3LongEdge = 5000;

struct l3Site {
  const wtGround& g;
  double size = 0;
  wsMesh& m;
  wsMesh* lit = nullptr;
  wl3Water* w = nullptr;  // the fountains draw into its lake mesh
  NewMeshFn newMesh;
  std::vector<l3Shape> roads;
  std::vector<double> roadHW;
  std::vector<l3Shape> bld;
  int64_t paved = 0;
  std::vector<std::array<double, 3>>* beams = nullptr;

  double ground(double x, double z) const { return g.at(x, z); }
  bool nearRoad(double margin, double x, double z) const;
  std::array<double, 3> roadNear(double x, double z) const;  // (distance, px, pz)
  std::array<double, 2> facing(double x, double z) const;
  bool inBuilding(double x, double z) const;
  template <class Test> void pave(const Test& test, double x0, double z0, double x1, double z1);
  void bench(double dx, double dz, double x, double z);
  void planter(double x, double z);
  void lamp(double x, double z);
  void sign(int slot, double dx, double dz, double x, double z);
  void placeFront(int slot, bool viewpoint, double dx, double dz, double x, double z);
  std::array<double, 2> freeSpot(double r, double x, double z) const;
  void plazaEdges(const wtPts& poly, double ax, double az);

  // Stone landmarks.
  void obelisk(double h, double x, double z);
  void statue(int slot, double dx, double dz, double x, double z);
  void figure(double dx, double dz, double h, double x, double y, double z);
  void monument(int slot, double dx, double dz, double H, double x, double z);
  // Tall and water landmarks.
  void tower(const std::string& sub, double H, double x, double z);
  void lighthouse(double H, double x, double z);
  void waterTower(double H, double x, double z);
  void towerName(const std::string& text, double H, double x, double z);
  void fountain(double r, double x, double z);
};

// The radius the structure of a landmark needs; 0 for kinds without one.
double l3Footprint(const wl3MarkIn& m);
// From (x, z) towards (tx, tz) out of the polygon, then the margin further.
std::array<double, 2> l3OutOf(const l3Shape& poly, double margin, double x, double z, double tx, double tz);
// One flat triangle, its normal away from ref, showing the lower half of the cell.
void l3Tri(wsMesh& m, int cell, w3V3 a, w3V3 b, w3V3 c, w3V3 ref);
// Where the lettering of the water towers of one build goes: the tile's ground record
// → its lettering mesh, while the landmark pass of that tile runs.
void l3TextMeshSet(const wtGround* g, std::shared_ptr<wsMesh> mesh);
std::shared_ptr<wsMesh> l3TextMeshOf(const wtGround* g);
void l3TextMeshDrop(const wtGround* g);
size_t l3TextMeshCount();
// The 1024 × 512 lettering picture: the black glyph sheet over grey (160, 164, 166).
ddsImage l3TowerTextImage();
}  // namespace ov::tile
