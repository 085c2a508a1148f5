// The acorn street lamp of detail-3 tiles and the parking meter, turned from the
// street-object kit's lathes, and the fluted lathe the lamp's shaft and globe use.
#include "world/tile/streets/furniture/furniture_pieces.h"

#include <initializer_list>

#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/furniture/street_nodes.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {
// A profile of heights above the ground height y.
std::vector<w3V2> fpProfileAt(double y, std::initializer_list<w3V2> pts, double grow = 0) {
  std::vector<w3V2> out;
  out.reserve(pts.size());
  // Each pair is height then radius; y lifts the height and grow widens the radius, so one profile
  // can serve two nested shells.
  for (const auto& p : pts) out.push_back({y + p[0], p[1] + grow});
  return out;
}
}  // namespace

void w3sLatheFlute(wsMesh& m, const std::vector<w3V2>& profile, int n, int cell, bool cap, double x, double z,
                   double u0, double u1, double depth) {
  // Marks where the lathe's own vertices begin, so that those already in the mesh stay put.
  const size_t first = m.P.size();
  w3sLathe(m, profile, n, cell, cap, x, z, u0, u1);
  if (n <= 0) return;
  const double keep = 1 - depth;
  // Relies on the lathe appending one ring of n vertices per profile point, in order, with the
  // cap's vertices after them.
  for (size_t ring = 0; ring < profile.size(); ring++)
    for (size_t j = 1; j < size_t(n); j += 2) {
      const size_t i = first + ring * size_t(n) + j;
      // Ends the pass if the lathe wrote fewer vertices than the profile times n.
      if (i >= m.P.size()) return;
      auto& p = m.P[i];
      // Scales the distance from the axis and leaves the height: radius 0.082 at depth 0.14
      // becomes 0.082 * 0.86 = 0.07052.
      p[0] = float(x + (double(p[0]) - x) * keep);
      p[2] = float(z + (double(p[2]) - z) * keep);
    }
}

void acorn3r(w3St& st, double x, double y, double z) {
  // The core pole starts 0.3 below the ground height and ends inside the globe's seat, which spans
  // 3.42 to 3.76.
  w3sPole(w3PoleNode(st), 8, 9, false, x, z, y - 0.3, y + 3.5, 0.07, 0.058);
  auto& fit = w3FitNode(st);
  w3sLatheFlute(fit, fpProfileAt(y, {{1.18, 0.082}, {3.45, 0.066}}), 16, 9, false, x, z, 0, 1, 0.14);
  w3sLathe(fit, fpProfileAt(y, {{-0.02, 0.25}, {0.06, 0.25}, {0.09, 0.22}}), 12, 9, false, x, z, 0, 1);
  w3sLatheFlute(fit, fpProfileAt(y, {{0.09, 0.2}, {0.42, 0.175}, {0.62, 0.13}}), 16, 9, false, x, z, 0, 1, 0.12);
  w3sLathe(fit,
           fpProfileAt(y, {{0.62, 0.15}, {0.68, 0.15}, {0.72, 0.11}, {0.98, 0.09}, {1.04, 0.115}, {1.1, 0.115},
                           {1.18, 0.085}}),
           12, 9, false, x, z, 0, 1);
  w3sLathe(fit,
           fpProfileAt(y, {{3.42, 0.075}, {3.48, 0.1}, {3.54, 0.1}, {3.58, 0.08}, {3.66, 0.12}, {3.72, 0.13},
                           {3.76, 0.11}}),
           12, 9, true, x, z, 0, 1);
  // Shared by the fluted globe and its lit shell, so a change of shape reaches both.
  const std::initializer_list<w3V2> globe = {{3.76, 0.11}, {3.84, 0.17}, {3.96, 0.215}, {4.1, 0.225},
                                             {4.24, 0.205}, {4.38, 0.16}, {4.5, 0.1},   {4.56, 0.07}};
  w3sLatheFlute(fit, fpProfileAt(y, globe), 16, 13, false, x, z, 0.55, 0.95, 0.05);
  w3sLathe(fit,
           fpProfileAt(y, {{4.52, 0.085}, {4.56, 0.12}, {4.6, 0.12}, {4.66, 0.07}, {4.72, 0.03}, {4.76, 0.04},
                           {4.8, 0.045}, {4.85, 0.035}, {4.88, 0.012}}),
           10, 9, true, x, z, 0, 1);
  // The extra 6 mm holds the lit shell outside the fluted globe, 0.231 against 0.225 at the widest
  // ring, so the two surfaces don't coincide.
  w3sLathe(w3LitNode(st), fpProfileAt(y, globe, 0.006), 16, -1, false, x, z, 0, 1);
  st.lampXML(12, 0, {x, y + 4.12, z});
}

// The height comes before x here, unlike in acorn3r.
void meter3(w3St& st, double y, double x, double z, double dx, double dz) {
  w3sPole(w3PoleNode(st), 8, 9, false, x, z, y - 0.2, y + 1.08, 0.032, 0.03);
  auto& fit = w3FitNode(st);
  w3sLathe(fit, fpProfileAt(y, {{-0.02, 0.07}, {0.05, 0.06}, {0.08, 0.04}}), 8, 9, false, x, z, 0, 1);
  w3sLathe(fit, fpProfileAt(y, {{1.02, 0.045}, {1.08, 0.06}, {1.12, 0.06}}), 8, 8, false, x, z, 0, 1);
  w3sLathe(fit, fpProfileAt(y, {{1.12, 0.075}, {1.18, 0.1}, {1.36, 0.1}, {1.44, 0.085}, {1.48, 0.05}, {1.5, 0.02}}),
           10, 8, true, x, z, 0, 1);
  // The frame's first axis runs across the face and its second along (dx, dz), which is passed on
  // as given and not normalised here.
  const w3F f{x, z, -dz, dx, dx, dz};
  // The plate reaches from 0.098 to 0.104, just through the head's radius of 0.1; its twin below
  // sits on the back.
  w3sBox(fit, 9, 3, f, -0.055, 0.055, y + 1.24, y + 1.38, 0.098, 0.104);
  w3sBox(fit, 9, 3, f, -0.055, 0.055, y + 1.24, y + 1.38, -0.104, -0.098);
  w3sBox(fit, 9, 3, f, -0.008, 0.008, y + 1.2, y + 1.23, 0.096, 0.106);
}

}  // namespace ov::tile
