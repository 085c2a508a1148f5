// Level crossings: stop points, signal masts with crossbucks, lights and gate arms.
#include <cmath>
#include <fmt/format.h>

#include "world/tile/structures/rail/box_kit.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {
namespace ra3_crossings_impl {
// Turns the tile's level crossing records into signal geometry and tile.xml lines. Each record is
// tied to the nearest track segment, which gives the rail direction and height, and then to the
// roads passing close by, whose headings place a stop point and a mast for each direction of
// travel. Fixed parts go into the one mesh rail3X, while lamp groups and gate arms get meshes of
// their own, named after the crossing. The stop and gate lines of a crossing come before its railX
// line, which needs the final gate count.
constexpr int kMaxLit = 12, kMaxGated = 6;

w3V3 add(w3V3 a, w3V3 b, double k = 1) { return {a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k}; }
// A zero vector comes back unchanged, so degenerate input gives zeros and not NaN.
w3V3 unit(w3V3 a) {
  double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return l > 0 ? w3V3{a[0] / l, a[1] / l, a[2] / l} : a;
}
w3V3 cross(w3V3 a, w3V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
w3UV cellUV(int x, int y) { return {f32(x / 512.0), f32(y / 512.0)}; }

void post(wsMesh& m, double gy, ra3P q, w3V3 along, w3V3 side) {
  sl3Box(m, 128, 0, 128, 128, 0.35, 0.35, 0.35, {q[0], gy - 0.1, q[1]}, along, side);
  w3V3 cab{q[0] + side[0] * 0.75, gy - 0.1, q[1] + side[2] * 0.75};
  sl3Box(m, 448, 320, 64, 64, 0.22, 0.3, 1.25, cab, along, side);
  sl3Box(m, 384, 0, 128, 128, 0.25, 0.33, 0.05, {cab[0], cab[1] + 1.25, cab[2]}, along, side);
  const double T = gy + 4.2;
  sl3Box(m, 384, 0, 128, 128, 0.09, 0.09, 0.08, {q[0], T, q[1]}, along, side);
  sl3Box(m, 384, 0, 128, 128, 0.16, 0.16, 0.12, {q[0], T + 0.08, q[1]}, along, side);
  sl3Box(m, 384, 0, 128, 128, 0.1, 0.1, 0.05, {q[0], T + 0.2, q[1]}, along, side);
}

// Builds the lamp surround for radius x, centred at c and facing f: an eight-sided plate just
// behind c and a visor over the upper half. With x = 0.15 the plate has radius 0.24 and the visor
// sticks out 0.195 m.
void hood(wsMesh& m, double x, w3V3 c, w3V3 f) {
  const w3UV uv{0.875f, 0.125f};
  const std::array<w3UV, 4> uvs{uv, uv, uv, uv};
  w3V3 s = unit({f[2], 0, -f[0]}), up{0, 1, 0};
  w3V3 cb = add(c, f, -0.01);
  // Angle 0 points along the horizontal s and pi / 2 straight up, so 0 to pi covers the upper
  // half.
  auto dirAt = [&](double a) { return add(w3V3{s[0] * std::cos(a), s[1] * std::cos(a), s[2] * std::cos(a)}, up, std::sin(a)); };
  for (int i = 0; i < 8; ++i) {
    double a0 = i * 2 * kRa3Pi / 8, a1 = (i + 1) * 2 * kRa3Pi / 8;
    // The centre is given twice, so each quad is really one triangle of a fan.
    w3Quad(m, {cb, add(cb, dirAt(a0), 1.6 * x), add(cb, dirAt(a1), 1.6 * x), cb}, uvs, f);
  }
  for (int j = 0; j < 4; ++j) {
    double p0 = j * kRa3Pi / 4, p1 = (j + 1) * kRa3Pi / 4, pm = (p0 + p1) / 2;
    w3V3 r0 = add(c, dirAt(p0), 1.05 * x), r1 = add(c, dirAt(p1), 1.05 * x);
    w3V3 n = dirAt(pm);
    w3Quad(m, {r0, r1, add(r1, f, 1.3 * x), add(r0, f, 1.3 * x)}, uvs, n);
    // The same strip with corners and normal reversed, so the visor also shows from inside.
    w3Quad(m, {r1, r0, add(r0, f, 1.3 * x), add(r1, f, 1.3 * x)}, uvs, {-n[0], -n[1], -n[2]});
  }
}
}  // namespace ra3_crossings_impl
using namespace ra3_crossings_impl;

void ra3Out::crossings(const std::vector<ra3Track>& tracks) {
  wsMesh& x3 = mesh("rail3X", "ra3_atlas.dds", "0.3 1 0", false, true, 1700, "");
  int litCount = 0, gatedCount = 0;
  const auto& list = in->RA.RailX;
  for (size_t j = 0; j < list.size(); ++j) {
    const auto& rec = list[j];
    const ra3P X{rec.U * size / in->Units, rec.V * size / in->Units};
    // The negated test also refuses NaN. A point exactly on the far border counts as outside.
    if (!(X[0] >= 0 && X[0] < size && X[1] >= 0 && X[1] < size)) continue;
    // best doubles as the search limit: the comparison is strict, so a track at exactly 8 m is not
    // taken, and best still being 8 after the loops means none was found.
    double best = 8, bt = 0, top = 0;
    ra3P dir{0, 1};
    std::vector<ra3P> line;
    for (const auto& tr : tracks)
      for (const auto& run : tr.runs) {
        line.clear();
        for (const auto& s : run) line.push_back(s.p);
        auto hit = wl3DistSeg(line, {X[0], X[1]});
        if (hit.d < best && hit.i + 1 < run.size()) {
          best = hit.d;
          bt = tr.bt;
          top = run[hit.i].top;
          double dx = run[hit.i + 1].p[0] - run[hit.i].p[0], dz = run[hit.i + 1].p[1] - run[hit.i].p[1];
          double l = std::hypot(dx, dz);
          // Two samples at one place (a run that starts on the border): the run's direction there.
          dir = l > 0 ? ra3P{dx / l, dz / l} : ra3Dir(run, hit.i);
        }
      }
    if (best == 8) continue;
    // j is the record's place in the input list, so a skipped record leaves a gap and the others
    // keep their ids.
    const std::string id = fmt::format("{}_{}_{}", in->X, in->Y, j);
    bool gated = !rec.B.empty();
    bool lit = rec.Lt == 1 || gated;
    // Past the lamp limit a crossing loses its gates as well, since gates are not built without
    // lights; past the gate limit alone it keeps its lights.
    if (lit && litCount >= kMaxLit) lit = gated = false;
    if (gated && gatedCount >= kMaxGated) gated = false;
    wsMesh* litA = nullptr;
    wsMesh* litB = nullptr;
    if (lit) {
      litA = &mesh("ovwRXl_" + id + "_A", "ra3_lit.dds", "0.1 1 0", false, false, 1200, "ra3_lit.dds");
      litB = &mesh("ovwRXl_" + id + "_B", "ra3_lit.dds", "0.1 1 0", false, false, 1200, "ra3_lit.dds");
    }
    int gates = 0;
    for (const auto& road : roads) {
      if (road.brid) continue;
      auto hit = wl3DistSeg(road.p, {X[0], X[1]});
      if (hit.d > road.hw + 3 || hit.i + 1 >= road.p.size()) continue;
      double rdx = road.p[hit.i + 1][0] - road.p[hit.i][0], rdz = road.p[hit.i + 1][1] - road.p[hit.i][1];
      double rl = std::hypot(rdx, rdz);
      if (!(rl > 0)) continue;
      rdx /= rl, rdz /= rl;
      // The setback along the road grows as road and track meet at a flatter angle, with the sine
      // held at 0.35 or more. For bt = 1.8175 a right angle gives h = 4.6175 m, while 10 degrees
      // (sine 0.17) gives 4.6175 / 0.35 = 13.19 m.
      const double sinA = std::max(0.35, std::fabs(rdx * dir[1] - rdz * dir[0]));
      const double h = std::min(22.0, (2.8 + bt) / sinA);
      for (double sg : {1.0, -1.0}) {
        // A one-way road gets only the approach that follows its point order.
        if (sg < 0 && road.oneWay) break;
        const ra3P a{rdx * sg, rdz * sg}, nrm{-a[1], a[0]};
        const w3V3 along{a[0], 0, a[1]}, side{nrm[0], 0, nrm[1]};
        const ra3P C{X[0] - a[0] * h, X[1] - a[1] * h};
        const ra3P S{C[0] - a[0] * 1.5 + nrm[0] * road.hw * 0.5, C[1] - a[1] * 1.5 + nrm[1] * road.hw * 0.5};
        const double r = std::max(0.4, road.hw * 0.5 - 1.4);
        lines.push_back(fmt::format("  <railStop id=\"{}\" x=\"{:.2f}\" z=\"{:.2f}\" dx=\"{:.4f}\" dz=\"{:.4f}\" r=\"{:.2f}\"/>",
                                    id, S[0], S[1], a[0], a[1], r));
        const ra3P Q{C[0] + nrm[0] * (road.hw + 0.8), C[1] + nrm[1] * (road.hw + 0.8)};
        // The stop line is already written by now, so a blocked mast spot drops the signal and
        // gate but keeps the stop.
        if (!clear(0.3, Q[0], Q[1]) || ra3NearTrack(tracks, 1, Q[0], Q[1])) continue;
        const double gy = ground->at(Q[0], Q[1]);
        sl3Box(x3, 448, 320, 64, 64, 0.07, 0.07, 4.4, {Q[0], gy - 0.2, Q[1]}, along, side);
        post(x3, gy, Q, along, side);
        // The crossbuck: two boards crossing in the vertical plane across the road.
        const w3V3 upv{0, 1, 0};
        for (int b = 0; b < 2; ++b) {
          const w3V3 bd = unit(b == 0 ? add(side, upv) : add(side, upv, -1));
          // Across the board, upward: the board's word reads upright to traffic.
          const w3V3 bq = unit(b == 0 ? add(upv, side, -1) : add(side, upv));
          const w3V3 n0 = unit(cross(bd, bq));
          // The second board sits 1 cm nearer to traffic, so the two faces do not share a plane
          // and flicker where they cross.
          const w3V3 ctr{Q[0] - a[0] * (0.1 + 0.01 * b), gy + 3.7, Q[1] - a[1] * (0.1 + 0.01 * b)};
          const std::array<w3V3, 4> cs{add(add(ctr, bd, -1.1), bq, -0.15), add(add(ctr, bd, 1.1), bq, -0.15),
                                       add(add(ctr, bd, 1.1), bq, 0.15), add(add(ctr, bd, -1.1), bq, 0.15)};
          w3V3 fn = n0;
          if (fn[0] * -along[0] + fn[2] * -along[2] < 0) fn = {-fn[0], -fn[1], -fn[2]};
          const int cx = b == 0 ? 0 : 256, cy = 256, cw = 256, ch = 64;
          w3Quad(x3, cs, {cellUV(cx + 1, cy + ch - 1), cellUV(cx + cw - 1, cy + ch - 1), cellUV(cx + cw - 1, cy + 1), cellUV(cx + 1, cy + 1)},
                 fn);
          const w3UV back = cellUV(448 + 32, 320 + 32);
          w3Quad(x3, {cs[3], cs[2], cs[1], cs[0]}, {back, back, back, back}, {-fn[0], -fn[1], -fn[2]});
        }
        const w3V3 facing{-a[0], 0, -a[1]};
        if (lit) {
          sl3Box(x3, 384, 0, 128, 128, 0.05, 0.6, 0.1, {Q[0], gy + 2.55, Q[1]}, along, side);
          for (double o : {-0.45, 0.45}) {
            const ra3P P{Q[0] + nrm[0] * o, Q[1] + nrm[1] * o};
            const double yl = gy + 2.45;
            sl3Box(x3, 384, 0, 128, 128, 0.08, 0.25, 0.5, {P[0] + a[0] * 0.05, gy + 2.2, P[1] + a[1] * 0.05}, along, side);
            const w3UV red = cellUV(256 + 32, 320 + 32);
            // Layers towards traffic: the hood's plate at 0.02 m, this lens at 0.035 and the lit
            // one at 0.045, which therefore covers this one whenever its mesh is shown.
            sl3Lens(x3, 0.3, {P[0] - a[0] * 0.035, yl, P[1] - a[1] * 0.035}, facing, red[0], red[1]);
            hood(x3, 0.15, {P[0] - a[0] * 0.03, yl, P[1] - a[1] * 0.03}, facing);
            sl3Lens(o < 0 ? *litA : *litB, 0.28, {P[0] - a[0] * 0.045, yl, P[1] - a[1] * 0.045}, facing, 0.25f, 0.25f);
          }
        }
        if (gated) {
          sl3Box(x3, 384, 0, 128, 128, 0.22, 0.2, 1.25, {Q[0] - nrm[0] * 0.35, gy - 0.1, Q[1] - nrm[1] * 0.35}, along, side);
          // The arm's pivot, hw + 0.25 from the centre line. An arm of hw + 0.4 laid across the
          // road ends 0.15 m past the centre: for hw = 4, 4.4 m from a pivot 4.25 m out.
          const w3V3 G{Q[0] - nrm[0] * 0.55, gy + 1, Q[1] - nrm[1] * 0.55};
          const double len = road.hw + 0.4;
          wsMesh& arm = mesh(fmt::format("ovwRXg_{}_{}", id, gates), "ra3_atlas.dds", "0.3 1 0", false, true, 1700, "");
          // Each pair is a face's outward normal and the direction across its width. The four
          // faces make an upright bar 0.1 m square, open at both ends.
          const w3V3 ms[4][2] = {{side, along},
                                 {{-side[0], 0, -side[2]}, {-along[0], 0, -along[2]}},
                                 {along, {-side[0], 0, -side[2]}},
                                 {{-along[0], 0, -along[2]}, side}};
          for (const auto& me : ms) {
            const w3V3 p0 = add(add(G, me[0], 0.05), me[1], -0.05), p1 = add(add(G, me[0], 0.05), me[1], 0.05);
            w3Quad(arm, {p0, p1, add(p1, upv, len), add(p0, upv, len)},
                   {cellUV(1, 321), cellUV(1, 383), cellUV(255, 383), cellUV(255, 321)}, me[0]);
          }
          lines.push_back(fmt::format(
              "  <railGate id=\"{}\" k=\"{}\" x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" ax=\"{:.4f}\" az=\"{:.4f}\" len=\"{:.2f}\"/>",
              id, gates, G[0], gy + 1, G[2], -a[0], -a[1], len));
          ++gates;
        }
      }
    }
    lines.push_back(fmt::format(
        "  <railX id=\"{}\" x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" dx=\"{:.4f}\" dz=\"{:.4f}\" lights=\"{}\" gates=\"{}\" "
        "bell=\"{}\"/>",
        id, X[0], top, X[1], dir[0], dir[1], lit ? "true" : "false", gates, (lit || rec.Bl == 1) ? "true" : "false"));
    // The lamp limit is used up even if no mast could be placed, the gate limit only where an arm
    // was built.
    if (lit) ++litCount;
    if (gates > 0) ++gatedCount;
  }
}
}  // namespace ov::tile
