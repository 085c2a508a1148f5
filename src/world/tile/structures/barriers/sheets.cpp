// Barrier sheets: the eight material rows (brick, stone, concrete, boards, hedge, metal,
// paint and timber, guard rail) and the fabric rows (chain mesh, bars, pales), painted
// once per process, their per-tile reductions, and the material pass that points the
// barrier nodes at the shared set.
#include "world/tile/structures/barriers/sheets.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/sheets.h"
#include "world/tile/structures/stages.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {
constexpr int kBsW = 1024, kBsR = 128;  // quality divisor 1: 128 pixels per metre both ways

// Floor keeps the result in [0, 1) for negative x too: -0.25 gives 0.75, where fmod would give
// -0.25.
double bsFrac(double x) { return x - std::floor(x); }
w3RGB bsMul(w3RGB c, double k) { return {c.r * k, c.g * k, c.b * k}; }
w3RGB bsLerp(w3RGB a, w3RGB b, double t) { return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)}; }
w3RGB bsAdd(w3RGB a, double w) { return {a.r + w, a.g + w, a.b + w}; }

// Rows that would fall below dst are dropped, but the width is not clipped, so src must be no
// wider than dst.
void bsBlitRows(wtPicture& dst, const wtPicture& src, int y0) {
  for (int y = 0; y < src.H && y0 + y < dst.H; ++y)
    std::copy(src.at(0, y), src.at(0, y) + size_t(src.W) * 4, dst.at(0, y0 + y));
}

// The first caller paints while concurrent callers wait in call_once. If painting throws, the flag
// stays unset and the next call tries again.
const bwPaintedSheet& bsPainted() {
  static std::once_flag once;
  static bwPaintedSheet sheet;
  std::call_once(once, [] { sheet = bwPaintSheet(); });
  return sheet;
}
}  // namespace

// The factor 41 * i gives every row its own noise seeds. J is the fine variation and K the broad
// one, both shifted by -0.5 so that they lighten as well as darken.
m3Px bwPx(int i, double u, double t) {
  const int64_t s = 1200 + 41 * i;
  const double J = m3F(2, 1207 + 41 * i, u, t, 8, 1, 0.006) - 0.5;
  const double K = m3F(3, 1211 + 41 * i, u, t, 8, 1, 0.8) - 0.5;
  m3Px p;
  switch (i) {
    case 0: {  // brick: 0.2 m long, courses of 1/15 m, every other one shifted by 0.1 m
      // At u = 0.55, t = 0.5 the course is 7, so the shift applies and b = 3.25: brick 3, 0.05 m
      // from its end and 0.033 m from the course edge. Both exceed 0.005, so this is brick and not
      // joint; joints come out 10 mm wide.
      const int64_t course = w3FloorI(t / (1.0 / 15));
      const double o = course % 2 != 0 ? 0.1 : 0, b = (u + o) / 0.2, pc = 15 * t;
      const int64_t n = w3FloorI(b);
      if (std::min(0.2 * std::min(bsFrac(b), 1 - bsFrac(b)), std::min(bsFrac(pc), 1 - bsFrac(pc)) / 15) < 0.005) {
        p.c = bsMul({172, 166, 152}, 1 + 0.2 * J), p.h = -0.004, p.s = 0.06;
      } else {
        // 8 m hold 40 bricks, so in shifted courses the half brick at the right edge (n = 40)
        // hashes like brick 0 at the left edge and the tone runs on across the repeat.
        const double w = 26 * (m3H(w3Mod(n, 40), w3Mod(course, 15), s) - 0.5);
        p.c = bsMul({148 + w, 72 + w, 56 + w}, 1 + 0.14 * J + 0.08 * K), p.h = 0.0008 * J, p.s = 0.12;
      }
      break;
    }
    case 1: {  // rubble stone
      const m3CellOut c = m3Cell(s, u, t, 8, 1, 0.22);
      const double g = c.f2 - c.f1;
      if (g < 0.02) {
        p.c = bsMul({88, 84, 78}, 1 + 0.2 * J), p.h = -0.012, p.s = 0.05;
      } else {
        // The cell's id becomes an integer hash key, so that one stone has one tone throughout.
        const int64_t k = w3TruncI(c.id * 1000000);
        const double a = m3H(k, 3, s), w = 20 * (m3H(k, 5, s) - 0.5);
        p.c = bsMul(bsAdd(bsLerp({132, 126, 116}, {104, 98, 90}, a), w), 1 + 0.18 * J + 0.1 * K);
        // The second term starts at 0.003 beside the joint (g = 0.02) and stops growing at 0.02,
        // reached near g = 0.133.
        p.h = 0.002 * J + std::min(0.02, 0.15 * g), p.s = 0.1;
      }
      break;
    }
    case 2: {  // cast concrete with joints and tie holes
      p.c = bsMul({160, 158, 152}, 1 + 0.08 * J + 0.1 * K), p.h = 0.0006 * J;
      if (std::abs(t - 0.2 * std::round(t / 0.2)) < 0.004) p.c = bsMul(p.c, 0.94), p.h -= 0.001;
      // The hole assigns p.h instead of lowering it. The centres lie at t = 0.5, midway between
      // the joints at 0.4 and 0.6, so the two never overlap.
      if (std::hypot(u - 0.6 * std::round(u / 0.6), t - 0.5) < 0.012) p.c = bsMul(p.c, 0.6), p.h = -0.008;
      p.s = 0.14;
      break;
    }
    case 3: {  // vertical boards 1/7 m wide
      const double b = u / (1.0 / 7);
      const int64_t n = w3FloorI(b);
      const double f = b - double(n);
      if (std::min(f, 1 - f) * (1.0 / 7) < 0.006) {
        p.c = {40, 32, 24}, p.h = -0.006, p.s = 0.04;
      } else {
        // 300 * u reaches 2400 at u = 8 and 6 * t reaches 6 at t = 1, the same figures as the
        // first two arguments. The grain is 50 times finer across the board than along it, which
        // draws it out vertically.
        const double g = m3Val(2400, 6, 1205 + 41 * i, 300 * u, 6 * t) - 0.5;
        // 56 is the number of boards in 8 m, so the board after the last one takes the tone of the
        // first.
        const double w = 30 * (m3H(w3Mod(n, 56), 0, s) - 0.5);
        p.c = bsMul({132 + w, 100 + w, 70 + w}, 1 + 0.18 * g + 0.06 * J + 0.08 * K), p.h = 0.0008 * g, p.s = 0.08;
      }
      break;
    }
    case 4: {  // hedge leaves
      const m3CellOut c = m3Cell(s, u, t, 8, 1, 0.035);
      const int64_t k = w3TruncI(c.id * 1000000);
      const double a = m3H(k, 2, s);
      p.c = bsMul(bsLerp({46, 74, 34}, {78, 108, 48}, a), 1 + 0.25 * K);
      const double e = w3Smooth(0, 0.02, c.f2 - c.f1);
      if (c.f1 > 0.02) p.c = bsMul(p.c, 0.45), p.h = -0.03, p.s = 0.05, p.ao = 0.5;
      else p.h = 0.02 * e - 0.01, p.s = 0.18;
      break;
    }
    case 5:  // galvanised steel, dark painted metal
      // The row holds two materials side by side: u below 4 m is galvanised, the rest dark. Row 6
      // is split at the same place.
      if (u < 4) p.c = bsMul({156, 160, 162}, 1 + 0.1 * J + 0.16 * K), p.h = 0.0003 * J, p.s = 0.45, p.m = 0.7;
      else p.c = bsMul({34, 34, 36}, 1 + 0.1 * J), p.h = 0.0003 * J, p.s = 0.5, p.m = 0.2;
      break;
    case 6:  // white paint, plain timber
      if (u < 4) {
        p.c = bsMul({226, 224, 216}, 1 + 0.04 * J + 0.05 * K), p.h = 0.0003 * J, p.s = 0.35;
      } else {
        const double g = m3Val(2400, 6, 1205 + 41 * i, 300 * u, 6 * t) - 0.5;
        p.c = bsMul({108, 84, 60}, 1 + 0.2 * g + 0.06 * J), p.h = 0.0008 * g, p.s = 0.08;
      }
      break;
    default: {  // guard rail: a double wave, bolts in pairs every 2 m
      // Two full waves fit between t = 0 and t = 1, with crests at 0.125 and 0.625.
      const double pw = std::sin(4 * std::numbers::pi * t);
      p.c = bsMul(bsMul({160, 164, 166}, 1 + 0.08 * J + 0.14 * K + 0.08 * pw), 1 - 0.15 * (1 - w3Smooth(0, 0.3, t)));
      // d is the signed distance to the nearest even metre: u = 7.9 gives -0.1. The bolt at u = 0
      // is therefore completed at the far end, by the pixels just below u = 8.
      const double d = u - 2 * std::round(u / 2);
      if (std::hypot(d, t - 0.5) < 0.025 || std::hypot(d - 0.08, t - 0.5) < 0.025) p.c = bsMul(p.c, 0.7), p.h = 0.025;
      else p.h = 0.02 * pw;
      p.s = 0.4, p.m = 0.6;
      break;
    }
  }
  return p;
}

// The result is coverage (0 or 1) followed by red, green and blue. Points in a gap, and rows other
// than 0 to 2, return all zeros.
std::array<double, 4> bwFabAt(int row, double u, double t) {
  if (row == 0) {
    // The height fraction is scaled to 1.8 m, the default height of the chain style, so the wires
    // cross at 45 degrees there. Adding 5 keeps u - e positive for fmod and, as a multiple of
    // 0.05, does not move the pattern.
    const double e = 1.8 * t, a = std::fmod(u + e + 5, 0.05), b = std::fmod(u - e + 5, 0.05);
    if (std::min(a, 0.05 - a) < 0.00175 || std::min(b, 0.05 - b) < 0.00175 || t < 0.008 || t > 0.992) {
      const double v = 150 + 30 * m3H(w3TruncI(40 * u), w3TruncI(40 * t), 77);
      return {1, v, v + 4, v + 6};
    }
  } else if (row == 1) {
    if (std::fmod(u + 100, 0.13) < 0.018 || t < 0.03 || t > 0.94) return {1, 34, 34, 36};
  } else if (row == 2) {
    // Adding 100 also shifts the pattern by 0.1 m, so the first pale covers u = 0.05 to 0.14. Each
    // pale thus lies inside one 0.15 m step and gets a single tone from the hash below.
    const double r = std::fmod(u + 100, 0.15);
    // The pale is pointed: its middle (r = 0.045) reaches t = 1, its left edge (r = 0) only 0.94.
    if (r < 0.09 && t <= 1 - 0.06 * (1 - std::abs(r - 0.045) / 0.045)) {
      const double v = 222 + 10 * m3H(w3TruncI(u / 0.15), 0, 79);
      return {1, v, v - 2, v - 8};
    }
  }
  return {0, 0, 0, 0};
}

bwPaintedSheet bwPaintSheet() {
  wtPicture colour(kBsW, 8 * kBsR), normal(kBsW, 8 * kBsR), gloss(kBsW / 2, 4 * kBsR);
  // The eight rows as tasks on the build's workers, each writing only its own rows;
  // the pool joins them all and rethrows the first failure before anything is encoded.
  wtPoolRun(8, std::max(0, wtWorkers() - 1), [&](int i) {
    m3Map m = newM3Map(kBsW, kBsR, kBsW / 8.0, kBsR);
    // The materials repeat along u, so edges may wrap there. Vertically the foot and the top of a
    // row are different places and must not blend.
    m.wrapX = true, m.wrapY = false;
    // v runs down the picture while t is measured up from the foot, hence 1 - v.
    m.draw([i](int, int, double u, double v) { return bwPx(i, u, 1 - v); });
    bsBlitRows(colour, m.diffuse(), i * kBsR);
    bsBlitRows(normal, m.normal(2.5), i * kBsR);
    bsBlitRows(gloss, m.gloss(2, 3, 0.004), i * kBsR / 2);
  });
  bwPaintedSheet sheet;
  sheet.files["m3_bar"] = encodeDDSBC1(wtStoredRows(wtTex::painterSheet, colour));
  sheet.files["m3_bar_n"] = encodeDDSBC5(wtStoredRows(wtTex::painterSheet, normal));
  sheet.files["m3_bar_g"] = encodeDDSBC1(wtStoredRows(wtTex::painterSheet, gloss));
  // The move must follow the encoding above, which still reads the picture.
  sheet.colour = std::move(colour);
  return sheet;
}

const wtFiles& bwSheet() { return bsPainted().files; }
const wtPicture& bwSheetColour() { return bsPainted().colour; }

const wtPicture& bwFabPicture() {
  static std::once_flag once;
  static wtPicture pic;
  std::call_once(once, [] {
    // The picture has room for four rows but the loop below paints three, so the last 128 pixel
    // rows stay as the constructor left them.
    wtPicture p(kBsW, 4 * kBsR);
    m3Par(0, 3 * kBsR, [&](int64_t yy) {  // each task writes one pixel row of its own
      const int i = int(yy / kBsR), y = int(yy % kBsR);
      for (int x = 0; x < kBsW; ++x) {
        double C = 0, r = 0, g = 0, b = 0;
        for (int l = 0; l < 4; ++l)
          for (int j = 0; j < 4; ++j) {
            // Each pixel takes 4 by 4 samples at sub-pixel centres; for x = 0 the first lies at
            // 0.125 / 128 m.
            const auto f = bwFabAt(i, (x + (j + 0.5) / 4) / (kBsW / 8.0), 1 - (y + (l + 0.5) / 4) / kBsR);
            C += f[0], r += f[0] * f[1], g += f[0] * f[2], b += f[0] * f[3];
          }
        uint8_t* q = p.at(x, int(yy));
        // Dividing by the coverage, not by 16, keeps the black of the gaps out of the wire's
        // colour. With 4 of 16 samples hit, the colour is the mean of those 4 and the alpha about
        // 64.
        if (C > 0) q[0] = clampU8(r / C), q[1] = clampU8(g / C), q[2] = clampU8(b / C);
        q[3] = clampU8(C / 16 * 255);
      }
    });
    pic = std::move(p);
  });
  return pic;
}

wtFiles bwFabShared() { return {{"m3_barfab", encodeDDS(wtStoredRows(wtTex::painterSheet, bwFabPicture()))}}; }

wtPicture bwTileTexture() { return wtStoredRows(wtTex::painterSheet, wg3Half(bwSheetColour(), 4)); }

// Every 4 by 4 block is averaged with alpha as the weight. One opaque texel among 15 clear ones
// keeps its full colour and gives an alpha of about 16, so thin wires fade without darkening.
wtPicture bwFabTileTexture() {
  const wtPicture& src = bwFabPicture();
  wtPicture out(src.W / 4, src.H / 4);
  for (int y = 0; y < out.H; ++y)
    for (int x = 0; x < out.W; ++x) {
      double A = 0, r = 0, g = 0, b = 0;
      for (int l = 0; l < 4; ++l)
        for (int j = 0; j < 4; ++j) {
          const uint8_t* q = src.at(4 * x + j, 4 * y + l);
          A += q[3], r += double(q[3]) * q[0], g += double(q[3]) * q[1], b += double(q[3]) * q[2];
        }
      uint8_t* o = out.at(x, y);
      if (A > 0) o[0] = clampU8(r / A), o[1] = clampU8(g / A), o[2] = clampU8(b / A);
      o[3] = clampU8(A / 16);
    }
  return wtStoredRows(wtTex::painterSheet, out);
}

std::vector<std::string> bwAddShared(wtFiles& files) {
  std::vector<std::string> names;
  // The painted sheet is kept for the whole process, so its bytes are copied; the fabric files
  // below are a temporary and can be moved out.
  for (const auto& [name, bytes] : bwSheet()) files[name] = bytes, names.push_back(name);
  for (auto& [name, bytes] : bwFabShared()) files[name] = std::move(bytes), names.push_back(name);
  return names;  // the sheet's names first, each group in name order
}

// The flag in the result tells whether nodes were pointed at the shared sheets. The node list can
// differ even when it is false, so the caller must take the returned lists in either case.
wtMatPass bw3Apply(const wtTileIn& t, const wl3SharedSet* set, std::vector<wsMaterial> mats, std::vector<wsNode> nodes,
                   std::string_view folderName) {
  if (t.detail() < 3) return {std::move(mats), std::move(nodes), false};
  // This comes before the check of the set because the collision twin must be hidden with per-tile
  // textures as well.
  for (auto& n : nodes)
    if (n.Mesh && n.Mesh->Name == "barriers3c") n.NonRender = true, n.Static = true, n.Shadows = false;
  // Both sheets are required; a set with only one of them leaves the tile on its own textures.
  if (!set || !set->files.count("m3_bar") || !set->files.count("m3_barfab")) return {std::move(mats), std::move(nodes), false};
  int64_t bar = -1, fab = -1;
  const std::string dir = "../" + std::string(folderName.empty() ? std::string_view(set->name) : folderName) + "/";
  const auto shared = [&](const std::string& sheet, bool blend) {
    wsMaterial m;
    m.Name = "wm3_" + sheet;
    m.Texture = dir + sheet + ".dds";
    m.Spec = blend ? "0.3 1 0" : "0.2 1 0";
    if (!blend) m.Normal = dir + sheet + "_n.dds", m.Gloss = dir + sheet + "_g.dds";
    m.Blend = blend;
    mats.push_back(m);
    return int64_t(mats.size() - 1);
  };
  bool pointed = false;
  for (auto& n : nodes) {
    if (!n.Mesh) continue;
    const std::string& nm = n.Mesh->Name;
    if (nm != "barriers3" && nm != "barriers3f" && nm != "barriers3c") continue;
    // The reference writes the new index back to bar or fab, so each shared material is added at
    // most once, and solid and collision nodes use the same one.
    int64_t& idx = nm == "barriers3f" ? fab : bar;
    if (idx < 0) idx = nm == "barriers3f" ? shared("m3_barfab", true) : shared("m3_bar", false);
    n.Material = idx;
    pointed = true;
  }
  if (!pointed) return {std::move(mats), std::move(nodes), false};
  // Use is counted after the nodes were re-pointed and the shared materials appended; earlier, the
  // per-tile materials would still look used.
  std::vector<bool> used(mats.size(), false);
  for (const auto& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < used.size()) used[size_t(n.Material)] = true;
  const auto endsWith = [](const std::string& s, const char* e) {
    const std::string x(e);
    return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
  };
  std::vector<wsMaterial> kept;
  std::vector<int64_t> at(mats.size(), -1);
  for (size_t i = 0; i < mats.size(); ++i) {
    // Only unreferenced per-tile materials go. Two suffixes are needed, since "barfab3.dds" does
    // not end in "bar3.dds".
    if (!used[i] && (endsWith(mats[i].Texture, "bar3.dds") || endsWith(mats[i].Texture, "barfab3.dds"))) continue;
    at[i] = int64_t(kept.size());
    kept.push_back(std::move(mats[i]));
  }
  // Dropping entries moves the later ones: if the second of three goes, at is {0, -1, 1} and a
  // node on 2 moves to 1. No node receives the -1, because dropped materials had no users.
  for (auto& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < at.size()) n.Material = at[size_t(n.Material)];
  return {std::move(kept), std::move(nodes), true};
}
}  // namespace ov::tile
