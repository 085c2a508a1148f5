// The street-object mesh kit: boxes, panels, beams, triangles, poles and turned
// solids that lamps, signals, markers and hardware are assembled from. Every
// primitive appends to the mesh it is given and keeps nothing; heights are absolute,
// texture cells are those of the street3 sheet (cell −1 on lathes, tubes and bowls
// gives the warm-white centre of the lit-lamp sheet instead).
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

// The fixed coordinate of lit glass on the lit-lamp sheet.
inline constexpr w3UV kW3sLitUV{0.25f, 0.25f};

// Up to six faces of a box on the frame (bits: 1 side at c1, 2 side at c0, 4 top,
// 8 bottom, 16 end at a0, 32 end at a1), each facing out.
void w3sBox(wsMesh& m, int cell, int faces, const w3F& f, double a0, double a1, double y0, double y1, double c0,
            double c1);
// One upright panel in the plane c of the frame; the front faces along the normal.
void w3sSign(wsMesh& m, int cell, bool front, const w3F& f, double a0, double a1, double y0, double y1, double c);
// Sheet coordinate of point (s, t) of the region ua..ub × va..vb of a cell, inset by
// 1/64 of a cell.
w3UV w3sSubUV(int cell, double ua, double va, double ub, double vb, double s, double t);
// A front panel showing the region lo..hi of a cell.
void w3sRgnQuad(wsMesh& m, int cell, const w3F& f, double a0, double a1, double y0, double y1, double c, w3V2 lo,
                w3V2 hi);
// A beam of w × h section from a to b, four sides, open ends.
void w3sBeam(wsMesh& m, int cell, double w, double h, w3V3 a, w3V3 b);
// One triangle of three new vertices with one coordinate, facing along n.
void w3sTri(wsMesh& m, w3V3 a, w3V3 b, w3V3 c, w3UV uv, w3V3 n);
// One triangle of existing vertices, wound to face along dir.
void w3sTriIdx(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, w3V3 dir);
// An n-sided upright frustum from y0 (radius r0) to y1 (radius r1), open below.
void w3sPole(wsMesh& m, int n, int cell, bool cap, double x, double z, double y0, double y1, double r0, double r1);
// A solid of revolution through the profile (height, radius), bottom first; u runs
// from u0 to u1 around the turn. The cap is a shallow cone 0.04 m over the last ring.
void w3sLathe(wsMesh& m, const std::vector<w3V2>& profile, int n, int cell, bool cap, double x, double z, double u0,
              double u1);
// A lathe profile with every height raised by y.
std::vector<w3V2> w3sProf(double y, std::initializer_list<w3V2> pts);
// A collar around a pole foot of radius r.
void w3sBaseCover(wsMesh& m, int n, int cell, double x, double y, double z, double r);
// The cast lamp-post base.
void w3sCastBase(wsMesh& m, double x, double y, double z);

// Swept members.
// A tube along the path with one radius per point; nothing unless there are two or
// more points and as many radii. The cap closes the last end with a blunt tip.
void w3sTube(wsMesh& m, const std::vector<w3V3>& path, const std::vector<double>& radii, int n, int cell, bool cap);
// A 6-sided rod of radius 0.03 m from 4 cm above ya down to 2 cm below yb.
void w3sHanger(wsMesh& m, double x, double z, double ya, double yb);
// n + 1 points of a quarter arc that leaves (ox, oy, oz) upright and arrives level,
// rh along (dx, dz) and rv higher.
std::vector<w3V3> w3sArc(int n, double ox, double oy, double oz, double rh, double rv, w3V2 d);
// Loft ring: position along the frame normal, centre height, half-width along the
// frame direction, half-heights above and below the centre.
struct w3sRing {
  double s = 0, yc = 0, hw = 0, up = 0, down = 0;
};
void w3sLoft(wsMesh& m, const std::vector<w3sRing>& rings, int n, int cell, bool cap, const w3F& f, double u0,
             double u1);
// Bowl ring (height, semi-axis along the direction, semi-axis along the normal),
// centred h along the frame normal; always closed 0.01 m below the last ring.
void w3sBowl(wsMesh& m, const std::vector<w3V3>& rings, int n, int cell, const w3F& f, double h, double u0, double u1);

}  // namespace ov::tile
