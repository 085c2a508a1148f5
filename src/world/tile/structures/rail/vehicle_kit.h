// Builders of the rail vehicles and aircraft of the shared model file: sheet cells of
// the 8 × 8 vehicle sheet, boxes, extrusions, tubes, lathes, wheels, bogies, couplers
// and side pictures, all appending to one mesh in the vehicle frame (x across, y up,
// z along with the front at +z).
#pragma once
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
inline constexpr double kRvPi = 3.14159265358979323846;
w3UV rvUV(int cell);
// Corners (uL, vB), (uR, vB), (uR, vT), (uL, vT) of the cell inset by one pixel.
std::array<w3UV, 4> rvUVRect(int cell);
void rvBox(wsMesh& m, int cell, double x0, double x1, double y0, double y1, double z0, double z1);
void rvExtrude(wsMesh& m, const std::vector<std::array<double, 2>>& profile, const std::function<int(int)>& cellOf,
               bool caps, double z0, double z1);
void rvTube(wsMesh& m, int n, const std::function<int(int)>& cellOf, bool caps, double cx, double cy, double r0,
            double r1, double z0, double z1);
struct rvRing {
  double z, r, y;
};
void rvLatheZ(wsMesh& m, const std::vector<rvRing>& rings, int n, const std::function<int(int, int)>& cellOf, bool caps,
              double x);
void rvWheelMesh(wsMesh& m, double x, double y, double z, double r, double w);
void rvBogies(wsMesh& m, double L, double W);
void rvBogieDetail(wsMesh& m, bool extra, double zc, double W);
void rvCoupler(wsMesh& m, double a, double d, double y);
void rvSideWin(wsMesh& m, double x, double s, double zc, double y0, double y1, double w);
// The cell's picture on a quad of a side s: upright and unmirrored seen from outside.
std::array<w3UV, 4> rvSideUV(int cell, double s);

// The nine vehicle meshes with shape ids 1 to 9: seven rail vehicles, then two aircraft.
std::vector<std::shared_ptr<wsMesh>> ra3VehMeshes();
void rvCoachDetail(wsMesh& m, bool cab);
void rvLcarDetail(wsMesh& m);
void rvPlaneDetail(wsMesh& m, bool rear, double L, double R, double S, double k);
}  // namespace ov::tile
