// The flat fold: vertices inside flat, linearly textured regions of the big render
// meshes fold onto a neighbour. No vertex is moved or made, so the look stays.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <string_view>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/fan_math.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/finish/size_passes.h"

namespace ov::tile {
namespace fold_impl {

using namespace fan;

constexpr std::string_view kCoverPrefix = "lawn";
constexpr std::string_view kPrefixes[] = {kCoverPrefix,       "walks3",     "street3p",  "street3s", "bld3_walls",
                                          "bld3_roofs", "bld3_flat",  "bld3_city", "garage3",  "lx3Crop",
                                          "wildflowers3", "rl3Decal", "lampPools", "wetStreaks"};
constexpr double kAttrTol[5] = {0.001, 0.001, 0.02, 0.02, 0.02};

struct Fold : FanMesh {
  const wsMesh& m;
  double planeTol, borderTol;
  const std::vector<uint8_t>* onSeam;
  std::vector<uint32_t> nb, border;  // tryVertex's lists, kept between calls
  std::vector<int> cnt;

  double attr(uint32_t v, int k) const {
    return k < 2 ? double(m.UV[v][size_t(k)]) : double(m.N[v][size_t(k - 2)]);
  }

  bool tryVertex(uint32_t v) {
    auto& fan = liveFan(v);
    if (fan.empty() || fan.size() > 24) return false;
    Measure ref = of(tris[fan[0]]);
    if (ref.area == 0) return false;
    const D3& n = ref.n;
    const D3& PV = pts[v];
    nb.clear(), cnt.clear(), border.clear();
    for (size_t f = 0; f < fan.size(); ++f) {
      const uint32_t t = fan[f];
      const Measure mt = f == 0 ? ref : of(tris[t]);  // (the first was measured above)
      if (mt.area == 0 || dot(mt.n, n) < 0.99999) return false;
      for (uint32_t h : tris[t]) {
        if (h == v) continue;
        if (std::fabs(dot(sub(pts[h], PV), n)) > planeTol) return false;
        auto it = std::find(nb.begin(), nb.end(), h);
        if (it == nb.end()) {
          nb.push_back(h);
          cnt.push_back(1);
        } else {
          ++cnt[size_t(it - nb.begin())];
        }
      }
    }
    for (size_t i = 0; i < nb.size(); ++i) {
      if (cnt[i] == 1)
        border.push_back(nb[i]);
      else if (cnt[i] != 2)
        return false;
    }
    if (!border.empty() && border.size() != 2) return false;

    // Every attribute must follow the plane's linear prediction at every neighbour.
    uint32_t A = 0, B = 0;
    {
      int got = 0;
      for (uint32_t c : tris[fan[0]])
        if (c != v) (got++ == 0 ? A : B) = c;
    }
    D3 e1 = sub(pts[A], PV), e2 = sub(pts[B], PV);
    double l1 = dot(e1, e1), l2 = dot(e2, e2), e12 = dot(e1, e2);
    double G = l1 * l2 - e12 * e12;
    if (G == 0 || G < 1e-12 * l1 * l2) return false;
    for (int k = 0; k < 5; ++k) {
      double kv = attr(v, k), dA = attr(A, k) - kv, dB = attr(B, k) - kv;
      double alpha = (dB * l1 - dA * e12) / G, beta = (dA * l2 - dB * e12) / G;
      D3 g{alpha * e2[0] + beta * e1[0], alpha * e2[1] + beta * e1[1], alpha * e2[2] + beta * e1[2]};
      for (uint32_t h : nb)
        if (std::fabs(kv + dot(g, sub(pts[h], PV)) - attr(h, k)) > kAttrTol[k]) return false;
    }

    if (border.size() == 2) {
      if (onSeam && (*onSeam)[v]) return false;
      const D3 &a = pts[border[0]], &b = pts[border[1]];
      D3 ab = sub(b, a);
      double L = len(ab);
      if (L < 1e-9 || len(cross(sub(PV, a), ab)) / L > borderTol) return false;
      double t = dot(sub(PV, a), ab);
      if (!(t > 0 && t < L * L)) return false;
    }
    return foldOnto(v, border.size() == 2 ? border : nb, n, 0.999);
  }
};

// The ground cover of a tile is many meshes side by side, one per ground class, and a
// mesh meets itself where the texture projection changes. A vertex with a twin (another
// vertex at the same point, in the same mesh or another cover mesh) lies on such a seam:
// the flags say which, per cover mesh.
std::vector<std::vector<uint8_t>> coverSeams(const std::vector<wsMesh*>& cover) {
  struct At {
    int64_t x, z;
    float y;
    uint32_t mesh, v;
  };
  std::vector<At> all;
  std::vector<std::vector<uint8_t>> seam(cover.size());
  for (uint32_t i = 0; i < cover.size(); ++i) {
    const wsMesh& m = *cover[i];
    seam[i].assign(m.P.size(), 0);
    for (uint32_t v = 0; v < m.P.size(); ++v)
      all.push_back({w3RoundI(1024 * double(m.P[v][0])), w3RoundI(1024 * double(m.P[v][2])), m.P[v][1], i, v});
  }
  std::sort(all.begin(), all.end(), [](const At& a, const At& b) {
    return std::tie(a.x, a.z, a.y, a.mesh, a.v) < std::tie(b.x, b.z, b.y, b.mesh, b.v);
  });
  // Twins may differ in the last bits of their height; layers laid over the cover (wear
  // patches) lie centimetres above it and are no twins.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    const At &a = all[i], &b = all[i + 1];
    if (a.x == b.x && a.z == b.z && double(b.y) - double(a.y) < 0.005) seam[a.mesh][a.v] = seam[b.mesh][b.v] = 1;
  }
  return seam;
}

}  // namespace fold_impl

void wl3FlatFold(wsMesh& m, double planeTol, double borderTol, const std::vector<uint8_t>* onSeam) {
  using namespace fold_impl;
  if (!wl3MeshOK(m) || m.P.size() < 4 || m.Idx.size() / 3 < 2) return;
  if (onSeam && onSeam->size() != m.P.size()) onSeam = nullptr;
  Fold f{{}, m, planeTol, borderTol, onSeam, {}, {}, {}};
  f.pts.reserve(m.P.size());
  for (auto& p : m.P) f.pts.push_back({double(p[0]), double(p[1]), double(p[2])});
  for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
    uint32_t a = m.Idx[i], b = m.Idx[i + 1], c = m.Idx[i + 2];
    if (a != b && b != c && a != c) f.tris.push_back({a, b, c});
  }
  f.removed.assign(f.tris.size(), 0);
  // Each fan is sized once from a count, so building them never regrows a list.
  std::vector<uint32_t> count(m.P.size(), 0);
  for (auto& t : f.tris)
    for (uint32_t p : t) ++count[p];
  f.fans.resize(m.P.size());
  for (size_t v = 0; v < m.P.size(); ++v) f.fans[v].reserve(count[v]);
  for (uint32_t t = 0; t < f.tris.size(); ++t)
    for (uint32_t p : f.tris[t]) f.fans[p].push_back(t);
  f.settled.assign(m.P.size(), 0);
  bool any = false;
  for (int sweep = 0; sweep < 8; ++sweep) {
    bool now = false;
    for (uint32_t v = 0; v < m.P.size(); ++v)
      if (!f.settled[v]) {
        const bool folded = f.tryVertex(v);
        now |= folded;
        f.settled[v] = !folded;
      }
    any |= now;
    if (!now) break;
  }
  if (!any) return;
  wsMesh out;
  std::vector<int64_t> copyOf(m.P.size(), -1);
  for (size_t t = 0; t < f.tris.size(); ++t) {
    if (f.removed[t]) continue;
    for (uint32_t v : f.tris[t]) {
      if (copyOf[v] < 0) copyOf[v] = out.addVert(m.P[v], m.N[v], m.UV[v]);
      out.Idx.push_back(uint32_t(copyOf[v]));
    }
  }
  m.P = std::move(out.P);
  m.N = std::move(out.N);
  m.UV = std::move(out.UV);
  m.Idx = std::move(out.Idx);
}

void wl3Diet(wtTileIn& t, std::vector<wsNode>& nodes) {
  if (t.detail() < 3) return;
  // Each mesh is folded on its own, so the meshes are folded side by side on the workers.
  std::set<const wsMesh*> done;
  std::vector<wsMesh*> fold, cover;
  for (auto& n : nodes) {
    if (!n.Mesh || !done.insert(n.Mesh.get()).second || n.Mesh->Idx.size() <= 5) continue;
    std::string_view name = n.Mesh->Name;
    for (auto p : fold_impl::kPrefixes)
      if (name.substr(0, p.size()) == p) {
        fold.push_back(n.Mesh.get());
        if (p == fold_impl::kCoverPrefix && wl3MeshOK(*n.Mesh)) cover.push_back(n.Mesh.get());
        break;
      }
  }
  const auto seams = fold_impl::coverSeams(cover);
  std::map<const wsMesh*, const std::vector<uint8_t>*> seamOf;
  for (size_t i = 0; i < cover.size(); ++i) seamOf[cover[i]] = &seams[i];
  // One mesh per task, the largest first, so that the few large ones start at once.
  std::stable_sort(fold.begin(), fold.end(),
                   [](const wsMesh* a, const wsMesh* b) { return a->Idx.size() > b->Idx.size(); });
  m3ParEach(int(fold.size()), [&](int i) {
    const auto seam = seamOf.find(fold[size_t(i)]);
    wl3FlatFold(*fold[size_t(i)], 0.0005, 0.0001, seam == seamOf.end() ? nullptr : seam->second);
  });
}

}  // namespace ov::tile
