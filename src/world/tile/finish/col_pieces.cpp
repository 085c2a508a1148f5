// Collision within the game's per-shape limit: the simplified collision twin, the
// collision pieces of large static meshes, and the solid split that cuts the rest.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/fan_math.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/finish/size_passes.h"

namespace ov::tile {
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
    m3ParEach(int(big.size()), [&](int i) {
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
