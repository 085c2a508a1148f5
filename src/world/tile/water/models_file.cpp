// The water models shared by every tile and the pictures that paint them. Everything is
// built once per process; the shared set holds the bytes, tiles only name the folder.
#include "world/tile/water/models_file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/water/life.h"
#include "world/tile/water/sheets.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {

namespace {
// Paints the model sheets, builds the ferry, beam, gate arm and gate post meshes, and encodes them
// all into files held in memory. The painting is cut into jobs for the worker pool, and the meshes
// pick their colours by cell number from the painted sheet, so a cell's colour and the boxes that
// use it belong together. The finished set is made on the first request and kept; each later
// request only copies it into the caller's set.
constexpr uint8_t kWaterModelsSeed = 0x3b;  // the model pair's shapes seed, the same in every process
constexpr double kWmPi = 3.14159265358979323846;

// Each cell of the two sheets, and each band of eight rows of the beam, fills only its
// own pixels, so they are painted as separate jobs.
void wa3ModJobs(w3Img& mod, w3Img& lit, ddsImage& beam, std::vector<std::function<void()>>& jobs) {
  const auto cell = [&jobs](w3Img& img, int c, std::function<w3RGB(double, double)> paint) {
    // Cell c sits at column c % 4 and row c / 4 of 64-pixel squares: cell 6 starts at (128, 64).
    // The job keeps a reference to the image, so the image must outlive the run.
    jobs.push_back([&img, c, paint = std::move(paint)] { img.fill((c % 4) * 64, (c / 4) * 64, 64, 64, paint); });
  };
  struct Grained {
    int cell;
    w3RGB base;
    int64_t seed;
  };
  // These eleven cells get a flat colour with fine noise, each from its own seed so that the grain
  // differs. The stripes and the four lamps below fill the rest of the sixteen.
  const Grained grained[] = {{0, {234, 236, 236}, 1201}, {1, {38, 62, 98}, 1202},    {2, {96, 100, 102}, 1203},
                             {3, {26, 34, 44}, 1204},    {5, {34, 34, 36}, 1205},    {6, {226, 184, 40}, 1206},
                             {7, {176, 34, 30}, 1207},   {8, {40, 110, 60}, 1208},   {10, {150, 40, 36}, 1209},
                             {11, {186, 190, 192}, 1210}, {15, {60, 62, 66}, 1211}};
  for (const auto& g : grained) {
    cell(mod, g.cell, [g](double u, double v) { return w3Add(8 * w3Fbm(4, 4, 2, g.seed, u, v), g.base); });
  }
  cell(mod, 4, [](double u, double) {
    // Eight stripes across the cell: u = 0.3 gives 1.2, whose fraction 0.2 picks the first colour.
    return u * 4 - std::floor(u * 4) < 0.5 ? w3RGB{236, 236, 232} : w3RGB{196, 30, 26};
  });
  const std::pair<int, w3RGB> lamps[] = {
      {9, {255, 236, 190}}, {12, {255, 44, 30}}, {13, {60, 255, 110}}, {14, {255, 255, 248}}};
  // Lamp colours go on both sheets at the same place, so the same texture coordinate finds them in
  // the colour and in the glow picture.
  for (const auto& [c, col] : lamps) {
    const w3RGB k = col;
    cell(mod, c, [k](double, double) { return k; });
    cell(lit, c, [k](double, double) { return k; });
  }
  for (int y0 = 0; y0 < 64; y0 += 8)
    jobs.push_back([&beam, y0] {
      for (int y = y0; y < y0 + 8; ++y) {
        for (int x = 0; x < 64; ++x) {
          const double across = 2 * std::abs(y / 63.0 - 0.5);
          // Alpha is strongest on the middle rows at x = 0, about 107, falls to about 16 at x =
          // 63, and is 0 on the first and last row.
          const double a = 255 * 0.42 * (1 - 0.85 * x / 63.0) * (1 - across * across);
          uint8_t* p = beam.at(x, y);
          p[0] = 255, p[1] = 246, p[2] = 214;
          p[3] = uint8_t(std::clamp(a, 0.0, 255.0));
        }
      }
    });
}

// One flat-colour band of the ferry's hull from bottom to top.
void wmHullBand(wsMesh& m, int64_t cell, double y0, double y1) {
  // All four corners share one texture point, which makes the whole face one colour.
  const w3UV uv = wmUV(cell);
  const std::array<w3UV, 4> uvs{uv, uv, uv, uv};
  for (double s : {-1.0, 1.0}) {
    const double x = 7 * s;
    w3Quad(m, {{{x, y0, -22}, {x, y0, 22}, {x, y1, 22}, {x, y1, -22}}}, uvs, {s, 0, 0});
    for (double e : {-1.0, 1.0}) {
      const std::array<w3V3, 4> p{{{x, y0, 22 * e}, {4.5 * s, y0, 26 * e}, {4.5 * s, y1, 26 * e}, {x, y1, 22 * e}}};
      // The slanted corner runs by (-2.5, 4) in x and z, and the normal (4, 2.5) stands square to
      // it. The panel is added twice with opposite normals.
      w3Quad(m, p, uvs, {4 * s, 0, 2.5 * e});
      w3Quad(m, p, uvs, {-4 * s, 0, -2.5 * e});
    }
  }
  for (double e : {-1.0, 1.0}) {
    const double z = 26 * e;
    w3Quad(m, {{{-4.5, y0, z}, {4.5, y0, z}, {4.5, y1, z}, {-4.5, y1, z}}}, uvs, {0, 0, e});
  }
}

std::shared_ptr<wsMesh> wmFerry() {
  auto m = std::make_shared<wsMesh>("wa3_ferry", 1);
  // The two bands meet at -0.15, so a change to one height must be made in both calls.
  wmHullBand(*m, 10, -1.8, -0.15);
  wmHullBand(*m, 1, -0.15, 1.6);
  wmBox(*m, 15, -7, 7, -1.85, -1.8, -22, 22);
  wmBox(*m, 2, -6.7, 6.7, 1.5, 1.6, -25.8, 25.8);
  // The stripes end 0.01 above the deck's top at 1.6, which keeps the two surfaces from lying in
  // one plane.
  for (double a : {-3.4, 0.0, 3.4}) wmBox(*m, 6, a - 0.06, a + 0.06, 1.6, 1.61, -23, 23);
  for (double a : {-7.0, 7.0}) {
    wmBox(*m, 0, a - 0.15, a + 0.15, 1.6, 2.6, -22, 22);
    wmBox(*m, 11, a - 0.08, a + 0.08, 2.6, 2.7, -22, 22);
  }
  for (double e : {-1.0, 1.0}) {
    // For e = -1 the products swap order, and wmBox needs the smaller bound first.
    const double z0 = std::min(25.8 * e, 29.2 * e), z1 = std::max(25.8 * e, 29.2 * e);
    wmBox(*m, 2, -4.2, 4.2, 1.55, 1.75, z0, z1);
    wmBox(*m, 6, -4.3, -4.1, 1.75, 2, z0, z1);
    wmBox(*m, 6, 4.1, 4.3, 1.75, 2, z0, z1);
  }
  wmBox(*m, 0, 4.2, 6.8, 1.6, 4.4, -16, 16);
  // Stands out 0.05 on each side of the block it wraps, so its faces lie in front of the block's
  // own.
  wmBox(*m, 3, 4.15, 6.85, 2.8, 3.8, -15.6, 15.6);
  wmBox(*m, 0, 4, 7, 4.4, 4.6, -16.5, 16.5);
  wmBox(*m, 0, -6.8, -6, 1.6, 6.5, -1.2, 1.2);
  wmBox(*m, 0, -7, 7, 6.5, 7, -2.2, 2.2);
  wmBox(*m, 0, -2.6, 2.6, 7, 9.2, -1.8, 1.8);
  wmBox(*m, 3, -2.65, 2.65, 8, 8.9, -1.85, 1.85);
  wmBox(*m, 5, -2.8, 2.8, 9.2, 9.45, -2, 2);
  wmBox(*m, 5, -0.15, 0.15, 9.45, 12, -0.15, 0.15);
  // Cells 12, 13, 14 and 9 are the ones also painted on the glow sheet, so the small boxes from
  // here on shine.
  wmBox(*m, 12, 2.65, 2.9, 8.3, 8.6, -0.3, 0.3);
  wmBox(*m, 13, -2.9, -2.65, 8.3, 8.6, -0.3, 0.3);
  wmBox(*m, 14, -0.2, 0.2, 11.8, 12.1, -0.2, 0.2);
  for (double z0 : {-12.0, -4.0, 4.0, 12.0}) wmBox(*m, 9, 3.9, 4.15, 4.2, 4.35, z0 - 0.4, z0 + 0.4);
  wmBox(*m, 9, -1, 1, 6.4, 6.5, -1.5, 1.5);
  return m;
}

// Two hollow ten-sided cones pointing away from each other along x, seen from both sides.
std::shared_ptr<wsMesh> wmBeams() {
  auto m = std::make_shared<wsMesh>("wa3_beam", 2);
  for (double s : {-1.0, 1.0}) {
    for (int j = 0; j < 10; ++j) {
      const double a0 = j * 2 * kWmPi / 10, a1 = (j + 1) * 2 * kWmPi / 10, mid = (a0 + a1) / 2;
      const std::array<w3V3, 4> p{{{0.6 * s, 0.4 * std::sin(a0), 0.4 * std::cos(a0)},
                                   {0.6 * s, 0.4 * std::sin(a1), 0.4 * std::cos(a1)},
                                   {140 * s, 9 * std::sin(a1), 9 * std::cos(a1)},
                                   {140 * s, 9 * std::sin(a0), 9 * std::cos(a0)}}};
      // v runs once around the cone, and the seam falls where the beam picture has alpha 0. u runs
      // from the narrow end outward, so the light fades with distance; it stays 0.02 off the
      // picture's edges.
      const float v0 = float(j / 10.0), v1 = float((j + 1) / 10.0);
      const std::array<w3UV, 4> uv{{{0.02f, v0}, {0.02f, v1}, {0.98f, v1}, {0.98f, v0}}};
      w3Quad(*m, p, uv, {0, std::sin(mid), std::cos(mid)});
      // The inner face takes corners and texture points in reverse together, so the picture lies
      // the same on both sides.
      w3Quad(*m, {p[3], p[2], p[1], p[0]}, {uv[3], uv[2], uv[1], uv[0]}, {0, -std::sin(mid), -std::cos(mid)});
    }
  }
  return m;
}

std::shared_ptr<wsMesh> wmGateArm() {
  auto m = std::make_shared<wsMesh>("wa3_gate", 3);
  // Seven pieces of 1 m from x = 0, with cells 0 and 7 in turn, beginning and ending on cell 0.
  for (int i = 0; i < 7; ++i) wmBox(*m, i % 2 == 0 ? 0 : 7, i, i + 1, -0.06, 0.06, -0.05, 0.05);
  for (double a : {1.5, 4.0, 6.7}) wmBox(*m, 12, a - 0.09, a + 0.09, 0.06, 0.2, -0.07, 0.07);
  return m;
}

std::shared_ptr<wsMesh> wmGatePost() {
  auto m = std::make_shared<wsMesh>("wa3_gatepost", 4);
  wmBox(*m, 0, -0.18, 0.18, -1.1, 0.1, -0.18, 0.18);
  wmBox(*m, 5, -0.25, 0.25, -1.1, -1, -0.25, 0.25);
  wmBox(*m, 0, -0.08, 0.08, 0.1, 1.6, -0.08, 0.08);
  wmBox(*m, 5, -0.5, 0.5, 1.1, 1.2, -0.06, 0.06);
  // The lamps stand on the crossbar, whose top is at 1.2.
  for (double a : {-0.4, 0.4}) wmBox(*m, 12, a - 0.13, a + 0.13, 1.2, 1.46, -0.2, 0.2);
  return m;
}

// The encoded files by name, and beside them the pictures as painted, before encoding.
struct wa3SharedFiles {
  wtFiles files;
  wtPictures src;
};
}  // namespace

wa3ModSheets wa3PaintModSheets() {
  w3Img mod = newW3Img(256, 256), lit = newW3Img(256, 256);
  ddsImage beam(64, 64);
  std::vector<std::function<void()>> jobs;
  wa3ModJobs(mod, lit, beam, jobs);
  // The jobs write to separate pixels and need no lock. They refer to the three local images, so
  // all must be done before the images are converted and handed out below.
  wtPoolRun(int(jobs.size()), wtWorkers() - 1, [&](int i) { jobs[size_t(i)](); });
  return {mod.nrgba(), lit.nrgba(), std::move(beam)};
}

const wa3ModSheets& wa3ModTextures() {
  static std::once_flag once;
  static wa3ModSheets sheets;
  // Callers arriving during the first painting wait for it. If it throws, the next call tries
  // again.
  std::call_once(once, [] { sheets = wa3PaintModSheets(); });
  return sheets;
}

// Gives the middle of a cell, far from its neighbours' colours: cell 6 gives (0.625, 0.375), pixel
// (160, 96) of 256.
w3UV wmUV(int64_t c) {
  const float k = 0.00390625f;
  const float cx = float((c % 4) * 64), cy = float((c / 4) * 64);
  return {((cx + 1) * k + (cx + 63) * k) / 2, ((cy + 1) * k + (cy + 63) * k) / 2};
}

// Adds six quads, each with its outward normal. The lower bound must come first on every axis, or
// the normals would point into the box.
void wmBox(wsMesh& m, int64_t cell, double x0, double x1, double y0, double y1, double z0, double z1) {
  const w3UV uv = wmUV(cell);
  const std::array<w3UV, 4> uvs{uv, uv, uv, uv};
  w3Quad(m, {{{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}}}, uvs, {1, 0, 0});
  w3Quad(m, {{{x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}}}, uvs, {-1, 0, 0});
  w3Quad(m, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}, uvs, {0, 0, 1});
  w3Quad(m, {{{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}}, uvs, {0, 0, -1});
  w3Quad(m, {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}}, uvs, {0, 1, 0});
  w3Quad(m, {{{x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}}}, uvs, {0, -1, 0});
}

// The order matches the numbers 1 to 4 that the meshes carry.
std::vector<std::shared_ptr<wsMesh>> wa3ModelMeshes() { return {wmFerry(), wmBeams(), wmGateArm(), wmGatePost()}; }

std::vector<std::string> wa3AddShared(wl3SharedSet& set) {
  static std::once_flag once;
  static wa3SharedFiles made;
  std::call_once(once, [] {
    const auto& sh = wa3Textures();
    const auto& mod = wa3ModTextures();
    for (auto [name, pic] : {std::pair{"wa3_atlas", &sh.atlas}, std::pair{"wa3_lit", &sh.lit},
                             std::pair{"wa3_mod", &mod.mod}, std::pair{"wa3_modlit", &mod.modlit},
                             std::pair{"wa3_beam", &mod.beam}}) {
      // The file holds the rows prepared for writing, while src keeps the untouched picture.
      made.files[name] = encodeDDS(wtWrittenRows(name, true, *pic));
      made.src[name] = *pic;
    }
    const auto meshes = wa3ModelMeshes();
    // Nodes refer to materials by position: 0 is the solid sheet, 1 the beam.
    std::vector<wsMaterial> mats(2);
    mats[0].Name = "wa3_mod";
    mats[0].Texture = "wa3_mod.dds";
    mats[0].Glow = "wa3_modlit.dds";
    mats[0].Spec = "0.4 1 0";
    mats[1].Name = "wa3_beam";
    mats[1].Texture = "wa3_beam.dds";
    mats[1].Glow = "wa3_beam.dds";
    mats[1].Spec = "0 1 0";
    // The beam's fading lives in its alpha, so it needs blending; it also serves as its own glow
    // picture and casts no shadow.
    mats[1].Blend = true;
    std::vector<wsNode> nodes;
    for (const auto& m : meshes) {
      wsNode n;
      n.Mesh = m;
      n.Material = m->Name == "wa3_beam" ? 1 : 0;
      n.Shadows = m->Name != "wa3_beam";
      n.ClipDist = 4000;
      nodes.push_back(std::move(n));
    }
    made.files["wa3_models.i3d.shapes"] = writeI3DShapesBytes(meshes, kWaterModelsSeed);
    // The shapes name given here must equal the key stored just above, since the scene file finds
    // its meshes by it.
    made.files["wa3_models.i3d"] = writeTileI3D("ovwWaterModels", "wa3_models.i3d.shapes", mats, nodes);
  });
  std::vector<std::string> names;
  for (const auto& [name, bytes] : made.files) {
    // Copies the bytes and leaves the shared originals in place for the next caller; an entry of
    // the same name in the set is replaced.
    set.files[name] = bytes;
    names.push_back(name);
  }
  for (const auto& [name, pic] : made.src) set.src[name] = pic;
  return names;
}

}  // namespace ov::tile
