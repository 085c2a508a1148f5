/*
 * Checks the collision block by reading its bytes back through a separate parser and testing the
 * facts that must hold, rather than comparing with a stored block. Small hand-made meshes cover
 * the edge codes and the refusals, and a generated bumpy grid covers the tree and its chunks.
 * parse itself checks the constants, the padding and the total length, so each test that calls it
 * covers the layout too. A last test hands blocks to a script outside this program.
 */
#include "world/tile/kit/collision.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "world/tile/test_util.h"

namespace ov::tile {
namespace {

// A reader of the block that follows its layout field by field.
struct Block {
  uint32_t len = 0, V = 0, K = 0;
  std::vector<std::array<float, 3>> pos;
  std::vector<std::array<uint16_t, 3>> tris;
  // The header's six numbers; index 3 gives the number of nodes to read and index 5 the number of
  // chunk records.
  int32_t six[6]{};
  struct Node {
    uint16_t mn[3], mx[3];
    int32_t data;
  };
  std::vector<Node> nodes;
  struct Sub {
    int32_t root, size;
    uint16_t mn[3], mx[3];
  };
  std::vector<Sub> subs;
  struct Edge {
    uint8_t flag, zero;
    int16_t code[3];
  };
  std::vector<Edge> edges;
};
// Copies with memcpy because the fields need not be aligned within the string, and throws at the
// end of the block, so a short one fails the test instead of being read past its end. The value is
// taken in the host's byte order, which must be little-endian here.
template <class T>
T rd(const std::string& b, size_t& o) {
  T v;
  if (o + sizeof(T) > b.size()) throw std::runtime_error("cut short");
  std::memcpy(&v, b.data() + o, sizeof(T));
  o += sizeof(T);
  return v;
}
Block parse(const std::string& b) {
  Block k;
  size_t o = 0;
  EXPECT_EQ(b.substr(0, 2), "tm");
  o = 2;
  EXPECT_EQ(rd<uint16_t>(b, o), 3);
  k.len = rd<uint32_t>(b, o);
  k.V = rd<uint32_t>(b, o);
  uint32_t k3 = rd<uint32_t>(b, o);
  EXPECT_EQ(k3 % 3, 0u);
  k.K = k3 / 3;
  // The reads inside braces run from left to right, so x, y and z come out in file order; function
  // arguments would not promise that.
  for (uint32_t i = 0; i < k.V; ++i) k.pos.push_back({rd<float>(b, o), rd<float>(b, o), rd<float>(b, o)});
  for (uint32_t i = 0; i < k.K; ++i) k.tris.push_back({rd<uint16_t>(b, o), rd<uint16_t>(b, o), rd<uint16_t>(b, o)});
  while (o % 4) EXPECT_EQ(b[o++], 0);
  // The frame is stepped over, so its numbers are not tested here.
  o += 48;  // frame
  for (auto& s : k.six) s = rd<int32_t>(b, o);
  for (int32_t i = 0; i < k.six[3]; ++i) {
    Block::Node n;
    for (auto& v : n.mn) v = rd<uint16_t>(b, o);
    for (auto& v : n.mx) v = rd<uint16_t>(b, o);
    n.data = rd<int32_t>(b, o);
    k.nodes.push_back(n);
  }
  for (int32_t i = 0; i < k.six[5]; ++i) {
    Block::Sub s;
    s.root = rd<int32_t>(b, o);
    s.size = rd<int32_t>(b, o);
    for (auto& v : s.mn) v = rd<uint16_t>(b, o);
    for (auto& v : s.mx) v = rd<uint16_t>(b, o);
    k.subs.push_back(s);
  }
  EXPECT_EQ(rd<uint32_t>(b, o), 0u);
  EXPECT_EQ(rd<float>(b, o), 0.0001f);
  EXPECT_EQ(rd<float>(b, o), 1e-8f);
  EXPECT_EQ(rd<float>(b, o), 0.1f);
  EXPECT_EQ(rd<float>(b, o), 1e-8f);
  EXPECT_EQ(rd<uint32_t>(b, o), k.K);
  EXPECT_EQ(rd<uint32_t>(b, o), 1u);
  for (uint32_t i = 0; i < k.K; ++i) {
    Block::Edge e;
    e.flag = rd<uint8_t>(b, o);
    e.zero = rd<uint8_t>(b, o);
    for (auto& c : e.code) c = rd<int16_t>(b, o);
    k.edges.push_back(e);
  }
  EXPECT_EQ(rd<uint32_t>(b, o), 0u);
  // The cursor must stop exactly at the end, which shows that the counts and the section sizes
  // agree.
  EXPECT_EQ(o, b.size());
  EXPECT_EQ(k.len, b.size());
  return k;
}

// The normals and coordinates are constant fillers, since the block depends only on positions and
// indices.
wsMesh meshOf(std::vector<std::array<float, 3>> pts, std::vector<uint32_t> idx) {
  wsMesh m("m", 1);
  for (auto& p : pts) m.addVert(p, {0, 1, 0}, {0, 0});
  m.Idx = std::move(idx);
  return m;
}

TEST(CollisionBlock, SmallShapes) {
  // One triangle: the leaf, the zero node, one record for the root, three open edges.
  auto one = wsCollisionTM(meshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}));
  ASSERT_TRUE(one);
  auto b = parse(*one);
  EXPECT_EQ(b.V, 3u);
  EXPECT_EQ(b.K, 1u);
  EXPECT_EQ(std::vector<int32_t>(b.six, b.six + 6), (std::vector<int32_t>{1, 1, 0, 2, 0, 1}));
  ASSERT_EQ(b.nodes.size(), 2u);
  EXPECT_EQ(b.nodes[0].data, 0);
  EXPECT_EQ(b.nodes[1].data, 0);
  // The trailing node is all zero, unlike a real leaf, whose upper bounds are odd.
  for (int a = 0; a < 3; ++a) EXPECT_EQ(b.nodes[1].mx[a], 0);
  ASSERT_EQ(b.subs.size(), 1u);
  EXPECT_EQ(b.subs[0].root, 0);
  EXPECT_EQ(b.subs[0].size, 1);
  EXPECT_EQ(std::memcmp(b.subs[0].mn, b.nodes[0].mn, 6), 0);
  EXPECT_EQ(b.edges[0].flag, 0x40);
  for (auto c : b.edges[0].code) EXPECT_EQ(c, 0x7fff);

  struct Case {
    const char* what;
    wsMesh mesh;
    // A quarter turn is 8192, negative on an outside corner.
    int16_t shared;  // code of the shared edge on both triangles
    bool flag;
  } cases[] = {
      // Flat square: both face up.
      {"flat square", meshOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {0, 1, 2, 0, 2, 3}), 0, false},
      // Box edge along z at x = 1, y = 1: the top faces +y, the side faces +x.
      {"outside corner", meshOf({{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}}, {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5}),
       -8192, true},
      // The floor y = 0 and a wall x = 1 facing -x, meeting in the room's corner.
      {"inside corner", meshOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}}, {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5}),
       8192, false},
  };
  for (auto& c : cases) {
    auto blk = wsCollisionTM(c.mesh);
    ASSERT_TRUE(blk) << c.what;
    auto k = parse(*blk);
    // Every edge shared by two triangles must carry the expected code; the rest are open.
    std::map<std::pair<int, int>, int> uses;
    // Counts the triangles on each edge with its points in ascending order, because neighbours may
    // run along it in opposite directions.
    for (auto& t : k.tris)
      for (int e = 0; e < 3; ++e) ++uses[{std::min(t[e], t[(e + 1) % 3]), std::max(t[e], t[(e + 1) % 3])}];
    // Counts fold edges once per triangle side, so a single fold must give 2 and the flat square
    // 0. Without the count, a block whose codes were all zero would pass the loop.
    int folds = 0;
    for (size_t t = 0; t < k.K; ++t)
      for (int e = 0; e < 3; ++e) {
        int a = k.tris[t][e], bb = k.tris[t][(e + 1) % 3];
        bool inner = uses[{std::min(a, bb), std::max(a, bb)}] > 1;
        int16_t code = k.edges[t].code[e];
        bool bit = (k.edges[t].flag >> e) & 1;
        if (!inner) {
          EXPECT_EQ(code, 0x7fff) << c.what;
          EXPECT_FALSE(bit) << c.what;
        } else if (code == 0) {
          EXPECT_FALSE(bit) << c.what;  // an in-plane diagonal
        } else {
          ++folds;
          EXPECT_EQ(code, c.shared) << c.what << " tri " << t << " edge " << e;
          EXPECT_EQ(bit, c.flag) << c.what;
        }
      }
    EXPECT_EQ(folds, c.shared == 0 ? 0 : 2) << c.what << ": the fold edge, seen from both sides";
  }
}

TEST(CollisionBlock, NoBlock) {
  // The 65536 vertices lie on just 15 places, 3 × 5, so the refusal must come from the vertex
  // count before welding.
  std::vector<std::array<float, 3>> many(65536, {0, 0, 0});
  for (size_t i = 0; i < many.size(); ++i) many[i] = {float(i % 3), 0, float(i % 5)};
  struct Case {
    const char* what;
    wsMesh mesh;
  } cases[] = {
      {"no whole triangle", meshOf({{0, 0, 0}, {1, 0, 0}}, {0, 1})},
      {"every triangle repeats a corner after welding", meshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 1, 2, 2, 1, 0})},
      {"65536 vertices", meshOf(many, {0, 1, 2})},
      {"a NaN position", meshOf({{0, 0, 0}, {1, 0, 0}, {0, std::nanf(""), 1}}, {0, 1, 2})},
      {"an infinite position", meshOf({{0, 0, 0}, {1, 0, 0}, {0, std::numeric_limits<float>::infinity(), 1}}, {0, 1, 2})},
      {"an index past the vertices", meshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3})},
  };
  for (auto& c : cases) EXPECT_FALSE(wsCollisionTM(c.mesh)) << c.what;
  // One vertex fewer is accepted. The triangle's corners (0, 0, 0), (1, 0, 1) and (2, 0, 2) lie on
  // a line, but the block asks only for distinct corners, not for area.
  many.resize(65535);
  EXPECT_TRUE(wsCollisionTM(meshOf(many, {0, 1, 2}))) << "65535 vertices";
}

// A bumpy grid of n × n quads, every vertex emitted once per triangle (welding joins them).
wsMesh grid(int n, bool normalsDiffer) {
  wsMesh m("g", 1);
  // The height depends only on the grid point, so triangles that meet there compute identical
  // floats and can be welded.
  auto h = [](int x, int z) { return float(std::sin(x * 0.7) * std::cos(z * 0.3)); };
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      std::array<float, 3> p[4] = {{float(x), h(x, z), float(z)}, {float(x), h(x, z + 1), float(z + 1)},
                                   {float(x + 1), h(x + 1, z + 1), float(z + 1)}, {float(x + 1), h(x + 1, z), float(z)}};
      int order[6] = {0, 1, 2, 0, 2, 3};
      for (int k = 0; k < 6; ++k) {
        // Gives the six corners of a quad different normals, so a weld that compared normals would
        // leave too many points.
        float ny = normalsDiffer ? float(k) : 1.f;
        m.Idx.push_back(uint32_t(m.addVert(p[order[k]], {0, ny, 0}, {float(k), 0})));
      }
    }
  return m;
}

TEST(CollisionBlock, TreeBoxesAndRecordsOfABigMesh) {
  auto m = grid(20, true);  // 800 triangles
  auto blk = wsCollisionTM(m);
  ASSERT_TRUE(blk);
  auto k = parse(*blk);
  EXPECT_EQ(k.V, 21u * 21u) << "positions weld whatever their normals and coordinates";
  EXPECT_EQ(k.K, 800u);
  // 800 leaves, 799 inner nodes and the trailing zero node.
  ASSERT_EQ(k.nodes.size(), 1600u);
  // Leaves cover every triangle once, boxes are even/odd, parents contain children.
  std::vector<int> seen(k.K, 0);
  // Stops before the trailing node, whose data of 0 would count as a second leaf for triangle 0.
  for (size_t i = 0; i + 1 < k.nodes.size(); ++i) {
    auto& n = k.nodes[i];
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(n.mn[a] % 2, 0);
      EXPECT_EQ(n.mx[a] % 2, 1);
      EXPECT_GT(n.mx[a], n.mn[a]);
    }
    if (n.data >= 0) {
      ++seen[size_t(n.data)];
    } else {
      // The left child directly follows its parent, and the right one starts after the left
      // subtree, whose length is 1 for a leaf and -data otherwise.
      size_t l = i + 1, r = l + size_t(k.nodes[l].data >= 0 ? 1 : -k.nodes[l].data);
      // The right child must still lie within the parent's own range of nodes; past it the box
      // checks would read an unrelated node.
      ASSERT_LT(r, i + size_t(-n.data));
      for (size_t c : {l, r})
        for (int a = 0; a < 3; ++a) {
          EXPECT_LE(n.mn[a], k.nodes[c].mn[a]);
          EXPECT_GE(n.mx[a], k.nodes[c].mx[a]);
        }
    }
  }
  for (int s : seen) EXPECT_EQ(s, 1);
  // Chunk records: each of at most 128 nodes, together covering every leaf once.
  ASSERT_GT(k.subs.size(), 1u);
  std::vector<int> byRecord(k.K, 0);
  for (auto& s : k.subs) {
    EXPECT_LE(s.size, 128);
    // A chunk's nodes are contiguous in preorder, so a plain range from its root visits the whole
    // subtree. Inner nodes above the chunks belong to none and are not counted.
    for (int32_t i = s.root; i < s.root + s.size; ++i)
      if (k.nodes[size_t(i)].data >= 0) ++byRecord[size_t(k.nodes[size_t(i)].data)];
  }
  for (int s : byRecord) EXPECT_EQ(s, 1);
  // The same bytes on a second run.
  EXPECT_EQ(*wsCollisionTM(m), *blk);
}

TEST(CollisionBlock, SolidMeshesUseTheirTwinWhenMarked) {
  auto m = grid(10, false);
  EXPECT_FALSE(wsSolidTM(m)) << "not solid";
  m.Solid = true;
  // Without ColSimple the block comes from the mesh's own triangles.
  EXPECT_EQ(wsSolidTM(m), wsCollisionTM(m));
  m.ColSimple = true;
  auto blk = wsSolidTM(m);
  // The call must leave the twin in the mesh; building a block from it directly must then give the
  // same bytes.
  ASSERT_TRUE(m.col);
  EXPECT_EQ(blk, wsCollisionTM(*m.col));
}

// The independent Python reader checks the same facts from the bytes alone.
TEST(CollisionBlock, PythonReaderAgrees) {
  if (!testutil::haveTool("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  testutil::TempDir d;
  // 25 × 25 quads make 1250 triangles, enough for several chunks, while the single triangle below
  // covers the case of one.
  auto m = grid(25, true);
  testutil::writeBytes(d / "big.tm", *wsCollisionTM(m));
  testutil::writeBytes(d / "one.tm", *wsCollisionTM(meshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2})));
  auto r = testutil::runCmd("/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/tm_block_check.py " + (d / "big.tm").string() + " " +
                            (d / "one.tm").string());
  // The script reports success by exit status 0; its output is shown when it fails.
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
}  // namespace ov::tile
