// Small architectural parts of generation-2 buildings at detail 1 and 2: plinths,
// sills and lintels, corner boards, shutters, cornices, glass-facade mullions and
// floor bands, shop fronts, house fronts and chimneys; and their textures.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/shared_sets.h"
#include "world/tile/buildings/material_ops.h"
#include "world/tile/kit/gen1_content.h"
#include "world/tile/gen2/buildings.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
bool bdShop(const std::string& k) { return k == "retail" || k == "commercial"; }
bool bdHouse(const std::string& k) { return k == "house" || k == "detached" || k == "residential"; }

// Box from y0 to y1 at a point of the wall.
void bdBox(wsMesh& m, wl2P p, double y0, double y1, double hx, double hz, double yaw, double uv) {
  // wl2Box wants a centre and half-sizes, so a part from y 3 to y 5 becomes centre 4, half-height
  // 1. With the wall's yaw, hx runs along the wall and hz out of it.
  wl2Box(m, p[0], (y0 + y1) / 2, p[1], hx, (y1 - y0) / 2, hz, yaw, uv);
}
}  // namespace

// Boxes of many buildings may share m, so only the vertices this call appended, from first on, are
// moved into the row.
void wl2BoxUV(wsMesh& m, int64_t row, double cx, double cy, double cz, double hx, double hy, double hz, double yaw) {
  const size_t first = m.UV.size();
  wl2Box(m, cx, cy, cz, hx, hy, hz, yaw, 1);
  for (size_t i = first; i < m.UV.size(); i++) {
    // A row is a quarter of the sheet. The 0.02 offset and 0.2 span keep v inside it, clear of the
    // next row's colour: row 2 with v 0.5 gives 0.02 + 0.5 + 0.1 = 0.62.
    float v = m.UV[i][1];
    m.UV[i][1] = float(0.02 + 0.25 * double(row) + 0.2 * std::fmod(double(v), 1.0));
  }
}

// Runs for the street wall of a shop, whose ground-floor sills and lintels the caller leaves out.
// The widths below take up to 0.3 m off each end, so L must exceed 0.6.
void wl2Storefront(const wl2GetFn& get, const wl2WallAt& P, double L, double yaw, double nx, double nz,
                   const wl2BldIn& b) {
  // A 3.2 m storey puts the glass top 2.62 m above lo; from about 3.66 m upwards the 3 m cap
  // holds.
  const double m = L / 2, h = std::min(b.lo + 3, b.lo + 0.82 * b.floorH), o = b.lo + 0.45;
  auto trim = get("bld_trim", "paint.dds", "0.3 1 0", false, true, 900);
  bdBox(*get("bld_glass", "glass.dds", "0.9 1 0", false, true, 900), P(m, 0.05), o, h, m - 0.25, 0.03, yaw, 3);
  // Posts stand about 2 m apart: L = 8 gives k = 4 and posts at 0.25, 2.125, 4, 5.875 and 7.75. At
  // least one gap keeps the division by k valid.
  const int64_t k = std::max<int64_t>(1, w3RoundI(0.5 * (L - 0.5)));
  for (int64_t i = 0; i <= k; i++) bdBox(*trim, P(double(i) * (L - 0.5) / double(k) + 0.25, 0.09), o, h, 0.06, 0.05, yaw, 2);
  auto sill = P(m, 0.09);
  wl2Box(*trim, sill[0], o - 0.05, sill[1], m - 0.2, 0.05, 0.06, yaw, 2);
  // The sign ends at least 0.1 m below the storey's top; that limit takes over for storeys lower
  // than about 3.06 m.
  const double s = std::min(h + 0.45, b.lo + b.floorH - 0.1);
  auto band = P(m, 0.1);
  wl2BoxUV(*get("bld_sign", "signband.dds", "0.3 1 0", false, true, 900), b.variant % 4, band[0], (h + 0.08 + s) / 2,
           band[1], m - 0.15, (s - h - 0.08) / 2, 0.06, yaw);
  auto aw = get("bld_awning", "awning.dds", "0.2 1 0", false, true, 900);
  const double y0 = h + 0.05;
  // G picks the colour row by variant. U repeats the sheet once per 3 m of awning, so its 8-pixel
  // stripes come out 0.375 m wide.
  const float G = float(0.25 * double(b.variant % 4)), U = float((m - 0.3) / 1.5);
  const wl2P c0 = P(0.3, 0.05), c1 = P(L - 0.3, 0.05), c2 = P(L - 0.3, 1.3), c3 = P(0.3, 1.3);
  auto quad = [&](std::array<std::array<double, 3>, 4> p, std::array<float, 3> n, float v0, float v1) {
    const std::array<std::array<float, 2>, 4> uv{{{0, G + v0}, {U, G + v0}, {U, G + v1}, {0, G + v1}}};
    uint32_t ix[4];
    for (int i = 0; i < 4; i++) ix[i] = uint32_t(aw->addVert({float(p[i][0]), float(p[i][1]), float(p[i][2])}, n, uv[i]));
    wl2Face(*aw, ix[0], ix[1], ix[2], ix[3], n[0], n[1], n[2]);
  };
  const std::array<std::array<double, 3>, 4> sheet{
      {{c0[0], y0, c0[1]}, {c1[0], y0, c1[1]}, {c2[0], y0 - 0.7, c2[1]}, {c3[0], y0 - 0.7, c3[1]}}};
  // The slope is laid twice with vertices of its own, because the upper and under sides need
  // different normals. 0.55 outward with 0.83 up is close to unit length.
  quad(sheet, {float(0.55 * nx), 0.83f, float(0.55 * nz)}, 0.02f, 0.23f);
  quad(sheet, {0, -1, 0}, 0.02f, 0.23f);
  quad({{{c3[0], y0 - 0.7, c3[1]}, {c2[0], y0 - 0.7, c2[1]}, {c2[0], y0 - 0.95, c2[1]}, {c3[0], y0 - 0.95, c3[1]}}},
       {float(nx), 0, float(nz)}, 0.02f, 0.1f);
}

void wl2HouseFront(const wl2GetFn& get, const wl2WallAt& P, double L, double yaw, const wl2BldIn& b) {
  const int64_t bays = wl2Bays(L);
  // Middle of bay bays / 2, the bay where atlasWalls paints the door. With an even count it is off
  // the wall's centre: 4 bays on 8 m give 2.5 * 2 = 5.
  const double m = (double(bays / 2) + 0.5) * L / double(bays);
  auto trim = get("bld_trim", "paint.dds", "0.3 1 0", false, true, 900);
  auto steps = get("bld_steps", "concrete.dds", "0.2 1 0", true, true, 600);
  if (b.detail == 2 && L >= 6) {
    const double pw = std::min(L - 1, 7.5), o = b.lo + 0.4;
    bdBox(*get("bld_porch", "porch.dds", "0.15 1 0", true, true, 700), P(m, 1.1), b.base, o, pw / 2, 1.1, yaw, 2);
    // The deck reaches 2.2 m from the wall and the step starts there, 0.2 m lower.
    bdBox(*steps, P(m, 2.55), b.base, o - 0.2, 0.7, 0.35, yaw, 2);
    const double r = std::min(b.lo + 2.9, b.top - 0.1);
    for (double a : {m - pw / 2 + 0.15, m - pw / 6, m + pw / 6, m + pw / 2 - 0.15}) bdBox(*trim, P(a, 2.05), o, r, 0.08, 0.08, yaw, 2);
    auto roofAt = P(m, 1.1);
    wl2Box(*get("roofs_roof_shingle", "roof_shingle.dds", "0.15 1 0", true, true, 1500), roofAt[0], r + 0.08, roofAt[1],
           pw / 2 + 0.15, 0.08, 1.3, yaw, 3);
    return;
  }
  bdBox(*steps, P(m, 0.45), b.base, b.lo + 0.2, 0.75, 0.45, yaw, 2);
  auto c = P(m, 0.5);
  wl2Box(*trim, c[0], b.lo + 2.45, c[1], 0.85, 0.06, 0.5, yaw, 2);
}

// Below detail 3 wl2Buildings may run this on several workers at once, so it may write only to
// meshes from get. The order of first get calls sets the order of new meshes in the tile. Corners
// must run as wl2Buildings leaves them, with positive shoelace area, or the parts land inside the
// walls.
void wl2BuildingDetail(const wl2GetFn& get, const wl2BldIn& b) {
  if (b.detail != 1 && b.detail != 2) return;
  if (b.fac == "metal") return;
  const size_t n = b.poly.size();
  const bool shop = bdShop(b.kind), house = bdHouse(b.kind), glass = b.fac == "glass";
  for (size_t i = 0; i < n; i++) {
    const wl2P &c = b.poly[i], &e = b.poly[(i + 1) % n];
    const double dx0 = e[0] - c[0], dz0 = e[1] - c[1], L = std::hypot(dx0, dz0);
    // Also drops repeated corners, whose zero length would break the division below.
    if (L < 0.6) continue;
    // For an edge along +x of such a footprint the normal is (0, -1), away from the interior.
    const double dx = dx0 / L, dz = dz0 / L, nx = dz, nz = -dx, yaw = std::atan2(dz, dx);
    const wl2WallAt P = [&](double a, double o) { return wl2P{c[0] + a * dx + o * nx, c[1] + a * dz + o * nz}; };
    // The plinth never rises above the ground-floor window bottom, which is also at 0.3 of a
    // storey.
    const double t = std::min(b.lo + 0.55, b.lo + 0.3 * b.floorH);
    bdBox(*get("bld_foundation", "concrete.dds", "0.2 1 0", false, true, 900), P(L / 2, 0.05), b.base, t, L / 2 + 0.05,
          0.06, yaw, 2);
    // Fetched only when a part needs it, so a glass building makes no trim mesh.
    auto trim = [&] { return get("bld_trim", "paint.dds", "0.3 1 0", false, true, 900); };
    // One board at each wall's start is enough, since every corner starts one wall.
    if (b.fac == "siding") bdBox(*trim(), P(0.08, 0.04), t, b.top, 0.09, 0.05, yaw, 2);
    const int64_t bays = wl2Bays(L);
    const double w = L / double(bays);
    if (glass) {
      auto steel = get("bld_steel", "steel.dds", "0.6 1 0", false, true, 1500);
      for (int64_t j = 0; j <= bays; j++) bdBox(*steel, P(double(j) * w, 0.12), b.lo, b.top, 0.07, 0.12, yaw, 4);
      for (int64_t k = 1; k <= b.levels; k++) {
        auto p = P(L / 2, 0.08);
        // The band's top is flush with the floor line: a 4 m storey gives 3.76 to 4 above lo.
        wl2Box(*steel, p[0], double(k) * b.floorH + b.lo - 0.12, p[1], L / 2, 0.12, 0.08, yaw, 4);
      }
      continue;
    }
    // A doorWall of -1 matches no wall, so such a building gets no front.
    const bool street = int64_t(i) == b.doorWall;
    for (int64_t j = 0; j < bays; j++)
      for (int64_t s = 0; s < b.levels; s++) {
        if (s == 0 && shop && street && b.levels > 0) continue;
        if (s == 0 && !b.plain && street && j == bays / 2) continue;
        const double a = double(j) * w, ee = double(j + 1) * w;
        // These fractions, and 0.3 and 0.74 below, are those of the lit windows in atlasWalls;
        // change them together or the trim leaves the panes.
        const double x1 = a + 0.31 * (ee - a), x2 = a + 0.69 * (ee - a);
        const double R = b.lo + double(s) * b.floorH + 0.3 * b.floorH, H = b.lo + double(s) * b.floorH + 0.74 * b.floorH;
        auto mid = P((x1 + x2) / 2, 0.06);
        auto tr = trim();
        wl2Box(*tr, mid[0], R - 0.05, mid[1], (x2 - x1) / 2 + 0.08, 0.05, 0.08, yaw, 2);
        wl2Box(*tr, mid[0], H + 0.06, mid[1], (x2 - x1) / 2 + 0.08, 0.06, 0.05, yaw, 2);
        if (b.detail == 2 && house) {
          auto sh = get("bld_shutter", "shutter.dds", "0.2 1 0", false, true, 600);
          bdBox(*sh, P(x1 - 0.2, 0.04), R, H, 0.18, 0.03, yaw, 2);
          bdBox(*sh, P(x2 + 0.2, 0.04), R, H, 0.18, 0.03, yaw, 2);
        }
      }
    if (shop && street) wl2Storefront(get, P, L, yaw, nx, nz, b);
    else if (house && street) wl2HouseFront(get, P, L, yaw, b);
  }
  if (b.roof != "gable" && !glass)
    for (size_t i = 0; i < n; i++) {
      const wl2P &c = b.poly[i], &e = b.poly[(i + 1) % n];
      const double dx0 = e[0] - c[0], dz0 = e[1] - c[1], L = std::hypot(dx0, dz0);
      if (L < 0.6) continue;
      const double dx = dx0 / L, dz = dz0 / L;
      // Shifted 0.12 m outward and lengthened by as much at both ends, so neighbouring cornices
      // meet round a corner.
      const wl2P p{c[0] + L / 2 * dx + 0.12 * dz, c[1] + L / 2 * dz - 0.12 * dx};
      wl2Box(*get("bld_trim", "paint.dds", "0.3 1 0", false, true, 900), p[0], b.top - 0.2, p[1], L / 2 + 0.12, 0.2,
             0.14, std::atan2(dz, dx), 2);
    }
  if (b.detail == 2 && house && b.roof == "gable" && n == 4) {
    const wl2P &c = b.poly[0], &e = b.poly[1];
    const double dx0 = e[0] - c[0], dz0 = e[1] - c[1], L = std::hypot(dx0, dz0);
    if (L > 2) {
      const double dx = dx0 / L, dz = dz0 / L;
      // A quarter along the first wall and 1.2 m inward, the opposite sign to the cornice's shift.
      const wl2P p{c[0] + L / 4 * dx - 1.2 * dz, c[1] + L / 4 * dz + 1.2 * dx};
      bdBox(*get("bld_chimney", "chimney.dds", "0.15 1 0", false, true, 900), p, b.top, b.top + 3.2, 0.35, 0.35,
            std::atan2(dz, dx), 1);
    }
  }
}

ddsImage wl2GlassTexture() {
  ddsImage im(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      // Row 0 has a = 1, so the pane is lightest at the top.
      const double a = (63 - y) / 63.0, nz = 6 * (wtNoise(x, y, 4) - 0.5);
      const double glint = (x + y) % 23 < 2 ? 18 : 0;
      uint8_t* p = im.at(x, y);
      p[0] = clampU8(34 * a + 38 + nz + glint), p[1] = clampU8(38 * a + 52 + nz + glint);
      p[2] = clampU8(44 * a + 64 + nz + glint), p[3] = 255;
    }
  return im;
}

ddsImage wl2BandTexture(bool stripes, std::array<std::array<uint8_t, 3>, 4> colours) {
  ddsImage im(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      // Four colours of 16 pixel rows each match the 0.25 steps that wl2BoxUV and the awning use
      // to pick a row.
      std::array<double, 3> c{double(colours[size_t(y / 16)][0]), double(colours[size_t(y / 16)][1]),
                              double(colours[size_t(y / 16)][2])};
      if (stripes && (x / 8) % 2 == 1) c = {232, 228, 220};
      const double nz = 8 * (wtNoise(x, y, 3) - 0.5);
      uint8_t* p = im.at(x, y);
      p[0] = clampU8(c[0] + nz), p[1] = clampU8(c[1] + nz), p[2] = clampU8(c[2] + nz), p[3] = 255;
    }
  return im;
}

void wl2DetailTextures(int64_t detail, std::map<std::string, ddsImage>& texs, const wl2Has& has) {
  if (detail < 1) return;
  // At detail 3 the tile borrows the building and city sheets from the process's set,
  // which holds them, instead of holding a copy of its own.
  const SharedSetPtr lender = detail >= 3 ? wl3SharedSheetsMade() : nullptr;
  // lender stays in scope through both calls because they get only its raw pointer, null below
  // detail 3.
  wl3Textures(texs, has, lender.get());
  ctTextures(texs, has, lender.get());
  // has is asked for the mesh name, while the key is the texture's file name without its ending.
  if (has("bld_glass")) texs["glass"] = wl2GlassTexture();
  if (has("bld_sign")) texs["signband"] = wl2BandTexture(false, {{{40, 70, 120}, {120, 30, 36}, {30, 90, 60}, {50, 50, 54}}});
  if (has("bld_awning")) texs["awning"] = wl2BandTexture(true, {{{150, 30, 36}, {30, 80, 60}, {40, 70, 130}, {70, 60, 50}}});
  if (has("bld_shutter")) texs["shutter"] = wtFlatTexture(44, 62, 50, 255, 6);
  if (has("bld_chimney")) texs["chimney"] = wtFlatTexture(128, 64, 50, 255, 14);
  if (has("bld_porch")) texs["porch"] = wtFlatTexture(150, 124, 92, 255, 10);
}

}  // namespace ov::tile
