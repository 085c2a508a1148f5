/*
 * Turns the tile's mapped crop areas into meshes, grouped by crop, and describes the resulting
 * fields in XML. lx3Crops takes each outline to metres, settles its crop, clips it to a grid of
 * square cells and splits the pieces into triangles. CropWalk drops those triangles onto the
 * terrain and raises side walls along the outline. Fields of the same crop share one mesh set, so
 * the scene nodes are written after the last field is done. The returned field list is what
 * lx3CropXML takes as input.
 */
#include "world/tile/land/landuse/crop_fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/crop_names.h"
#include "world/tile/land/landuse/field_clip.h"
#include "world/tile/land/landuse/picture_memo.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {

// One crop's meshes: the ground layer, the raised top and the walls. Top and side stay null for a
// crop without height.
struct CropMeshes {
  std::shared_ptr<wsMesh> g, top, side;
};

// Shoelace formula; the absolute value makes the result independent of the winding.
double cfArea(const lx3Outline& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const lx3XZ &a = p[i], &b = p[(i + 1) % p.size()];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return std::abs(s) / 2;
}

lx3Outline cfMetres(const wtPts& pts, double mpu) {
  lx3Outline o;
  o.reserve(pts.size());
  for (const auto& p : pts) o.push_back({p[0] * mpu, p[1] * mpu});
  return lx3Open(o);
}

struct CropRegion {
  std::array<std::array<double, 4>, 3> boxes;  // lon0, lon1, lat0, lat1; unused boxes are empty
  int nBoxes;
  std::vector<std::pair<const char*, double>> crops;
};

// Order matters, because the first matching box wins and the broad boxes come last. Longitude
// -100, latitude 40 lies in both a wheat box and the corn box, and gets the wheat list since it
// stands first.
const std::vector<CropRegion>& cfRegions() {
  static const std::vector<CropRegion> r = {
      {{{{-122.5, -118.8, 34.8, 40.5}}}, 1, {{"veg", 0.6}, {"hay", 0.25}, {"cotton", 0.15}}},
      {{{{-83, -79.8, 24, 30.5}}}, 1, {{"veg", 0.7}, {"hay", 0.3}}},
      {{{{-119, -116, 46, 48}, {-112, -97, 45, 49}, {-104, -97, 33, 45}}}, 3,
       {{"wheat", 0.7}, {"corn", 0.15}, {"hay", 0.15}}},
      {{{{-101, -80, 37, 46.5}}}, 1, {{"corn", 0.5}, {"soy", 0.45}, {"hay", 0.05}}},
      {{{{-103, -77, 30, 36.5}}}, 1, {{"cotton", 0.45}, {"soy", 0.25}, {"corn", 0.2}, {"hay", 0.1}}},
      {{{{-170, -52, 24, 62}}}, 1, {{"hay", 0.45}, {"corn", 0.35}, {"wheat", 0.2}}},
      {{{{-10, 40, 35, 60}}}, 1, {{"wheat", 0.55}, {"corn", 0.25}, {"hay", 0.2}}},
  };
  return r;
}

// Walks the running sum of the weights: with 0.5, 0.3, 0.2 and r = 0.6 the second crop is chosen,
// as 0.6 < 0.8. The last crop catches any r that rounding leaves at or above the total. The list
// must not be empty.
std::string cfPick(const std::vector<std::pair<const char*, double>>& list, double r) {
  double sum = 0;
  for (const auto& [crop, w] : list) {
    sum += w;
    if (r < sum) return crop;
  }
  return list.back().first;
}

struct CropWalk {
  const wtTileIn& t;
  const wtGround& g;
  const wg3Ground& wg;
  double size;

  bool free(double x, double z) const {
    // Points on the tile's edge fail because of the 5 cm margin, as do NaN coordinates.
    if (!(x > 0.05 && x < size - 0.05 && z > 0.05 && z < size - 0.05)) return false;
    if (!coverOK(wg, x, z)) return false;
    const size_t k = wg.at(x, z);
    // Here any mask bit blocks, not just water.
    return k >= wg.mask.size() || wg.mask[k] == 0;
  }

  // Fans the piece from its first point into the ground (and top) mesh; the triangles added.
  int64_t emit(const wg3Poly& piece, CropMeshes& m, double H) const {
    if (piece.size() < 3) return 0;
    const uint32_t g0 = uint32_t(m.g->P.size());
    const uint32_t t0 = m.top ? uint32_t(m.top->P.size()) : 0;
    for (const auto& p : piece) {
      const double x = p[0], z = p[1], h = g.at(x, z);
      m.g->addVert({float(x), float(h + 0.07), float(z)}, {0, 1, 0}, {float(x / 8), float(z / 8)});
      if (m.top) m.top->addVert({float(x), float(h + H), float(z)}, {0, 1, 0}, {float(x / 6), float(z / 6)});
    }
    int64_t n = 0;
    for (uint32_t k = 1; k + 1 < piece.size(); ++k, ++n) {
      // A fan from the first point fills the outline properly only when the piece is convex.
      wsTriUp(*m.g, g0, g0 + k, g0 + k + 1);
      if (m.top) wsTriUp(*m.top, t0, t0 + k, t0 + k + 1);
    }
    return n;
  }

  // The range of t in 0..1 for which a + (b − a) t lies inside the tile (slab clip);
  // false when no part does.
  bool inside(double ax, double az, double bx, double bz, double& lo, double& hi) const {
    lo = 0, hi = 1;
    const double a[2] = {ax, az}, d[2] = {bx - ax, bz - az};
    for (int k = 0; k < 2; ++k) {
      // A segment parallel to this pair of sides would divide by zero; it is either wholly within
      // the slab or wholly out.
      if (d[k] == 0) {
        if (!(a[k] >= 0 && a[k] <= size)) return false;
        continue;
      }
      // With a size of 100, a run from -50 to 150 gives t from 0.25 to 0.75.
      double t0 = (0 - a[k]) / d[k], t1 = (size - a[k]) / d[k];
      if (t0 > t1) std::swap(t0, t1);
      lo = std::max(lo, t0), hi = std::min(hi, t1);
    }
    return lo <= hi;
  }

  // Follows the field's whole outline rather than its clipped pieces, so no walls appear along
  // grid cells or where the tile cuts the field.
  void walls(const lx3Outline& o, wsMesh& side, double H) const {
    for (size_t i = 0; i < o.size(); ++i) {
      const lx3XZ &A = o[i], &B = o[(i + 1) % o.size()];
      const double ex = B[0] - A[0], ez = B[1] - A[1], L = std::hypot(ex, ez);
      if (!(L >= 0.5)) continue;
      // Negating the floor of the negative rounds up, which keeps segments to 4 m or less: an edge
      // of 10 m gets 3.
      const int64_t n = std::max<int64_t>(1, -w3FloorI(-0.25 * L));
      const double nx = ez / L, nz = -ex / L;
      const double ox = A[0] - 0.05 * nx, oz = A[1] - 0.05 * nz;
      // Only segments with both ends inside the tile can be built: walk just those.
      double lo = 0, hi = 0;
      if (!inside(ox, oz, ox + ex, oz + ez, lo, hi)) continue;
      // One extra segment at either end absorbs rounding in the clip; free still decides on each.
      const int64_t l0 = std::max<int64_t>(0, w3FloorI(lo * double(n)) - 1);
      const int64_t l1 = std::min<int64_t>(n - 1, w3FloorI(hi * double(n)) + 1);
      for (int64_t l = l0; l <= l1; ++l) {
        const double ta = double(l) / double(n), tb = double(l + 1) / double(n);
        const double p0x = ox + ex * ta, p0z = oz + ez * ta, p1x = ox + ex * tb, p1z = oz + ez * tb;
        if (!free(p0x, p0z) || !free(p1x, p1z)) continue;
        const double h0 = g.at(p0x, p0z), h1 = g.at(p1x, p1z);
        const std::array<float, 3> N{float(nx), 0, float(nz)};
        const float u0 = float(0.25 * L * ta), u1 = float(0.25 * L * tb);
        // The foot sits 0.3 m under the ground so that no gap shows beneath the wall.
        const uint32_t a = uint32_t(side.addVert({float(p0x), float(h0 - 0.3), float(p0z)}, N, {u0, 0}));
        const uint32_t b = uint32_t(side.addVert({float(p1x), float(h1 - 0.3), float(p1z)}, N, {u1, 0}));
        const uint32_t c = uint32_t(side.addVert({float(p1x), float(h1 + H), float(p1z)}, N, {u1, 1}));
        const uint32_t d = uint32_t(side.addVert({float(p0x), float(h0 + H), float(p0z)}, N, {u0, 1}));
        // Both windings are added, so the wall is visible from either side.
        side.Idx.insert(side.Idx.end(), {a, b, c, a, c, d, a, c, b, a, d, c});
      }
    }
  }
};

void cfNode(wl2Out& out, const std::shared_ptr<wsMesh>& mesh, const std::string& crop, const char* layer,
            const char* spec, bool shadows) {
  const std::string name = lx3CropTex(crop, layer, "green");
  wl2Node n;
  n.mesh = mesh;
  n.tex = name + ".dds";
  n.spec = spec;
  n.clip = 1700;
  n.shadows = shadows;
  out.nodes.push_back(std::move(n));
  out.texs[name] = lx3CropImg(name);
}

}  // namespace

// Cells are 8 m until the estimate, two triangles per cell times 2.2, exceeds 140000, at about
// 2.04 million square metres. Beyond that the cell grows in steps of 2 m: 4 million square metres
// give a root of 11.2, rounded up to 12 m.
double lx3CropCell(double totalArea) {
  if (totalArea > 0 && totalArea / 64 * 2 * 2.2 > 140000)
    return 2 * double(-w3FloorI(-0.5 * std::sqrt(2 * totalArea * 2.2 / 140000)));
  return 8;
}

std::string lx3TypicalCrop(double lon, double lat, double r) {
  for (const CropRegion& reg : cfRegions())
    for (int b = 0; b < reg.nBoxes; ++b) {
      const auto& x = reg.boxes[size_t(b)];
      if (lon >= x[0] && lon <= x[1] && lat >= x[2] && lat <= x[3]) return cfPick(reg.crops, r);
    }
  // Reached only when no region box holds the point.
  if (std::abs(lat) < 23) return "veg";
  return cfPick({{"wheat", 0.5}, {"corn", 0.3}, {"hay", 0.2}}, r);
}

std::string lx3CropHeights(const std::vector<std::string>& crops) {
  std::string s;
  for (const auto& c : crops) {
    if (!s.empty()) s += ',';
    s += fmt::format("{:.1f}", lx3CropHeight(c));
  }
  return s;
}

std::vector<std::string> lx3CropXML(const std::vector<lx3Field>& fields, std::string_view dir) {
  std::vector<std::string> lines;
  if (fields.empty()) return lines;
  std::set<std::string> kinds;
  for (const auto& f : fields) {
    lines.push_back(fmt::format("  <field k=\"{}\" typ=\"{}\" x=\"{:.1f}\" z=\"{:.1f}\" r=\"{:.1f}\" crop=\"{}\"/>",
                                f.k, f.typ ? 1 : 0, f.cx, f.cz, f.r, xmlAttr(f.raw)));
    kinds.insert(f.k);
  }
  // The set is sorted and free of duplicates, and both kinds and h are built from this one list,
  // so their entries match by position.
  const std::vector<std::string> ks(kinds.begin(), kinds.end());
  std::string joined;
  for (const auto& k : ks) joined += (joined.empty() ? "" : ",") + k;
  lines.push_back(
      fmt::format("  <crops dir=\"{}\" kinds=\"{}\" h=\"{}\"/>", xmlAttr(dir), joined, lx3CropHeights(ks)));
  return lines;
}

std::vector<lx3Field> lx3Crops(const wtTileIn& t, const wtGround& g, const wg3Ground& wg, const NewMeshFn& newMesh,
                               wl2Out& out, double mpu) {
  std::vector<lx3Field> fields;
  if (t.V < 2 || t.detail() < 3 || !t.LX || t.LX->Crop.empty() || wg.S <= 0) return fields;
  const double size = t.Units * mpu;
  // Areas count in full, even where they reach beyond the tile, and the total sets one cell size
  // for all fields.
  double total = 0;
  for (const auto& a : t.LX->Crop)
    if (a.P.size() <= kLx3MaxOutline + 1) total += cfArea(cfMetres(a.P, mpu));
  const double cell = lx3CropCell(total);
  const CropWalk walk{t, g, wg, size};
  std::map<std::string, CropMeshes> sets;
  const auto okFn = [&](double x, double z) { return walk.free(x, z); };
  const auto busyFn = [&](wg3Pt a, wg3Pt b) { return coverBusy(wg, a, b); };
  const wg3CutOpt opt{[&](const wg3Tri& tr) { return coverHit(wg, tr); },
                      [&](double x, double z) { return pavedOK(wg, x, z); }};

  for (size_t j = 0; j < t.LX->Crop.size(); ++j) {
    const lx3Area& a = t.LX->Crop[j];
    if (a.P.size() < 3) continue;
    const lx3Outline o = cfMetres(a.P, mpu);
    if (o.size() < 3 || o.size() > kLx3MaxOutline) continue;
    double x0 = o[0][0], z0 = o[0][1], x1 = x0, z1 = z0, cx = 0, cz = 0;
    for (const auto& p : o) {
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[1]), z1 = std::max(z1, p[1]);
      cx += p[0], cz += p[1];
    }
    cx /= double(o.size()), cz /= double(o.size());
    lx3Field f;
    f.raw = a.T;
    // A missing or unknown crop name falls back to the typical crop of the region, and typ records
    // that it was assumed. The pick hashes the field's centre and index, so neighbouring fields
    // can differ.
    if (!a.K.empty() && std::find(kLx3Crops.begin(), kLx3Crops.end(), a.K) != kLx3Crops.end()) {
      f.k = a.K;
    } else {
      const auto [lon, lat] = lx3LonLat(t, mpu, cx, cz);
      f.k = lx3TypicalCrop(lon, lat, wl2Hash(0.013 * cx + double(j), 0.017 * cz));
      f.typ = true;
    }
    const double H = lx3CropHeight(f.k);
    CropMeshes& m = sets[f.k];
    if (!m.g) {
      m.g = newMesh("lx3Crop_" + f.k + "_g");
      if (H > 0) m.top = newMesh("lx3Crop_" + f.k + "_t"), m.side = newMesh("lx3Crop_" + f.k + "_s");
    }

    int64_t tris = 0;
    const double xEnd = std::min(size, x1), zEnd = std::min(size, z1);
    // Cells line up with multiples of the cell size from the tile's corner, not with the field:
    // with 8 m cells, a field starting at x = 13 begins in the cell at 8.
    const int64_t i0 = w3FloorI(std::max(0.0, x0) / cell), k0 = w3FloorI(std::max(0.0, z0) / cell);
    for (int64_t ix = i0; double(ix) * cell < xEnd; ++ix) {
      const double cx0 = double(ix) * cell, cx1 = std::min(size, cx0 + cell);
      for (int64_t iz = k0; double(iz) * cell < zEnd; ++iz) {
        const double cz0 = double(iz) * cell, cz1 = std::min(size, cz0 + cell);
        const lx3Outline piece = lx3ClipRect(o, cx0, cz0, cx1, cz1);
        // Slivers under 0.05 square metres are dropped before triangulation.
        if (piece.size() < 3 || cfArea(piece) < 0.05) continue;
        for (const auto& tri : lx3EarClip(piece)) {
          const wg3Tri T{{{piece[tri[0]][0], piece[tri[0]][1]},
                          {piece[tri[1]][0], piece[tri[1]][1]},
                          {piece[tri[2]][0], piece[tri[2]][1]}}};
          const double mx = (T[0][0] + T[1][0] + T[2][0]) / 3, mz = (T[0][1] + T[1][1] + T[2][1]) / 3;
          const wg3Pt lo{std::min({T[0][0], T[1][0], T[2][0]}), std::min({T[0][1], T[1][1], T[2][1]})};
          const wg3Pt hi{std::max({T[0][0], T[1][0], T[2][0]}), std::max({T[0][1], T[1][1], T[2][1]})};
          // Quick path: a triangle goes in whole when its corners and centre are free and nothing
          // is busy in its bounding box. Others, including those with a corner on the tile's edge,
          // are cut and only the resulting pieces emitted.
          if (walk.free(T[0][0], T[0][1]) && walk.free(T[1][0], T[1][1]) && walk.free(T[2][0], T[2][1]) &&
              walk.free(mx, mz) && !coverBusy(wg, lo, hi)) {
            tris += walk.emit({T[0], T[1], T[2]}, m, H);
          } else {
            wg3Cut(3, okFn, busyFn, [&](const wg3Poly& p) { tris += walk.emit(p, m, H); }, &opt, T);
          }
        }
      }
    }
    // A field that yielded no triangles gets neither walls nor a record.
    if (tris == 0) continue;
    if (m.side) walk.walls(o, *m.side, H);
    // The radius is half the longer side of the outline's bounding box, including parts outside
    // the tile: 100 × 60 m gives 50.
    f.cx = cx, f.cz = cz, f.r = 0.5 * std::max(x1 - x0, z1 - z0);
    fields.push_back(std::move(f));
  }

  for (const auto& [crop, m] : sets) {
    // A crop whose fields all came to nothing still has a mesh set here, but an empty one.
    if (m.g->Idx.empty()) continue;
    cfNode(out, m.g, crop, "g", "0.08 1 0", false);
    if (m.top && !m.top->Idx.empty()) {
      cfNode(out, m.top, crop, "t", "0.1 1 0", false);
      // Of the three layers only the walls have their shadows flag set.
      if (m.side && !m.side->Idx.empty()) cfNode(out, m.side, crop, "s", "0.1 1 0", true);
    }
  }
  return fields;
}

}  // namespace ov::tile
