// Airfields: runway surfaces, markings and lights, taxiways, aprons and helipads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {
namespace ra3_airfield_impl {
// Each constant is a single atlas point. A face that uses it at all its corners shows one flat
// colour.
constexpr w3UV kRwyUV{0.625f, 0.375f}, kWhiteUV{0.125f, 0.375f}, kYellowUV{0.375f, 0.375f}, kTaxiUV{0.875f, 0.375f};
// Both caps cover all aprons of the tile together: the first counts cells drawn, the second cells
// examined.
constexpr int64_t kApronCellCap = 30000, kApronVisitCap = 2000000;
// The order here is the order of the glyphs in the atlas, since the position in this string is the
// index given to glyphUV. The helipad relies on H being number 13.
const char kGlyphs[] = "0123456789LCRH";

struct GlyphUV {
  float uL, uR, vT, vB;
};
// Glyphs are 64 pixels square, eight to a row from pixel row 384, inset by one pixel. Glyph 13 is
// column 5 of the second row, so u runs from 321 to 383 and v from 449 to 511, over 512.
GlyphUV glyphUV(size_t j) {
  const int x = int(j % 8) * 64, y = 384 + int(j / 8) * 64;
  return {f32((x + 1) / 512.0), f32((x + 63) / 512.0), f32((y + 1) / 512.0), f32((y + 63) / 512.0)};
}

// The count is even in each case, so the bars split equally about the centre line. A width of 45
// gives 12 and a width of 30 gives 8.
int barCount(double W) { return W >= 58 ? 16 : W >= 44 ? 12 : W >= 29 ? 8 : W >= 22 ? 6 : 4; }

// One runway light: a flat square and a two-sided cross, all on the kind's texel.
void ra3Light(wsMesh& m, int kind, double x, double y, double z) {
  // The texture is treated as two by two blocks and the light takes a block's centre: kind 1 gives
  // (0.75, 0.25), kind 2 gives (0.25, 0.75).
  const w3UV uv{f32(0.25 + 0.5 * (kind % 2)), f32(0.25 + 0.5 * (kind / 2))};
  const std::array<w3UV, 4> uvs{uv, uv, uv, uv};
  w3Quad(m, {w3V3{x - 0.22, y, z - 0.22}, w3V3{x + 0.22, y, z - 0.22}, w3V3{x + 0.22, y, z + 0.22}, w3V3{x - 0.22, y, z + 0.22}},
         uvs, {0, 1, 0});
  const w3V3 ns[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& n : ns) {
    // The tangent changes sign with the normal, which reverses the corner order, so each plane of
    // the cross gets one face per side.
    const w3V3 t{0.22 * n[2], 0, -0.22 * n[0]};
    w3Quad(m, {w3V3{x - t[0], y - 0.22, z - t[2]}, w3V3{x + t[0], y - 0.22, z + t[2]}, w3V3{x + t[0], y + 0.22, z + t[2]},
               w3V3{x - t[0], y + 0.22, z - t[2]}},
           uvs, n);
  }
}

// Samples of a polyline at most `step` apart (every point one), or none past the cap.
std::vector<ra3Sample> sampleLine(const std::vector<ra3P>& p, const std::vector<double>* y, double step) {
  std::vector<ra3Sample> out;
  // This pass only counts, so a line that is too long is refused before anything is stored. The
  // line must hold at least one point, and y, when given, one height per point.
  int64_t count = 1;
  for (size_t j = 1; j < p.size(); ++j) {
    double S = std::hypot(p[j][0] - p[j - 1][0], p[j][1] - p[j - 1][1]);
    count += std::max<int64_t>(1, w3FloorI(std::ceil(S / step)));
    if (count > kRa3MaxSamples) return {};
  }
  double s = 0;
  for (size_t j = 1; j < p.size(); ++j) {
    double S = std::hypot(p[j][0] - p[j - 1][0], p[j][1] - p[j - 1][1]);
    // A 70 m segment at step 30 gives three pieces of 23.3 m. A zero-length segment still gives
    // one, so repeated points keep their sample.
    int64_t m = std::max<int64_t>(1, w3FloorI(std::ceil(S / step)));
    // The segment's end is left out because the next segment starts with it; the line's last point
    // is added after the loop.
    for (int64_t l = 0; l < m; ++l) {
      double f = double(l) / double(m);
      ra3Sample x;
      x.p = {p[j - 1][0] + (p[j][0] - p[j - 1][0]) * f, p[j - 1][1] + (p[j][1] - p[j - 1][1]) * f};
      x.s = s + f * S;
      x.top = y ? (*y)[j - 1] + ((*y)[j] - (*y)[j - 1]) * f : 0;
      x.deck = std::nan("");
      out.push_back(x);
    }
    s += S;
  }
  ra3Sample last;
  last.p = p.back();
  last.s = s;
  last.top = y ? y->back() : 0;
  last.deck = std::nan("");
  out.push_back(last);
  return out;
}
}  // namespace ra3_airfield_impl
using namespace ra3_airfield_impl;

// Runways come first, and their list then keeps taxiways and aprons off them. Surfaces are
// separated by small height steps: aprons 0.035 above the ground, taxiways 0.05 with their yellow
// line at 0.065, runways 0.06 above their own profile with paint at 0.075. Changing one offset can
// bury a marking or make two layers flicker.
void ra3Out::airfield() {
  if (in->RA.Aero.empty()) return;
  wsMesh& rwyM = mesh("air3Rwy", "ra3_atlas.dds", "0.15 1 0", false, false, 2500, "");
  wsMesh& paint = mesh("air3Paint", "ra3_atlas.dds", "0.2 1 0", false, false, 1700, "");
  wsMesh& lit = mesh("air3Lit", "ra3_lit.dds", "0.1 1 0", false, false, 2500, "ra3_lit.dds");
  // Metres per input unit; the input points are multiplied by it before use.
  const double k = size / in->Units;
  const auto rwys = ra3Runways(*in, k);
  auto vert = [](wsMesh& m, const ra3P& p, double y, w3UV uv) {
    return uint32_t(m.addVert({f32(p[0]), f32(y), f32(p[1])}, {0, 1, 0}, uv));
  };

  for (const auto& rw : rwys) {
    const double L = rw.length(), hw = rw.hw, W = rw.in->W;
    // Surface.
    std::vector<double> ys = rw.y;
    for (const auto& run : ra3Clip(sampleLine(rw.p, &ys, 30), size)) {
      uint32_t pl = 0, pr = 0;
      for (size_t i = 0; i < run.size(); ++i) {
        const ra3Sec F = ra3SecAt(run, i, size);
        uint32_t l = vert(rwyM, F.at(-hw), run[i].top + 0.06, kRwyUV), r = vert(rwyM, F.at(hw), run[i].top + 0.06, kRwyUV);
        // Joining starts at the second sample of a run, so no quad spans the gap between two
        // clipped runs.
        if (i > 0) wsQuadUp(rwyM, pl, pr, r, l);
        pl = l, pr = r;
      }
    }
    // Paints one rectangle in runway terms: a0 to a1 is the distance from the end at b, l0 to l1
    // the sideways range, and sg is 1 from the start or -1 from the far end. With b = 2000 and sg
    // = -1, bars from 6 to 51 are centred at 1971.5. The centre alone decides: off the runway or
    // outside the tile, the whole mark is dropped, otherwise it is drawn uncut.
    auto strip = [&](double b, double sg, double a0, double a1, double l0, double l1, std::array<w3UV, 4> uv) {
      const double c = b + sg * (a0 + a1) / 2;
      if (c < 0 || c > L) return;
      const auto A = rw.along(c);
      if (!(A.p[0] >= 0 && A.p[0] < size && A.p[1] >= 0 && A.p[1] < size)) return;
      // Both axes turn with sg, so positive l is to the right of someone coming in over that end,
      // and the text reads correctly from either direction.
      const ra3P f{sg * A.dir[0], sg * A.dir[1]}, n{-f[1], f[0]};
      const double m = (a0 + a1) / 2;
      auto corner = [&](double a, double l) {
        const double x = A.p[0] + f[0] * (a - m) + n[0] * l, z = A.p[1] + f[1] * (a - m) + n[1] * l;
        return w3V3{x, rw.at(x, z).y + 0.075, z};
      };
      w3Quad(paint, {corner(a0, l0), corner(a0, l1), corner(a1, l1), corner(a1, l0)}, uv, {0, 1, 0});
    };
    const std::array<w3UV, 4> white{kWhiteUV, kWhiteUV, kWhiteUV, kWhiteUV};
    const double gw = std::min(6.0, W / 4.4);
    auto write = [&](double b, double sg, const std::string& text, double a) {
      const double nb = double(text.size());
      for (size_t i = 0; i < text.size(); ++i) {
        const char* at = std::strchr(kGlyphs, text[i]);
        // strchr also finds the terminating zero, hence the second test. A character without a
        // glyph is skipped but keeps its space.
        if (!at || text[i] == 0) continue;
        const GlyphUV g = glyphUV(size_t(at - kGlyphs));
        // Characters are centred on the axis at 1.25 glyph widths apart: two of width 6 sit at
        // -3.75 and 3.75.
        const double c = (double(i) - (nb - 1) / 2) * gw * 1.25;
        strip(b, sg, a, a + 18, c - gw / 2, c + gw / 2, {w3UV{g.uL, g.vB}, w3UV{g.uR, g.vB}, w3UV{g.uR, g.vT}, w3UV{g.uL, g.vT}});
      }
    };
    const auto A0 = rw.along(0);
    const auto [d0, d1] = ra3Designators(rw.in->Ref, A0.dir[0], A0.dir[1]);
    for (int end = 0; end < 2; ++end) {
      const double b = end == 0 ? 0 : L, sg = end == 0 ? 1 : -1;
      const std::string& text = end == 0 ? d0 : d1;
      const int N = barCount(W);
      for (int l = 0; l < N; ++l) {
        // Bars are spread evenly inside a 3 m margin, then each half moves out by 1 m to widen the
        // middle gap. For W = 45 the two inner bars move from 1.625 to 2.625 either side of the
        // axis.
        double c = 3 - hw + (W - 6) / N * (l + 0.5);
        c += l < N / 2 ? -1 : 1;
        strip(b, sg, 6, 51, c - 0.875, c + 0.875, white);
      }
      if (!text.empty()) {
        // Splits the designator into digits and side letter: "9L" becomes "09" and "L". The letter
        // goes nearer the runway end, at 63 to 81, and the number 6 m behind it at 87.
        size_t e = text.size();
        while (e > 0 && (text[e - 1] == 'L' || text[e - 1] == 'C' || text[e - 1] == 'R')) --e;
        std::string number = text.substr(0, e);
        if (number.size() == 1) number = "0" + number;
        size_t d = 0;
        while (d < text.size() && text[d] >= '0' && text[d] <= '9') ++d;
        const std::string letters = text.substr(d);
        if (!letters.empty()) {
          write(b, sg, letters, 63);
          write(b, sg, number, 87);
        } else {
          write(b, sg, number, 63);
        }
      }
      if (L > 1200)
        for (double e : {-1.0, 1.0}) {
          const double a = std::min(9.0, 0.3 * hw), c = e * 0.45 * hw;
          strip(b, sg, 305, 350, c - a / 2, c + a / 2, white);
          for (auto [t0, r] : {std::pair{150.0, 3}, std::pair{450.0, 2}, std::pair{600.0, 2}}) {
            // Keeps the marks of the two ends from meeting in the middle. At L = 1250 the pair at
            // 600 is dropped, because 630 exceeds 625.
            if (!(t0 + 30 <= L / 2)) continue;
            for (int q = 0; q < r; ++q) {
              const double cc = e * (2.6 * q + 0.25 * hw);
              strip(b, sg, t0, t0 + 22.5, cc - 0.9, cc + 0.9, white);
            }
          }
        }
      const auto T = rw.along(std::clamp(b, 0.0, L));
      const ra3P f{sg * T.dir[0], sg * T.dir[1]}, n{-f[1], f[0]};
      // The row stands 1 m outside the runway end with a light every 3 m, 16 of them for a half
      // width of 22.5. The 0.01 lets the last one survive rounding.
      for (double o = -hw; o <= hw + 0.01; o += 3) {
        const ra3P Q{T.p[0] - f[0] + n[0] * o, T.p[1] - f[1] + n[1] * o};
        if (clear(0.3, Q[0], Q[1])) ra3Light(lit, 2, Q[0], T.y + 0.35, Q[1]);
      }
    }
    // Dashes are 36 long every 60. Starting at 120 keeps them clear of the number, which ends at
    // 105, and the test leaves the same room at the far end.
    for (double a = 120; L - 120 > a + 36; a += 60) strip(0, 1, a, a + 36, -0.45, 0.45, white);
    // A strip is one straight rectangle, so the edge line is laid in pieces of up to 30 m that can
    // follow bends and slopes.
    for (double a = 0; a < L; a += 30)
      for (double e : {-1.0, 1.0}) {
        const double c = e * (hw - 1.2);
        strip(0, 1, a, std::min(L, a + 30), c - 0.45, c + 0.45, white);
      }
    for (double a = 30; a < L; a += 60) {
      const auto P = rw.along(a);
      for (double e : {-1.0, 1.0}) {
        const ra3P Q{P.p[0] + e * (hw + 1.5) * -P.dir[1], P.p[1] + e * (hw + 1.5) * P.dir[0]};
        // The higher of runway and ground is used, so a light beside a cutting is not buried.
        if (clear(0.3, Q[0], Q[1])) ra3Light(lit, 1, Q[0], std::max(P.y, ground->at(Q[0], Q[1])) + 0.35, Q[1]);
      }
    }
    if (anyIn(rw.p))
      lines.push_back(fmt::format(
          "  <runway id=\"{}\" ref=\"{}\" d0=\"{}\" d1=\"{}\" w=\"{:.1f}\" len=\"{:.1f}\" x0=\"{:.2f}\" y0=\"{:.2f}\" "
          "z0=\"{:.2f}\" x1=\"{:.2f}\" y1=\"{:.2f}\" z1=\"{:.2f}\"/>",
          rw.in->ID, xmlAttr(rw.in->Ref), d0, d1, W, L, rw.p.front()[0], rw.y.front() + 0.06, rw.p.front()[1],
          rw.p.back()[0], rw.y.back() + 0.06, rw.p.back()[1]));
  }

  // Taxiways.
  wsMesh& taxi = mesh("air3Taxi", "ra3_atlas.dds", "0.15 1 0", false, false, 1700, "");
  for (const auto& a : in->RA.Aero) {
    if (a.K != "taxiway" || a.Pts.size() < 2) continue;
    const double h = a.W * 0.5;
    // Written as a negation so that a NaN width is refused too.
    if (!(h <= kRa3FarAway)) continue;
    std::vector<ra3P> pts;
    bool ok = true;
    for (const auto& q : a.Pts) {
      pts.push_back({q[0] * k, q[1] * k});
      ok = ok && ra3Usable(pts.back()[0], pts.back()[1], size);
    }
    if (!ok) continue;
    auto sm = sampleLine(pts, nullptr, 4);
    for (auto& x : sm) {
      // Samples on a road, or within 2 m of a runway's edge, are marked bare and get no taxiway
      // surface.
      x.bare = roadAt(h + 0.5, x.p[0], x.p[1]).road != nullptr;
      for (size_t r = 0; !x.bare && r < rwys.size(); ++r) {
        auto hit = rwys[r].at(x.p[0], x.p[1]);
        x.bare = hit.d < rwys[r].hw + 2 && hit.s > -1 && hit.s < rwys[r].length() + 1;
      }
    }
    for (const auto& run : ra3Clip(sm, size)) {
      bool prev = false;
      std::array<uint32_t, 4> p{};
      for (size_t i = 0; i < run.size(); ++i) {
        if (run[i].bare) {
          // Forgetting the previous sample opens the gap; without this the next good sample would
          // be joined straight across the road or runway.
          prev = false;
          continue;
        }
        const ra3Sec F = ra3SecAt(run, i, size);
        auto at = [&](double w) { return F.at(w); };
        auto gy = [&](const ra3P& q) { return ground->at(q[0], q[1]); };
        const ra3P q0 = at(-h), q1 = at(h), c0 = at(-0.15), c1 = at(0.15);
        // The first two indices belong to the taxi mesh and the last two to the paint mesh, so the
        // pairs must not be mixed when joining.
        std::array<uint32_t, 4> cur{vert(taxi, q0, gy(q0) + 0.05, kTaxiUV), vert(taxi, q1, gy(q1) + 0.05, kTaxiUV),
                                    vert(paint, c0, gy(c0) + 0.065, kYellowUV), vert(paint, c1, gy(c1) + 0.065, kYellowUV)};
        if (prev) {
          wsQuadUp(taxi, p[0], p[1], cur[1], cur[0]);
          wsQuadUp(paint, p[2], p[3], cur[3], cur[2]);
        }
        p = cur;
        prev = true;
      }
    }
  }

  // Aprons: whole ground cells inside the outline.
  wsMesh& apron = mesh("air3Apron", "ra3_atlas.dds", "0.15 1 0", false, false, 1700, "");
  int64_t cells = 0, visits = 0;
  const int64_t gn = ground->n;
  const double cell = ground->cell;
  for (const auto& a : in->RA.Aero) {
    if (a.K != "apron" || a.Pts.size() < 3) continue;
    // The cell cap is compared only before each apron, while the visit cap is also checked at each
    // cell.
    if (cells > kApronCellCap || visits >= kApronVisitCap) break;
    std::vector<ra3P> poly;
    double minX = 1e300, minZ = 1e300, maxX = -1e300, maxZ = -1e300;
    bool ok = true;
    for (const auto& q : a.Pts) {
      poly.push_back({q[0] * k, q[1] * k});
      ok = ok && ra3Usable(poly.back()[0], poly.back()[1], size);
      minX = std::min(minX, poly.back()[0]), maxX = std::max(maxX, poly.back()[0]);
      minZ = std::min(minZ, poly.back()[1]), maxZ = std::max(maxZ, poly.back()[1]);
    }
    if (!ok || !(cell > 0)) continue;
    // The upper bounds are exclusive and stop at gn - 1, since a cell also reads the heights at l
    // + 1 and c + 1.
    const int64_t l0 = std::max<int64_t>(0, w3TruncI(minZ / cell)), l1 = std::min<int64_t>(w3TruncI(maxZ / cell) + 1, gn - 1);
    const int64_t c0 = std::max<int64_t>(0, w3TruncI(minX / cell)), c1 = std::min<int64_t>(w3TruncI(maxX / cell) + 1, gn - 1);
    for (int64_t l = l0; l < l1 && visits < kApronVisitCap; ++l)
      for (int64_t c = c0; c < c1 && visits < kApronVisitCap; ++c) {
        ++visits;
        const double cx = (double(c) + 0.5) * cell, cz = (double(l) + 0.5) * cell;
        if (!wl3InPoly(poly, {cx, cz})) continue;
        bool onRwy = false;
        for (const auto& rw : rwys) {
          auto hit = rw.at(cx, cz);
          // A cell's corners are about 0.71 cell from its centre, so a margin of one cell keeps
          // the whole square off the runway; 0.75 does the same for roads.
          if (hit.d < rw.hw + cell && hit.s > -1 && hit.s < rw.length() + 1) onRwy = true;
          if (onRwy) break;
        }
        if (onRwy || roadAt(0.75 * cell, cx, cz).road) continue;
        auto gv = [&](int64_t i, int64_t j) {
          // Heights come straight from the ground grid's own points, so the apron keeps a constant
          // distance above them.
          return vert(apron, {double(i) * cell, double(j) * cell}, ground->h[size_t(i + j * gn)] + 0.035, kTaxiUV);
        };
        const uint32_t v00 = gv(c, l), v10 = gv(c + 1, l), v11 = gv(c + 1, l + 1), v01 = gv(c, l + 1);
        wsTriUp(apron, v00, v11, v10);
        wsTriUp(apron, v00, v01, v11);
        ++cells;
      }
  }

  // Helipads: a 20 m "H" on the ground.
  for (const auto& a : in->RA.Aero) {
    if (a.K != "helipad" || a.Pts.empty()) continue;
    double sx = 0, sz = 0;
    for (const auto& q : a.Pts) sx += q[0] * k, sz += q[1] * k;
    const ra3P C{sx / double(a.Pts.size()), sz / double(a.Pts.size())};
    // Only the pad's centre is tested against buildings, while roads must stay 11 m away from it.
    if (!clear(11, C[0], C[1]) || onBuilding(k, C[0], C[1])) continue;
    const GlyphUV g = glyphUV(13);
    auto at = [&](double x, double z) { return w3V3{x, ground->at(x, z) + 0.06, z}; };
    w3Quad(paint, {at(C[0] - 10, C[1] + 10), at(C[0] + 10, C[1] + 10), at(C[0] + 10, C[1] - 10), at(C[0] - 10, C[1] - 10)},
           {w3UV{g.uL, g.vB}, w3UV{g.uR, g.vB}, w3UV{g.uR, g.vT}, w3UV{g.uL, g.vT}}, {0, 1, 0});
  }
}
}  // namespace ov::tile
