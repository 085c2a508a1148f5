// Collision within the game's per-shape limit: the simplified collision twin, the
// collision pieces of large static meshes, and the solid split that cuts the rest.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/fan_math.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/size_passes.h"
#include "world/tile/kit/work_pool.h"

namespace ov::tile {
namespace colsimp_impl {

using namespace fan;

// A point shared by more live triangles than this stays: the candidate tests would be
// quadratic in the fan.
constexpr size_t kMaxFan = 512;

struct Simplifier : FanMesh {
  std::vector<std::array<float, 3>> pts32;
  std::vector<uint32_t> seen, border, cands;  // tryPoint's lists, kept between calls
  std::vector<std::pair<uint32_t, int>> count;

  bool tryPoint(uint32_t v) {
    auto& fan = liveFan(v);
    if (fan.empty() || fan.size() > kMaxFan) return false;
    Measure ref = of(tris[fan[0]]);
    if (ref.area == 0) return false;
    const D3& n = ref.n;
    const D3& P = pts[v];
    seen.clear(), count.clear(), border.clear(), cands.clear();
    for (uint32_t t : fan) {
      Measure m = of(tris[t]);
      if (m.area == 0 || dot(m.n, n) < 0.9998) return false;
      for (uint32_t h : tris[t]) {
        if (h == v) continue;
        if (std::fabs(dot(sub(pts[h], P), n)) > 0.001) return false;
        seen.push_back(h);
      }
    }
    // The neighbours in ascending point order with the triangles naming each.
    std::sort(seen.begin(), seen.end());
    for (uint32_t h : seen)
      if (!count.empty() && count.back().first == h)
        ++count.back().second;
      else
        count.push_back({h, 1});
    for (auto [h, c] : count) {
      if (c == 1)
        border.push_back(h);
      else if (c != 2)
        return false;
    }
    if (border.empty()) {
      for (auto& hc : count) cands.push_back(hc.first);
    } else if (border.size() == 2) {
      const D3 &a = pts[border[0]], &b = pts[border[1]];
      double L = len(sub(b, a));
      if (L < 1e-9 || len(cross(sub(P, a), sub(b, a))) / L > 0.0005) return false;
    } else {
      return false;
    }
    return foldOnto(v, border.empty() ? cands : border, n, 0.99);
  }
};

}  // namespace colsimp_impl

bool wl3MeshOK(const wsMesh& m) {
  if (m.N.size() != m.P.size() || m.UV.size() != m.P.size()) return false;
  for (uint32_t i : m.Idx)
    if (i >= m.P.size()) return false;
  return true;
}

std::shared_ptr<wsMesh> wl3ColSimplify(const wsMesh& m) {
  using namespace colsimp_impl;
  auto copyOf = [&] {
    auto c = std::make_shared<wsMesh>(m);
    c->col.reset();
    return c;
  };
  if (!wl3MeshOK(m)) return copyOf();
  Simplifier s;
  size_t T = m.Idx.size() / 3;
  std::vector<uint32_t> pointOf;
  for (uint32_t i : weldCorners(m.P, m.Idx, pointOf)) {
    const auto& p = m.P[i];
    s.pts.push_back({double(p[0]), double(p[1]), double(p[2])});
    s.pts32.push_back(p);
  }
  for (size_t t = 0; t < T; ++t) {
    uint32_t a = pointOf[3 * t], b = pointOf[3 * t + 1], c = pointOf[3 * t + 2];
    if (a != b && b != c && a != c) s.tris.push_back({a, b, c});
  }
  s.removed.assign(s.tris.size(), 0);
  s.fans.resize(s.pts.size());
  {
    std::vector<uint32_t> corners(s.pts.size(), 0);  // each fan's room made once
    for (auto& t : s.tris)
      for (uint32_t p : t) ++corners[p];
    for (size_t p = 0; p < s.pts.size(); ++p) s.fans[p].reserve(corners[p]);
  }
  for (uint32_t t = 0; t < s.tris.size(); ++t)
    for (uint32_t p : s.tris[t]) s.fans[p].push_back(t);
  s.settled.assign(s.pts.size(), 0);
  for (int sweep = 0; sweep < 6; ++sweep) {
    bool any = false;
    for (uint32_t v = 0; v < s.pts.size(); ++v)
      if (!s.settled[v]) {
        const bool folded = s.tryPoint(v);
        any |= folded;
        s.settled[v] = !folded;
      }
    if (!any) break;
  }
  auto twin = std::make_shared<wsMesh>(m.Name, 0);
  twin->Solid = true;
  std::vector<int64_t> vertOf(s.pts.size(), -1);
  for (uint32_t t = 0; t < s.tris.size(); ++t) {
    if (s.removed[t]) continue;
    for (uint32_t p : s.tris[t]) {
      if (vertOf[p] < 0) vertOf[p] = twin->addVert(s.pts32[p], {0, 1, 0}, {0, 0});
      twin->Idx.push_back(uint32_t(vertOf[p]));
    }
  }
  if (twin->Idx.empty()) return copyOf();
  return twin;
}

namespace colsimp_impl {

// A new mesh made of the triangles [from, to) of m, each vertex copied on first use.
std::shared_ptr<wsMesh> cutRange(const wsMesh& m, size_t from, size_t to, std::string name) {
  auto piece = std::make_shared<wsMesh>(std::move(name), 0);
  std::unordered_map<uint32_t, uint32_t> copyOf;
  copyOf.reserve((to - from) * 3);  // never rehashed while the piece is cut
  piece->Idx.reserve((to - from) * 3);
  for (size_t t = from; t < to; ++t)
    for (int c = 0; c < 3; ++c) {
      uint32_t i = m.Idx[3 * t + size_t(c)];
      auto [it, fresh] = copyOf.try_emplace(i, 0);
      if (fresh) it->second = uint32_t(piece->addVert(m.P[i], m.N[i], m.UV[i]));
      piece->Idx.push_back(it->second);
    }
  return piece;
}

int64_t tris(const wsMesh& m) { return int64_t(m.Idx.size() / 3); }

}  // namespace colsimp_impl

std::vector<wsNode> wl3ColPieces(wtTileIn& t, std::vector<wsNode> nodes, int64_t limit) {
  using namespace colsimp_impl;
  if (t.detail() < 3) return nodes;
  // The simplified twins of the large meshes are made first, side by side on the workers:
  // each reads its own mesh only, which the pass below leaves as it was until it gets there.
  {
    std::set<const wsMesh*> seen;
    std::vector<wsMesh*> big;
    for (auto& node : nodes)
      if (node.Static && node.Mesh && node.Mesh->Idx.size() >= 3 && !node.Mesh->col && tris(*node.Mesh) > limit &&
          seen.insert(node.Mesh.get()).second && wl3MeshOK(*node.Mesh))
        big.push_back(node.Mesh.get());
    // One mesh per task, the largest first: the ground alone can outweigh the rest.
    std::stable_sort(big.begin(), big.end(),
                     [](const wsMesh* a, const wsMesh* b) { return a->Idx.size() > b->Idx.size(); });
    wtPoolRun(int(big.size()), std::max(0, std::min(wtWorkers(), int(big.size())) - 1), [&](int i) {
      wsMesh& m = *big[size_t(i)];
      m.ColSimple = true;
      m.col = wl3ColSimplify(m);
    });
  }
  std::vector<wsNode> out;
  out.reserve(nodes.size());
  for (auto& node : nodes) {
    if (!node.Static || !node.Mesh || node.Mesh->Idx.size() < 3 || !wl3MeshOK(*node.Mesh)) {
      out.push_back(std::move(node));
      continue;
    }
    wsMesh& m = *node.Mesh;
    m.ColSimple = true;
    int64_t d = tris(m);
    if (d <= limit) {
      out.push_back(std::move(node));
      continue;
    }
    if (!m.col) m.col = wl3ColSimplify(m);
    int64_t e = tris(*m.col);
    if (e <= limit) {
      m.ColTris = e;
      out.push_back(std::move(node));
      continue;
    }
    int64_t s = limit * 9 / 10;
    int64_t n = s > 0 ? (e + s - 1) / s : d;
    if (n >= (d + limit - 1) / limit) {
      out.push_back(std::move(node));
      continue;
    }
    std::vector<std::shared_ptr<wsMesh>> pieces(static_cast<size_t>(n));
    m3Par(0, n, [&](int64_t i) {
      size_t from = size_t(d * i / n), to = size_t(d * (i + 1) / n);
      auto p = cutRange(m, from, to, i == 0 ? m.Name : m.Name + std::to_string(i + 1));
      p->Tan = m.Tan;
      p->ColSimple = true;
      p->col = wl3ColSimplify(*p);
      p->ColTris = tris(*p->col);
      pieces[size_t(i)] = std::move(p);
    });
    if (std::any_of(pieces.begin(), pieces.end(), [&](const auto& p) { return p->ColTris > limit; })) pieces.clear();
    m.col.reset();
    if (pieces.empty()) {
      out.push_back(std::move(node));
      continue;
    }
    for (auto& p : pieces) {
      wsNode copy = node;
      copy.Mesh = std::move(p);
      out.push_back(std::move(copy));
    }
  }
  return out;
}

std::vector<wsNode> wtSplitSolid(std::vector<wsNode> nodes, int64_t limit) {
  using namespace colsimp_impl;
  if (limit <= 0) limit = 4000;
  std::vector<wsNode> out;
  out.reserve(nodes.size());
  for (auto& node : nodes) {
    if (!node.Static || !node.Mesh) {
      out.push_back(std::move(node));
      continue;
    }
    const wsMesh& m = *node.Mesh;
    if (m.Idx.size() < 3) continue;
    int64_t d = tris(m);
    if (d > limit && (m.ColTris <= 0 || m.ColTris > limit) && wl3MeshOK(m)) {
      // The pieces are cut side by side on the workers and kept in order.
      std::vector<std::shared_ptr<wsMesh>> pieces(size_t((d + limit - 1) / limit));
      m3Par(0, int64_t(pieces.size()), [&](int64_t k) {
        const int64_t from = k * limit;
        pieces[size_t(k)] =
            cutRange(m, size_t(from), size_t(std::min(d, from + limit)), k == 0 ? m.Name : m.Name + std::to_string(k + 1));
      });
      for (auto& p : pieces) {
        wsNode copy = node;
        copy.Mesh = std::move(p);
        out.push_back(std::move(copy));
      }
      continue;
    }
    out.push_back(std::move(node));
  }
  for (auto& n : out)
    if (n.Static && n.Mesh) n.Mesh->Solid = true;
  wl3Renumber(out);
  return out;
}

}  // namespace ov::tile
