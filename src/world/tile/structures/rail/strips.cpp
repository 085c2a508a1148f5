// Drag strips and race circuits: their tile.xml lines and, at detail 3, painted lines,
// finish boards, distance markers, staging beams and the start-light tree.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <tuple>

#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/rail/box_kit.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/structures/rail/strip_sheets.h"
#include "world/tile/structures/stages.h"
namespace ov::tile {
namespace sl3_strips_impl {
// Race lengths in metres: 1320 and 660 feet.
constexpr double kQuarter = 402.336, kEighth = 201.168;
// Counted in bytes; a way with a longer id is skipped whole, its strip line included.
constexpr size_t kMaxStripId = 24;
constexpr int64_t kMaxQuadPieces = 100000;  // a ground quad cut finer than this is left out
// A timing point: d is metres from the start line, cell the index of its marker in the atlas.
struct Timing {
  double d;
  int cell;
};
// The entries 201.168 and 402.336 must stay equal to kEighth and kQuarter, because the finish line
// is found by an exact compare.
constexpr Timing kTimings[] = {{18.288, 0}, {100.584, 1}, {201.168, 2}, {304.8, 3}, {402.336, 4}};
// One lamp of the start tree: h is metres above the ground at the tree, unlit a cell index in the
// atlas's grid of four columns, lit an index in the two-column lit sheet.
struct Lamp {
  const char* name;
  double h, size;
  int unlit, lit;
};
// Example: G has unlit 5, column 1 of row 1, centre (0.375, 0.375) of the atlas, and lit 1, centre
// (0.75, 0.25) of the lit sheet. Both cells are green.
constexpr Lamp kLamps[] = {{"P", 3.02, 0.09, 7, 3},  {"S", 2.88, 0.09, 7, 3},  {"Y1", 2.66, 0.17, 4, 0}, {"Y2", 2.44, 0.17, 4, 0},
                           {"Y3", 2.22, 0.17, 4, 0}, {"G", 1.98, 0.17, 5, 1}, {"R", 1.74, 0.17, 6, 2}};

// A polyline measured by distance: s[i] is the length from the first point to point i. It needs at
// least two points, which wl3Strips checks before building one.
struct sl3Line {
  std::vector<ra3P> p;
  std::vector<double> s;
  struct At {
    double x, z, dx, dz;
  };
  explicit sl3Line(std::vector<ra3P> pts) : p(std::move(pts)) {
    s.push_back(0);
    for (size_t i = 1; i < p.size(); ++i) s.push_back(s.back() + std::hypot(p[i][0] - p[i - 1][0], p[i][1] - p[i - 1][1]));
  }
  double length() const { return s.back(); }
  // Takes the first segment whose end reaches d. A d past the end stays on the last segment and
  // runs on in its direction. dx, dz is a unit direction, except on a zero-length segment, where
  // it is 0, 0 and the 1e-9 floor prevents a division by zero.
  At at(double d) const {
    const size_t n = p.size();
    size_t i = n - 1;
    for (size_t k = 1; k < n; ++k)
      if (d <= s[k]) {
        i = k;
        break;
      }
    const double seg = std::max(1e-9, s[i] - s[i - 1]), t = (d - s[i - 1]) / seg;
    const double dx = p[i][0] - p[i - 1][0], dz = p[i][1] - p[i - 1][1];
    return {p[i - 1][0] + dx * t, p[i - 1][1] + dz * t, dx / seg, dz / seg};
  }
};

// Collects the output of all strips of one tile: three meshes shared by the strips, one mesh per
// lit lamp name, and the XML lines.
struct sl3Out {
  const wtTileIn* t = nullptr;
  const wtGround* g = nullptr;
  NewMeshFn newMesh;
  double size = 0;
  // Null until first used through get, so an unused mesh yields no node.
  std::shared_ptr<wsMesh> paint, parts, solid;
  std::map<std::string, std::shared_ptr<wsMesh>> lit;
  // Names in order of first use; the map alone would give them sorted.
  std::vector<std::string> litOrder;
  std::vector<std::string> xml;

  // Half-open: a point at 0 is on the tile, one at size is off it.
  bool in(double x, double z) const { return x >= 0 && x < size && z >= 0 && z < size; }
  double gy(double x, double z) const { return g->at(x, z); }
  wsMesh& get(std::shared_ptr<wsMesh>& m, const char* name) {
    if (!m) m = newMesh(name);
    return *m;
  }
  // A repeated name returns the existing mesh. A single-lane tree relies on this to put both lamp
  // columns into one node.
  wsMesh& litMesh(const std::string& name) {
    auto it = lit.find(name);
    if (it != lit.end()) return *it->second;
    litOrder.push_back(name);
    return *lit.emplace(name, newMesh(name)).first->second;
  }

  void groundQuad(wsMesh& m, int px, int py, int pw, int ph, double a0, double a1, double b0, double b1, double lift,
                  ra3P o, ra3P A, ra3P B) {
    const int64_t nB = std::max<int64_t>(1, w3FloorI(std::ceil((b1 - b0) / 2)));
    const int64_t nA = std::max<int64_t>(1, w3FloorI(std::ceil((a1 - a0) / 2)));
    // Each count is tested before the product, which keeps the multiplication within range.
    if (nA > kMaxQuadPieces || nB > kMaxQuadPieces || nA * nB > kMaxQuadPieces) return;
    auto corner = [&](double a, double b) {
      const double x = o[0] + A[0] * a + B[0] * b, z = o[1] + A[1] * a + B[1] * b;
      return w3V3{x, gy(x, z) + lift, z};
    };
    // Inset by one pixel on each side, which keeps the coordinates off the neighbouring cells. The
    // cell is stretched once over the whole rectangle, not repeated per piece.
    const double u0 = (px + 1) / 512.0, du = (pw - 2) / 512.0, v0 = (py + 1) / 512.0, dv = (ph - 2) / 512.0;
    for (int64_t i = 0; i < nB; ++i)
      for (int64_t j = 0; j < nA; ++j) {
        const double aj = a0 + double(j) * (a1 - a0) / double(nA), aj1 = a0 + double(j + 1) * (a1 - a0) / double(nA);
        const double bi = b0 + double(i) * (b1 - b0) / double(nB), bi1 = b0 + double(i + 1) * (b1 - b0) / double(nB);
        const float ui = f32(u0 + du * double(i) / double(nB)), ui1 = f32(u0 + du * double(i + 1) / double(nB));
        const float vj = f32(v0 + dv * double(j) / double(nA)), vj1 = f32(v0 + dv * double(j + 1) / double(nA));
        w3Quad(m, {corner(aj, bi), corner(aj, bi1), corner(aj1, bi1), corner(aj1, bi)},
               {w3UV{ui, vj}, w3UV{ui1, vj}, w3UV{ui1, vj1}, w3UV{ui, vj1}}, {0, 1, 0});
      }
  }

  // Builds one racing end; the line must run in the racing direction, so the far end is made by
  // passing the points reversed. The start line lies 20 m in from the first point. Without dress
  // the method stops after the stripEnd line.
  void drag(const std::string& end, const sl3Line& line, bool dress, const wl3StripIn& w) {
    const double r = line.length() - 20;
    // A class needs run-off past its finish: 80 m for the quarter (402.336 + 80), 60 m for the
    // eighth (201.168 + 60). A 300 m strip leaves r = 280 and races the eighth; the quarter needs
    // 502.336 m in all.
    const char* dist = r >= 482.336 ? "1/4" : r >= 261.168 ? "1/8" : nullptr;
    if (!dist) return;
    const double D = r >= 482.336 ? kQuarter : kEighth, W = w.W;
    const bool two = W >= 12;
    struct Lane {
      const char* name;
      double o, k;
    };
    // o is the lane centre's offset from the centreline, k the side its board stands on. A strip
    // narrower than 12 m has one central lane, with its board on the -side edge.
    std::vector<Lane> lanes = two ? std::vector<Lane>{{"L", -3.2, -1}, {"R", 3.2, 1}} : std::vector<Lane>{{"L", 0, -1}};
    const std::string id = xmlAttr(w.ID);
    const auto S = line.at(20);
    // Gates the stripEnd line and the start gear, but not boards, lines or markers: those test
    // their own positions, since a strip can begin off the tile and continue on it.
    const bool sIn = in(S.x, S.z);
    if (sIn)
      xml.push_back(fmt::format(
          "  <stripEnd id=\"{}\" end=\"{}\" x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" dx=\"{:.4f}\" dz=\"{:.4f}\" dist=\"{}\" lanes=\"{}\" "
          "lo=\"{:.1f}\"/>",
          id, end, S.x, gy(S.x, S.z), S.z, S.dx, S.dz, dist, lanes.size(), two ? 3.2 : 0.0));
    auto frame = [](const sl3Line::At& a) {
      return std::tuple{w3V3{a.dx, 0, a.dz}, w3V3{-a.dz, 0, a.dx}, w3V3{-a.dx, 0, -a.dz}};
    };
    {
      // 15 m beyond the finish, as D counts from the start line and that is 20 m in.
      const auto B = line.at(D + 35);
      auto [f, side, back] = frame(B);
      for (const auto& ln : lanes) {
        const double bx = B.x + side[0] * ln.k * (4.5 + W / 2), bz = B.z + side[2] * ln.k * (4.5 + W / 2);
        if (!in(bx, bz) || !dress) continue;
        const double y0 = gy(bx, bz);
        const double ex = bx + back[0] * 0.08, ez = bz + back[2] * 0.08;
        // The two points are the centres of the board's dark windows. Across: (128 - 68) / 256 of
        // the 3.6 m panel is 0.844. Up: the windows sit 8 of 128 pixels below the middle, so 3.1 -
        // 8 / 128 * 2.2 = 2.9625. A change to the panel or its picture must be carried over here.
        xml.push_back(fmt::format(
            "  <stripBoard id=\"{}\" end=\"{}\" lane=\"{}\" x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" mx=\"{:.2f}\" my=\"{:.2f}\" "
            "mz=\"{:.2f}\"/>",
            id, end, ln.name, ex - side[0] * 0.844, y0 + 2.9625, ez - side[2] * 0.844, ex + side[0] * 0.844, y0 + 2.9625,
            ez + side[2] * 0.844));
        wsMesh& so = get(solid, "strips3solid");
        for (double q : {-1.4, 1.4})
          sl3Box(so, 384, 0, 128, 128, 0.1, 0.1, 2.35, {bx + side[0] * q, y0 - 0.3, bz + side[2] * q}, f, side);
        sl3Box(so, 384, 0, 128, 128, 0.05, 1.85, 2.25, {bx, y0 + 2.0, bz}, f, side);
        sl3Panel(so, ln.k > 0 ? 256 : 0, 256, 256, 128, 3.6, 2.2, {bx + back[0] * 0.06, y0 + 3.1, bz + back[2] * 0.06}, back);
        // The lit lens stands 5 mm in front of the unlit one, so it covers it when its node is
        // shown. It has a mesh of its own because it must switch separately.
        sl3Lens(litMesh(fmt::format("ovwS_{}{}_{}W", w.ID, end, ln.name)), 0.34,
                {bx + back[0] * 0.07, y0 + 4.42, bz + back[2] * 0.07}, back, 0.75f, 0.75f);
        sl3Lens(so, 0.36, {bx + back[0] * 0.065, y0 + 4.42, bz + back[2] * 0.065}, back, 0.875f, 0.375f);
      }
    }
    if (!dress) return;
    // Paints a line across the strip at e metres past the start, ending 0.3 m short of each edge.
    auto cross = [&](double e, double wd) {
      const auto P = line.at(e + 20);
      if (!in(P.x, P.z)) return;
      groundQuad(get(paint, "strips3paint"), 0, 0, 128, 128, -wd / 2, wd / 2, -(W / 2 - 0.3), W / 2 - 0.3, 0.05, {P.x, P.z},
                 {P.dx, P.dz}, {-P.dz, P.dx});
    };
    cross(0, 0.35);
    // The 0.1 tolerance lets the finish itself in. The eighth gets lines at 60, 330 and 660 feet,
    // the last one 0.6 m wide.
    for (const auto& tm : kTimings)
      if (tm.d <= D + 0.1) cross(tm.d, tm.d == D ? 0.6 : 0.2);
    // Pieces of 10 m, centred at a + 5, join into one lane divider starting 8 m along the line.
    // The lift of 0.055 keeps it above the cross lines at 0.05 where they meet.
    if (two)
      for (double c = -12; c < 40 + D; c += 10) {
        const double a = c + 20;
        if (a < 1) continue;
        const auto P = line.at(a + 5);
        if (in(P.x, P.z))
          groundQuad(get(paint, "strips3paint"), 0, 0, 128, 128, -5, 5, -0.08, 0.08, 0.055, {P.x, P.z}, {P.dx, P.dz}, {-P.dz, P.dx});
      }
    for (const auto& tm : kTimings) {
      if (!(tm.d <= D + 0.1)) continue;
      const auto P = line.at(tm.d + 20);
      auto [f, side, back] = frame(P);
      for (double k : {-1.0, 1.0}) {
        const double mx = P.x + side[0] * k * (1.6 + W / 2), mz = P.z + side[2] * k * (1.6 + W / 2);
        if (!in(mx, mz)) continue;
        const double y0 = gy(mx, mz);
        wsMesh& pa = get(parts, "strips3parts");
        sl3Box(pa, 384, 0, 128, 128, 0.05, 0.05, 1.3, {mx, y0 - 0.2, mz}, f, side);
        sl3Panel(pa, 128 * (tm.cell % 4), 384 + 64 * (tm.cell / 4), 128, 64, 1.3, 0.65,
                 {mx + back[0] * 0.06, y0 + 1.35, mz + back[2] * 0.06}, back);
        // A plain dark back, facing down the strip; the distance is lettered on the side towards
        // the start.
        sl3Panel(pa, 384, 0, 128, 128, 1.3, 0.65, {mx + back[0] * 0.055, y0 + 1.35, mz + back[2] * 0.055}, f);
      }
    }
    if (!sIn) return;
    auto [f, side, back] = frame(S);
    wsMesh& pa = get(parts, "strips3parts");
    // Four posts per lane: a pair 1.8 m either side of the lane centre, at the start line and
    // again 0.18 m before it.
    for (const auto& ln : lanes)
      for (double q : {-1.8, 1.8})
        for (double a : {-0.18, 0.0}) {
          const double x = S.x + side[0] * (q + ln.o) + f[0] * a, z = S.z + side[2] * (q + ln.o) + f[2] * a;
          sl3Box(pa, 384, 0, 128, 128, 0.06, 0.06, 0.38, {x, gy(x, z) - 0.05, z}, f, side);
        }
    // The tree stands 6 m past the start, between two lanes, or 1.2 m outside the -side edge of a
    // single one: for W 8 that is 5.2 m from the centreline.
    const double q = two ? 0 : -(1.2 + W / 2);
    const double tx = S.x + f[0] * 6 + side[0] * q, tz = S.z + f[2] * 6 + side[2] * q, yT = gy(tx, tz);
    sl3Box(pa, 384, 0, 128, 128, 0.11, 0.11, 1.9, {tx, yT - 0.2, tz}, f, side);
    sl3Box(pa, 384, 0, 128, 128, 0.09, 0.36, 1.6, {tx, yT + 1.55, tz}, f, side);
    for (auto [col, off] : {std::pair{"L", -0.17}, std::pair{"R", 0.17}})
      for (const auto& lp : kLamps) {
        const double x = tx + side[0] * off + back[0] * 0.095, z = tz + side[2] * off + back[2] * 0.095, y = yT + lp.h;
        sl3Lens(pa, lp.size, {x, y, z}, back, f32((128 * (lp.unlit % 4) + 64) / 512.0), f32((128 * (lp.unlit / 4) + 64) / 512.0));
        // With one lane both columns take the name L, so the left and right lens of a lamp share a
        // node and switch together. The lit lens is a little smaller and 8 mm nearer the driver
        // than the unlit one.
        sl3Lens(litMesh(fmt::format("ovwS_{}{}_{}{}", w.ID, end, two ? col : "L", lp.name)), 0.9 * lp.size,
                {x + back[0] * 0.008, y, z + back[2] * 0.008}, back, f32(0.25 + 0.5 * (lp.lit % 2)), f32(0.25 + 0.5 * (lp.lit / 2)));
      }
  }

  // Expects a closed line. A lap under 150 m gets no stripEnd line and no dressing.
  void circuit(const sl3Line& line, bool dress, const wl3StripIn& w) {
    const double L = line.length(), W = w.W;
    if (L < 150) return;
    const std::string id = xmlAttr(w.ID);
    const auto S = line.at(0);
    if (in(S.x, S.z))
      xml.push_back(fmt::format(
          "  <stripEnd id=\"{}\" end=\"a\" x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" dx=\"{:.4f}\" dz=\"{:.4f}\" dist=\"lap\" lanes=\"1\" "
          "lo=\"0\" len=\"{:.1f}\"/>",
          id, S.x, gy(S.x, S.z), S.z, S.dx, S.dz, L));
    if (!dress) return;
    for (int i = 0; i < 3; ++i) {
      // 0.01 rather than 0 steps past a doubled first point, whose zero-length segment has no
      // direction to lay the line across.
      const auto P = line.at(std::max(0.01, i * L / 3));
      if (!in(P.x, P.z)) continue;
      const double wd = i == 0 ? 1.2 : 0.3;
      groundQuad(get(paint, "strips3paint"), i == 0 ? 256 : 128, 0, 128, 128, -wd / 2, wd / 2, -(W / 2 - 0.2), W / 2 - 0.2, 0.05,
                 {P.x, P.z}, {P.dx, P.dz}, {-P.dz, P.dx});
      const w3V3 f{P.dx, 0, P.dz}, side{-P.dz, 0, P.dx}, back{-P.dx, 0, -P.dz};
      // Marker cells for FINISH at the start line, then S1 and S2 at one and two thirds of the
      // lap.
      const int cell = i == 0 ? 7 : i == 1 ? 5 : 6;
      for (double k : {-1.0, 1.0}) {
        const double mx = P.x + side[0] * k * (1.6 + W / 2), mz = P.z + side[2] * k * (1.6 + W / 2);
        if (!in(mx, mz)) continue;
        const double y0 = gy(mx, mz);
        wsMesh& pa = get(parts, "strips3parts");
        sl3Box(pa, 384, 0, 128, 128, 0.05, 0.05, 1.5, {mx, y0 - 0.2, mz}, f, side);
        const int px = 128 * (cell % 4), py = 384 + 64 * (cell / 4);
        sl3Panel(pa, px, py, 128, 64, 1.3, 0.65, {mx - f[0] * 0.06, y0 + 1.6, mz - f[2] * 0.06}, back);
        // The same lettering again on the far face, so the sign reads from both directions.
        sl3Panel(pa, px, py, 128, 64, 1.3, 0.65, {mx + f[0] * 0.06, y0 + 1.6, mz + f[2] * 0.06}, f);
      }
    }
  }
};
}  // namespace sl3_strips_impl

// Writes the XML lines at each detail level, but nodes and sheets at detail 3 and up. Strips are
// handled in input order, which also decides which ends are dressed.
void wl3Strips(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu) {
  using namespace sl3_strips_impl;
  if (t.Strips.empty()) return;
  sl3Out o;
  o.t = &t;
  o.g = &grid;
  o.newMesh = newMesh;
  o.size = t.Units * mpu;
  const bool full = t.detail() >= 3;
  int dressed = 0;
  // Grants at most two dressed ends per tile, first come first served. A call with may true takes
  // a slot, so end a must be decided before end b.
  auto decide = [&](bool may) {
    if (may && dressed + 1 <= 2) {
      ++dressed;
      return true;
    }
    return false;
  };
  for (const auto& w : t.Strips) {
    // The negated compare also turns away a width that is not a number.
    if (w.Pts.size() < 2 || !(w.W > 0) || w.ID.size() > kMaxStripId) continue;
    std::vector<ra3P> pts;
    bool ok = true;
    std::string ptext;
    for (const auto& p : w.Pts) {
      pts.push_back({p[0] * mpu, p[1] * mpu});
      // One unusable point drops the whole way, before its line is written.
      ok = ok && ra3Usable(pts.back()[0], pts.back()[1], o.size);
      if (!ptext.empty()) ptext += ' ';
      ptext += fmt::format("{:.2f},{:.2f}", pts.back()[0], pts.back()[1]);
    }
    if (!ok) continue;
    const bool loop = w.Lp == 1;
    // Closes the loop unless the input already did, which avoids a zero-length last segment. The p
    // text was built from the points as given and does not include the added one.
    if (loop && (pts.front()[0] != pts.back()[0] || pts.front()[1] != pts.back()[1])) pts.push_back(pts.front());
    o.xml.push_back(fmt::format("  <strip id=\"{}\" kind=\"{}\" name=\"{}\" w=\"{:.1f}\" loop=\"{}\" two=\"{}\" p=\"{}\"/>", xmlAttr(w.ID),
                                xmlAttr(w.K), xmlAttr(w.Nm), w.W, loop ? "true" : "false", w.Two == 1 ? "true" : "false", ptext));
    if (loop) {
      sl3Line line(pts);
      o.circuit(line, decide(full), w);
      continue;
    }
    sl3Line a(pts);
    o.drag("a", a, decide(full), w);
    std::vector<ra3P> rev(pts.rbegin(), pts.rend());
    sl3Line b(rev);
    const double r = b.length() - 20;
    const double D = r >= 482.336 ? kQuarter : r >= 261.168 ? kEighth : 0;
    // End b is dressed if the two ends' boards, each D + 35 m in, stay at least 10 m apart: from
    // 482.336 m for the eighth and 884.672 m for the quarter. A 502.336 m strip is already a
    // quarter, so it dresses only one end.
    o.drag("b", b, decide(full && D > 0 && b.length() >= 2 * (D + 35) + 10), w);
  }
  // Placed before the detail check because the lines are wanted at lower detail too.
  out.xmlMore.insert(out.xmlMore.end(), o.xml.begin(), o.xml.end());
  if (!full) return;
  bool any = false;
  auto add = [&](const std::shared_ptr<wsMesh>& m, const char* tex, const char* glow, const char* spec, bool st, bool sh, int64_t clip) {
    wl2Node n;
    n.mesh = m;
    n.tex = tex;
    n.glow = glow;
    n.spec = spec;
    n.isStatic = st;
    n.shadows = sh;
    n.clip = clip;
    out.nodes.push_back(std::move(n));
    any = true;
  };
  if (o.paint) add(o.paint, "strip3_atlas.dds", "", "0.2 1 0", false, false, 700);
  if (o.parts) add(o.parts, "strip3_atlas.dds", "", "0.35 1 0", false, true, 900);
  if (o.solid) add(o.solid, "strip3_atlas.dds", "", "0.3 1 0", true, true, 1200);
  for (const auto& name : o.litOrder) add(o.lit.at(name), "strip3_lit.dds", "strip3_lit.dds", "0.1 1 0", false, false, 900);
  // The sheets go out together with at least one node that uses them.
  if (any) {
    const auto& sh = sl3Textures();
    out.texs["strip3_atlas"] = sh.atlas;
    out.texs["strip3_lit"] = sh.lit;
  }
}
}  // namespace ov::tile
