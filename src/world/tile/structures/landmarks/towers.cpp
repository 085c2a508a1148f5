// The tall and the water landmarks: towers with clock faces, lighthouses with their
// beam point, water towers lettered with the town's name, and fountains; the ring wall
// and the flat triangle they are built from.
#include <algorithm>
#include <cmath>
#include "base/text.h"
#include "world/tile/structures/landmarks/site.h"
#include "world/tile/kit/sign_pictures.h"
#include "world/tile/kit/primitive_kit.h"
#include "world/tile/water/model.h"
namespace ov::tile {
namespace {

// Builds each landmark upwards from a base height sampled from the ground, stacking boxes, prisms,
// rings and discs into the site's main mesh. Some parts go elsewhere: the lighthouse lantern to
// the lit mesh and its beam list, the fountain's water to the water model's mesh, and the town
// name to the lettering mesh registered for the ground record. Where such a target is absent, that
// part is skipped and the rest is still built. waterTower and towerName share the tank's
// proportions, so a change to one must be matched in the other.
std::array<float, 3> twF(w3V3 v) { return {float(v[0]), float(v[1]), float(v[2])}; }
}  // namespace

// Takes the normal from the corner order, and if it points towards ref, flips it and swaps b and c
// so that corners and normal still agree. The corners are not shared between triangles, which
// keeps each face flat shaded.
void l3Tri(wsMesh& m, int cell, w3V3 a, w3V3 b, w3V3 c, w3V3 ref) {
  auto cross = [](w3V3 p, w3V3 q) { return w3V3{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]}; };
  w3V3 n = cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {c[0] - a[0], c[1] - a[1], c[2] - a[2]});
  const w3V3 mid{(a[0] + b[0] + c[0]) / 3 - ref[0], (a[1] + b[1] + c[1]) / 3 - ref[1], (a[2] + b[2] + c[2]) / 3 - ref[2]};
  if (n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2] < 0) {
    n = {-n[0], -n[1], -n[2]};
    std::swap(b, c);
  }
  const double L = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area keeps its zero normal instead of dividing by zero.
  if (L > 0) n = {n[0] / L, n[1] / L, n[2] / L};
  // Cells are 128 pixels wide, four to a row of a 512-pixel sheet, and are inset by 3 pixels
  // against bleeding. Cell 8 is column 0, row 2: u from 3 to 125 and v from 259 to 381 pixels.
  const int col = cell % 4, row = cell / 4;
  const float uL = float(128 * col + 3) / 512, uR = float(128 * col + 125) / 512;
  const float vB = float(128 * row + 125) / 512, vT = float(128 * row + 3) / 512;
  const auto fn = twF(n);
  const uint32_t i0 = uint32_t(m.addVert(twF(a), fn, {uL, vB}));
  const uint32_t i1 = uint32_t(m.addVert(twF(b), fn, {uR, vB}));
  const uint32_t i2 = uint32_t(m.addVert(twF(c), fn, {(uL + uR) / 2, vT}));
  const double wind = (c[0] - a[0]) * (b[2] - a[2]) - (c[2] - a[2]) * (b[0] - a[0]);
  if (wind * n[1] < 0) m.Idx.insert(m.Idx.end(), {i0, i2, i1});
  else m.Idx.insert(m.Idx.end(), {i0, i1, i2});
}

// The width is a sixth of the height, held between 4 and 14 m. The base is the lowest of the four
// corners and the shaft starts 0.5 m below it, so no corner hangs over a slope. With H = 40, a is
// 3.33, the shaft ends at e + 37 and the roof tip is at e + 42.8.
void l3Site::tower(const std::string& sub, double H, double x, double z) {
  const double w = std::max(4.0, std::min(14.0, H / 6)), a = w / 2;
  const double e = std::min({ground(x - a, z - a), ground(x + a, z - a), ground(x + a, z + a), ground(x - a, z + a)});
  const double T = e + H - 3;
  l3Box(m, {x, (e - 0.5 + T) / 2, z}, 0, a, (T - e + 0.5) / 2, a, 5, 2, kL3Sides);
  // Centred 0.02 m outside the wall with a half depth of 0.03, so its back is sunk 1 cm into the
  // wall and leaves no gap.
  l3Box(m, {x, e + 1.2, z + a + 0.02}, 0, 0.8, 1.2, 0.03, 8, 2, kL3Sides);
  l3Box(m, {x, T + 0.2, z}, 0, 1.2 + a, 0.2, 1.2 + a, 5, 2, kL3All);
  const double q = 1.15 + a, f = 1.2 + a;
  const double sides[4][4] = {{0, q, f, 0.04}, {0, -q, f, 0.04}, {q, 0, 0.04, f}, {-q, 0, 0.04, f}};
  for (const auto& s : sides) {
    l3Box(m, {x + s[0], T + 1.4, z + s[1]}, 0, s[2], 0.05, s[3], 3, 2, kL3All);
    l3Box(m, {x + s[0], T + 0.9, z + s[1]}, 0, s[2], 0.5, 0.2 * s[3] + 0.02, 3, 2, kL3Sides);
  }
  l3Box(m, {x, T + 1.6, z}, 0, 0.6 * a, 1.2, 0.6 * a, 5, 2, kL3Sides);
  const double r = 0.75 * a, y = T + 2.8;
  // ref is the centre of the roof's base, inside the pyramid, which turns all four slopes
  // outwards.
  const w3V3 apex{x, y + 0.9 * a, z}, ref{x, y, z};
  const w3V3 sq[4] = {{x - r, y, z - r}, {x + r, y, z - r}, {x + r, y, z + r}, {x - r, y, z + r}};
  for (int k = 0; k < 4; ++k) l3Tri(m, 8, sq[k], sq[(k + 1) % 4], apex, ref);
  if (sub != "clock" && sub != "bell_tower") return;
  const double dirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
  for (const auto& v : dirs) {
    const double yaw = std::atan2(v[1], v[0]) + 90 * kL3Deg;
    const double Fx = x + (a + 0.03) * v[0], Fz = z + (a + 0.03) * v[1], Fy = T - 2.5;
    l3Box(m, {Fx, Fy, Fz}, yaw, 1.3, 1.3, 0.04, 6, 2, kL3Sides);
    // The long hand points up and the short one to the viewer's left, so each face shows nine
    // o'clock. Both sit 0.05 m further out than the face, clear of its surface.
    l3Box(m, {Fx + 0.05 * v[0], Fy + 0.45, Fz + 0.05 * v[1]}, yaw, 0.06, 0.5, 0.03, 8, 2, kL3Sides);
    l3Box(m, {Fx + 0.05 * v[0] - 0.35 * v[1], Fy, Fz + 0.05 * v[1] + 0.35 * v[0]}, yaw, 0.35, 0.05, 0.03, 8, 2, kL3Sides);
  }
}

// The foot radius is H / 9 and the top radius H / 14. The base is the lowest of the centre and
// four points around it; G, the gallery level, lies 0.86 H above the plinth.
void l3Site::lighthouse(double H, double x, double z) {
  const double e = H / 9, a = H / 14;
  const double d = std::min({ground(x, z), ground(x + e, z), ground(x - e, z), ground(x, z + e), ground(x, z - e)});
  const double f = d + 0.6, G = f + 0.86 * H;
  l3Prism(m, x, z, d - 0.5, f, e + 1, e + 1, 12, 1, 2, true);
  // Four bands in alternating cells. Each starts at the radius where the last one ended, so the
  // wall tapers without steps: for H = 28 the radii run 3.11, 2.83, 2.56, 2.28, 2.
  for (int i = 0; i < 4; ++i)
    l3Prism(m, x, z, f + 0.86 * H * i / 4, f + 0.86 * H * (i + 1) / 4, e + (a - e) * i / 4, e + (a - e) * (i + 1) / 4, 16,
            i % 2 ? 11 : 6, 2, false);
  l3Prism(m, x, z, G, G + 0.25, a + 0.9, a + 0.9, 16, 8, 2, true);
  l3Disc(m, 16, 8, true, x, G, z, a + 0.9);
  for (int k = 0; k < 16; ++k) {
    const double an = 22.5 * k * kL3Deg;
    l3Prism(m, x + (a + 0.85) * std::cos(an), z + (a + 0.85) * std::sin(an), G + 0.25, G + 1.25, 0.03, 0.03, 4, 8, 1,
            false);
  }
  l3Prism(m, x, z, G + 1.2, G + 1.28, a + 0.88, a + 0.88, 16, 8, 1, false);
  // The lantern radius grows with the tower only from H = 18 up; below that it stays at 0.9 m.
  const double k = std::max(0.9, 0.7 * a);
  l3Prism(m, x, z, G + 0.25, G + 0.9, k, k, 12, 6, 2, false);
  if (lit) l3Prism(*lit, x, z, G + 0.9, G + 2.5, 0.96 * k, 0.96 * k, 12, 3, 2, false);
  // Half way up the lit glass, which spans G + 0.9 to G + 2.5.
  if (beams) beams->push_back({x, G + 1.7, z});
  for (int q = 0; q < 6; ++q) {
    const double an = 60 * q * kL3Deg;
    l3Prism(m, x + k * std::cos(an), z + k * std::sin(an), G + 0.9, G + 2.5, 0.05, 0.05, 4, 8, 1, false);
  }
  l3Prism(m, x, z, G + 2.5, G + 3.3, 1.05 * k, 0.12, 12, 8, 2, false);
  l3Prism(m, x, z, G + 3.3, G + 3.7, 0.08, 0.02, 6, 8, 1, false);
}

// The tank's wall runs from 0.62 H to 0.87 H and its roof closes at H: for H = 30 that is 18.6,
// 26.1 and 30 m, with a radius of 5.4 m. The legs lean inwards from 1.2 to 0.8 of that radius.
void l3Site::waterTower(double H, double x, double z) {
  const double d = ground(x, z), e = d + 0.62 * H, f = 0.18 * H;
  for (int k = 0; k < 4; ++k) {
    const double th = (45 + 90 * k) * kL3Deg, c = std::cos(th), s = std::sin(th);
    l3Beam(m, {x + 1.2 * f * c, d - 0.3, z + 1.2 * f * s}, {x + 0.8 * f * c, e, z + 0.8 * f * s}, {-s, 0, c}, 0.45, 0.45,
           3, 2);
  }
  l3Prism(m, x, z, e - 0.2, e, 0.4 * f, 0.95 * f, 12, 3, 2, false);
  l3Disc(m, 12, 3, true, x, e - 0.2, z, 0.4 * f);
  l3Prism(m, x, z, e, e + 0.25 * H, f, f, 16, 3, 3, false);
  l3Prism(m, x, z, e + 0.25 * H, d + H, f, 0.2, 16, 3, 3, false);
}

// All or nothing: the whole text is decoded and looked up before a vertex is added, so one unknown
// character leaves the tower without a name rather than with part of it.
void l3Site::towerName(const std::string& text, double H, double x, double z) {
  if (text.empty()) return;
  // Town names are UTF-8; a byte that does not decode is a character the table lacks.
  const auto& table = ashGlyphs();
  std::vector<std::array<double, 3>> glyphs;
  std::vector<bool> blank;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t n = decodeUTF8(text, i, cp);
    if (cp == kBadRune) return;
    auto it = table.find(text.substr(i, n));
    if (it == table.end()) return;
    glyphs.push_back(it->second);
    blank.push_back(cp == ' ');
    i += n;
  }
  const std::shared_ptr<wsMesh> tt = l3TextMeshOf(&g);
  if (!tt) return;
  // The lettering stands 0.05 m outside the tank wall, whose radius is 0.18 H, so the two surfaces
  // do not coincide.
  const double gd = ground(x, z), L = std::min(0.125 * H, 2.6), E = L / 0.6, f = 0.18 * H + 0.05;
  double sum = 0;
  for (const auto& gl : glyphs) sum += gl[2];
  double W = E * sum, cs = E;
  // The name is written twice, on opposite sides, and each copy may take 90 % of half the
  // circumference. A longer name shrinks in width and height alike: one twice too long gets cells
  // of half the size.
  const double room = 0.9 * M_PI * f;
  if (W > room) cs = E * room / W, W = room;
  // 0.745 H is the middle of the tank wall, 0.62 H plus half of 0.25 H.
  const double top = gd + 0.745 * H + 0.5 * L + 0.203125 * cs, bot = top - cs;
  // Seen from outside, (s, -c) points to the viewer's right and a growing angle runs to
  // the viewer's left: the text advances against the angle, and the corners on the plus
  // side carry the glyph cell's right edge, so the name reads left to right, unmirrored.
  for (double turn : {0.0, M_PI}) {
    // h is the distance along the wall from the middle of the name; divided by the radius it
    // becomes the angle. Blanks move it on but draw nothing.
    double h = -W / 2;
    for (size_t k = 0; k < glyphs.size(); ++k) {
      const double arc = glyphs[k][2] * cs;
      if (!blank[k]) {
        const double an = turn - (h + arc / 2) / f, c = std::cos(an), s = std::sin(an);
        const double px = x + f * c, pz = z + f * s, hx = cs / 2 * s, hz = -cs / 2 * c;
        const double col = glyphs[k][0], row = glyphs[k][1];
        const float uL = float((64 * col + 1) / 1024), uR = float((64 * (col + 1) - 1) / 1024);
        const float vB = float((64 * (row + 1) - 1) / 512), vT = float((64 * row + 1) / 512);
        const std::array<float, 3> n{float(c), 0, float(s)};
        const uint32_t i0 = uint32_t(tt->addVert({float(px + hx), float(bot), float(pz + hz)}, n, {uR, vB}));
        const uint32_t i1 = uint32_t(tt->addVert({float(px - hx), float(bot), float(pz - hz)}, n, {uL, vB}));
        const uint32_t i2 = uint32_t(tt->addVert({float(px - hx), float(top), float(pz - hz)}, n, {uL, vT}));
        const uint32_t i3 = uint32_t(tt->addVert({float(px + hx), float(top), float(pz + hz)}, n, {uR, vT}));
        wsFaceTowards(*tt, i0, i1, i2, i3, n);
      }
      h += arc;
    }
  }
}

// The lowest of eight points on the rim sets the base, and the outer wall starts 0.2 m below it,
// so the basin does not float on a slope.
void l3Site::fountain(double r, double x, double z) {
  double d = INFINITY;
  for (int k = 0; k < 8; ++k) d = std::min(d, ground(x + r * std::cos(45 * k * kL3Deg), z + r * std::sin(45 * k * kL3Deg)));
  l3Ring(m, 24, 5, x, z, d - 0.2, d + 0.6, r, r - 0.4);
  l3Disc(m, 24, 1, false, x, d + 0.06, z, r - 0.4);
  wsMesh* water = nullptr;
  if (w) {
    // The driver draws the model's lake mesh after this stage.
    if (!w->vis && newMesh) w->vis = newMesh("ovwWater");
    // Still null when the model has no lake mesh and there is no way to make one; the stone is
    // then built without water.
    water = w->vis.get();
  }
  // The radius reaches 2 cm into the basin wall to hide the seam, and the level stays 0.15 m below
  // the rim.
  if (water) l3Disc(*water, 24, 0, false, x, d + 0.45, z, r - 0.38);
  l3Prism(m, x, z, d + 0.06, d + 1.3, 0.45, 0.3, 12, 5, 2, false);
  // The middle bowl takes 0.45 of the basin radius, up to 1.6 m: 1.35 m for r = 3, and the cap
  // from about r = 3.6.
  const double b = std::min(1.6, 0.45 * r);
  l3Ring(m, 16, 5, x, z, d + 1.3, d + 1.55, b, b - 0.12);
  l3Disc(m, 16, 5, true, x, d + 1.3, z, b);
  l3Prism(m, x, z, d + 1.3, d + 2.3, 0.22, 0.15, 10, 5, 2, false);
  l3Ring(m, 12, 5, x, z, d + 2.3, d + 2.48, 0.75, 0.66);
  l3Disc(m, 12, 5, true, x, d + 2.3, z, 0.75);
  l3Prism(m, x, z, d + 2.3, d + 2.9, 0.1, 0.06, 8, 5, 2, true);
  if (water) {
    // The upper surfaces lie 5 cm and 4 cm below the rims of their bowls.
    l3Disc(*water, 16, 0, false, x, d + 1.5, z, b - 0.12);
    l3Disc(*water, 12, 0, false, x, d + 2.44, z, 0.65);
  }
}
}  // namespace ov::tile
