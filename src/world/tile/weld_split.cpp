// Vertex weld, material clean-up and the big-mesh split of the tile build.
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

#include "world/tile/build_passes.h"
#include "world/tile/fan_math.h"
#include "world/tile/size_passes.h"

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
// The final shift folds high bits into the low ones, the only bits weld's mask keeps. A collision
// costs extra probes but never a wrong merge, because weld compares whole keys.
uint64_t hashOf(const Key& k) {
  uint64_t h = 0x243F6A8885A308D3ull;
  for (uint32_t w : k) {
    h ^= w;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return h;
}

// Merges vertices whose position, normal and UV all match bit for bit. The first of each group
// stays, in the old order, so the result is deterministic. N and UV must be as long as P.
void weld(wsMesh& m) {
  size_t n = m.P.size();
  // A power of two lets cap - 1 serve as the mask, and at least twice n leaves free slots, so
  // every probe ends. For n = 100 the cap grows from 16 to 256.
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
      // The filler keeps keys in step with firstOf, since a slot's value indexes both.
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
  // Nothing merged means remap is the identity, so the mesh can stay as it is.
  if (firstOf.size() == n) return;
  std::vector<std::array<float, 3>> P(firstOf.size()), N(firstOf.size());
  std::vector<std::array<float, 2>> UV(firstOf.size());
  for (size_t j = 0; j < firstOf.size(); ++j) {
    P[j] = m.P[firstOf[j]];
    N[j] = m.N[firstOf[j]];
    UV[j] = m.UV[firstOf[j]];
  }
  // Indices go into remap unchecked, so each must be below the old vertex count.
  for (auto& i : m.Idx) i = remap[i];
  m.P = std::move(P);
  m.N = std::move(N);
  m.UV = std::move(UV);
}

}  // namespace weld_impl

// IDs run from 1 in order of first use, and nodes sharing a mesh share its ID: meshes A, B, A give
// A 1 and B 2.
void wl3Renumber(std::vector<wsNode>& nodes) {
  std::set<const wsMesh*> seen;
  int64_t next = 1;
  for (auto& n : nodes)
    if (n.Mesh && seen.insert(n.Mesh.get()).second) n.Mesh->ID = next++;
}

std::string wl3PieceName(const std::string& name, size_t n) {
  if (n <= 1) return name;
  // Piece 1 keeps the plain name, so piece 2 gets "b" (96 + 2 = 98), piece 26 "z" and piece 27
  // "z27".
  if (n <= 26) return name + char(96 + n);
  return name + "z" + std::to_string(n);  // past "z" the letters run out
}

void wl3Dedupe(wtTileIn& t, std::vector<wsNode>& nodes) {
  if (t.detail() < 3) return;
  std::set<const wsMesh*> done;
  for (auto& n : nodes) {
    // A mesh shared by several nodes is welded once, in place, and all of them see the result.
    if (!n.Mesh || !done.insert(n.Mesh.get()).second || n.Mesh->P.empty() || !wl3MeshOK(*n.Mesh)) continue;
    weld_impl::weld(*n.Mesh);
  }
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
      // With materials 0 and 2 of three in use, newIdx becomes 0, -1, 1. Node indices outside the
      // list are left untouched.
      newIdx[i] = int64_t(kept.size());
      kept.push_back(mats[i]);
    }
  if (kept.size() == mats.size()) return {std::move(mats), std::move(nodes)};
  for (auto& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < mats.size()) n.Material = newIdx[size_t(n.Material)];
  return {std::move(kept), std::move(nodes)};
}

std::vector<wsNode> wl3SplitBig(wtTileIn& t, std::vector<wsNode> nodes) {
  if (t.detail() < 3) return nodes;
  std::vector<wsNode> out;
  out.reserve(nodes.size());
  bool cut = false;
  for (auto& node : nodes) {
    if (!node.Mesh || node.Static || node.Mesh->P.size() <= 65535 || !wl3MeshOK(*node.Mesh)) {
      out.push_back(std::move(node));
      continue;
    }
    cut = true;
    const wsMesh& m = *node.Mesh;
    std::shared_ptr<wsMesh> piece;
    std::unordered_map<uint32_t, uint32_t> copyOf;
    size_t count = 0;
    for (size_t tri = 0; tri + 2 < m.Idx.size(); tri += 3) {
      // Room for three new vertices is required even if the triangle reuses some, so no triangle
      // straddles two pieces. A piece holding 65532 still takes one; at 65533 the next begins.
      if (!piece || piece->P.size() + 3 > 65535) {
        piece = std::make_shared<wsMesh>(wl3PieceName(m.Name, ++count), 0);
        piece->Tan = m.Tan;
        // Vertex numbers restart in each piece, so old mappings would point into the previous one.
        copyOf.clear();
        // The node is copied, not moved: later pieces need it again, and it keeps the mesh behind
        // m alive.
        wsNode copy = node;
        copy.Mesh = piece;
        out.push_back(std::move(copy));
      }
      for (int c = 0; c < 3; ++c) {
        uint32_t i = m.Idx[tri + size_t(c)];
        auto [it, fresh] = copyOf.try_emplace(i, 0);
        if (fresh) it->second = uint32_t(piece->addVert(m.P[i], m.N[i], m.UV[i]));
        piece->Idx.push_back(it->second);
      }
    }
  }
  // Pieces are created with ID 0, so a cut renumbers all meshes.
  if (cut) wl3Renumber(out);
  return out;
}

}  // namespace ov::tile
