/*
 * Runs the vertex weld, the unused-material drop and the big-mesh split on hand-made lists and
 * compares the exact indices, names and numbers that come out. The passes do their work only from
 * detail 3 up, so the first three tests use a detail 3 tile and end with a detail 2 tile that must
 * come through untouched. The split tests build their meshes with one generator whose vertices
 * carry their own index as x, which lets a piece be traced back to the stretch it was cut from.
 * The last test sets the worker count for the whole process and puts it back to 0 after each run.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/size_test_util.h"

namespace ov::tile {
namespace {
using testutil::nodeOf;
using testutil::tileAt;

TEST(Weld, KeysAndSharing) {
  auto t3 = tileAt(3);
  auto m = std::make_shared<wsMesh>("m", 1);
  m->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  m->addVert({-0.0f, 0, 0}, {0, 1, 0}, {0, 0});  // same as 0: -0 equals +0
  m->addVert({0, 0, 0}, {1, 0, 0}, {0, 0});      // other normal: stays apart
  m->addVert({1, 0, 0}, {0, 1, 0}, {0, 0});
  m->addVert({std::nanf(""), 0, 0}, {0, 1, 0}, {0, 0});
  m->addVert({std::nanf(""), 0, 0}, {0, 1, 0}, {0, 0});  // NaN never matches
  // Old vertices 0 to 5 become 0, 0, 1, 2, 3, 4: the second shares the first one's slot and the
  // rest move down by one. The first triangle 0, 1, 3 thus turns into 0, 0, 2.
  m->Idx = {0, 1, 3, 2, 3, 4, 5, 4, 3};
  // Two nodes share one mesh. The weld collects distinct mesh pointers, so the mesh is handled by
  // one task and both nodes see the result.
  std::vector<wsNode> nodes{nodeOf(m), nodeOf(m)};
  wl3Dedupe(t3, nodes);
  EXPECT_EQ(m->P.size(), 5u);
  EXPECT_EQ(m->Idx, (std::vector<uint32_t>{0, 0, 2, 1, 2, 3, 4, 3, 2})) << "the collapsed triangle stays";
  EXPECT_EQ(nodes[1].Mesh->P.size(), 5u);
  // All distinct: the lists stay the very same.
  auto d = std::make_shared<wsMesh>("d", 1);
  for (int i = 0; i < 4; ++i) d->addVert({float(i), 0, 0}, {0, 1, 0}, {0, 0});
  d->Idx = {0, 1, 2, 1, 2, 3};
  // A full copy, since the weld works in place and would change the only other record of the
  // lists.
  auto before = *d;
  std::vector<wsNode> one{nodeOf(d)};
  wl3Dedupe(t3, one);
  EXPECT_EQ(d->P, before.P);
  EXPECT_EQ(d->Idx, before.Idx);
  // Below detail 3 nothing changes.
  auto e = std::make_shared<wsMesh>("e", 1);
  e->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  e->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  std::vector<wsNode> low{nodeOf(e)};
  auto t2 = tileAt(2);
  wl3Dedupe(t2, low);
  EXPECT_EQ(e->P.size(), 2u);
}

TEST(DropUnusedMats, DropsAndRemaps) {
  auto t3 = tileAt(3);
  std::vector<wsMaterial> mats(4);
  for (int i = 0; i < 4; ++i) mats[size_t(i)].Name = "m" + std::to_string(i);
  // The nodes carry no mesh: the material pass reads and writes only their material index.
  auto node = [](int64_t mat) {
    wsNode n;
    n.Material = mat;
    return n;
  };
  auto [all, n1] = wl3DropUnusedMats(t3, mats, {node(0), node(1), node(2), node(3)});
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(n1[3].Material, 3);
  // Materials 1 and 3 are used and keep their relative order, so 1 becomes 0 and 3 becomes 1.
  // Naming 3 twice still keeps it once.
  auto [some, n2] = wl3DropUnusedMats(t3, mats, {node(3), node(1), node(3)});
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0].Name, "m1");
  EXPECT_EQ(some[1].Name, "m3");
  EXPECT_EQ(n2[0].Material, 1);
  EXPECT_EQ(n2[1].Material, 0);
  auto t2 = tileAt(2);
  EXPECT_EQ(wl3DropUnusedMats(t2, mats, {node(3)}).first.size(), 4u);
}

// A rendered mesh of `verts` vertices whose triangles use the first `used` of them.
std::shared_ptr<wsMesh> wide(const std::string& name, size_t verts, size_t used) {
  auto m = std::make_shared<wsMesh>(name, 7);
  // x holds the vertex index, so no two vertices are equal and a piece's contents can be told from
  // its coordinates.
  for (size_t i = 0; i < verts; ++i) m->addVert({float(i), 0, 0}, {0, 1, 0}, {0, float(i)});
  for (size_t i = 0; i + 2 < used; i += 3) m->Idx.insert(m->Idx.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
  // When the count is no multiple of 3, one more triangle reaches back over vertices already used.
  // For 65536 the loop ends with vertex 65534, and this adds 65533, 65534, 65535.
  if (used % 3) m->Idx.insert(m->Idx.end(), {uint32_t(used - 3), uint32_t(used - 2), uint32_t(used - 1)});
  return m;
}

TEST(SplitBig, PiecesAndNumbers) {
  auto t3 = tileAt(3);
  struct Case {
    const char* what;
    size_t verts, used;
    std::vector<std::string> names;
    std::vector<size_t> sizes;
  } cases[] = {
      {"65535 stays whole", 65535, 65535, {"w"}, {65535}},
      {"65536 cut in two", 65536, 65536, {"w", "wb"}, {65535, 3}},
      {"70000 of which 1000 used", 70000, 999, {"w"}, {999}},
      {"27 pieces", 65535 * 26 + 3, 65535 * 26 + 3, {}, {}},
  };
  for (auto& c : cases) {
    auto other = std::make_shared<wsMesh>("o", 3);
    auto m = wide("w", c.verts, c.used);
    m->Tan = true;
    auto n = nodeOf(m, false);
    n.Hidden = true;
    // The big mesh sits between a small one and a static one, so the loops below look at
    // everything but the first and last node.
    auto out = wl3SplitBig(t3, {nodeOf(other, false), n, nodeOf(wide("s", 70000, 70000), true)});
    ASSERT_GE(out.size(), 3u) << c.what;
    EXPECT_EQ(out.back().Mesh->P.size(), 70000u) << c.what << ": static meshes are the solid split's";
    if (c.names.empty()) {
      // 27 pieces and the two neighbours. Piece n lands at index n, so index 26 is "wz" and 27 is
      // "wz27".
      ASSERT_EQ(out.size(), 29u);
      EXPECT_EQ(out[26].Mesh->Name, "wz");
      EXPECT_EQ(out[27].Mesh->Name, "wz27");
      continue;
    }
    std::vector<std::string> names;
    std::vector<size_t> sizes;
    for (size_t i = 1; i + 1 < out.size(); ++i) {
      names.push_back(out[i].Mesh->Name);
      sizes.push_back(out[i].Mesh->P.size());
      EXPECT_TRUE(out[i].Hidden);
      EXPECT_EQ(out[i].ClipDist, 700);
      EXPECT_TRUE(out[i].Mesh->Tan);
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(sizes, c.sizes) << c.what;
    if (c.verts == 65535) {
      EXPECT_EQ(out[1].Mesh, m) << "not cut: the same mesh";
      EXPECT_EQ(other->ID, 3) << "no cut, no renumbering";
    } else {
      // Once anything was cut, the whole list is renumbered from 1, the untouched neighbours
      // included, even when the cut gave a single piece.
      for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].Mesh->ID, int64_t(i + 1)) << c.what;
    }
  }
  auto t2 = tileAt(2);
  EXPECT_EQ(wl3SplitBig(t2, {nodeOf(wide("w", 70000, 70000), false)}).size(), 1u);
}

// Several big meshes are cut side by side: on four workers the nodes come out as on one,
// each mesh's pieces in place of its node and in order.
TEST(SplitBig, SeveralMeshesOnWorkersAsOnOne) {
  auto t3 = tileAt(3);
  auto run = [&](int workers) {
    wtSetWorkers(workers);
    std::vector<wsNode> in;
    // Sizes 65536, 105536, 145536, 185536 and 225536 give 2, 2, 3, 3 and 4 pieces, each mesh
    // followed by an empty one that must keep its place.
    for (int k = 0; k < 5; ++k) {
      in.push_back(nodeOf(wide("b" + std::to_string(k), 65536 + 40000 * size_t(k), 65536 + 40000 * size_t(k)), false));
      in.push_back(nodeOf(std::make_shared<wsMesh>("o" + std::to_string(k), 3), false));
    }
    auto out = wl3SplitBig(t3, std::move(in));
    wtSetWorkers(0);
    std::vector<std::string> got;
    for (auto& n : out) {
      const wsMesh& m = *n.Mesh;
      // The last vertex's x tells where in the source mesh the piece ends; the empty meshes have
      // no vertex to read.
      const int64_t lastX = m.P.empty() ? 0 : int64_t(m.P.back()[0]);
      got.push_back(m.Name + " " + std::to_string(m.ID) + " " + std::to_string(m.P.size()) + " " +
                    std::to_string(m.Idx.size()) + " " + std::to_string(lastX));
    }
    return got;
  };
  const auto one = run(1);
  EXPECT_EQ(one.size(), 2u + 2 + 3 + 3 + 4 + 5);
  EXPECT_EQ(one[0], "b0 1 65535 65535 65534");
  EXPECT_EQ(run(4), one);
}

}  // namespace
}  // namespace ov::tile
