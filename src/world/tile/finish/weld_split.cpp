// Vertex weld, material clean-up and the big-mesh split of the tile build.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/fan_math.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/finish/size_passes.h"

namespace ov::tile {
namespace weld_impl {

using Key = std::array<uint32_t, 8>;

// The eight values as bits, -0 taken as +0; false when one is not a number (never welds).
bool keyOf(const wsMesh& m, size_t i, Key& k) {
  const float v[8] = {m.P[i][0], m.P[i][1], m.P[i][2], m.N[i][0], m.N[i][1], m.N[i][2], m.UV[i][0], m.UV[i][1]};
  for (int j = 0; j < 8; ++j) {
    if (std::isnan(v[j])) return false;
    k[size_t(j)] = fan::floatKey(v[j]);
  }
  return true;
}
uint64_t hashOf(const Key& k) {
  uint64_t h = 0x243F6A8885A308D3ull;
  for (uint32_t w : k) {
    h ^= w;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return h;
}

void weld(wsMesh& m) {
  size_t n = m.P.size();
  size_t cap = 16;
  while (cap < n * 2) cap <<= 1;
  // Open addressing over new indices; the table's order never reaches the output.
  std::vector<uint32_t> slot(cap, UINT32_MAX);
  std::vector<Key> keys;
  keys.reserve(n);
  std::vector<uint32_t> remap(n);
  std::vector<size_t> firstOf;  // new index → old index
  firstOf.reserve(n);
  Key k;
  for (size_t i = 0; i < n; ++i) {
    if (!keyOf(m, i, k)) {
      remap[i] = uint32_t(firstOf.size());
      firstOf.push_back(i);
      keys.push_back({});  // never looked up: not in the table
      continue;
    }
    size_t s = size_t(hashOf(k)) & (cap - 1);
    for (;;) {
      uint32_t e = slot[s];
      if (e == UINT32_MAX) {
        slot[s] = uint32_t(firstOf.size());
        remap[i] = slot[s];
        firstOf.push_back(i);
        keys.push_back(k);
        break;
      }
      if (keys[e] == k) {
        remap[i] = e;
        break;
      }
      s = (s + 1) & (cap - 1);
    }
  }
  if (firstOf.size() == n) return;
  std::vector<std::array<float, 3>> P(firstOf.size()), N(firstOf.size());
  std::vector<std::array<float, 2>> UV(firstOf.size());
  for (size_t j = 0; j < firstOf.size(); ++j) {
    P[j] = m.P[firstOf[j]];
    N[j] = m.N[firstOf[j]];
    UV[j] = m.UV[firstOf[j]];
  }
  for (auto& i : m.Idx) i = remap[i];
  m.P = std::move(P);
  m.N = std::move(N);
  m.UV = std::move(UV);
}

}  // namespace weld_impl

void wl3Renumber(std::vector<wsNode>& nodes) {
  std::set<const wsMesh*> seen;
  int64_t next = 1;
  for (auto& n : nodes)
    if (n.Mesh && seen.insert(n.Mesh.get()).second) n.Mesh->ID = next++;
}

std::string wl3PieceName(const std::string& name, size_t n) {
  if (n <= 1) return name;
  if (n <= 26) return name + char(96 + n);
  return name + "z" + std::to_string(n);  // past "z" the letters run out
}

void wl3Dedupe(wtTileIn& t, std::vector<wsNode>& nodes) {
  if (t.detail() < 3) return;
  std::set<const wsMesh*> done;
  std::vector<wsMesh*> weld;
  for (auto& n : nodes) {
    if (!n.Mesh || !done.insert(n.Mesh.get()).second || n.Mesh->P.empty() || !wl3MeshOK(*n.Mesh)) continue;
    weld.push_back(n.Mesh.get());
  }
  // Each mesh is welded on its own: one mesh per task, the largest first.
  std::stable_sort(weld.begin(), weld.end(), [](const wsMesh* a, const wsMesh* b) { return a->P.size() > b->P.size(); });
  m3ParEach(int(weld.size()), [&](int i) { weld_impl::weld(*weld[size_t(i)]); });
}

wtMatsNodes wl3DropUnusedMats(wtTileIn& t, std::vector<wsMaterial> mats, std::vector<wsNode> nodes) {
  if (t.detail() < 3) return {std::move(mats), std::move(nodes)};
  std::vector<char> used(mats.size(), 0);
  for (auto& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < mats.size()) used[size_t(n.Material)] = 1;
  std::vector<int64_t> newIdx(mats.size(), -1);
  std::vector<wsMaterial> kept;
  for (size_t i = 0; i < mats.size(); ++i)
    if (used[i]) {
      newIdx[i] = int64_t(kept.size());
      kept.push_back(mats[i]);
    }
  if (kept.size() == mats.size()) return {std::move(mats), std::move(nodes)};
  for (auto& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < mats.size()) n.Material = newIdx[size_t(n.Material)];
  return {std::move(kept), std::move(nodes)};
}

namespace weld_impl {

// Mesh m cut in triangle order into pieces of at most 65535 vertices, a new piece started
// when the next triangle might not fit; each piece copies a vertex on its first use.
std::vector<std::shared_ptr<wsMesh>> splitPieces(const wsMesh& m) {
  std::vector<std::shared_ptr<wsMesh>> pieces;
  // copyOf[i] is vertex i's index in the piece numbered pieceOf[i] (0: none yet).
  std::vector<uint32_t> pieceOf(m.P.size(), 0), copyOf(m.P.size());
  wsMesh* piece = nullptr;
  for (size_t tri = 0; tri + 2 < m.Idx.size(); tri += 3) {
    if (!piece || piece->P.size() + 3 > 65535) {
      pieces.push_back(std::make_shared<wsMesh>(wl3PieceName(m.Name, pieces.size() + 1), 0));
      piece = pieces.back().get();
      piece->Tan = m.Tan;
    }
    const uint32_t now = uint32_t(pieces.size());
    for (int c = 0; c < 3; ++c) {
      uint32_t i = m.Idx[tri + size_t(c)];
      if (pieceOf[i] != now) {
        pieceOf[i] = now;
        copyOf[i] = uint32_t(piece->addVert(m.P[i], m.N[i], m.UV[i]));
      }
      piece->Idx.push_back(copyOf[i]);
    }
  }
  return pieces;
}

}  // namespace weld_impl

std::vector<wsNode> wl3SplitBig(wtTileIn& t, std::vector<wsNode> nodes) {
  if (t.detail() < 3) return nodes;
  const auto big = [](const wsNode& node) {
    return node.Mesh && !node.Static && node.Mesh->P.size() > 65535 && wl3MeshOK(*node.Mesh);
  };
  std::vector<size_t> cutAt;
  for (size_t k = 0; k < nodes.size(); ++k)
    if (big(nodes[k])) cutAt.push_back(k);
  if (cutAt.empty()) return nodes;
  // Each mesh is cut on its own, so the meshes are cut side by side on the workers (one
  // each: they are few and large) and their pieces put in the nodes' order.
  std::vector<std::vector<std::shared_ptr<wsMesh>>> pieces(cutAt.size());
  m3ParEach(int(cutAt.size()),
            [&](int k) { pieces[size_t(k)] = weld_impl::splitPieces(*nodes[cutAt[size_t(k)]].Mesh); });
  std::vector<wsNode> out;
  out.reserve(nodes.size());
  for (size_t k = 0, next = 0; k < nodes.size(); ++k) {
    if (next == cutAt.size() || cutAt[next] != k) {
      out.push_back(std::move(nodes[k]));
      continue;
    }
    for (auto& p : pieces[next]) {
      wsNode copy = nodes[k];
      copy.Mesh = std::move(p);
      out.push_back(std::move(copy));
    }
    ++next;
  }
  wl3Renumber(out);
  return out;
}

}  // namespace ov::tile
