// The texture size passes: the two night-glow materials merge onto one tiny palette,
// and the sign and name atlases shrink to the regions the tile's meshes use.
#include <algorithm>
#include <cmath>
#include <set>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/kit/tile_files.h"

namespace ov::tile {
namespace litatlas_impl {

// The index is the cell number that cellOf returns. Entries 0 and 1 are starting values:
// wl3LitMerge replaces them with colours taken from the lamp and window pictures when these take
// part. Entries 8, 9 and 10 are the green, amber and red that cellOf picks for the lamp sheet's
// lens cells, so reordering the table means changing cellOf too.
constexpr uint8_t kPalette[16][3] = {{255, 226, 170}, {255, 206, 128}, {222, 232, 255}, {96, 140, 255},
                                     {214, 150, 84},  {255, 44, 64},   {255, 70, 200},  {50, 230, 255},
                                     {70, 255, 120},  {255, 176, 40},  {255, 46, 36},   {50, 255, 90},
                                     {70, 100, 255},  {255, 210, 140}, {255, 128, 24},  {255, 246, 226}};

// wl3AtlasPack visits these in this order, and a failed write ends the pass, so a later name
// depends on the writes before it.
constexpr const char* kAtlases[] = {"signs_atlas", "names3_atlas", "hwy3_atlas",  "brd3_atlas",
                                    "strip3_atlas", "shopnames3",  "shopnames3p"};

// Above this many triangles the all-pairs join would cost too much: the atlas stays whole.
constexpr size_t kMaxPackTris = 20000;

// A u from 2 to 3 names a palette cell directly: 2.53125 gives 0.53125 * 16 = 8.5, so cell 8. The
// threshold of 1.99 lets values just under 2 count as cell 0, and the clamp sends 9.0, which works
// out at 112, to cell 15. Smaller values are ordinary picture coordinates, where a window mesh
// takes cell 1 and a lamp mesh is matched against the lens centres.
int cellOf(float u, float v, bool window) {
  if (u >= 1.99f) {
    double c = std::floor((double(u) - 2.0) * 16.0);
    return int(std::clamp(c, 0.0, 15.0));
  }
  if (window) return 1;
  // The red, amber and green cells of the 2 × 2 lit-lamp sheet keep their colours.
  auto near = [&](double cu, double cv) { return std::abs(u - cu) <= 0.01 && std::abs(v - cv) <= 0.01; };
  if (near(0.75, 0.25)) return 10;
  if (near(0.25, 0.75)) return 9;
  if (near(0.75, 0.75)) return 8;
  return 0;
}

// Mean of the top-left quarter: the warm-white cell of the lit-lamp sheet.
std::array<uint8_t, 3> meanOfQuarter(const ddsImage& p) {
  ddsImage q(std::max(1, p.W / 2), std::max(1, p.H / 2));
  for (int y = 0; y < q.H; ++y)
    for (int x = 0; x < q.W; ++x)
      if (x < p.W && y < p.H) std::copy(p.at(x, y), p.at(x, y) + 4, q.at(x, y));
  return wl3MeanColour(q);
}

// Returns -1 when no material has the texture. With duplicates the last one wins, and the earlier
// ones take no part in the merge.
int64_t lastWithTexture(const std::vector<wsMaterial>& mats, const std::string& tex) {
  int64_t at = -1;
  for (size_t i = 0; i < mats.size(); ++i)
    if (mats[i].Texture == tex) at = int64_t(i);
  return at;
}

int64_t lastNodeNamed(const std::vector<wsNode>& nodes, const std::string& name) {
  int64_t at = -1;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].Mesh && nodes[i].Mesh->Name == name) at = int64_t(i);
  return at;
}

// 18 becomes 20 and 20 stays 20. Groups therefore start on multiples of 4, the block size of the
// BC formats, and two of them never share a block.
int roundUp4(int v) { return (v + 3) / 4 * 4; }

// A pixel box with x1 and y1 exclusive, so a width is x1 - x0 and boxes that merely touch do not
// overlap.
struct Rect {
  int x0, y0, x1, y1;
};

}  // namespace litatlas_impl

// An empty picture is not opaque, and neither is one whose buffer ends before its last row does:
// the index is checked against Size before the read.
bool wl3Opaque(const ddsView& p) {
  if (!p.Pix || p.W <= 0 || p.H <= 0) return false;
  for (int y = 0; y < p.H; ++y) {
    size_t row = size_t(y) * p.Stride;
    for (int x = 0; x < p.W; ++x) {
      size_t a = row + size_t(x) * 4 + 3;
      if (a >= p.Size || p.Pix[a] != 255) return false;
    }
  }
  return true;
}

// Alpha is ignored and the mean is rounded to nearest by adding 0.5. A picture without pixels
// gives white instead of a division by zero.
std::array<uint8_t, 3> wl3MeanColour(const ddsImage& p) {
  uint64_t sum[3] = {0, 0, 0}, count = 0;
  for (size_t i = 0; i + 4 <= p.Pix.size(); i += 4, ++count)
    for (int c = 0; c < 3; ++c) sum[c] += p.Pix[i + size_t(c)];
  if (count == 0) return {255, 255, 255};
  std::array<uint8_t, 3> out{};
  for (int c = 0; c < 3; ++c) out[size_t(c)] = uint8_t(double(sum[c]) / double(count) + 0.5);
  return out;
}

wtMatsNodes wl3LitMerge(wtTileIn& t, const fs::path& dir, wtTexTable& texs, std::vector<wsMaterial> mats,
                        std::vector<wsNode> nodes) {
  using namespace litatlas_impl;
  if (t.detail() < 3) return {std::move(mats), std::move(nodes)};
  int64_t e = lastWithTexture(mats, "lamp_lit.dds"), f = lastWithTexture(mats, "window_lit.dds");
  bool eIn = e >= 0 && texs.count("lamp_lit") && mats[size_t(e)].Glow == "lamp_lit.dds";
  bool fIn = f >= 0 && texs.count("window_lit") && mats[size_t(f)].Glow == "window_lit.dds";
  // The merged material has a single Spec, so when the two differ the lamp material goes on alone
  // and the window one keeps its texture.
  if (eIn && fIn && mats[size_t(e)].Spec != mats[size_t(f)].Spec) fIn = false;
  if (!eIn && !fIn) return {std::move(mats), std::move(nodes)};

  uint8_t pal[16][3];
  std::copy(&kPalette[0][0], &kPalette[0][0] + 48, &pal[0][0]);
  if (eIn) {
    auto c = litatlas_impl::meanOfQuarter(texs["lamp_lit"]);
    std::copy(c.begin(), c.end(), pal[0]);
  }
  if (fIn) {
    auto c = wl3MeanColour(texs["window_lit"]);
    std::copy(c.begin(), c.end(), pal[1]);
  }
  // A cell is 8 pixels wide, two whole 4 × 4 blocks, so BC1 never mixes two palette colours in one
  // block.
  ddsImage lit(128, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 128; ++x) {
      uint8_t* px = lit.at(x, y);
      std::copy(pal[x / 8], pal[x / 8] + 3, px);
      px[3] = 255;
    }
  // The file is written before any material, node or coordinate changes, so a failed write can
  // hand back the input lists as they came.
  try {
    wtWriteFile(dir / "lit3.dds", encodeDDSBC1(lit));
  } catch (const std::exception&) {
    return {std::move(mats), std::move(nodes)};  // the glow keeps its own two materials
  }
  int64_t m = eIn ? e : f;
  // Nodes may share a mesh, and its coordinates must be converted once: a u of 2.53125 becomes
  // 0.53125, which a second round would read as an ordinary picture coordinate and send to another
  // cell.
  std::set<const wsMesh*> met;
  for (auto& n : nodes) {
    bool isE = eIn && n.Material == e, isF = fIn && n.Material == f;
    if (!isE && !isF) continue;
    if (n.Mesh && met.insert(n.Mesh.get()).second)
      for (auto& uv : n.Mesh->UV) uv = {float((cellOf(uv[0], uv[1], isF) + 0.5) * 0.0625), 0.5f};
    n.Material = m;
  }
  mats[size_t(m)].Texture = mats[size_t(m)].Glow = "lit3.dds";

  // One glow shape instead of two. Joined only when both draw with the merged material,
  // so window glow never takes a material that was not made for it.
  int64_t li = lastNodeNamed(nodes, "lampsLit"), wi = lastNodeNamed(nodes, "windowsLit");
  if (li >= 0 && wi >= 0) {
    // The joined mesh must stay within 65535 vertices. L and W refer into the vector, so the erase
    // comes after their last use.
    wsNode &L = nodes[size_t(li)], &W = nodes[size_t(wi)];
    if (L.Hidden && W.Hidden && L.Mesh != W.Mesh && L.Material == W.Material &&
        L.Mesh->P.size() + W.Mesh->P.size() <= 65535 && wl3MeshOK(*L.Mesh) && wl3MeshOK(*W.Mesh)) {
      wsAppend(*L.Mesh, *W.Mesh);
      L.ClipDist = std::max(L.ClipDist, W.ClipDist);
      L.Shadows = L.Shadows || W.Shadows;
      nodes.erase(nodes.begin() + wi);
    }
  }
  // No node points at entry f any more, since the loop above moved them to e. Indices above f drop
  // by one to follow the shorter list: with f = 2, a node on material 3 goes to 2.
  if (eIn && fIn) {
    mats.erase(mats.begin() + f);
    for (auto& n : nodes)
      if (n.Material > f) --n.Material;
  }
  return {std::move(mats), std::move(nodes)};
}

// Gives each triangle a padded pixel box, joins overlapping boxes into groups and sets the groups
// on shelves in a picture of the same width and fewer rows. An empty result means nothing to pack
// or no rows saved. The meshes stay untouched until the caller runs remap, and their indices must
// be in range already.
wl3Packed wl3Pack(const ddsImage& src, const std::vector<std::shared_ptr<wsMesh>>& meshes) {
  using namespace litatlas_impl;
  const int W = src.W, H = src.H;
  if (W <= 0 || H <= 0 || src.Pix.size() < size_t(W) * size_t(H) * 4) return {};
  struct Ref {
    wsMesh* mesh;
    size_t first;
  };
  std::vector<Ref> refs;
  std::vector<Rect> rect;
  for (auto& m : meshes)
    for (size_t i = 0; i + 2 < m->Idx.size(); i += 3) {
      // Starting from the opposite edges keeps the box from coming out empty when a triangle lies
      // wholly in the slack outside the picture: left of it, x1 stays 0 and the padding makes the
      // box 0..4. The 4 pixels of padding also keep neighbouring texels for filtering, so 100..300
      // becomes 96..304.
      double x0 = W, y0 = H, x1 = 0, y1 = 0;
      for (int c = 0; c < 3; ++c) {
        const auto& uv = m->UV[m->Idx[i + size_t(c)]];
        double x = double(uv[0]) * W, y = double(uv[1]) * H;
        x0 = std::min(x0, std::floor(x));
        y0 = std::min(y0, std::floor(y));
        x1 = std::max(x1, std::ceil(x));
        y1 = std::max(y1, std::ceil(y));
      }
      // The coordinates were checked to lie within the picture (give or take a little).
      rect.push_back({int(std::max(x0 - 4, 0.0)), int(std::max(y0 - 4, 0.0)), int(std::min(x1 + 4, double(W))),
                      int(std::min(y1 + 4, double(H)))});
      refs.push_back({m.get(), i});
    }
  if (refs.empty()) return {};
  // A union-find over triangles, indexed like refs and rect. Only a root's box counts, as it
  // covers its whole group.
  std::vector<size_t> parent(refs.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto find = [&](size_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  // A grown box can reach one it missed earlier, so passes repeat until none joins. Afterwards the
  // groups are disjoint, and triangles sharing a vertex are in one group because their padded
  // boxes overlap there.
  for (bool joined = true; joined;) {
    joined = false;
    std::vector<size_t> roots;
    for (size_t i = 0; i < parent.size(); ++i)
      if (parent[i] == i) roots.push_back(i);
    for (size_t i = 0; i < roots.size(); ++i)
      for (size_t k = i + 1; k < roots.size(); ++k) {
        size_t ra = find(roots[i]), rb = find(roots[k]);
        if (ra == rb) continue;
        Rect &a = rect[ra], &b = rect[rb];
        if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
          a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
          parent[rb] = ra;
          joined = true;
        }
      }
  }
  std::vector<size_t> groups;
  for (size_t i = 0; i < parent.size(); ++i)
    if (parent[i] == i) groups.push_back(i);
  // Tall groups first, so that a shelf holds groups of similar height. Ties keep triangle order,
  // which makes the layout repeatable.
  std::stable_sort(groups.begin(), groups.end(), [&](size_t a, size_t b) {
    return rect[a].y1 - rect[a].y0 > rect[b].y1 - rect[b].y0;
  });
  std::vector<std::array<int, 2>> place(refs.size(), {0, 0});
  int x = 0, y = 0, shelf = 0;
  for (size_t g : groups) {
    int w = rect[g].x1 - rect[g].x0, h = rect[g].y1 - rect[g].y0;
    if (w > W) return {};
    // The test uses the unrounded width, so a group may end exactly at the right edge even where
    // its rounded width would not fit.
    if (x + w > W) {
      y += shelf;
      x = shelf = 0;
    }
    place[g] = {x, y};
    x += roundUp4(w);
    shelf = std::max(shelf, roundUp4(h));
  }
  // The height is 4 doubled until the shelves fit: 60 rows give 64, 68 give 128. If that does not
  // come out below H there is nothing to gain.
  int PH = 4;
  while (PH < y + shelf) PH *= 2;
  if (PH >= H) return {};
  ddsImage out(W, PH);
  // For an opaque source the gaps take its first pixel, so the packed picture is opaque as well
  // and wl3AtlasPack can choose the opaque encoder.
  if (wl3Opaque(src))
    for (size_t i = 0; i < out.Pix.size(); i += 4) std::copy(src.Pix.begin(), src.Pix.begin() + 4, out.Pix.begin() + std::ptrdiff_t(i));
  for (size_t g : groups) {
    const Rect& r = rect[g];
    for (int row = r.y0; row < r.y1; ++row)
      std::copy(src.at(r.x0, row), src.at(r.x0, row) + size_t(r.x1 - r.x0) * 4, out.at(place[g][0], place[g][1] + row - r.y0));
  }
  wl3Packed res;
  res.pic = std::move(out);
  // The closure holds plain mesh pointers and triangle positions, so the meshes must outlive it
  // with their indices unchanged. Run it once: a second call would shift the shifted coordinates
  // again.
  res.remap = [refs = std::move(refs), rect = std::move(rect), place = std::move(place), parent = std::move(parent), W, H,
               PH]() mutable {
    struct Seen {
      std::vector<int64_t> group;  // per vertex: the group that mapped it, -1 for none
      std::vector<std::array<float, 2>> before;
    };
    std::vector<std::pair<wsMesh*, Seen>> seen;  // few meshes: a list keeps the order plain
    for (auto& ref : refs) {
      wsMesh& m = *ref.mesh;
      auto it = std::find_if(seen.begin(), seen.end(), [&](auto& s) { return s.first == &m; });
      if (it == seen.end()) {
        seen.push_back({&m, Seen{std::vector<int64_t>(m.P.size(), -1), m.UV}});
        it = seen.end() - 1;
      }
      Seen& s = it->second;
      size_t tri = size_t(&ref - refs.data());
      size_t root = tri;
      while (parent[root] != root) root = parent[root];
      const Rect& r = rect[root];
      auto [tx, ty] = place[root];
      for (int c = 0; c < 3; ++c) {
        uint32_t& idx = m.Idx[ref.first + size_t(c)];
        if (s.group[idx] == int64_t(root)) continue;
        // Another group has already moved this vertex, so the triangle gets a copy made from the
        // original coordinates. Both lists in Seen grow with the mesh to stay parallel to its
        // vertices.
        if (s.group[idx] >= 0) {
          auto uv = s.before[idx];
          idx = uint32_t(m.addVert(m.P[idx], m.N[idx], uv));
          s.group.push_back(-1);
          s.before.push_back(uv);
        }
        s.group[idx] = int64_t(root);
        auto uv = s.before[idx];
        // Shift by the group's move, then scale v to the new height. With a box at (96, 36) placed
        // at (0, 0), pixel (100, 40) becomes 4 / W and 4 / PH.
        m.UV[idx] = {float((tx + double(uv[0]) * W - r.x0) / W), float((ty + double(uv[1]) * H - r.y0) / PH)};
      }
    }
  };
  return res;
}

void wl3AtlasPack(wtTileIn& t, const fs::path& dir, wtTexTable& texs, std::vector<wsMaterial>& mats,
                  std::vector<wsNode>& nodes) {
  using namespace litatlas_impl;
  if (t.detail() < 3) return;
  for (const char* name : kAtlases) {
    auto pic = texs.find(name);
    if (pic == texs.end() || !wl3FlipSet().count(name)) continue;
    const std::string file = std::string(name) + ".dds";
    std::set<int64_t> S;
    bool other = false;
    for (size_t i = 0; i < mats.size(); ++i) {
      if (mats[i].Texture == file) S.insert(int64_t(i));
      // Packing moves the coordinates of meshes in S alone, so a material using the file in
      // another slot would read the wrong place.
      if (mats[i].Glow == file || mats[i].Gloss == file || mats[i].Normal == file) other = true;
    }
    if (other || S.empty()) continue;
    std::vector<std::shared_ptr<wsMesh>> meshes;
    std::set<const wsMesh*> met;
    size_t tris = 0;
    bool bad = false;
    for (auto& n : nodes) {
      if (!n.Mesh || !S.count(n.Material) || !met.insert(n.Mesh.get()).second) continue;
      if (!wl3MeshOK(*n.Mesh)) bad = true;
      for (auto& uv : n.Mesh->UV)
        if (!(uv[0] >= -0.001f && uv[0] <= 1.001f && uv[1] >= -0.001f && uv[1] <= 1.001f)) bad = true;
      tris += n.Mesh->Idx.size() / 3;
      meshes.push_back(n.Mesh);
    }
    if (meshes.empty() || bad || tris > kMaxPackTris) continue;
    auto packed = wl3Pack(pic->second, meshes);
    if (!packed.pic) continue;
    auto flipped = wtWrittenRows(name, true, *packed.pic);
    try {
      wtWriteFile(dir / file, wl3Opaque(flipped) ? wl3EncodeOpaque(name, flipped) : encodeDDS(flipped));
    } catch (const std::exception&) {
      return;  // this atlas keeps its file and coordinates; the rest are not visited
    }
    // Coordinates move only once the smaller file is on disk, so the two always match.
    packed.remap();
  }
}

}  // namespace ov::tile
