// The road pass of generation-2 tiles: texture choice, the ribbon walk along the
// densified centre line, bridges, guardrails, town-street sidewalks and lamp
// candidates, and the road line of tile.xml.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/gen2/passes.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
bool rdPrefix(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }
const char* rdBool(bool b) { return b ? "true" : "false"; }
uint32_t rdVert(wsMesh& m, double x, double y, double z, float u, float v) {
  return uint32_t(m.addVert({float(x), float(y), float(z)}, {0, 1, 0}, {u, v}));
}

// What one town street collects along its walk.
struct TownWalk {
  // left, right, hts and clear grow together, one entry for each point where a section was laid,
  // so one index fits all four.
  std::vector<wl2P> left, right;
  std::vector<double> hts;
  std::vector<bool> clear;
  // Starting at 18 puts the first lamp about 18 m along the street, while later ones need a run of
  // 36 m.
  double lampRun = 18;
  double side = 1;
};

// Lays a 2 m wide raised strip along both road edges, as a top, a face toward the road and a face
// away from it for each pair of neighbouring sections.
void sidewalkStrips(const TownWalk& st, const std::vector<wl2P>& dense, const wtGround& grid, const wl2GetFn& get) {
  // Tested before get, so a street too short for a strip does not ask for the sidewalk mesh.
  if (st.left.size() < 2) return;
  auto m = get("sidewalks", "sidewalk.dds", "0.15 1 0", true, false, 600);
  for (const auto* pts : {&st.left, &st.right})
    for (size_t j = 1; j < pts->size(); j++) {
      // A span needs both ends clear of other roads, which leaves the strip open at junctions.
      if (!st.clear[j - 1] || !st.clear[j]) continue;
      const wl2P &G = (*pts)[j - 1], &H = (*pts)[j];
      double hG = st.hts[j - 1], hH = st.hts[j];
      double len = std::hypot(H[0] - G[0], H[1] - G[1]);
      if (len == 0) continue;
      wl2P mv{(H[1] - G[1]) / len, -(H[0] - G[0]) / len};
      const wl2P& A = j < dense.size() ? dense[j] : dense.front();
      // mv is only known to be perpendicular to the edge, so it is flipped if it points back at
      // the centre line. For a road along +x it starts as (0,-1), which is right for the left edge
      // and is turned to (0,1) for the right one.
      if ((G[0] - A[0]) * mv[0] + (G[1] - A[1]) * mv[1] < 0) mv = {-mv[0], -mv[1]};
      wl2P OG{G[0] + 2 * mv[0], G[1] + 2 * mv[1]}, OH{H[0] + 2 * mv[0], H[1] + 2 * mv[1]};
      // v counts sections, not metres: each span takes half a texture repeat whatever its length.
      float v0 = float(0.5 * double(j - 1)), v1 = float(0.5 * double(j));
      uint32_t a = rdVert(*m, G[0], hG + 0.15, G[1], 0, v0), b = rdVert(*m, H[0], hH + 0.15, H[1], 0, v1);
      uint32_t c = rdVert(*m, OH[0], hH + 0.15, OH[1], 1, v1), d = rdVert(*m, OG[0], hG + 0.15, OG[1], 1, v0);
      wsQuadUp(*m, a, b, c, d);
      // Faces get vertices of their own because their normals are horizontal while those of the
      // top point up.
      auto face = [&](const wl2P& P0, double y0, const wl2P& P1, double y1, double t0, double t1, float sx, float sz) {
        std::array<float, 3> n{sx, 0, sz};
        uint32_t i0 = uint32_t(m->addVert({float(P0[0]), float(y0), float(P0[1])}, n, {0.95f, v0}));
        uint32_t i1 = uint32_t(m->addVert({float(P1[0]), float(y1), float(P1[1])}, n, {0.95f, v1}));
        uint32_t i2 = uint32_t(m->addVert({float(P1[0]), float(t1), float(P1[1])}, n, {1, v1}));
        uint32_t i3 = uint32_t(m->addVert({float(P0[0]), float(t0), float(P0[1])}, n, {1, v0}));
        wl2Face(*m, i0, i1, i2, i3, sx, 0, sz);
      };
      // The road-side face starts 2 cm below the road height, so no slit shows along the ribbon.
      face(G, hG - 0.02, H, hH - 0.02, hG + 0.15, hH + 0.15, float(-mv[0]), float(-mv[1]));
      // The outer face reaches 0.1 m into the ground where the ground is low, and otherwise down
      // to the road height: road 10 and ground 8 give 7.9, ground 12 gives 10.
      face(OG, std::min(hG, grid.at(OG[0], OG[1]) - 0.1), OH, std::min(hH, grid.at(OH[0], OH[1]) - 0.1), hG + 0.15,
           hH + 0.15, float(mv[0]), float(mv[1]));
    }
}

}  // namespace

// At equal ground height a wider road lies above a narrower one where they overlap: 7 m gives
// 0.064, and from 20 m on it stays at 0.09.
double wl2Lift(double w) { return 0.05 + 0.002 * std::min(w, 20.0); }

bool wl2TownStreet(const wtRoadIn& r, bool bridge) {
  static const char* kinds[] = {"primary", "secondary", "tertiary", "residential", "unclassified", "living_street"};
  if (r.Town != 1 || bridge) return false;
  for (const char* k : kinds)
    if (r.Kind == k) return true;
  return false;
}

// Later steps override earlier ones: a base name from surface and class, style suffixes, the plain
// detail 3 asphalt, and last a surface from ws3SurfOf, which replaces even gravel and dirt but not
// a bridge's texture.
std::string wl2RoadTexName(const wtTileIn& t, const wtRoadIn& r, int64_t road, bool bridge) {
  std::string name;
  const std::string& sf = r.Surface;
  const std::string& k = r.Kind;
  if (sf == "dirt") name = "dirt2";
  else if (sf == "asphalt" || sf.empty()) {
    // The order decides. One-way roads with three lanes must be caught before the two-lane one-way
    // test, and a residential road with one lane becomes road_res because its kind is tested
    // before the lane count.
    if (k == "motorway" || k == "motorway_link") name = "road_mw";
    else if (r.OneWay == 1 && r.Lanes >= 3) name = "road_mw";
    else if (r.OneWay != 1 && r.Lanes >= 4) name = "road4";
    else if (r.Lanes >= 2 && r.OneWay == 1) name = "road2ow";
    else if (k == "residential" || k == "living_street") name = "road_res";
    else if (k == "service" || r.Lanes <= 1) name = "road_lane";
    else if (r.Speed >= 20 && r.Town != 1) name = "road2d";
    else name = "road2";
  } else {
    name = "gravel2";
  }
  const bool loose = rdPrefix(name, "gravel") || rdPrefix(name, "dirt");
  // The suffix order is fixed, worn before white, as in road2_w_wh. Loose surfaces take neither.
  if (t.Style && !loose) {
    if (t.Style->Asphalt == "worn") name += "_w";
    if (t.Style->Markings == "white") name += "_wh";
  }
  if (t.detail() >= 3 && !loose) name = t.Style && t.Style->Asphalt == "worn" ? "asphalt3_w" : "asphalt3";
  if (auto surf = ws3SurfOf(t, road); !surf.empty() && !bridge) name = "surf3_" + surf;
  return name;
}

void wl2RoadPass(const wtTileIn& t, wtGround& grid, const std::vector<wl2Line>& lines, const wl2GetFn& get,
                 wl2Out& out, double mpu, std::vector<wl2Lamp>& lampCands) {
  const bool d3 = t.detail() >= 3;
  const double S = t.Units * mpu;
  const bool lampsOn = !t.Style || !t.Style->NoLamps;
  // The reach of each index must be at least the extra passed to near below, 6 for guardrails and
  // 3.5 for streets, or nearby lines would be missed. Both keep a reference to lines.
  wl2LineIndex guardIdx(lines, 6), streetIdx(lines, 3.5);
  for (size_t li = 0; li < lines.size(); li++) {
    const wl2Line& line = lines[li];
    const wtRoadIn& r = t.Roads[size_t(line.idx)];
    if (wl2DenseCount(line.p, 4) > kWl2DenseMax) continue;  // bounded work: such a line is not drawn
    auto [xp, xy] = wl2Dense(line.p, line.y, 4);
    // At detail 3 the ribbon gets a section on each edge of the tile it crosses; the road
    // line of tile.xml keeps the dense points alone.
    const w3CrossedLine el = d3 ? w3EdgeCrossings(xp, xy, S) : w3CrossedLine{xp, xy, std::vector<bool>(xp.size(), false)};
    const std::vector<wl2P>& dp = el.p;
    const std::vector<double>& dy = el.y;
    const size_t m = dp.size();
    const std::string tex = wl2RoadTexName(t, r, line.idx, line.brid);
    auto ribbon = get("roads_" + tex, tex + ".dds", "0.25 1 0", true, false, 800);
    const double hw = line.w / 2, lift = wl2Lift(line.w);
    const bool town = wl2TownStreet(r, line.brid);
    const bool guard = !line.brid && r.Town != 1 && r.Speed >= 24 && (r.Surface == "asphalt" || r.Surface.empty()) &&
                       !(d3 && (r.Kind == "motorway" || r.Kind == "motorway_link"));
    std::shared_ptr<wsMesh> bridge;
    if (line.brid) bridge = get("bridges", "concrete.dds", "0.2 1 0", true, true, 1500);
    // Total length, which w3EdgeYOn needs beside s to know how far a section is from either end.
    double T = 0;
    for (size_t i = 1; i < m; i++) T += std::hypot(dp[i][0] - dp[i - 1][0], dp[i][1] - dp[i - 1][1]);

    TownWalk st;
    // The starting values bring the first pier after 13 m instead of 25, and a post on each side
    // at the first railed span.
    double s = 0, pierRun = 12, postRun[2] = {4, 4};
    bool havePrev = false;
    uint32_t pL = 0, pK = 0;
    w3Sec prevSec;
    for (size_t i = 0; i < m; i++) {
      const wl2P& c = dp[i];
      double sx = 0, sz = 0;
      // The direction is the sum of the steps in and out, so a corner gets a mitred section:
      // (0,0), (4,0), (4,4) gives (0.71, 0.71) at the middle point. The end points have one step
      // only.
      if (i > 0) sx += c[0] - dp[i - 1][0], sz += c[1] - dp[i - 1][1];
      if (i + 1 < m) sx += dp[i + 1][0] - c[0], sz += dp[i + 1][1] - c[1];
      double sl = std::hypot(sx, sz);
      const double seg = i > 0 ? std::hypot(c[0] - dp[i - 1][0], c[1] - dp[i - 1][1]) : 0;
      if (sl == 0) continue;  // no direction here: nothing is laid at this point
      wl2P tv{sx / sl, sz / sl};
      // A joined end takes the direction shared with its neighbour, so both ribbons end on the
      // same cross section.
      if (i == 0 && line.jd[0]) tv = *line.jd[0];
      if (i + 1 == m && line.jd[1]) tv = *line.jd[1];
      s += seg;
      const wl2P n{-tv[1], tv[0]};
      const double h = dy[i], N = h + lift;
      wl2P L{c[0] - hw * n[0], c[1] - hw * n[1]}, K{c[0] + hw * n[0], c[1] + hw * n[1]};
      // Ends and border sections are cut along the tile border where w3BorderEnd succeeds;
      // otherwise the perpendicular section stays.
      if (d3 && (i == 0 || i + 1 == m || el.edge[i])) {
        auto cut = w3BorderEnd(hw, S, c[0], c[1], n[0], n[1]);
        if (cut.ok) L = cut.first, K = cut.second;
      }
      double yL, yK;
      if (line.brid) yL = yK = N;
      else if (!d3) {
        // An edge below the ground is raised to 3 cm above it: with N = 10.064 and ground 10.2 it
        // lies at 10.23. Bridges ignore the ground.
        yL = std::max(N, grid.at(L[0], L[1]) + 0.03);
        yK = std::max(N, grid.at(K[0], K[1]) + 0.03);
      } else {
        yL = w3EdgeYOn(line, s, T, h, lift, grid.at(L[0], L[1]));
        yK = w3EdgeYOn(line, s, T, h, lift, grid.at(K[0], K[1]));
      }
      const float v = float(s / 12);
      uint32_t iL = rdVert(*ribbon, L[0], yL, L[1], 0, v), iK = rdVert(*ribbon, K[0], yK, K[1], 1, v);
      if (!d3) {
        if (havePrev) wsQuadUp(*ribbon, pL, pK, iK, iL);
      } else {
        w3Sec cur;
        cur.c = c;
        cur.yL = yL;
        cur.yK = yK;
        cur.yC = line.brid ? N : w3EdgeYOn(line, s, T, h, lift, grid.at(c[0], c[1]));
        cur.v = s / 12;
        if (havePrev) {
          // A flat pair of sections needs one quad. Otherwise the span is split along the centre
          // line, so the surface can bend there.
          if (w3SecFlat(prevSec, cur)) {
            wsQuadUp(*ribbon, pL, pK, iK, iL);
          } else {
            // A negative ci means no centre vertex yet. It is made on demand and carried on in
            // prevSec, so neighbouring split spans share it.
            if (prevSec.ci < 0)
              prevSec.ci = rdVert(*ribbon, prevSec.c[0], prevSec.yC, prevSec.c[1], 0.5f, float(prevSec.v));
            cur.ci = rdVert(*ribbon, c[0], cur.yC, c[1], 0.5f, v);
            wsQuadUp(*ribbon, pL, uint32_t(prevSec.ci), uint32_t(cur.ci), iL);
            wsQuadUp(*ribbon, uint32_t(prevSec.ci), pK, iK, uint32_t(cur.ci));
          }
        }
        prevSec = cur;
      }
      // Bridges and guardrails span from the previous dense point to this one.
      if (i > 0) {
        const wl2P& P = dp[i - 1];
        const double a = std::atan2(c[1] - P[1], c[0] - P[0]);
        const wl2P M{(c[0] + P[0]) / 2, (c[1] + P[1]) / 2};
        // The extra 2 cm at each end makes neighbouring boxes overlap, which hides gaps between
        // spans.
        const double l = seg / 2 + 0.02, mid = (dy[i - 1] + h) / 2;
        if (line.brid) {
          const double Q = mid + lift;
          for (double sd : {-1.0, 1.0})
            wl2Box(*bridge, M[0] + sd * (0.15 + hw) * n[0], Q + 0.4, M[1] + sd * (0.15 + hw) * n[1], l, 0.4, 0.15, a, 2);
          wl2Box(*bridge, M[0], Q - 0.45, M[1], l, 0.4, 0.3 + hw, a, 4);
        } else if (guard && !guardIdx.near(li, c[0], c[1], 6)) {
          auto rail = get("guardrails", "steel.dds", "0.5 1 0", true, true, 700);
          const double o = 0.9 + hw;
          int k = 0;
          for (double sd : {-1.0, 1.0}) {
            const wl2P R{M[0] + sd * o * n[0], M[1] + sd * o * n[1]};
            // The rail stands on the ground or at road height, whichever is higher, so a bank does
            // not bury it.
            const double b = std::max(grid.at(R[0], R[1]), mid);
            wl2Box(*rail, R[0], b + 0.62, R[1], l, 0.17, 0.04, a, 2);
            // Each side counts its own run. Only railed spans add to it, so posts do not advance
            // through the gaps at junctions.
            postRun[k] += seg;
            if (postRun[k] >= 4) {
              postRun[k] = 0;
              wl2Box(*rail, c[0] + sd * o * n[0], b + 0.35, c[1] + sd * o * n[1], 0.05, 0.4, 0.05, a, 2);
            }
            k++;
          }
        }
      }
      if (line.brid) {
        pierRun += seg;
        const double g = grid.at(c[0], c[1]);
        // The run is not reset while the deck is too low, so the pier comes at the first point
        // that is high enough.
        if (pierRun >= 25 && N - g > 2.5) {
          // The pier goes from 1 m below the ground to the underside of the deck box: N = 12 and g
          // = 4 give e = 3.575, a box from 3 to 11.15.
          const double e = (N - 0.85 - g) / 2;
          wl2Box(*bridge, c[0], g + e - 0.5, c[1], 0.6, e + 0.5, 0.6, std::atan2(tv[1], tv[0]), 3);
          pierRun = 0;
        }
      }
      if (town) {
        st.left.push_back(L);
        st.right.push_back(K);
        st.hts.push_back(N);
        const bool clear = !streetIdx.near(li, c[0], c[1], 3.5);
        st.clear.push_back(clear);
        st.lampRun += seg;
        // The run keeps growing near other roads, so a lamp that is due there moves to the next
        // clear point.
        if (clear && st.lampRun >= 36 && lampsOn) {
          // 1.3 m outside the road edge and 0.15 m up is on top of the sidewalk strip. Flipping
          // side makes the lamps alternate.
          lampCands.push_back({c[0] - st.side * (1.3 + hw) * n[0], N + 0.15, c[1] - st.side * (1.3 + hw) * n[1]});
          st.side = -st.side;
          st.lampRun = 0;
        }
      }
      pL = iL;
      pK = iK;
      havePrev = true;
    }
    // At detail 3 no strips are built here, but the walk above still gives lamp candidates.
    if (town && !d3) sidewalkStrips(st, dp, grid, get);

    // The road line of tile.xml: the first point, then points at least 8 m apart, and the last.
    std::string pts;
    // Any start of 8 or more makes the loop write the first point.
    double run = 99;
    for (size_t i = 0; i < xp.size(); i++) {
      if (i > 0) run += std::hypot(xp[i][0] - xp[i - 1][0], xp[i][1] - xp[i - 1][1]);
      if (run >= 8 || i + 1 == xp.size()) {
        if (!pts.empty()) pts += ' ';
        pts += fmt::format("{:.2f},{:.2f},{:.2f}", xp[i][0], xy[i] + lift, xp[i][1]);
        run = 0;
      }
    }
    // sidewalk is also true for town streets without the input flag, and town is the result of
    // wl2TownStreet, so a bridge in a town is written as false.
    out.xmlRoads.push_back(fmt::format(
        "  <road kind=\"{}\" name=\"{}\" width=\"{:.2f}\" lanes=\"{}\" oneWay=\"{}\" speed=\"{:.2f}\" sidewalk=\"{}\" "
        "surface=\"{}\" bridge=\"{}\" town=\"{}\"{}{} p=\"{}\"/>",
        xmlAttr(r.Kind), xmlAttr(r.Name), r.Width, r.Lanes, rdBool(r.OneWay == 1), r.Speed,
        rdBool(r.Sidewalk == 1 || town), xmlAttr(ws3XMLSurf(t, line.idx)), rdBool(line.brid), rdBool(town),
        w3RoadXMLExtra(t, line.idx), ws3XMLRough(t, line.idx), pts));
  }
}

}  // namespace ov::tile
