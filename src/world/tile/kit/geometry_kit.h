// Small mesh builders every World stage uses: wall frames, quads wound by a
// normal, sheet pictures, boxes, beams, band-textured surfaces, walls with
// openings, point-in-polygon and ear clipping. No state between calls.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>
#include "world/tile/kit/mesh.h"
namespace ov::tile {

using w3V2 = std::array<double, 2>;
using w3V3 = std::array<double, 3>;
using w3UV = std::array<float, 2>;

// Wall frame: origin, unit direction along the wall and the outward normal (dz, −dx).
struct w3F {
  double ox = 0, oz = 0, dx = 1, dz = 0, nx = 0, nz = -1;
  // Point at distance a along the frame, absolute height y, o along the normal.
  w3V3 at(double a, double y, double o) const { return {ox + dx * a + nx * o, y, oz + dz * a + nz * o}; }
};

struct w3Hole {
  double a0 = 0, a1 = 0, y0 = 0, y1 = 0;
};

// Caps that keep hostile outlines from turning into quadratic (or endless) work.
inline constexpr size_t kMaxEarClipPoints = 512;   // larger outlines are thinned first
inline constexpr size_t kMaxWallHoles = 4096;      // holes past this are ignored
inline constexpr int64_t kMaxSurfBands = 4096;     // one-metre bands of one surface

float f32(double x);

std::pair<w3F, double> w3Frame(w3V2 a, w3V2 b);
void w3Quad(wsMesh& m, const std::array<w3V3, 4>& p, const std::array<w3UV, 4>& uv, w3V3 n);
void w3Pic(wsMesh& m, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t W, int64_t H, const w3F& f, double a0,
           double a1, double y0, double y1, double out);
void w3Box(wsMesh& m, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t faces, const w3F& f, double a0,
           double a1, double y0, double y1, double o0, double o1);
void w3Beam(wsMesh& m, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t faces, double thick, double width,
            w3V3 s, w3V3 e, w3V3 up);
std::vector<w3V2> w3ClipT(const std::vector<w3V2>& poly, double lo, double hi);
void w3Surf(wsMesh& m, const std::vector<w3V2>& poly, int64_t band, double uOff, double tOff, w3V3 origin, w3V3 sAxis,
            w3V3 tAxis, w3V3 n);
void w3SurfPlane(wsMesh& m, const std::vector<w3V3>& poly, int64_t band, w3V3 hint);
void w3Wall(wsMesh& m, const std::vector<w3Hole>& holes, int64_t band, const w3F& f, double a0, double a1, double y0,
            double y1, double out, double uOff);
void w3Reveal(wsMesh& m, int64_t band, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t faces, const w3F& f,
              double a0, double a1, double y0, double y1, double depth, double uOff);
bool w3Inside(const std::vector<w3V2>& poly, double x, double y);
void wsTriUp(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2);
void wsQuadUp(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3);
void wsFaceTowards(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, std::array<float, 3> dir);
// Triangles as index triples into poly. Outlines over kMaxEarClipPoints are
// clipped on an evenly thinned copy (indices still name poly's points).
std::vector<std::array<uint32_t, 3>> wtEarClip(const std::vector<w3V2>& poly);

}  // namespace ov::tile
