#include "world/tile/kit/mesh_pieces.h"

#include <cmath>
#include <gtest/gtest.h>

namespace ov::tile {
namespace {

wsMesh meshOf(std::vector<std::array<float, 3>> P, std::vector<std::array<float, 2>> UV, std::vector<uint32_t> idx) {
  wsMesh m;
  for (size_t i = 0; i < P.size(); i++) m.addVert(P[i], {0, 1, 0}, i < UV.size() ? UV[i] : std::array<float, 2>{0, 0});
  m.Idx = std::move(idx);
  return m;
}

TEST(M3Comps, PiecesNumberedByLowestVertex) {
  struct Case {
    size_t verts;
    std::vector<uint32_t> idx;
    std::vector<int> comp;
    int n;
  } cases[] = {
      {0, {}, {}, 0},
      {3, {}, {0, 1, 2}, 3},                                     // unused vertices: a piece each
      {6, {4, 5, 3, 0, 1, 2}, {0, 0, 0, 1, 1, 1}, 2},            // numbered by lowest vertex
      {7, {0, 1, 2, 5, 6, 4, 2, 3, 4}, {0, 0, 0, 0, 0, 0, 0}, 1},  // joined through a later triangle
      {5, {0, 1, 9, 2, 3, 4}, {0, 1, 2, 2, 2}, 3},               // a corner past the list: skipped
  };
  for (const Case& c : cases) {
    wsMesh m = meshOf(std::vector<std::array<float, 3>>(c.verts), {}, c.idx);
    const m3Pieces p = m3Comps(m);
    EXPECT_EQ(p.comp, c.comp) << c.verts;
    EXPECT_EQ(p.n, c.n) << c.verts;
  }
}

TEST(M3UVScale, MetresPerUnitTable) {
  struct Case {
    std::array<std::array<float, 2>, 3> uv;
    double su, sv;
  } cases[] = {
      {{{{0, 0}, {1, 0}, {0, 1}}}, 3, 27.2},
      {{{{0, 0}, {2, 0}, {0, 0.5}}}, 1.5, 54.4},
      {{{{0, 0}, {-1, 0}, {0, 1}}}, 3, 27.2},      // mirrored u: lengths stay positive
      {{{{0, 0}, {1, 1}, {2, 2}}}, 0, 0},          // collinear UVs
      {{{{0, 0}, {0, 0}, {0, 0}}}, 0, 0},
  };
  for (const Case& c : cases) {
    // A 3 m × 27.2 m corner of a ribbon in x, z, tilted up in y along z.
    wsMesh m = meshOf({{0, 0, 0}, {3, 0, 0}, {0, 0, 27.2f}}, {c.uv[0], c.uv[1], c.uv[2]}, {0, 1, 2});
    const auto [su, sv] = m3UVScale(m, 0, 1, 2);
    EXPECT_NEAR(su, c.su, 1e-5) << c.uv[1][0];
    EXPECT_NEAR(sv, c.sv, 1e-4) << c.uv[1][0];
  }
  wsMesh m = meshOf({{0, 0, 0}, {3, 0, 0}, {0, 0, NAN}}, {{0, 0}, {1, 0}, {NAN, 1}}, {0, 1, 2});
  EXPECT_EQ(m3UVScale(m, 0, 1, 2), (std::pair<double, double>(0, 0)));
  EXPECT_EQ(m3UVScale(m, 0, 1, 7), (std::pair<double, double>(0, 0)));
}

TEST(M3SplitTris, PartsKeepOrderAndDrop) {
  // Four triangles over five vertices; pick sends them to 1, -1, 0, 1.
  wsMesh m = meshOf({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {2, 0, 2}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 2}},
                    {0, 1, 2, 0, 2, 3, 2, 3, 4, 4, 2, 1});
  const int picks[] = {1, -1, 0, 1};
  const auto parts = m3SplitTris(m, 2, [&](size_t t) { return picks[t]; },
                                 [](int i) { return std::string("road") + (i ? "n" : ""); });
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->Name, "road");
  EXPECT_EQ(parts[1]->Name, "roadn");
  EXPECT_EQ(parts[0]->Idx, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(parts[0]->P.size(), 3u);
  EXPECT_EQ(parts[0]->P[0], m.P[2]);
  // Part 1: triangles (0, 1, 2) and (4, 2, 1): vertices in order of first use 0, 1, 2, 4.
  EXPECT_EQ(parts[1]->Idx, (std::vector<uint32_t>{0, 1, 2, 3, 2, 1}));
  ASSERT_EQ(parts[1]->UV.size(), 4u);
  EXPECT_EQ(parts[1]->UV[3], m.UV[4]);
  EXPECT_EQ(parts[1]->N.size(), 4u);
  // Every pick out of range: empty parts, no triangle anywhere.
  for (int k : {-1, 2, 99}) {
    const auto none = m3SplitTris(m, 2, [k](size_t) { return k; }, [](int) { return std::string("x"); });
    for (const auto& p : none) EXPECT_TRUE(p->Idx.empty() && p->P.empty()) << k;
  }
  EXPECT_TRUE(m3SplitTris(m, 0, [](size_t) { return 0; }, [](int) { return std::string(); }).empty());
}

}  // namespace
}  // namespace ov::tile
