// Cover meshes: every grid triangle takes the class of the ground under it and is cut
// off paving, roads and everything that must stay bare.
#include "world/tile/ground/cover.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/stages.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
struct CoverKey {
  int64_t x, z, m;
  bool operator==(const CoverKey& o) const { return x == o.x && z == o.z && m == o.m; }
};
struct CoverKeyHash {
  size_t operator()(const CoverKey& k) const {
    uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(k.z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= uint64_t(k.m) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};
using CV3 = std::array<double, 3>;

// A grid triangle that keeps cover: its class, mapping mode and the pieces cut from it.
struct CoverTri {
  int cls = 0, mode = 0;
  wg3Tri P{};
  std::array<double, 3> ys{};
  std::array<CV3, 3> ns{};
  double gx = 0, gz = 0;
  std::vector<wg3Poly> polys;
};

struct TriHash {
  size_t operator()(const std::array<uint32_t, 3>& t) const {
    uint64_t h = uint64_t(t[0]) * 0x9E3779B97F4A7C15ull ^ uint64_t(t[1]) * 0xC2B2AE3D27D4EB4Full ^
                 uint64_t(t[2]) * 0x165667B19E3779F9ull;
    return size_t(h ^ (h >> 31));
  }
};

// Grid rows per band of the vertex pass.
constexpr int64_t kBandRows = 32;

// A table of values by key, open addressing in one array: a band's look-ups run on every
// worker at once, and a node-based map's allocation per entry had them queue for the
// allocator's locks. Only found and added, never walked, so its order is free and the
// answers are those of the map it replaces on any machine and any load; it lives and goes
// with its band (or its close of the seams), within one build, nothing kept on disk.
template <class K, class V, class H>
class CoverTable {
 public:
  // The value kept at k, or null (valid until the next add).
  const V* find(const K& k) const {
    if (used_ == 0) return nullptr;
    const Slot& s = slots_[at(k)];
    return s.full ? &s.v : nullptr;
  }
  // Keeps v at k, which is not in the table.
  void add(const K& k, const V& v) {
    if (4 * (used_ + 1) > 3 * slots_.size()) grow();
    Slot& s = slots_[at(k)];
    s = {k, v, true};
    ++used_;
  }

 private:
  struct Slot {
    K k{};
    V v{};
    bool full = false;
  };
  size_t at(const K& k) const {
    const size_t mask = slots_.size() - 1;
    size_t h = H{}(k);
    h ^= h >> 29;
    for (size_t i = h & mask;; i = (i + 1) & mask)
      if (!slots_[i].full || slots_[i].k == k) return i;
  }
  void grow() {
    std::vector<Slot> old(std::max<size_t>(256, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.full) slots_[at(s.k)] = s;
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// A class's cover over a band of grid rows: its vertices, each once in the order the
// walk meets them, with their keys, and the triangles over them.
struct CoverBand {
  wsMesh m;
  std::vector<CoverKey> keys;
  CoverTable<CoverKey, uint32_t, CoverKeyHash> map;
  // Per vertex: where it stands, and whether on the paving's edge (or in it).
  std::vector<wg3Pt> at;
  std::vector<uint8_t> onPaving;
  // How a triangle laid along the paving splits at one of the paving's corners: its
  // edge e at vertex v, or not at all (e < 0). What it found holds for the band's life
  // (the vertices and the paving do not change), so a triangle met again is asked once.
  struct Along {
    int e = -1;
    uint32_t v = 0;
  };
  CoverTable<std::array<uint32_t, 3>, Along, TriHash> along;
};

// How many times a piece of the cover laid along the paving is split at most.
constexpr size_t kAlongDepth = 16;
// How far off a cover edge laid along the paving a corner of the paving splits it (the
// cover's corners go onto the paving from kWg3OntoPaving off it).
constexpr double kPavingCorner = 0.05;
// Twice the area in plan (m²) below which a triangle of the cover is dropped.
constexpr double kFlat = 0.00002;
// Layers over the cover (wear patches 2.2 cm, road strips 1 cm) that meet it at its own
// height, where the berm beside a walk lifts both onto it, within this.
constexpr double kLayerReach = 0.005;
// Vertices of the layers this close in plan are one point bunched (overlapping strips).
constexpr double kTwinReach = 0.002;

// Bare ground this near (metres) paving, roads, water or a mask does not speak for the
// class field.
constexpr double kOpenReach = 2;

// A grid triangle's class, the class of the ground under its centre, and the class it
// gives the class field (−1: none, where paving, roads or a bare mask cut it).
struct ClassOf {
  int8_t cls = 0, centre = 0, vote = -1;
  bool open = false;  // clear of paving, roads, water and masks at its corners and over it
};

// The classes of the ground under a grid triangle: their shares of it.
using Shares = std::array<float, kG3Classes>;

// A point of a grid triangle with the class field's shares read there.
struct FieldPt {
  wg3Pt p{};
  std::array<double, kG3Classes> f{};
};

// The part of a convex piece where class c's share is at least class d's (above it, when d
// is the lower class). The point where an edge crosses is found from the edge's ends taken
// in one order, so both triangles beside a grid edge find the same point.
std::vector<FieldPt> clipToShare(const std::vector<FieldPt>& in, int c, int d) {
  const auto g = [&](const FieldPt& v) { return v.f[size_t(c)] - v.f[size_t(d)]; };
  const auto inside = [&](const FieldPt& v) { return d < c ? g(v) > 0 : g(v) >= 0; };
  const auto cross = [&](const FieldPt& a, const FieldPt& b) {
    const bool swap = b.p[0] < a.p[0] || (b.p[0] == a.p[0] && b.p[1] < a.p[1]);
    const FieldPt& u = swap ? b : a;
    const FieldPt& v = swap ? a : b;
    const double gu = g(u), gv = g(v), t = gu / (gu - gv);
    FieldPt r;
    r.p = {u.p[0] + (v.p[0] - u.p[0]) * t, u.p[1] + (v.p[1] - u.p[1]) * t};
    for (size_t k = 0; k < r.f.size(); ++k) r.f[k] = u.f[k] + (v.f[k] - u.f[k]) * t;
    return r;
  };
  std::vector<FieldPt> out;
  for (size_t k = 0; k < in.size(); ++k) {
    const FieldPt& a = in[k];
    const FieldPt& b = in[(k + 1) % in.size()];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) out.push_back(cross(a, b));
  }
  return out;
}

// Adds the pieces of a grid triangle to its class's band: a vertex is made where a
// piece's corner first meets its key, its height and normal read across that triangle.
void coverAdd(const wg3Ground& wg, const CoverTri& ct, const wg3Corners& corners, CoverBand& band) {
  wsMesh& m = band.m;
  auto& map = band.map;
  const int mode = ct.mode;
  const double Hr = wg3Class(ct.cls).repeat;
  std::array<double, 2> cell{};
  const int region = ct.cls >= 7 ? lx3RegionAt(wg, ct.gx, ct.gz, &cell) : -1;
  // The texture repeats from the world's origin, so a neighbour's pattern goes on over the
  // tile's edge: the tile's offset within one repeat, in double, so the stored float keeps
  // the tile's own precision. A rock region turns and scales its repeat, which a whole
  // repeat's offset does not survive: its coordinates count from the region's own cell in
  // the world instead, and its heights from the world's datum.
  const double ox = region >= 0 ? wg.ox - cell[0] : std::fmod(wg.ox, Hr);
  const double oz = region >= 0 ? wg.oz - cell[1] : std::fmod(wg.oz, Hr);
  const wg3Tri& P = ct.P;
  const auto& ys = ct.ys;
  const auto& ns = ct.ns;
  const double den = (P[1][1] - P[2][1]) * (P[0][0] - P[2][0]) + (P[2][0] - P[1][0]) * (P[0][1] - P[2][1]);
  const auto vertex = [&](wg3Pt at) -> uint32_t {
    const CoverKey key{w3RoundI(1024 * at[0]), w3RoundI(1024 * at[1]), mode + 16 * region + 16};
    if (const uint32_t* it = map.find(key)) return *it;
    // The cut stops short of the paving by its margin: a corner left that close goes onto
    // the paving's edge, so no hairline of bare ground shows between the two.
    const auto on = wg.pv ? wg.pv->closest(at[0], at[1], kWg3OntoPaving) : std::nullopt;
    const wg3Pt p = on ? *on : at;
    double w0 = 1.0 / 3, w1 = 1.0 / 3;
    if (den != 0) {
      w0 = ((P[1][1] - P[2][1]) * (p[0] - P[2][0]) + (P[2][0] - P[1][0]) * (p[1] - P[2][1])) / den;
      w1 = ((P[2][1] - P[0][1]) * (p[0] - P[2][0]) + (P[0][0] - P[2][0]) * (p[1] - P[2][1])) / den;
    }
    const double w2 = 1 - w0 - w1;
    double y = w0 * ys[0] + w1 * ys[1] + w2 * ys[2] + 0.04;
    y += wg3Lift(wg.berm.get(), p[0], p[1], y);
    CV3 nv{w0 * ns[0][0] + w1 * ns[1][0] + w2 * ns[2][0], w0 * ns[0][1] + w1 * ns[1][1] + w2 * ns[2][1],
          w0 * ns[0][2] + w1 * ns[1][2] + w2 * ns[2][2]};
    const double nl = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
    if (nl > 0) nv = {nv[0] / nl, nv[1] / nl, nv[2] / nl};
    const double x = p[0], z = p[1], r2 = std::sqrt(2.0);
    const double X = ox + x, Z = oz + z, Y = wg.oy + y;  // where the texture reads them
    double u = X / Hr, v = Z / Hr;
    switch (mode) {
      case 1: u = Z / Hr, v = -Y / Hr; break;
      case 2: u = X / Hr, v = -Y / Hr; break;
      case 3: u = Z / Hr, v = (X - Y) / r2 / Hr; break;
      case 4: u = Z / Hr, v = (-X - Y) / r2 / Hr; break;
      case 5: u = X / Hr, v = (Z - Y) / r2 / Hr; break;
      case 6: u = X / Hr, v = (-Z - Y) / r2 / Hr; break;
      default: break;
    }
    if (region >= 0) std::tie(u, v) = lx3UVRegion(region, mode == 1 || mode == 2, u, v);
    const auto idx = uint32_t(m.addVert({float(x), float(y), float(z)}, {float(nv[0]), float(nv[1]), float(nv[2])},
                                         {float(u), float(v)}));
    map.add(key, idx);
    band.keys.push_back(key);
    band.at.push_back(p);
    band.onPaving.push_back(on ? 1 : 0);
    return idx;
  };
  // Twice the signed area as the emitter turns its triangles (below 0).
  const auto turnAt = [](const wg3Pt& a, const wg3Pt& b, const wg3Pt& c) {
    return (c[1] - a[1]) * (b[0] - a[0]) - (c[0] - a[0]) * (b[1] - a[1]);
  };
  const auto turn = [&](uint32_t i, uint32_t j, uint32_t k) { return turnAt(band.at[i], band.at[j], band.at[k]); };
  // An edge laid along the paving from corner to corner of it runs as a chord past the
  // paving's own corners between them: the triangle is split at each of them, so the
  // cover's edge follows the paving's.
  const auto splitAt = [&](const uint32_t v[3]) -> CoverBand::Along {
    for (int e = 0; e < 3; ++e) {
      const uint32_t i = v[e], j = v[(e + 1) % 3], k = v[(e + 2) % 3];
      if (!band.onPaving[i] || !band.onPaving[j]) continue;
      const wg3Pt pi = band.at[i], pj = band.at[j];  // (copies: a vertex made below may move the list)
      if (!wg.pv->near((pi[0] + pj[0]) / 2, (pi[1] + pj[1]) / 2, kPavingCorner)) continue;  // across cover
      const auto c = wg.pv->cornerBeside(pi, pj, kPavingCorner);
      if (!c || !(turnAt(pi, *c, band.at[k]) < 0) || !(turnAt(*c, pj, band.at[k]) < 0)) continue;
      const uint32_t iv = vertex(*c);
      // The vertex the corner met may stand a hair off it, where its key was met first: it
      // too must stand between the edge's ends.
      if (iv == i || iv == j || iv == k || !wg3StandsBetween(pi, pj, band.at[iv], kPavingCorner) ||
          !(turn(i, iv, k) < 0) || !(turn(iv, j, k) < 0))
        continue;
      return {e, iv};
    }
    return {};
  };
  // The vertices of the triangles a split came down through: the first triangle's and
  // each corner split at since. A corner beside an edge but off it makes pieces that
  // reach past the triangle split, so a piece's edge may pass beside a vertex of a
  // triangle above it again, and a split there would make that triangle anew, over and
  // over: no piece is split at one of them.
  struct Chain {
    std::array<uint32_t, 3 + kAlongDepth> v{};
    int n = 0;
    bool holds(uint32_t x) const { return std::find(v.begin(), v.begin() + n, x) != v.begin() + n; }
  };
  // (Called on itself, not through a std::function: one is made for every grid triangle.)
  const auto alongK = [&](const auto& along, uint32_t ia, uint32_t ib, uint32_t ic, Chain& chain) -> void {
    const uint32_t v[3] = {ia, ib, ic};
    if (chain.n < int(chain.v.size())) {
      const std::array<uint32_t, 3> key{ia, ib, ic};
      CoverBand::Along at;
      if (const CoverBand::Along* was = band.along.find(key)) {
        at = *was;
      } else {
        at = splitAt(v);
        band.along.add(key, at);
      }
      if (at.e >= 0 && !chain.holds(at.v)) {
        chain.v[size_t(chain.n++)] = at.v;
        along(along, v[at.e], at.v, v[(at.e + 2) % 3], chain);
        along(along, at.v, v[(at.e + 1) % 3], v[(at.e + 2) % 3], chain);
        --chain.n;
        return;
      }
    }
    // A sliver whose corners went onto the paving may have folded over: the pieces
    // beside it cover its ground, and it would lie on them. One left without area (its
    // corners on one line of the paving's edge) goes as the emitter's do.
    if (turn(ia, ib, ic) < -kFlat) m.Idx.insert(m.Idx.end(), {ia, ib, ic});
  };
  const auto along = [&](uint32_t ia, uint32_t ib, uint32_t ic, Chain& chain) { alongK(alongK, ia, ib, ic, chain); };
  const std::function<void(wg3Pt, wg3Pt, wg3Pt)> triangle = [&](wg3Pt a, wg3Pt b, wg3Pt c) {
    const uint32_t ia = vertex(a), ib = vertex(b), ic = vertex(c);
    if (ia == ib || ib == ic || ia == ic) return;
    Chain chain;
    chain.v[0] = ia, chain.v[1] = ib, chain.v[2] = ic, chain.n = 3;
    along(ia, ib, ic, chain);
  };
  const auto emit = [&](const wg3Poly& poly) {
    for (size_t k = 1; k + 1 < poly.size(); ++k) {
      wg3Pt a = poly[0], b = poly[k], c = poly[k + 1];
      const double D = (c[1] - a[1]) * (b[0] - a[0]) - (c[0] - a[0]) * (b[1] - a[1]);
      if (std::abs(D) < kFlat) continue;
      if (D > 0) std::swap(b, c);
      // An edge that runs past a corner of a piece beside it is split there.
      corners.split(a, b, c, triangle);
    }
  };
  for (const auto& poly : ct.polys) emit(poly);
}
// The vertices of the meshes by their place in plan (keys of a millimetre): at each place
// the first at each height, in the order they are added. One table of a few bytes a place
// and a list of the vertices kept, made and read within one close of the seams.
class MetAt {
 public:
  using Key = std::pair<int64_t, int64_t>;
  static constexpr uint32_t kNone = UINT32_MAX;
  // Keeps p unless one at its height is kept at its place; true when the place is new.
  bool add(Key k, const std::array<float, 3>& p) {
    if (4 * (places_.size() + 1) > 3 * slots_.size()) grow();
    uint32_t& s = slots_[find(k)];
    if (s == kNone) {
      s = uint32_t(places_.size());
      places_.push_back({k, uint32_t(pts_.size()), uint32_t(pts_.size())});
      pts_.push_back({p, kNone});
      return true;
    }
    Place& at = places_[s];
    for (uint32_t e = at.head; e != kNone; e = pts_[e].next)
      if (pts_[e].p[1] == p[1]) return false;
    pts_[at.tail].next = uint32_t(pts_.size());
    at.tail = uint32_t(pts_.size());
    pts_.push_back({p, kNone});
    return false;
  }
  // The first vertex kept at the place, or kNone; then the next at it, or kNone.
  uint32_t first(Key k) const {
    if (slots_.empty()) return kNone;
    const uint32_t s = slots_[find(k)];
    return s == kNone ? kNone : places_[s].head;
  }
  uint32_t next(uint32_t e) const { return pts_[e].next; }
  const std::array<float, 3>& at(uint32_t e) const { return pts_[e].p; }
  // The places, and the first vertex kept at each, in the order they were met.
  size_t places() const { return places_.size(); }
  size_t points() const { return pts_.size(); }
  template <class F> void eachPlace(F&& f) const {
    for (const Place& pl : places_) f(pts_[pl.head].p);
  }

 private:
  struct Place {
    Key k;
    uint32_t head, tail;
  };
  struct Pt {
    std::array<float, 3> p;
    uint32_t next;
  };
  static size_t hash(Key k) {
    const size_t h = wg3CellHash{}(k);
    return h ^ (h >> 29);
  }
  size_t find(Key k) const {
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash(k) & mask;; s = (s + 1) & mask)
      if (slots_[s] == kNone || places_[slots_[s]].k == k) return s;
  }
  void grow() {
    slots_.assign(std::max<size_t>(1024, 2 * slots_.size()), kNone);
    const size_t mask = slots_.size() - 1;
    for (size_t i = 0; i < places_.size(); ++i) {
      size_t s = hash(places_[i].k) & mask;
      while (slots_[s] != kNone) s = (s + 1) & mask;
      slots_[s] = uint32_t(i);
    }
  }
  std::vector<uint32_t> slots_;
  std::vector<Place> places_;
  std::vector<Pt> pts_;
};

// The vertices of the meshes by their place in plan, as MetAt keeps them, in shards by the
// place's hash made side by side (one a worker): each shard walks every vertex in the
// meshes' order and keeps the places that fall to it, so every place holds the vertices,
// and in the order, that one walk over them would keep. A vertex is named by its shard
// and its number in it. (The shards' tables are those of one MetAt, split; gone with it.)
class MetShards {
 public:
  using Key = MetAt::Key;
  static constexpr uint32_t kNone = MetAt::kNone;
  MetShards(const wg3Slots& slots, int shards) : shards_(size_t(std::clamp(shards, 1, 8))) {
    m3ParEach(int(shards_.size()), [&](int s) {
      MetAt& mine = shards_[size_t(s)];
      for (const auto& m : slots)
        if (m)
          for (const auto& p : m->P) {
            const Key k = keyOf(p);
            if (shardOf(k) == size_t(s)) mine.add(k, p);
          }
      if (mine.points() >= (size_t(1) << kShift)) throw Error("cover seams: too many vertices");
    });
  }
  static Key keyOf(const std::array<float, 3>& p) {
    return {w3RoundI(1024 * double(p[0])), w3RoundI(1024 * double(p[2]))};
  }
  uint32_t first(Key k) const {
    const size_t s = shardOf(k);
    return name(s, shards_[s].first(k));
  }
  uint32_t next(uint32_t e) const { return name(e >> kShift, shards_[e >> kShift].next(e & kMask)); }
  const std::array<float, 3>& at(uint32_t e) const { return shards_[e >> kShift].at(e & kMask); }
  // Every place's first vertex, in plan, into the corners (whose list takes them in any order).
  void addPlaces(wg3Corners& corners) const {
    std::vector<size_t> counts;
    for (const MetAt& m : shards_) counts.push_back(m.places());
    corners.addRuns(counts, [&](size_t s, const std::function<void(wg3Pt)>& add) {
      shards_[s].eachPlace([&](const std::array<float, 3>& p) { add({double(p[0]), double(p[2])}); });
    });
  }

 private:
  static constexpr uint32_t kShift = 29, kMask = (uint32_t(1) << kShift) - 1;
  size_t shardOf(Key k) const {
    if (shards_.size() == 1) return 0;
    return size_t((uint64_t(wg3CellHash{}(k)) * 0x9E3779B97F4A7C15ull) >> 61) % shards_.size();
  }
  static uint32_t name(size_t s, uint32_t e) { return e == kNone ? kNone : (uint32_t(s) << kShift) | e; }
  std::vector<MetAt> shards_;
};

// Drops every triangle of the mesh whose three corners stand where those of a triangle
// before it stand (to a 1024th of a metre, as the vertex maps tell points apart), in the
// same turn: it would be drawn twice over the same ground, and every pass after it would
// work it twice. (Two turned either way are left: the cover faces up, so only slivers
// without area, a seam's fillers, come so.) The first of each keeps its place, so the
// order, and the bytes, are those of one walk over the list. The corners' hashes are read
// side by side first; the walk then compares hashes, and corners only where two agree.
// (A hash and an open-addressing table of a few bytes a triangle, gone on return.)
void dropRepeats(wsMesh& m) {
  const size_t tris = m.Idx.size() / 3;
  if (tris < 2 || tris >= UINT32_MAX) return;
  using Corner = std::array<int64_t, 3>;
  using Corners = std::array<Corner, 3>;
  // The corners of the triangle at place t of the list, from the least, in its turn.
  const auto cornersOf = [&](size_t t) {
    Corners c;
    for (size_t k = 0; k < 3; ++k)
      for (size_t a = 0; a < 3; ++a) c[k][a] = w3RoundI(1024 * double(m.P[m.Idx[3 * t + k]][a]));
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    return c;
  };
  std::vector<uint64_t> hash(tris);
  constexpr size_t kRunTris = 4096;
  m3Par(0, int64_t((tris + kRunTris - 1) / kRunTris), [&](int64_t r) {
    for (size_t t = size_t(r) * kRunTris, e = std::min(tris, t + kRunTris); t < e; ++t) {
      uint64_t h = 0xCBF29CE484222325ull;
      for (const Corner& p : cornersOf(t))
        for (const int64_t v : p) h = (h ^ uint64_t(v)) * 0x100000001B3ull;
      hash[t] = h ^ (h >> 29);
    }
  });
  size_t cap = 16;
  while (cap < tris + tris / 2) cap *= 2;
  constexpr uint32_t kFree = UINT32_MAX;
  std::vector<uint32_t> table(cap, kFree);  // the triangles kept, by their place in the list as it was
  std::vector<uint8_t> kept(tris, 0);
  for (size_t t = 0; t < tris; ++t) {
    const uint64_t h = hash[t];
    size_t at = size_t(h) & (cap - 1);
    bool repeat = false;
    for (; table[at] != kFree; at = (at + 1) & (cap - 1))
      if (hash[table[at]] == h && cornersOf(table[at]) == cornersOf(t)) {
        repeat = true;
        break;
      }
    if (repeat) continue;
    table[at] = uint32_t(t);
    kept[t] = 1;
  }
  size_t out = 0;
  for (size_t t = 0; t < tris; ++t) {
    if (!kept[t]) continue;
    for (size_t k = 0; k < 3; ++k) m.Idx[3 * out + k] = m.Idx[3 * t + k];
    ++out;
  }
  m.Idx.resize(3 * out);
}

// Each triangle's first twin in the list: the earliest with the same three indices in the
// same order, itself when none came before. The layers laid over the cover may hold a
// triangle more than once; a twin is split into the same pieces as its first, so only the
// first is split (and its pieces are kept once).
// (An open-addressing table of a few bytes a triangle, gone when the seams are closed.)
std::vector<uint32_t> firstTwins(const std::vector<uint32_t>& idx) {
  const size_t tris = idx.size() / 3;
  std::vector<uint32_t> first(tris);
  if (tris >= UINT32_MAX) {  // (no mesh is that large: every triangle its own)
    for (size_t t = 0; t < tris; ++t) first[t] = uint32_t(t);
    return first;
  }
  size_t cap = 16;
  while (cap < tris + tris / 2) cap *= 2;
  constexpr uint32_t kFree = UINT32_MAX;
  std::vector<uint32_t> table(cap, kFree);
  for (size_t t = 0; t < tris; ++t) {
    const uint32_t* v = &idx[3 * t];
    uint64_t h = uint64_t(v[0]) * 0x9E3779B97F4A7C15ull ^ uint64_t(v[1]) * 0xC2B2AE3D27D4EB4Full ^
                 uint64_t(v[2]) * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    for (size_t at = size_t(h) & (cap - 1);; at = (at + 1) & (cap - 1)) {
      const uint32_t o = table[at];
      if (o == kFree) {
        table[at] = first[t] = uint32_t(t);
        break;
      }
      if (idx[3 * size_t(o)] == v[0] && idx[3 * size_t(o) + 1] == v[1] && idx[3 * size_t(o) + 2] == v[2]) {
        first[t] = o;
        break;
      }
    }
  }
  return first;
}

// The cover's vertices where the meshes were written lie inside edges of pieces beside
// them where a vertex was laid onto the paving's edge or the paving's own corners split a
// piece, after the pieces' corners were matched: every class's triangles are split at the
// vertices of all classes inside their edges, so each edge meets the same vertices from
// both sides. A new vertex takes the position of the one it meets and the normal and
// texture coordinates read along the edge; the two triangles beside one edge share it.
// With a height reach, only a vertex within it of the triangle's own height splits it, so
// layers laid over the cover (wear patches, road strips) are split only where they meet it.
void closeSeams(wg3Slots& slots, double cell, std::optional<double> reach) {
  wg3Corners corners(cell);
  using PlanKey = std::pair<int64_t, int64_t>;
  const auto planKey = [](const std::array<float, 3>& p) {
    return PlanKey{w3RoundI(1024 * double(p[0])), w3RoundI(1024 * double(p[2]))};
  };
  // The vertices met at a point, class by class: the first at each height.
  const MetShards where(slots, wtWorkers());
  where.addPlaces(corners);
  corners.finish();
  // A triangle of a mesh, with the weights of a point across it and the vertex met at a
  // point that it meets: the first there, or with a reach the first within it of the
  // triangle's height at that point.
  struct Tri {
    const wsMesh& m;
    uint32_t v[3];
    wg3Pt q[3];
    double den;
    Tri(const wsMesh& mesh, const uint32_t* at) : m(mesh), v{at[0], at[1], at[2]} {
      for (int k = 0; k < 3; ++k) q[k] = {double(m.P[v[k]][0]), double(m.P[v[k]][2])};
      den = (q[1][1] - q[2][1]) * (q[0][0] - q[2][0]) + (q[2][0] - q[1][0]) * (q[0][1] - q[2][1]);
    }
    std::array<double, 3> weights(wg3Pt p) const {
      if (den == 0) return {1.0 / 3, 1.0 / 3, 1.0 / 3};
      const double w0 = ((q[1][1] - q[2][1]) * (p[0] - q[2][0]) + (q[2][0] - q[1][0]) * (p[1] - q[2][1])) / den;
      const double w1 = ((q[2][1] - q[0][1]) * (p[0] - q[2][0]) + (q[0][0] - q[2][0]) * (p[1] - q[2][1])) / den;
      return {w0, w1, 1 - w0 - w1};
    }
  };
  const auto met = [&](const Tri& tri, wg3Pt p) -> const std::array<float, 3>* {
    uint32_t e = where.first({w3RoundI(1024 * p[0]), w3RoundI(1024 * p[1])});
    if (e == MetShards::kNone) return nullptr;
    if (!reach) return &where.at(e);
    const auto w = tri.weights(p);
    double y = 0;
    for (int k = 0; k < 3; ++k) y += w[size_t(k)] * double(tri.m.P[tri.v[k]][1]);
    for (; e != MetShards::kNone; e = where.next(e))
      if (std::abs(double(where.at(e)[1]) - y) <= *reach) return &where.at(e);
    return nullptr;
  };

  // The pieces every triangle is split into are found side by side, a few runs of its
  // class's triangles at a time (one may be split into thousands), keeping only those of
  // the triangles split; the triangles then take their pieces in order, so the vertices
  // made and their order are those of one walk over them.
  using Piece = std::array<wg3Pt, 3>;
  struct Run {
    size_t from = 0, to = 0;                       // triangles
    std::vector<std::pair<size_t, size_t>> split;  // triangle, end of its pieces
    std::vector<Piece> pieces;
  };
  constexpr size_t kRunTris = 16;
  // A hundred and twenty-eight runs a worker a wave: with four a wave was over before the
  // helpers woke to it, and the calling thread split most of it alone; with thirty-two the
  // waits between waves still took half the workers' time. (Only the pieces of the
  // triangles split are held, a wave at a time: a few megabytes.)
  const size_t wave = kRunTris * 128 * size_t(std::max(1, wtWorkers()));
  for (int cls = 0; cls < kG3Classes; ++cls) {
    if (!slots[size_t(cls)]) continue;
    wsMesh& m = *slots[size_t(cls)];
    const std::vector<uint32_t> idx = std::move(m.Idx);
    m.Idx.clear();
    // The vertex made where a vertex met lies inside an edge, by the two (one look-up a
    // corner split at; only found, never walked, so its order is free).
    struct MadeKey {
      PlanKey at;
      std::pair<uint32_t, uint32_t> edge;
      bool operator==(const MadeKey& o) const { return at == o.at && edge == o.edge; }
    };
    struct MadeHash {
      size_t operator()(const MadeKey& k) const {
        const size_t h = wg3CellHash{}(k.at) ^ (uint64_t(k.edge.first) * 0x165667B19E3779F9ull + k.edge.second);
        return h ^ (h >> 29);
      }
    };
    CoverTable<MadeKey, uint32_t, MadeHash> made;
    const auto emitAll = [&](const Tri& tri, const Piece* p0, const Piece* p1) {
      const uint32_t* v = tri.v;
      const wg3Pt* q = tri.q;
      const auto index = [&](wg3Pt p) -> uint32_t {
        for (int k = 0; k < 3; ++k)
          if (p == q[k]) return v[k];
        const std::array<float, 3>* at = met(tri, p);
        if (!at) return v[0];  // every corner split at is a vertex met before
        // The edge it lies inside: the nearest.
        int e = 0;
        double best = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
          const double d = wg3SegDist(p[0], p[1], q[k][0], q[k][1], q[(k + 1) % 3][0], q[(k + 1) % 3][1]);
          if (d < best) best = d, e = k;
        }
        const MadeKey key{planKey(*at), std::minmax(v[e], v[(e + 1) % 3])};
        if (const uint32_t* e = made.find(key)) return *e;
        const auto w = tri.weights(p);
        CV3 nv{0, 0, 0};
        std::array<double, 2> uv{0, 0};
        for (int k = 0; k < 3; ++k) {
          for (int c = 0; c < 3; ++c) nv[size_t(c)] += w[size_t(k)] * double(m.N[v[k]][size_t(c)]);
          for (int c = 0; c < 2; ++c) uv[size_t(c)] += w[size_t(k)] * double(m.UV[v[k]][size_t(c)]);
        }
        const double nl = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
        if (nl > 0) nv = {nv[0] / nl, nv[1] / nl, nv[2] / nl};
        const auto i = uint32_t(m.addVert(*at, {float(nv[0]), float(nv[1]), float(nv[2])},
                                          {float(uv[0]), float(uv[1])}));
        made.add(key, i);
        return i;
      };
      // A piece laid on the vertices met may have folded over where one of them stands a
      // hair across its thin side: the pieces beside it cover its ground, and turned
      // face down it would lie on them (the twin of one beside it, turned the other way).
      const auto folded = [&](uint32_t ia, uint32_t ib, uint32_t ic) {
        const auto &a = m.P[ia], &b = m.P[ib], &c = m.P[ic];
        return (double(c[2]) - a[2]) * (double(b[0]) - a[0]) - (double(c[0]) - a[0]) * (double(b[2]) - a[2]) > kFlat;
      };
      for (const Piece* p = p0; p != p1; ++p) {
        const uint32_t ia = index((*p)[0]), ib = index((*p)[1]), ic = index((*p)[2]);
        if (ia != ib && ib != ic && ia != ic && !folded(ia, ib, ic)) m.Idx.insert(m.Idx.end(), {ia, ib, ic});
      }
    };
    const size_t tris = idx.size() / 3;
    const std::vector<uint32_t> twin = firstTwins(idx);
    std::vector<Run> runs;
    for (size_t w0 = 0; w0 < tris; w0 += wave) {
      runs.clear();
      for (size_t t = w0; t < std::min(tris, w0 + wave); t += kRunTris)
        runs.push_back({t, std::min({tris, w0 + wave, t + kRunTris}), {}, {}});
      m3Par(0, int64_t(runs.size()), [&](int64_t r) {
        Run& run = runs[size_t(r)];
        for (size_t t = run.from; t < run.to; ++t) {
          if (twin[t] != t) continue;  // takes its first twin's pieces below
          const Tri tri(m, &idx[3 * t]);
          // A vertex within a hair of an edge's end is that end's twin, not a corner inside it.
          const wg3Corners::Takes takes = [&](wg3Pt p, wg3Pt a, wg3Pt b) {
            const auto far = [&](wg3Pt e) {
              return (p[0] - e[0]) * (p[0] - e[0]) + (p[1] - e[1]) * (p[1] - e[1]) > kTwinReach * kTwinReach;
            };
            return far(a) && far(b) && met(tri, p) != nullptr;
          };
          const wg3Corners::Keeps keeps = [&](wg3Pt p) { return met(tri, p) != nullptr; };
          const size_t from = run.pieces.size();
          corners.split(
              tri.q[0], tri.q[1], tri.q[2], [&](wg3Pt a, wg3Pt b, wg3Pt c) { run.pieces.push_back({a, b, c}); },
              reach ? &takes : nullptr, reach ? &keeps : nullptr);
          if (run.pieces.size() == from + 1 && run.pieces.back() == Piece{tri.q[0], tri.q[1], tri.q[2]})
            run.pieces.pop_back();
          else
            run.split.push_back({t, run.pieces.size()});
        }
      });
      for (const Run& run : runs) {
        size_t sp = 0, from = 0;
        for (size_t t = run.from; t < run.to; ++t) {
          if (m.Idx.size() >= UINT32_MAX) throw Error("mesh " + m.Name + ": too many triangles");
          // The same corners split a twin, the same vertices are met and made: its first's
          // pieces, index for index, each the repeat of one laid before it, which the drop
          // below would take out again. It is not laid at all.
          if (twin[t] != t) continue;
          const Tri tri(m, &idx[3 * t]);
          if (sp < run.split.size() && run.split[sp].first == t) {
            emitAll(tri, run.pieces.data() + from, run.pieces.data() + run.split[sp].second);
            from = run.split[sp++].second;
          } else {
            const Piece whole{tri.q[0], tri.q[1], tri.q[2]};
            emitAll(tri, &whole, &whole + 1);
          }
        }
      }
    }
    // Two triangles split at the same vertices may give the same piece: it is kept once.
    dropRepeats(m);
  }
}
}  // namespace

wg3Slots wg3Cover(const wg3Ground& wg, const wtGround& g, const NewMeshFn& newMesh) {
  wg3Slots slots;
  const int64_t n = g.n;
  if (n < 2 || g.h.size() < size_t(n) * size_t(n) || wg.S <= 0) return slots;
  const auto H = [&](int64_t j, int64_t i) { return g.h[size_t(j + n * i)]; };
  std::vector<uint8_t> ok(size_t(n * n));
  std::vector<CV3> nrm(size_t(n * n));
  m3Par(0, n, [&](int64_t i) {
    for (int64_t j = 0; j < n; ++j) {
      ok[size_t(j + n * i)] = coverOK(wg, double(j) * g.cell, double(i) * g.cell);
      const int64_t j0 = std::max<int64_t>(j - 1, 0), j1 = std::min(j + 1, n - 1);
      const int64_t i0 = std::max<int64_t>(i - 1, 0), i1 = std::min(i + 1, n - 1);
      const double dx = (H(j1, i) - H(j0, i)) / (double(j1 - j0) * g.cell);
      const double dz = (H(j, i1) - H(j, i0)) / (double(i1 - i0) * g.cell);
      const double l = std::sqrt(dx * dx + 1 + dz * dz);
      nrm[size_t(j + n * i)] = {-dx / l, 1 / l, -dz / l};
    }
  });
  const auto clsAt = [&](double x, double z) { return int(wg.cls[wg.at(x, z)]); };
  // Whether any pixel under the box from lo to hi has a class. Widened by a micrometre,
  // far more than the rounding of a sample inside the box, so it holds every sample's pixel.
  const auto anyClass = [&](const double lo[2], const double hi[2]) {
    const int64_t i0 = wg.pix(lo[0] - 1e-6), i1 = wg.pix(hi[0] + 1e-6);
    for (int64_t r = wg.pix(lo[1] - 1e-6); r <= wg.pix(hi[1] + 1e-6); ++r)
      for (int64_t c = i0; c <= i1; ++c)
        if (wg.cls[size_t(c) + size_t(r) * size_t(wg.S)] != 0) return true;
    return false;
  };
  const auto okFn = [&](double x, double z) { return coverOK(wg, x, z); };
  // Most boxes the cover asks about lie on open ground or open water: the raster's part of
  // the test answers those from the bits of the pixels that may fail it.
  wg3BusyBits busyBits = wg3BusyBits::of(wg);
  const auto busyFn = [&](wg3Pt a, wg3Pt b) { return coverBusy(wg, a, b, busyBits); };
  wg3CutOpt opt{[&](const wg3Tri& t) { return coverHit(wg, t); }, [&](double x, double z) { return pavedOK(wg, x, z); },
                wg.pv.get(), [&](double x, double z) { return coverGround(wg, x, z); }};

  // Each grid triangle's class: that of the ground under its centre, or of the first
  // sample of it that may carry cover (below). The rows are read side by side.
  const auto cornersOf = [](int64_t j, int64_t i, int t) {
    return t == 0 ? std::array<std::array<int64_t, 2>, 3>{{{j, i}, {j + 1, i + 1}, {j + 1, i}}}
                  : std::array<std::array<int64_t, 2>, 3>{{{j, i}, {j, i + 1}, {j + 1, i + 1}}};
  };
  const auto triIndex = [&](int64_t j, int64_t i, int t) { return size_t(2 * (j + (n - 1) * i) + t); };
  std::vector<ClassOf> classes(size_t(2 * (n - 1) * (n - 1)));
  m3Par(0, n - 1, [&](int64_t i) {
    for (int64_t j = 0; j + 1 < n; ++j)
      for (int t = 0; t < 2; ++t) {
        const auto tn = cornersOf(j, i, t);
        wg3Tri P;
        bool allOk = true;
        for (int q = 0; q < 3; ++q) {
          P[q] = {double(tn[q][0]) * g.cell, double(tn[q][1]) * g.cell};
          allOk = allOk && ok[size_t(tn[q][0] + n * tn[q][1])];
        }
        const double gx = (P[0][0] + P[1][0] + P[2][0]) / 3, gz = (P[0][1] + P[1][1] + P[2][1]) / 3;
        const double lo[2] = {std::min({P[0][0], P[1][0], P[2][0]}), std::min({P[0][1], P[1][1], P[2][1]})};
        const double hi[2] = {std::max({P[0][0], P[1][0], P[2][0]}), std::max({P[0][1], P[1][1], P[2][1]})};
        ClassOf& co = classes[triIndex(j, i, t)];
        int cls = clsAt(gx, gz);
        co.centre = int8_t(cls);
        // Most triangles lie on class-0 ground: the samples below cannot find a class then
        // (but past a paved road's free end, below).
        const bool pastEnd = cls == 0 && wg.ends && wg.ends->reaches({lo[0], lo[1]}, {hi[0], hi[1]});
        if (cls != 0 || pastEnd || anyClass(lo, hi)) {
          // The lattice of samples over the triangle.
          const auto sample = [&](int a, int b) {
            return wg3Pt{P[0][0] + (P[1][0] - P[0][0]) * a / 14 + (P[2][0] - P[0][0]) * b / 14,
                         P[0][1] + (P[1][1] - P[0][1]) * a / 14 + (P[2][1] - P[0][1]) * b / 14};
          };
          for (int a = 0; a <= 14 && cls == 0; ++a)
            for (int b = 0; b <= 14 - a; ++b) {
              const auto [x, z] = sample(a, b);
              // A class-0 sample changes nothing whether or not it may carry cover, so the
              // class is read first and only the others pay for the cover test.
              const int c = clsAt(x, z);
              if (c == 0 || !coverOK(wg, x, z)) continue;
              cls = c;
              break;
            }
          // The raster keeps the ground past a paved road's free end bare up to the end's
          // rounding; cover there takes the class of the ground beyond it.
          // (The ground's tests first, the end read once for them, then the class beyond,
          // and the paving last: each a pure read, so their order is free.)
          for (int a = 0; a <= 14 && cls == 0 && pastEnd; ++a)
            for (int b = 0; b <= 14 - a; ++b) {
              const auto [x, z] = sample(a, b);
              const auto q = coverPastEndOpen(wg, x, z);
              if (!q) continue;
              const int c = clsAt((*q)[0], (*q)[1]);
              if (c == 0 || !pavedOK(wg, x, z)) continue;
              cls = c;
              break;
            }
        }
        if (cls == 3 && wg.foldP) cls = 1;
        co.cls = int8_t(cls);
        // Bare ground speaks for the class field only where it is open ground, not where
        // paving, roads, water or what the raster keeps bare come within a reach of it:
        // there the cover's edge follows those. (A triangle with a class speaks for it
        // anyway: its surroundings are not read.)
        co.open = allOk && !busyFn({lo[0], lo[1]}, {hi[0], hi[1]});
        const bool openAround = cls != 0 || (allOk && !busyFn({lo[0] - kOpenReach, lo[1] - kOpenReach},
                                                              {hi[0] + kOpenReach, hi[1] + kOpenReach}));
        co.vote = openAround ? int8_t(cls) : int8_t(-1);
      }
  });

  // The class field at the grid's nodes: the share of each class among the triangles
  // around a node that speak for one, each by its angle there (the right angle counts
  // twice). Between two classes the cover is cut along the field's middle, where the two
  // shares read across each triangle are equal, so the boundary runs smooth through the
  // cells rather than along their edges and diagonals. A triangle speaks for its one class;
  // but beside a node where triangles of two classes meet, one in open ground (as bare
  // ground must be to speak, above) speaks for the classes of the ground under it by their
  // shares of it, so that the middle follows the ground's own boundary. (The triangles'
  // classes alone put the middle halfway between their centres, which along a row or
  // column of the grid is the row or column itself.)
  std::vector<uint8_t> mixed(size_t(n * n));
  {
    std::vector<int8_t> first(size_t(n * n), -1);
    for (int64_t i = 0; i + 1 < n; ++i)
      for (int64_t j = 0; j + 1 < n; ++j)
        for (int t = 0; t < 2; ++t) {
          const ClassOf& co = classes[triIndex(j, i, t)];
          if (co.vote < 0) continue;
          for (const auto& c : cornersOf(j, i, t)) {
            const size_t k = size_t(c[0] + n * c[1]);
            if (first[k] < 0) first[k] = co.vote;
            if (first[k] != co.vote) mixed[k] = 1;
          }
        }
  }
  // The ground under such a triangle, read at the centres of a lattice of m × m small
  // triangles over it (a pixel or more apart, at most 256); rows side by side.
  const int lattice = std::clamp(int(std::ceil(g.cell * wg.px)), 4, 16);
  std::vector<std::vector<std::pair<size_t, Shares>>> read(size_t(n - 1));
  m3Par(0, n - 1, [&](int64_t i) {
    for (int64_t j = 0; j + 1 < n; ++j)
      for (int t = 0; t < 2; ++t) {
        const ClassOf& co = classes[triIndex(j, i, t)];
        if (co.vote < 0 || !co.open) continue;
        const auto tn = cornersOf(j, i, t);
        if (!mixed[size_t(tn[0][0] + n * tn[0][1])] && !mixed[size_t(tn[1][0] + n * tn[1][1])] &&
            !mixed[size_t(tn[2][0] + n * tn[2][1])])
          continue;
        wg3Tri P;
        for (int q = 0; q < 3; ++q) P[q] = {double(tn[q][0]) * g.cell, double(tn[q][1]) * g.cell};
        const double lo[2] = {std::min({P[0][0], P[1][0], P[2][0]}), std::min({P[0][1], P[1][1], P[2][1]})};
        const double hi[2] = {std::max({P[0][0], P[1][0], P[2][0]}), std::max({P[0][1], P[1][1], P[2][1]})};
        // (A bare triangle that speaks is open that far already. Past a paved road's free end
        // the raster's bare rounding is ground the cover takes over, not bare ground.)
        const wg3Pt wideLo{lo[0] - kOpenReach, lo[1] - kOpenReach}, wideHi{hi[0] + kOpenReach, hi[1] + kOpenReach};
        if ((co.cls != 0 && busyFn(wideLo, wideHi)) || (wg.ends && wg.ends->reaches(wideLo, wideHi))) continue;
        std::array<int, kG3Classes> count{};
        const auto sample = [&](double a, double b) {  // the weights of corners 1 and 2
          const double x = P[0][0] + (P[1][0] - P[0][0]) * a + (P[2][0] - P[0][0]) * b;
          const double z = P[0][1] + (P[1][1] - P[0][1]) * a + (P[2][1] - P[0][1]) * b;
          int c = wg.cls[wg.at(x, z)];
          if (c == 3 && wg.foldP) c = 1;
          ++count[size_t(c)];
        };
        const double m = lattice;
        for (int a = 0; a < lattice; ++a)
          for (int b = 0; a + b < lattice; ++b) {
            sample((a + 1.0 / 3) / m, (b + 1.0 / 3) / m);
            if (a + b + 1 < lattice) sample((a + 2.0 / 3) / m, (b + 2.0 / 3) / m);
          }
        Shares shares{};
        for (size_t c = 0; c < size_t(kG3Classes); ++c) shares[c] = float(count[c]) / float(lattice * lattice);
        read[size_t(i)].push_back({triIndex(j, i, t), shares});
      }
  });
  std::vector<std::array<float, kG3Classes>> field(size_t(n * n));
  for (int64_t i = 0; i + 1 < n; ++i) {
    const auto& row = read[size_t(i)];
    size_t r = 0;
    for (int64_t j = 0; j + 1 < n; ++j)
      for (int t = 0; t < 2; ++t) {
        const ClassOf& co = classes[triIndex(j, i, t)];
        if (co.vote < 0) continue;
        const Shares* under = r < row.size() && row[r].first == triIndex(j, i, t) ? &row[r++].second : nullptr;
        const auto tn = cornersOf(j, i, t);
        for (int q = 0; q < 3; ++q) {
          auto& f = field[size_t(tn[q][0] + n * tn[q][1])];
          const float angle = q == (t == 0 ? 2 : 1) ? 2 : 1;  // the right angle counts twice
          if (!under) {
            f[size_t(co.vote)] += angle;
            continue;
          }
          for (size_t c = 0; c < size_t(kG3Classes); ++c) f[c] += angle * (*under)[c];
        }
      }
  }
  std::vector<uint8_t>().swap(mixed);
  std::vector<std::vector<std::pair<size_t, Shares>>>().swap(read);

  // The cuts of each grid row are found side by side; the pieces then go into the meshes
  // row after row in grid order, so the vertices and their order are those of a walk over
  // the grid on one thread.
  std::vector<std::vector<CoverTri>> rows(size_t(n - 1));
  m3Par(0, n - 1, [&](int64_t i) {
    auto& row = rows[size_t(i)];
    for (int64_t j = 0; j + 1 < n; ++j) {
      for (int t = 0; t < 2; ++t) {
        const auto tn = cornersOf(j, i, t);
        const ClassOf& co = classes[triIndex(j, i, t)];
        CoverTri ct;
        wg3Tri& P = ct.P;
        std::array<bool, 3> oks;
        std::array<const std::array<float, kG3Classes>*, 3> at{};
        for (int q = 0; q < 3; ++q) {
          P[q] = {double(tn[q][0]) * g.cell, double(tn[q][1]) * g.cell};
          ct.ys[q] = H(tn[q][0], tn[q][1]);
          ct.ns[q] = nrm[size_t(tn[q][0] + n * tn[q][1])];
          oks[q] = ok[size_t(tn[q][0] + n * tn[q][1])];
          at[size_t(q)] = &field[size_t(tn[q][0] + n * tn[q][1])];
        }
        const auto& ns = ct.ns;
        ct.gx = (P[0][0] + P[1][0] + P[2][0]) / 3, ct.gz = (P[0][1] + P[1][1] + P[2][1]) / 3;
        const double lo[2] = {std::min({P[0][0], P[1][0], P[2][0]}), std::min({P[0][1], P[1][1], P[2][1]})};
        const double hi[2] = {std::max({P[0][0], P[1][0], P[2][0]}), std::max({P[0][1], P[1][1], P[2][1]})};
        // The projection of a piece of class cls (its class on steep rock): from the
        // triangle's slope.
        const auto faced = [&](int& cls, int centre) {
          int mode = 0;
          if (cls >= 7 && cls <= 9) {
            const CV3 N{ns[0][0] + ns[1][0] + ns[2][0], ns[0][1] + ns[1][1] + ns[2][1], ns[0][2] + ns[1][2] + ns[2][2]};
            const double c = N[1] / std::max(std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]), 0.000000001);
            if (c < 0.559 && cls != 9) {
              cls = centre == 8 ? 11 : 10;
              mode = std::abs(N[0]) > std::abs(N[2]) ? 1 : 2;
            } else if (c < 0.829) {
              mode = std::abs(N[0]) > std::abs(N[2]) ? (N[0] < 0 ? 4 : 3) : (N[2] < 0 ? 6 : 5);
            }
          }
          return mode;
        };
        const auto cut = [&](const wg3Tri& T, std::vector<wg3Poly>& polys) {
          wg3Cut(1, okFn, busyFn, [&](const wg3Poly& poly) { polys.push_back(poly); }, &opt, T);
        };
        // The classes the field holds at the three corners; one alone (or a corner where no
        // triangle speaks, or a triangle that does not speak itself) leaves the triangle
        // whole in its own class.
        std::array<int, kG3Classes> present{};
        int kinds = 0;
        bool spoken = true;
        for (int q = 0; q < 3; ++q) {
          double w = 0;
          for (int c = 0; c < kG3Classes; ++c) {
            w += (*at[size_t(q)])[size_t(c)];
            if ((*at[size_t(q)])[size_t(c)] > 0 && !present[size_t(c)]) present[size_t(c)] = 1, ++kinds;
          }
          spoken = spoken && w > 0;
        }
        // Beside paving, roads and masks the cut follows those instead.
        const bool open = co.open;
        if (!spoken || kinds < 2 || co.vote < 0 || !open) {
          int cls = co.cls;
          if (cls == 0) continue;
          const int mode = faced(cls, co.centre);
          if (!oks[0] && !oks[1] && !oks[2] && !busyFn({lo[0], lo[1]}, {hi[0], hi[1]})) continue;
          ct.cls = cls, ct.mode = mode;
          cut(P, ct.polys);
          if (!ct.polys.empty()) row.push_back(std::move(ct));
          continue;
        }
        // Each class's part of the triangle: where its share is the largest (on a tie the
        // lower class), the shares read linearly between the corners.
        std::array<FieldPt, 3> tri;
        for (int q = 0; q < 3; ++q) {
          double w = 0;
          for (int c = 0; c < kG3Classes; ++c) w += (*at[size_t(q)])[size_t(c)];
          tri[size_t(q)].p = P[q];
          for (int c = 0; c < kG3Classes; ++c) tri[size_t(q)].f[size_t(c)] = double((*at[size_t(q)])[size_t(c)]) / w;
        }
        for (int c = 1; c < kG3Classes; ++c) {
          if (!present[size_t(c)]) continue;
          std::vector<FieldPt> part(tri.begin(), tri.end());
          for (int d = 0; d < kG3Classes && part.size() >= 3; ++d)
            if (d != c && present[size_t(d)]) part = clipToShare(part, c, d);
          if (part.size() < 3) continue;
          CoverTri piece;
          piece.P = P, piece.ys = ct.ys, piece.ns = ct.ns, piece.gx = ct.gx, piece.gz = ct.gz;
          int cls = c;
          piece.mode = faced(cls, c);
          piece.cls = cls;
          wg3Poly poly;
          for (const FieldPt& v : part) poly.push_back(v.p);
          piece.polys.push_back(std::move(poly));
          row.push_back(std::move(piece));
        }
      }
    }
  });

  // The cutter splits a cut triangle further than the one beside it, and pieces of two
  // classes meet on grid edges: every piece's corners, so that no edge runs past one.
  // (Counted first, so the list is made once at its size; the rows add theirs side by side.)
  wg3Corners corners(g.cell);
  std::vector<size_t> rowCorners(rows.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i)
    for (const CoverTri& ct : rows[i])
      for (const auto& poly : ct.polys) rowCorners[i] += poly.size();
  corners.addRuns(rowCorners, [&](size_t i, const std::function<void(wg3Pt)>& add) {
    for (const CoverTri& ct : rows[i])
      for (const auto& poly : ct.polys)
        for (const wg3Pt& p : poly) add(p);
  });
  corners.finish();

  // Each class has its own mesh. Bands of rows make their own vertices side by side; each
  // class's bands then join in row order, a vertex met before keeping the index it got
  // first, so every mesh gets the vertices and order of a walk over the grid on one thread.
  // The meshes are made first, in the order that walk makes them.
  for (const auto& row : rows)
    for (const CoverTri& ct : row)
      if (!slots[size_t(ct.cls)]) slots[size_t(ct.cls)] = newMesh(wg3Class(ct.cls).mesh);
  const int64_t nBands = (n - 1 + kBandRows - 1) / kBandRows;
  std::vector<std::array<CoverBand, kG3Classes>> bands(static_cast<size_t>(nBands));
  m3Par(0, nBands, [&](int64_t b) {
    for (int64_t i = b * kBandRows; i < std::min(n - 1, (b + 1) * kBandRows); ++i) {
      for (const CoverTri& ct : rows[size_t(i)]) coverAdd(wg, ct, corners, bands[size_t(b)][size_t(ct.cls)]);
      std::vector<CoverTri>().swap(rows[size_t(i)]);
    }
    for (CoverBand& part : bands[size_t(b)]) {  // the joins below need only the keys
      part.map = {};
      part.along = {};
      std::vector<wg3Pt>().swap(part.at);
      std::vector<uint8_t>().swap(part.onPaving);
    }
  });
  m3ParEach(kG3Classes, [&](int cls) {
    if (!slots[size_t(cls)]) return;
    wsMesh& m = *slots[size_t(cls)];
    std::unordered_map<CoverKey, uint32_t, CoverKeyHash> map;
    std::vector<uint32_t> at;
    for (int64_t b = 0; b < nBands; ++b) {
      CoverBand& part = bands[size_t(b)][size_t(cls)];
      // A band's pieces lie between its first and last row lines, so only a vertex within
      // a key step of either line can be met by another band; the others are new.
      const int64_t zLo = w3RoundI(1024 * (double(b * kBandRows) * g.cell)) + 1;
      const int64_t zHi = w3RoundI(1024 * (double(std::min(n - 1, (b + 1) * kBandRows)) * g.cell)) - 1;
      at.resize(part.keys.size());
      for (size_t v = 0; v < part.keys.size(); ++v) {
        const CoverKey& key = part.keys[v];
        if (key.z > zLo && key.z < zHi) {
          at[v] = uint32_t(m.addVert(part.m.P[v], part.m.N[v], part.m.UV[v]));
          continue;
        }
        auto it = map.find(key);
        if (it == map.end()) it = map.emplace(key, uint32_t(m.addVert(part.m.P[v], part.m.N[v], part.m.UV[v]))).first;
        at[v] = it->second;
      }
      for (const uint32_t k : part.m.Idx) m.Idx.push_back(at[k]);
      part = CoverBand{};
    }
    // The pieces of neighbouring grid triangles, or of two splits of one, may come to the
    // same triangle: it is laid once.
    dropRepeats(m);
  });
  // What the cut and the bands read is done with: the seams below are the stage's peak.
  corners = wg3Corners(g.cell);
  busyBits = wg3BusyBits{};
  std::vector<CV3>().swap(nrm);
  std::vector<ClassOf>().swap(classes);
  std::vector<std::array<float, kG3Classes>>().swap(field);
  closeSeams(slots, g.cell, std::nullopt);
  return slots;
}

void wg3CloseLayerSeams(wg3Slots& slots, double cell) {
  // The layers' vertices lie close together along roads and under trees: the corners are
  // looked up in cells of at most a metre, whatever the grid's.
  closeSeams(slots, std::min(cell, 1.0), kLayerReach);
}

}  // namespace ov::tile
