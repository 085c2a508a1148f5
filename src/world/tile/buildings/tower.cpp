// Towers: a stone podium with a glazed lobby, a shaft of storey-high bay pictures with
// fins or pilasters, a crown, a flat roof with a penthouse, mast and roof units, and
// the core walls.
#include <cmath>

#include "world/tile/buildings/piece_kit.h"
namespace ov::tile {

// Builds the tower wall by wall: podium bays and their holes first, then the podium wall that
// takes those holes, then the shaft pictures, the fins or pilasters and the crown. The roof, the
// penthouse and the core walls follow once for the whole building.
void w3Ctx::tower(w3B& b) {
  using namespace w3k;
  const auto& in = b.in;
  const int64_t n = b.n, dw = in.doorWall;
  // The table weights the choice: styles 0 and 4 appear twice among the seven entries, the others
  // once. A plain building overrides the result with 2.
  int64_t style = std::array<int64_t, 7>{0, 1, 4, 2, 3, 0, 4}[size_t(b.pick(1, 7))];
  if (in.plain) style = 2;
  const bool glassy = style == 0 || style == 1 || style == 4;
  static constexpr int64_t kBay[5][2] = {{768, 448}, {0, 704}, {256, 704}, {512, 704}, {768, 704}};
  const int64_t cx = kBay[style][0], cy = kBay[style][1];
  const w3Cell trim{style == 1 || b.h(2) < 0.3 ? 192 : 256, 960, 64, 64};
  const double top = in.top, lo = in.lo;
  const double H = (top - lo) / double(std::max<int64_t>(in.levels, 1));
  // The podium is made taller when storeys are low. H = 3.5 gives 4.6 above lo, H = 2 gives 4, and
  // from 4.2 up it is one ordinary storey.
  const double f = H < 4.2 ? lo + std::min(4.6, 2 * H) : lo + H;
  auto wall = walls();
  auto part = parts();
  auto towers = get("bld3_towers", "bld3_parts.dds", "0.35 1 0", false, true, 2500);
  for (int64_t i = 0; i < n; i++) {
    const double L = b.el[size_t(i)];
    // Written as a negated comparison so that a NaN length is skipped along with the very short
    // walls.
    if (!(L >= 0.05)) continue;
    const w3F& F = b.fr[size_t(i)];
    const double uo = b.uo[size_t(i)];
    const bool fw = i == dw || (b.sd[size_t(i)] < 14 && L >= 6);
    if (L >= 6) {
      // Podium bays are about 3 units wide between margins of 0.6. L = 12 gives 10.8 / 3 = 3.6, so
      // D = 4 bays of E = 2.7.
      const int64_t D = std::max<int64_t>(w3RoundI((L - 1.2) / 3), 1);
      const double E = (L - 1.2) / double(D), C = f - 0.7;
      bool lobby = false;
      if (fw && w3LitGrant(ex)) {
        lobby = true;
        lobbyBox(b, F, 0.6, L - 0.6, lo, C, b.boxDepth(5));
        b.setDeep(i);
      }
      const bool pane = glassy;
      const int64_t px = pane ? cx : 768, py = pane ? cy : 704;
      // With a lobby box behind the wall the glass uses the pane cell that goes with it; without
      // one the same cell is drawn as a flat picture.
      auto glaze = [&](const w3Cell& c, double x0, double x1, double y0, double y1) {
        if (lobby) w3PaneIn({512, 1696, 256, 256}, c, F, x0, x1, y0, y1, -0.11);
        else pic(*part, c, F, x0, x1, y0, y1, -0.11);
      };
      for (int64_t j = 0; j < D; j++) {
        const double x0 = 0.6 + double(j) * E + 0.35, x1 = 0.6 + double(j + 1) * E - 0.35, u = (x0 + x1) / 2;
        b.holes[size_t(i)].push_back({x0, x1, lo, C});
        w3Reveal(*part, 11, 320, 960, 64, 64, 52, F, x0, x1, lo, C, 0.12, uo);
        // The middle bay holds the double door. stoopFlat below computes the same centre from D /
        // 2, so the two expressions must stay in step.
        if (fw && j == D / 2) {
          const double y = walkAt(b, F, u);
          w3Pic(*part, 896, 192, 128, 256, 1024, 2048, F, u - 1.02, u - 0.02, y, lo + 2.3, -0.11);
          w3Pic(*part, 896, 192, 128, 256, 1024, 2048, F, u + 0.02, u + 1.02, y, lo + 2.3, -0.11);
          glaze({px, py, 256, 60}, x0, x1, lo + 2.3, C);
          if (x0 + 0.1 < u - 1.05) {
            glaze({px, py, 256, 180}, x0, u - 1.02, lo, lo + 2.3);
            glaze({px, py, 256, 180}, u + 1.02, x1, lo, lo + 2.3);
          }
          box(*part, trim, 61, F, u - 1.6, u + 1.6, f - 0.62, f - 0.45, 0, 1.6);
        } else {
          glaze({px, py, 256, 180}, x0, x1, lo, C);
          if (!lobby) litPane(F, x0 + 0.1, x1 - 0.1, lo + 0.3, f - 0.8, -0.09);
        }
        for (double x : {x0, x1, u}) box(*part, trim, 49, F, x - 0.04, x + 0.04, lo, C, -0.12, -0.06);
      }
      if (fw) stoopFlat(b, F, double(D / 2) * E + 0.6 + E / 2);
    }
    // Has to come after the bay loop, which fills the list of holes passed here.
    w3Wall(*wall, b.holes[size_t(i)], 11, F, 0, L, in.base, f, 0, uo);
    w3Box(*part, 320, 960, 64, 64, 61, F, -0.12, L + 0.12, f - 0.1, f + 0.25, 0, 0.18);
    const int64_t N = std::max<int64_t>(w3RoundI(0.25 * L), 1);
    for (int64_t k = 0;; k++) {
      const double y0 = f + double(k) * H;
      // Stops before a leftover storey of 0.5 or less. The H > 0 test also ends the loop when the
      // height is zero, negative or NaN, where y0 would never reach the top.
      if (y0 >= top - 0.5 || !(H > 0)) break;
      const double y1 = std::min(top, y0 + H);
      // A cut-off top storey shows only part of the picture instead of squashing it: 2 units left
      // of a 4-unit storey use 128 of the 256 pixel rows.
      const int64_t ph = y1 - y0 < 0.9 * H ? w3TruncI(256 * (y1 - y0) / H) : 256;
      const bool full = y1 - y0 > 0.9 * H;
      for (int64_t j = 0; j < N; j++) {
        const double x0 = double(j) * L / double(N), x1 = double(j + 1) * L / double(N);
        const double kk = double(k), ii = double(i);
        // The draws come from position, storey and wall index, so the same building always looks
        // the same. Below 0.5 the picture is mirrored by swapping x0 and x1.
        const double u1 = w3CoordH(31.7 * ((0.9 * x0 + F.ox) + 1.3 * kk), 17.3 * ((0.7 * kk + F.oz) + 1.9 * ii));
        if (u1 < 0.5) w3Pic(*towers, cx, cy, 256, ph, 1024, 2048, F, x1, x0, y0, y1, 0);
        else w3Pic(*towers, cx, cy, 256, ph, 1024, 2048, F, x0, x1, y0, y1, 0);
        const double u2 = w3CoordH(31.7 * ((1.3 * x0 + F.ox) + 0.7 * kk), 17.3 * ((2.3 * kk + F.oz) + ii));
        if (u2 < 0.4 && full) {
          const double bw = x1 - x0;
          if (glassy) {
            litPane(F, x0 + 0.05, x1 - 0.05, y0 + 0.28 * H, y1 - 0.05, 0.02);
          } else {
            // The centres 0.27 and 0.73 are those of the windows painted by bayMasonry, and 0.13
            // stays inside their half width of 0.15. They are symmetric about the middle, so they
            // also fit the mirrored picture.
            for (double c : {x0 + 0.27 * bw, x0 + 0.73 * bw}) litPane(F, c - 0.13 * bw, c + 0.13 * bw, y0 + 0.3 * H, y0 + 0.8 * H, 0.02);
          }
        }
      }
    }
    for (int64_t j = 0; j <= N; j++) {
      const double x = double(j) * L / double(N);
      if (glassy) box(*towers, trim, 49, F, x - 0.05, x + 0.05, f + 0.25, top + 0.6, 0, 0.24);
      else if (j % 2 == 0 || j == N) w3Box(*towers, 320, 960, 64, 64, 49, F, x - 0.24, x + 0.24, f + 0.25, top, 0, 0.12);
    }
    if (glassy) {
      box(*towers, trim, 15, F, -0.05, L + 0.05, top, top + 1.4, 0, 0.12);
    } else {
      w3Wall(*wall, {}, 11, F, 0, L, top, top + 1.2, 0, uo);
      w3Box(*towers, 320, 960, 64, 64, 61, F, -0.4, L + 0.4, top - 0.15, top + 0.35, 0, 0.55);
      w3Box(*part, 320, 960, 64, 64, 7, F, -0.03, L + 0.03, top + 1.2, top + 1.3, -0.3, 0.05);
    }
  }
  flatRoofK(b.poly, b.flatKind(), top);
  const double A = std::fabs(w3Area(b.poly));
  if (A > 120) {
    double mx = 0, mz = 0;
    for (const auto& p : b.poly) mx += p[0] / double(n), mz += p[1] / double(n);
    size_t li = 0;
    // The penthouse is aligned with the longest wall; on a tie the first one is kept.
    for (size_t i = 1; i < b.el.size(); i++)
      if (b.el[i] > b.el[li]) li = i;
    // Half sizes of the penthouse. With A = 600 and l = 30, hl is 6.6 and hd is 4; hd never
    // exceeds 5.
    const double l = b.el[li], hl = 0.22 * l, hd = std::min(0.2 * A / l, 5.0);
    const w3F& Lw = b.fr[li];
    const w3F P{mx, mz, Lw.dx, Lw.dz, Lw.nx, Lw.nz};
    w3Box(*towers, 768, 960, 64, 64, 51, P, -hl, hl, top, top + 4, -hd, hd);
    box(*towers, trim, 63, P, -hl - 0.2, hl + 0.2, top + 4, top + 4.25, -hd - 0.2, hd + 0.2);
    auto flat = get("bld3_flat", "bld3_flat.dds", "0.15 1 0", true, true, 1500);
    // Its top lies 0.01 above the cap's top at 4.25, so the two surfaces do not coincide and
    // flicker, and the cap's 0.2 overhang stays visible as a rim.
    w3Box(*flat, 384, 960, 64, 64, 4, P, -hl, hl, top + 4.24, top + 4.26, -hd, hd);
    if (b.h(9) < 0.35) w3Box(*towers, 128, 960, 64, 64, 51, P, 0.5 * hl - 0.1, 0.5 * hl + 0.1, top + 4.25, top + 12, -0.1, 0.1);
    const w3B copy = b;
    rooftop(copy, 2, top);
  }
  coreWalls(b, top);
}

}  // namespace ov::tile
