// House numbers as brass figures beside the door, from one cell per character of the
// tile's "hnum3" picture; and the mailbox on its post in front of a house.
#include <cmath>

#include "world/tile/buildings/material_ops.h"
#include "world/tile/buildings/piece_kit.h"
#include "world/tile/kit/signs.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {

namespace {
// A character's position here is its cell in the picture, for both the drawing and the lookup.
// Sixteen characters at 64 pixels fill the 1024 pixel width, so a seventeenth would not fit.
constexpr std::string_view kHouseNumChars = "0123456789ABCD-/";
}  // namespace

// Finds the character's cell and insets it by 2 pixels on each side, which keeps texture filtering
// off the neighbouring figure. '1' is cell 1 and spans pixels 66 to 126. An unlisted character,
// lower case included, comes back with ok false.
w3HNRect w3HNUV(char c) {
  const size_t i = kHouseNumChars.find(c);
  if (i == std::string_view::npos) return {};
  const double x = 64 * double(i);
  return {true, float((x + 2) / 1024), 0.015625f, float((x + 62) / 1024), 0.984375f};
}

ddsImage w3HouseNumTex() {
  ddsImage t(1024, 128);
  for (size_t k = 0; k + 3 < t.Pix.size(); k += 4) t.Pix[k] = 34, t.Pix[k + 1] = 30, t.Pix[k + 2] = 26, t.Pix[k + 3] = 255;
  constexpr uint32_t kBrass = 214 | 178u << 8 | 92u << 16 | 255u << 24;
  for (int i = 0; i < 16; i++)
    vfLinesAlign(t, {64 * i + 6, 10}, {64 * i + 58, 118}, {std::string(1, kHouseNumChars[size_t(i)])}, 0, 92, "hwy", kBrass);
  return t;
}

void w3Ctx::houseNumber(const std::string& text, double x, double y, double z, double nx, double nz, double size) {
  const w3PartTimer timed(clock, w3PartsClock::kNumbers);
  if (text.empty() || tier >= 3) return;
  // Longer texts are no house number; they would only make work.
  if (text.size() > 16) return;
  // All characters are checked before anything is drawn, so "12a" shows nothing rather than a
  // misleading "12". The loop below can then use each cell without testing ok.
  for (char c : text)
    if (!w3HNUV(c).ok) return;
  auto m = get("hnum3", "hnum3.dds", "0.3 1 0", false, false, 120);
  wsMesh back;
  const double n = double(text.size()), w = 0.62 * size;
  for (size_t j = 0; j < text.size(); j++) {
    // Offsets are centred on x, z and run along the wall, at right angles to the normal. Four
    // figures of size 0.1 are 0.062 wide and sit at -0.093, -0.031, 0.031 and 0.093.
    const double k = (double(j) - (n - 1) / 2) * w;
    const w3HNRect r = w3HNUV(text[j]);
    signPlate(*m, back, false, x + nz * k, y, z - nx * k, nx, nz, w, 1.3 * size, r.u0, r.v0, r.u1, r.v1);
  }
}

void w3Mailbox(wsMesh& m, const w3F& f, double g, double o, double y, double r) {
  // One random value picks both colours: 0.2 gives 448 and 128, 0.5 gives 0 and 128, 0.8 gives 0
  // and 256.
  const int64_t post = r < 0.35 ? 448 : 0, body = r > 0.75 ? 256 : 128;
  auto bx = [&](int64_t cx, int64_t faces, double a0, double a1, double y0, double y1, double o0, double o1) {
    w3Box(m, cx, 960, 64, 64, faces, f, a0, a1, y0, y1, o0, o1);
  };
  bx(post, 1 | 2 | 4 | 16 | 32, g - 0.045, g + 0.045, y - 0.1, y + 0.98, o - 0.42, o - 0.33);
  bx(post, 1 | 4 | 8 | 16 | 32, g - 0.05, g + 0.05, y + 0.98, y + 1.03, o - 0.52, o - 0.08);
  bx(post, 1 | 16 | 32, g - 0.03, g + 0.03, y + 0.8, y + 0.98, o - 0.4, o - 0.36);
  // The body's cross-section: upright sides under a half circle, in (along, height).
  std::array<w3V2, 9> cs;
  cs[0] = {0.09, y + 1.03};
  for (int k = 0; k <= 6; k++) {
    const double t = double(k) * M_PI / 6;
    cs[size_t(k + 1)] = {0.09 * std::cos(t), y + 1.15 + 0.09 * std::sin(t)};
  }
  cs[8] = {-0.09, y + 1.03};
  const float u0 = float(body + 1) / 1024, u1 = float(body + 63) / 1024, vt = 961.f / 2048, vb = 1023.f / 2048;
  const std::array<w3UV, 4> uv{w3UV{u0, vb}, w3UV{u1, vb}, w3UV{u1, vt}, w3UV{u0, vt}};
  const double oF = o - 0.05, oB = o - 0.55;
  for (size_t i = 0; i + 1 < cs.size(); i++) {
    const w3V2 &p = cs[i], &q = cs[i + 1];
    const double ma = (p[0] + q[0]) / 2;
    // The two upright sides need a level normal; their midpoint lies 0.06 under the arc's centre
    // and would tilt it down. The other strips point away from that centre.
    const double mh = i == 0 || i == 7 ? 0 : (p[1] + q[1]) / 2 - (y + 1.15);
    w3Quad(m, {f.at(g + p[0], p[1], oB), f.at(g + q[0], q[1], oB), f.at(g + q[0], q[1], oF), f.at(g + p[0], p[1], oF)},
           uv, {f.dx * ma, mh, f.dz * ma});
  }
  w3Quad(m, {f.at(g - 0.09, y + 1.03, oB), f.at(g + 0.09, y + 1.03, oB), f.at(g + 0.09, y + 1.03, oF),
             f.at(g - 0.09, y + 1.03, oF)},
         uv, {0, -1, 0});
  for (const auto& [off, s] : {std::pair{o - 0.55, -1.0}, {o - 0.045, 1.0}}) {
    const w3V3 c = f.at(g, y + 1.135, off);
    const std::array<float, 3> nn{f32(s * f.nx), 0, f32(s * f.nz)};
    const auto ci = uint32_t(m.addVert({f32(c[0]), f32(c[1]), f32(c[2])}, nn, {(u0 + u1) / 2, (vt + vb) / 2}));
    uint32_t idx[9];
    for (size_t i = 0; i < cs.size(); i++) {
      const w3V3 p = f.at(g + cs[i][0], cs[i][1], off);
      idx[i] = uint32_t(m.addVert({f32(p[0]), f32(p[1]), f32(p[2])}, nn,
                                  {f32(u0 + (u1 - u0) * (cs[i][0] + 0.09) / 0.18), f32(vb - (vb - vt) * (cs[i][1] - y - 1.03) / 0.21)}));
    }
    for (size_t i = 0; i + 1 < cs.size(); i++) {
      // Wound to face the cap's direction.
      const auto &A = m.P[ci], &B = m.P[idx[i]], &C = m.P[idx[i + 1]];
      const double e1x = B[0] - A[0], e1y = B[1] - A[1], e1z = B[2] - A[2], e2x = C[0] - A[0], e2y = C[1] - A[1],
                   e2z = C[2] - A[2];
      // The triangle's cross product dotted with the cap's normal, whose height part is zero and
      // so left out. Both caps walk the same outline but face opposite ways, so the sign decides
      // the order.
      const double d = (e1y * e2z - e1z * e2y) * nn[0] + (e1x * e2y - e1y * e2x) * nn[2];
      if (d >= 0) m.Idx.insert(m.Idx.end(), {ci, idx[i], idx[i + 1]});
      else m.Idx.insert(m.Idx.end(), {ci, idx[i + 1], idx[i]});
    }
  }
  // This box and the next use fixed cells, whatever r is, and stay below the arc's crown at y +
  // 1.24.
  bx(256, 1 | 4 | 8 | 16 | 32, g - 0.015, g + 0.015, y + 1.2, y + 1.235, o - 0.05, o - 0.02);
  bx(192, 1 | 4 | 8 | 16 | 32, g + 0.09, g + 0.102, y + 1.13, y + 1.17, o - 0.4, o - 0.17);
}

}  // namespace ov::tile
