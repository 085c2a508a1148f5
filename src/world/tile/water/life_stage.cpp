// The water-life stage: the working context its steps share (ground query, free-place
// test, boxes and draped rectangles), the order of the steps, and the nodes and lines it adds.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/atlas.h"
#include "world/tile/water/life.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

namespace {
// Builds the water-life content of a tile in one shared context, wa3Out. wa3Build first fills it
// with the ground query and the road and building outlines, because the steps' helpers read them:
// clear() for free places, drape() for heights. The steps then add to common meshes, lines and
// counters, and at the end non-empty meshes become nodes with their textures. Ground heights come
// from the mesh where a triangle covers the point, otherwise from the grid.
uint64_t wa3CellKey(int64_t a, int64_t b) { return (uint64_t(uint32_t(a)) << 32) | uint64_t(uint32_t(b)); }

// Repeats the first point so that distance tests also cover the closing edge. p must not be empty.
wtPts wa3Closed(const wtPts& p) {
  wtPts r = p;
  r.push_back(p.front());
  return r;
}

// The member pointer lets a table row name its mesh before any wa3Out exists.
struct wa3NodeWish {
  std::shared_ptr<wsMesh> wa3Out::*mesh;
  const char* tex;
  const char* spec;
  bool isStatic, shadows;
  int64_t clip;
};
// Node order and material wishes; the kit node comes before the ice node.
const wa3NodeWish kWa3Nodes[] = {
    {&wa3Out::solid, "wa3_atlas.dds", "0.3 1 0", true, true, 1700},
    {&wa3Out::deco, "wa3_atlas.dds", "0.15 1 0", false, false, 1700},
    {&wa3Out::reeds, "wa3_atlas.dds", "0.1 1 0", false, false, 1200},
    {&wa3Out::trees, "lm3_atlas.dds", "0.1 1 0", false, true, 2500},
    {&wa3Out::l3s, "lm3_atlas.dds", "0.3 1 0", true, true, 1700},
    {&wa3Out::ice, "wa3_atlas.dds", "0.6 1 0", true, false, 2500},
};
bool wa3HasTris(const std::shared_ptr<wsMesh>& m) { return m && !m->Idx.empty(); }
}  // namespace

std::string wa3Printf(const char* f, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  const int n = std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  if (n < 0) return {};
  // n leaves out the terminator, so 1023 characters still fit the buffer and 1024 take the second
  // pass.
  if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
  std::string s(size_t(n) + 1, '\0');
  // The first vsnprintf used up the argument list, so it has to be started again.
  va_start(ap, f);
  std::vsnprintf(s.data(), s.size(), f, ap);
  va_end(ap);
  s.resize(size_t(n));
  return s;
}

// Sorts triangles into 4 m cells by their bounding boxes, so a lookup tests just one cell's list.
// The grid is kept by pointer and must outlive the result; a null mesh leaves the grid alone to
// answer.
wa3Ground wa3GroundOf(const std::shared_ptr<wsMesh>& mesh, const wtGround& grid) {
  wa3Ground q;
  q.m = mesh, q.g = &grid, q.size = double(grid.n - 1) * grid.cell;
  if (!mesh) return q;
  const auto& P = mesh->P;
  const auto& I = mesh->Idx;
  for (size_t k = 0; 3 * k + 2 < I.size(); ++k) {
    // Lets at() use the stored indices without checking them again.
    if (I[3 * k] >= P.size() || I[3 * k + 1] >= P.size() || I[3 * k + 2] >= P.size()) continue;
    const auto& a = P[I[3 * k]];
    const auto& b = P[I[3 * k + 1]];
    const auto& c = P[I[3 * k + 2]];
    const int64_t i0 = w3FloorI(std::min({a[0], b[0], c[0]}) / 4.0), i1 = w3FloorI(std::max({a[0], b[0], c[0]}) / 4.0);
    const int64_t j0 = w3FloorI(std::min({a[2], b[2], c[2]}) / 4.0), j1 = w3FloorI(std::max({a[2], b[2], c[2]}) / 4.0);
    // 64 × 64 cells still pass. Where a triangle is left out, at() falls back to other triangles
    // or the grid.
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > 4096) continue;  // a sliver across the world says nothing of the tile
    for (int64_t i = i0; i <= i1; ++i)
      for (int64_t j = j0; j <= j1; ++j) q.cells[wa3CellKey(i, j)].push_back(uint32_t(3 * k));
  }
  return q;
}

// Returns the height from the first triangle in mesh order that covers the point in plan, not the
// highest one. For corners (0, 10, 0), (8, 10, 0), (0, 12, 8) and the point (2, 4), the weights
// are 0.25, 0.25 and 0.5, giving 11.
double wa3Ground::at(double x, double z) const {
  if (m) {
    auto it = cells.find(wa3CellKey(w3FloorI(x / 4.0), w3FloorI(z / 4.0)));
    if (it != cells.end())
      for (uint32_t e : it->second) {
        const auto& p0 = m->P[m->Idx[e]];
        const auto& p1 = m->P[m->Idx[e + 1]];
        const auto& p2 = m->P[m->Idx[e + 2]];
        const double x0 = p0[0], z0 = p0[2], x1 = p1[0], z1 = p1[2], x2 = p2[0], z2 = p2[2];
        const double det = (x0 - x2) * (z1 - z2) + (z0 - z2) * (x2 - x1);
        // Triangles that are upright or have no area in plan would divide by almost zero.
        if (std::abs(det) < 1e-9) continue;
        const double w0 = ((x2 - x1) * (z - z2) + (z1 - z2) * (x - x2)) / det;
        const double w1 = ((x0 - x2) * (z - z2) + (x - x2) * (z2 - z0)) / det;
        // The small tolerance keeps points on an edge shared by two triangles from falling through
        // both.
        if (w0 >= -1e-6 && w1 >= -1e-6 && 1 - w0 - w1 >= -1e-6)
          return w0 * double(p0[1]) + w1 * double(p1[1]) + (1 - w0 - w1) * double(p2[1]);
      }
  }
  // Off the tile, the height of the nearest edge carries on outwards.
  return g->at(clampF(x, 0, size), clampF(z, 0, size));
}

// Entries are offsets of a triangle's first index, not triangle numbers. The pointer looks into
// this object's own map; null means no triangle is listed there.
const std::vector<uint32_t>* wa3Ground::cell(int64_t i, int64_t j) const {
  auto it = cells.find(wa3CellKey(i, j));
  return it == cells.end() ? nullptr : &it->second;
}

// Tests whether a circle of radius r is free. A 4 m road has a stored half width of 2.5, so r = 1
// needs 3.5 m from its centre line. skip is an index into taken, so a place already recorded can
// be tested without blocking itself.
bool wa3Out::clear(double r, double x, double z, size_t skip) const {
  const wtPt p{x, z};
  for (size_t i = 0; i < roads.size(); ++i)
    if (wl3DistSeg(roads[i], p).d < roadHW[i] + r) return false;
  // The inside test is needed as well: the middle of a large building can be farther than r from
  // its walls.
  for (const auto& b : bld)
    if (wl3InPoly(b, p) || wl3DistSeg(wa3Closed(b), p).d < r) return false;
  for (size_t i = 0; i < taken.size(); ++i)
    if (i != skip && std::hypot(x - taken[i][0], z - taken[i][1]) < taken[i][2] + r) return false;
  return true;
}

std::pair<double, double> wa3Out::water(double x, double z) const {
  if (!w || w->lvl.empty()) return {kWaterInf, kWaterNaN};
  const wl3Probe q = w->probe(x, z);
  return {q.sd, q.lvl};
}

// hl runs along (cos yaw, sin yaw) in x and z, hw at right angles to it. The box has four sides
// and a top but no underside, and takes a single atlas point as its colour.
void wa3Out::box(wsMesh& m, int64_t cell, double y0, double y1, double yaw, double hl, double hw, double cx,
                 double cz) const {
  const double ca = std::cos(yaw), sa = std::sin(yaw);
  const auto P = [&](double p, double q, double y) {
    return w3V3{cx + p * hl * ca - q * hw * sa, y, cz + p * hl * sa + q * hw * ca};
  };
  const w3UV uv = wa3Mid(cell);
  const std::array<w3UV, 4> u{uv, uv, uv, uv};
  w3Quad(m, {P(1, -1, y0), P(1, 1, y0), P(1, 1, y1), P(1, -1, y1)}, u, {ca, 0, sa});
  w3Quad(m, {P(-1, 1, y0), P(-1, -1, y0), P(-1, -1, y1), P(-1, 1, y1)}, u, {-ca, 0, -sa});
  w3Quad(m, {P(-1, 1, y0), P(1, 1, y0), P(1, 1, y1), P(-1, 1, y1)}, u, {-sa, 0, ca});
  w3Quad(m, {P(1, -1, y0), P(-1, -1, y0), P(-1, -1, y1), P(1, -1, y1)}, u, {sa, 0, -ca});
  w3Quad(m, {P(-1, -1, y1), P(-1, 1, y1), P(1, 1, y1), P(1, -1, y1)}, u, {0, 1, 0});
}

void wa3Out::drape(wsMesh& m, int64_t cell, double yaw, double hl, double hw, double step, double lift, double cx,
                   double cz) const {
  const double ca = std::cos(yaw), sa = std::sin(yaw);
  // Bounded: a drape never needs more quads than a tile holds metres.
  const int64_t nu = std::max<int64_t>(1, std::min<int64_t>(4096, w3FloorI(std::ceil(2 * hl / step))));
  // Half width 0.5 at step 2 gives one row, and a size of zero still gives one. step must be above
  // zero.
  const int64_t nv = std::max<int64_t>(1, std::min<int64_t>(4096, w3FloorI(std::ceil(2 * hw / step))));
  const auto r = wa3UV(cell);
  const auto P = [&](double s, double q) {
    const double x = cx + s * ca - q * sa, z = cz + s * sa + q * ca;
    return w3V3{x, gs.at(x, z) + lift, z};
  };
  for (int64_t i = 0; i < nv; ++i)
    for (int64_t j = 0; j < nu; ++j) {
      // Edges are computed from the index, not summed up, so neighbouring quads get identical
      // corners and no gaps.
      const double s0 = double(j) * 2 * hl / double(nu) - hl, s1 = double(j + 1) * 2 * hl / double(nu) - hl;
      const double q0 = double(i) * 2 * hw / double(nv) - hw, q1 = double(i + 1) * 2 * hw / double(nv) - hw;
      w3Quad(m, {P(s0, q0), P(s0, q1), P(s1, q1), P(s1, q0)}, {{{r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}, {r[0], r[1]}}},
             {0, 1, 0});
    }
}

void wa3Build(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, const wl3Water* model,
              const std::shared_ptr<wsMesh>& ground, const std::vector<std::array<double, 3>>& beams, double mpu) {
  // Leaves before any mesh is made, so no ids are used up.
  if (t.detail() < 3) return;
  wa3Out o(t, grid, model, mpu);
  o.size = double(grid.n - 1) * grid.cell;
  o.gs = wa3GroundOf(ground, grid);
  // All six are made even if they stay empty, so a caller that numbers meshes in newMesh gives
  // them the same ids whatever the tile holds.
  o.solid = newMesh("wa3Solid");
  o.deco = newMesh("wa3Pads");
  o.reeds = newMesh("wa3Reeds");
  o.trees = newMesh("wa3Trees");
  o.ice = newMesh("ovwWaterIce");
  o.l3s = newMesh("wa3Kit");
  for (const auto& r : t.Roads) {
    // Written as a negation so that a NaN width is dropped too.
    if (r.Pts.size() < 2 || !(r.Width > 0)) continue;
    wtPts line;
    for (const auto& p : r.Pts) line.push_back({p[0] * mpu, p[1] * mpu});
    o.roads.push_back(std::move(line));
    // Must stay in step with roads, since clear() reads both lists by the same index.
    o.roadHW.push_back(0.5 * r.Width + 0.5);
  }
  for (const auto& b : t.Bld) {
    if (b.Pts.size() <= 2) continue;
    wtPts f;
    for (const auto& p : b.Pts) f.push_back({p[0] * mpu, p[1] * mpu});
    o.bld.push_back(std::move(f));
  }
  for (const auto& b : beams) {
    o.xml.push_back(wa3Printf("  <beam x=\"%.2f\" y=\"%.2f\" z=\"%.2f\"/>", b[0], b[1], b[2]));
    ++o.stats["beams"];
  }
  // Ramps and ice need the water model; the steps after them also run without it.
  if (model) {
    for (const auto& r : model->ramps) o.ramp(r);
    o.iceSheet();
  }
  if (t.WX) {
    o.wetlands();
    o.beaches();
    o.docks();
    o.camps();
    o.ferries();
  }
  // These three run even when both model and WX are null. Places recorded in taken block later
  // clear() calls, so the order of steps can decide what finds room.
  o.sand(out, newMesh);
  o.bankSpots();
  o.shoreReeds();

  for (const auto& wish : kWa3Nodes) {
    const auto& m = o.*wish.mesh;
    if (wa3HasTris(m)) {
      wl2Node n;
      n.mesh = m, n.tex = wish.tex, n.spec = wish.spec, n.isStatic = wish.isStatic, n.shadows = wish.shadows;
      n.clip = wish.clip;
      out.nodes.push_back(std::move(n));
    }
  }
  // Trees and fire rings wear the landmark atlas; one the landmarks already made keeps its sign texts.
  if ((wa3HasTris(o.trees) || wa3HasTris(o.l3s)) && !out.texs.count("lm3_atlas")) out.texs["lm3_atlas"] = l3AtlasImage({});
  // The kit mesh is not asked about here: its node wears the landmark atlas, so alone it does not
  // bring in these sheets.
  if (wa3HasTris(o.solid) || wa3HasTris(o.deco) || wa3HasTris(o.reeds) || wa3HasTris(o.trees) || wa3HasTris(o.ice)) {
    const wa3Sheets& sh = wa3Textures();
    out.texs["wa3_atlas"] = sh.atlas;
    out.texs["wa3_lit"] = sh.lit;
  }
  // Written only when there are other lines to go with it and the shared set really holds the
  // model file.
  if (!o.xml.empty() && !t.NoShare) {
    const SharedSetPtr set = wl3SharedSheets();
    if (set && set->files.count("wa3_models.i3d"))
      o.xml.push_back(wa3Printf("  <waterAssets dir=\"%s\" i3d=\"wa3_models.i3d\"/>", xmlAttr(set->name).c_str()));
  }
  // Lines are appended to what out already holds, while counters replace earlier values: an old
  // wa3_beams of 7 becomes 2 after two beams. The strings are moved out, so o.xml is spent
  // afterwards.
  for (auto& l : o.xml) out.xmlMore.push_back(std::move(l));
  for (const auto& [k, v] : o.stats) out.street3["wa3_" + k] = v;
}

}  // namespace ov::tile
