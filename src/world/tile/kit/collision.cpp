// The collision block of a solid shape: welded triangles, a bounding-volume tree over
// 16-bit quantised boxes, its chunk records and the per-edge angle codes.
#include "world/tile/kit/collision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "base/error.h"
#include "world/tile/kit/fan_math.h"

namespace ov::tile {
// File-local helpers, named so that unity batches keep them apart.
namespace tm_impl {

using V3 = std::array<double, 3>;
using Q3 = std::array<uint16_t, 3>;

// A data of 0 or more is a leaf's triangle number; a negative one is minus the node count of the
// subtree, this node included, which tells how far to jump to pass over it.
struct wcNode {
  Q3 min{}, max{};
  int32_t data = 0;
};
// A chunk: a subtree of at most 128 nodes, given by its root's index, its node count and a copy of
// the root's box.
struct wcSub {
  int32_t root = 0, size = 0;
  Q3 min{}, max{};
};

// Truncates toward zero into 0…65535; NaN gives 0.
uint16_t clampU16(double v) {
  if (!(v > 0)) return 0;
  if (v >= 65535.0) return 65535;
  return uint16_t(v);
}

// Builds the tree in preorder: a node, its whole left subtree, then its right one. The boxes and
// centres are held by reference and must outlive the build.
struct TreeBuild {
  const std::vector<Q3>& lo;
  const std::vector<Q3>& hi;
  const std::vector<V3>& centre;
  std::vector<wcNode> nodes;
  std::vector<wcSub> subs;

  static int32_t sizeOf(const wcNode& n) { return n.data >= 0 ? 1 : -n.data; }

  // Depth is logarithmic in the triangle count (median split), so recursion is safe.
  int32_t build(std::vector<int32_t>& tris, size_t from, size_t to) {
    // The node is remembered by index, because the recursion appends to nodes and may move them.
    int32_t me = int32_t(nodes.size());
    nodes.emplace_back();
    size_t n = to - from;
    if (n == 1) {
      int32_t t = tris[from];
      nodes[size_t(me)] = wcNode{lo[size_t(t)], hi[size_t(t)], t};
      return me;
    }
    double mn[3], mx[3];
    for (int a = 0; a < 3; ++a) mn[a] = mx[a] = centre[size_t(tris[from])][size_t(a)];
    for (size_t i = from; i < to; ++i)
      for (int a = 0; a < 3; ++a) {
        double c = centre[size_t(tris[i])][size_t(a)];
        mn[a] = std::min(mn[a], c);
        mx[a] = std::max(mx[a], c);
      }
    // Split along the axis on which the centres spread most; a tie keeps the lower axis.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (mx[a] - mn[a] > mx[axis] - mn[axis]) axis = a;
    const auto less = [&](int32_t p, int32_t q) { return centre[size_t(p)][size_t(axis)] < centre[size_t(q)][size_t(axis)]; };
    if (n <= 16) {
      // A short range by insertion, as stable as stable_sort, without the buffer it
      // allocates on every call.
      for (size_t i = from + 1; i < to; ++i) {
        const int32_t v = tris[i];
        size_t j = i;
        for (; j > from && less(v, tris[j - 1]); --j) tris[j] = tris[j - 1];
        tris[j] = v;
      }
    } else {
      std::stable_sort(tris.begin() + std::ptrdiff_t(from), tris.begin() + std::ptrdiff_t(to), less);
    }
    // With n of at least 2 neither half is empty, even when all centres coincide, so the recursion
    // ends. Five triangles split into 2 and 3.
    size_t mid = from + n / 2;
    int32_t l = build(tris, from, mid);
    int32_t r = build(tris, mid, to);
    // These references are taken only after both calls, when nodes no longer grows.
    wcNode& me_ = nodes[size_t(me)];
    const wcNode &L = nodes[size_t(l)], &R = nodes[size_t(r)];
    for (int a = 0; a < 3; ++a) {
      me_.min[size_t(a)] = std::min(L.min[size_t(a)], R.min[size_t(a)]);
      me_.max[size_t(a)] = std::max(L.max[size_t(a)], R.max[size_t(a)]);
    }
    // For two triangles the root is node 0 and the leaves are 1 and 2, so data is -(3 - 0) = -3.
    me_.data = -(int32_t(nodes.size()) - me);
    // A chunk starts where a node is over 128 but its child is not. With 65 triangles the root has
    // 129 nodes and its children, of 32 and 33 leaves, have 63 and 65, so both become chunks.
    if (-me_.data > 128)
      for (int32_t child : {l, r}) {
        const wcNode& c = nodes[size_t(child)];
        if (sizeOf(c) <= 128) subs.push_back(wcSub{child, sizeOf(c), c.min, c.max});
      }
    return me;
  }
};

// The block's bytes, written at a cursor into a buffer of the block's exact size.
struct Out {
  std::string b;
  size_t at = 0;
  explicit Out(size_t size) : b(size, '\0') {}
  void raw(const void* p, size_t n) {
    if (b.size() - at < n) throw Error("collision block larger than its size");
    std::memcpy(b.data() + at, p, n);
    at += n;
  }
  // Shifting the bytes out low end first makes the block little-endian on any host.
  void u16(uint16_t v) { uint8_t x[2] = {uint8_t(v), uint8_t(v >> 8)}; raw(x, 2); }
  void u32(uint32_t v) { uint8_t x[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; raw(x, 4); }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void f32(float f) { uint32_t u; std::memcpy(&u, &f, 4); u32(u); }
  void pad() { at = (at + 3) / 4 * 4; }  // the buffer starts zeroed
};

// Unit normal of a welded triangle: differences in 32 bits, the rest in 64.
V3 unitNormal(const std::array<float, 3>& A, const std::array<float, 3>& B, const std::array<float, 3>& C) {
  double e1[3], e2[3];
  for (int a = 0; a < 3; ++a) {
    e1[a] = double(B[size_t(a)] - A[size_t(a)]);
    e2[a] = double(C[size_t(a)] - A[size_t(a)]);
  }
  V3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area keeps a zero normal instead of dividing by zero.
  if (len != 0)
    for (auto& c : n) c /= len;
  return n;
}

// The bytes of a block of P points, K triangles and the given tree.
size_t blockSize(size_t P, size_t K, size_t nodes, size_t subs) {
  // Must agree term by term with the writes in wsCollisionTM. One triangle has 3 points, 2 nodes
  // and 1 record: the head of 58 pads to 60, then 48 + 24 + 32 + 20 + 28 + 8 + 4 make 224 bytes.
  const size_t head = 16 + 12 * P + 6 * K;
  return (head + 3) / 4 * 4 + 48 + 24 + 16 * nodes + 20 * subs + 28 + 8 * K + 4;
}

}  // namespace tm_impl

// Welds the points, drops collapsed triangles, quantises their boxes, builds the tree, pairs the
// edges and only then writes, since the size must be known first.
std::optional<std::string> wsCollisionTM(const wsMesh& m) {
  using namespace tm_impl;
  size_t T = m.Idx.size() / 3;
  if (T == 0 || m.P.size() > 65535) return std::nullopt;
  for (auto& p : m.P)
    for (float f : p)
      if (!std::isfinite(f)) return std::nullopt;  // no frame can hold it
  for (uint32_t i : m.Idx)
    if (i >= m.P.size()) return std::nullopt;

  // Weld by position along Idx (fewer than 65536 points: each number fits 16 bits).
  std::vector<uint32_t> welded;
  std::vector<std::array<float, 3>> pos;
  for (uint32_t i : fan::weldCorners(m.P, m.Idx, welded)) pos.push_back(m.P[i]);
  std::vector<std::array<uint16_t, 3>> tris;
  tris.reserve(T);
  for (size_t t = 0; t < T; ++t) {
    uint16_t a = uint16_t(welded[3 * t]), b = uint16_t(welded[3 * t + 1]), c = uint16_t(welded[3 * t + 2]);
    // Triangles are numbered anew here, so the tree, the edges and the codes all count kept
    // triangles, not those of Idx.
    if (a != b && b != c && a != c) tris.push_back({a, b, c});
  }
  if (tris.empty()) return std::nullopt;
  size_t K = tris.size();

  // Frame.
  V3 fmin, fmax, scale;
  for (int a = 0; a < 3; ++a) fmin[size_t(a)] = fmax[size_t(a)] = pos[0][size_t(a)];
  for (auto& p : pos)
    for (int a = 0; a < 3; ++a) {
      fmin[size_t(a)] = std::min(fmin[size_t(a)], double(p[size_t(a)]));
      fmax[size_t(a)] = std::max(fmax[size_t(a)], double(p[size_t(a)]));
    }
  for (int a = 0; a < 3; ++a) {
    // The margins give a mesh that is flat on this axis an extent of 3, so the scale does not
    // divide by zero.
    fmin[size_t(a)] -= 2.0;
    fmax[size_t(a)] += 1.0;
    scale[size_t(a)] = 65533.0 / (fmax[size_t(a)] - fmin[size_t(a)]);
  }

  std::vector<Q3> lo(K), hi(K);
  std::vector<V3> centre(K);
  for (size_t t = 0; t < K; ++t)
    for (int a = 0; a < 3; ++a) {
      double mn = pos[tris[t][0]][size_t(a)], mx = mn;
      for (int c = 1; c < 3; ++c) {
        double v = pos[tris[t][size_t(c)]][size_t(a)];
        mn = std::min(mn, v);
        mx = std::max(mx, v);
      }
      // The lower bound rounds down to an even number and the upper one up to an odd one, so the
      // box encloses the triangle and has thickness. On a flat axis the scale is 65533 / 3 =
      // 21844.33 and a point sits at 2 × 21844.33 = 43688.67, which gives 43688 and 43689.
      lo[t][size_t(a)] = uint16_t(clampU16((mn - fmin[size_t(a)]) * scale[size_t(a)]) & ~1u);
      hi[t][size_t(a)] = uint16_t(clampU16((mx - fmin[size_t(a)]) * scale[size_t(a)] + 1.0) | 1u);
      centre[t][size_t(a)] = (mn + mx) * 0.5;
    }

  TreeBuild tb{lo, hi, centre, {}, {}};
  // K leaves need K - 1 inner nodes, and the trailing zero node makes 2K.
  tb.nodes.reserve(2 * K);
  std::vector<int32_t> order(K);
  std::iota(order.begin(), order.end(), 0);
  tb.build(order, 0, K);
  // A tree of 128 nodes or fewer cut no chunks above, so the root becomes the only one.
  if (tb.subs.empty()) tb.subs.push_back(wcSub{0, int32_t(tb.nodes.size()), tb.nodes[0].min, tb.nodes[0].max});
  tb.nodes.emplace_back();  // the trailing zero node

  // Edge dictionary: each (edge, 3 × kept triangle + its edge) sorted by edge, then
  // triangle. An edge's neighbour is the first other triangle that has the edge.
  auto key = [](uint16_t a, uint16_t b) { return a < b ? (uint32_t(a) << 16 | b) : (uint32_t(b) << 16 | a); };
  std::vector<uint64_t> edges;
  edges.reserve(3 * K);
  for (size_t t = 0; t < K; ++t)
    for (int e = 0; e < 3; ++e)
      edges.push_back(uint64_t(key(tris[t][size_t(e)], tris[t][size_t((e + 1) % 3)])) << 32 | (3 * t + size_t(e)));
  std::sort(edges.begin(), edges.end());
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> across(3 * K, kNone);  // by 3 × triangle + edge
  for (size_t g = 0, h; g < edges.size(); g = h) {
    for (h = g + 1; h < edges.size() && edges[h] >> 32 == edges[g] >> 32; ++h) {
    }
    // If triangles 4, 7 and 9 share an edge, 4 is paired with 7, and both 7 and 9 with 4. An edge
    // used once keeps kNone.
    const uint32_t first = uint32_t(edges[g]) / 3, second = h - g > 1 ? uint32_t(edges[g + 1]) / 3 : kNone;
    for (size_t i = g; i < h; ++i) {
      const uint32_t v = uint32_t(edges[i]);
      across[v] = v / 3 == first ? second : first;
    }
  }
  std::vector<V3> normals(K);
  for (size_t t = 0; t < K; ++t) normals[t] = unitNormal(pos[tris[t][0]], pos[tris[t][1]], pos[tris[t][2]]);

  Out o(blockSize(pos.size(), K, tb.nodes.size(), tb.subs.size()));
  o.raw("tm", 2);
  o.u16(3);
  // Room for the block's length, filled in once everything is written.
  o.u32(0);
  o.u32(uint32_t(pos.size()));
  o.u32(uint32_t(3 * K));
  for (auto& p : pos)
    for (float f : p) o.f32(f);
  for (auto& t : tris)
    for (uint16_t i : t) o.u16(i);
  o.pad();
  // Each vector is padded to four floats, 48 bytes in all.
  for (const V3* v : {&fmin, &fmax, &scale}) {
    for (double d : *v) o.f32(float(d));
    o.f32(0);
  }
  // The first number counts the tree's nodes, the fourth adds the trailing zero node, and the
  // sixth counts the chunks.
  o.i32(int32_t(2 * K - 1));
  o.i32(1);
  o.i32(0);
  o.i32(int32_t(2 * K));
  o.i32(0);
  o.i32(int32_t(tb.subs.size()));
  for (auto& n : tb.nodes) {
    for (uint16_t v : n.min) o.u16(v);
    for (uint16_t v : n.max) o.u16(v);
    o.i32(n.data);
  }
  for (auto& s : tb.subs) {
    o.i32(s.root);
    o.i32(s.size);
    for (uint16_t v : s.min) o.u16(v);
    for (uint16_t v : s.max) o.u16(v);
  }
  o.u32(0);
  for (float f : {0.0001f, 1e-8f, 0.1f, 1e-8f}) o.f32(f);
  o.u32(uint32_t(K));
  o.u32(1);
  constexpr double kPi = 3.14159265358979323846;
  for (size_t t = 0; t < K; ++t) {
    uint8_t flag = 0x40;
    int16_t codes[3] = {0, 0, 0};
    const V3& n = normals[t];
    for (int e = 0; e < 3; ++e) {
      uint16_t a = tris[t][size_t(e)], b = tris[t][size_t((e + 1) % 3)];
      const uint32_t other = across[3 * t + size_t(e)];
      if (other == kNone) {
        // An open edge has no neighbour to form an angle with and gets this code alone.
        codes[e] = 0x7fff;
        continue;
      }
      const V3& n2 = normals[other];
      double d = std::clamp(n[0] * n2[0] + n[1] * n2[1] + n[2] * n2[2], -1.0, 1.0);
      // pi/2 - asin(d) is the angle between the normals, scaled so that a full turn would be
      // 32768: a right angle gives 8192 and opposite normals 16384.
      double code = std::round((kPi / 2 - std::asin(d)) * 32768.0 / (2 * kPi));
      int c = int(std::clamp(code, -32768.0, 32767.0));
      if (c != 0) {
        // The neighbour's corner off the shared edge shows which way the surface folds.
        uint16_t far = tris[other][0];
        for (uint16_t w : tris[other])
          if (w != a && w != b) far = w;
        double dot = 0;
        for (int k = 0; k < 3; ++k) dot += double(pos[far][size_t(k)] - pos[a][size_t(k)]) * n[size_t(k)];
        // A far corner below this triangle's plane means an outside corner: the code turns
        // negative and the edge's bit is set. A box edge thus gets -8192, an inside corner stays
        // at 8192.
        if (dot < 0) {
          flag = uint8_t(flag | (1u << e));
          c = -c;
        }
      }
      codes[e] = int16_t(c);
    }
    o.raw(&flag, 1);
    o.raw("", 1);
    for (int16_t c : codes) o.u16(uint16_t(c));
  }
  o.u32(0);
  if (o.at != o.b.size()) throw Error("collision block smaller than its size");
  uint32_t len = uint32_t(o.b.size());
  for (int i = 0; i < 4; ++i) o.b[size_t(4 + i)] = char(uint8_t(len >> (8 * i)));
  return std::move(o.b);
}

std::optional<std::string> wsSolidTM(wsMesh& m) {
  if (!m.Solid) return std::nullopt;
  if (m.ColSimple) {
    // The twin is made once and kept in the mesh, so changes to the mesh after that do not reach
    // it unless col is cleared. Because of this write, one mesh must not be passed here from two
    // threads at once.
    if (!m.col) m.col = wl3ColSimplify(m);
    return wsCollisionTM(*m.col);
  }
  return wsCollisionTM(m);
}

}  // namespace ov::tile
