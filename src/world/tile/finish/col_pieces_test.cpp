/*
 * Checks how large static meshes are brought under a collision triangle limit. The first tests
 * look at the simplified twin by itself; the later ones run wl3ColPieces and then wtSplitSolid,
 * the order in which the split can see the ColTris that the first pass recorded. The meshes are
 * sized so that each branch is reached: within the limit, whole with a small twin, cut into pieces
 * with their own twins, or left to the plain split.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "world/tile/finish/build_passes.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/size_test_util.h"

namespace ov::tile {
namespace {
using testutil::flatGrid;
using testutil::nodeOf;
using testutil::soup;
using testutil::tileAt;

size_t tris(const wsMesh& m) { return m.Idx.size() / 3; }

TEST(ColSimplify, FlatGridKeepsItsCornersAndABoxKeepsAll) {
  auto g = flatGrid("g", 30, 20);
  auto twin = wl3ColSimplify(*g);
  EXPECT_LT(tris(*twin), 20u) << "a flat 600-quad grid thins to a few triangles";
  EXPECT_TRUE(twin->Solid);
  for (std::array<float, 3> c : {std::array<float, 3>{0, 0, 0}, {30, 0, 0}, {0, 0, 20}, {30, 0, 20}})
    EXPECT_NE(std::find(twin->P.begin(), twin->P.end(), c), twin->P.end()) << c[0] << "," << c[2];
  for (auto& n : twin->N) EXPECT_EQ(n, (std::array<float, 3>{0, 1, 0}));
  // A closed box of 12 triangles: no fan is flat, so nothing goes.
  auto box = std::make_shared<wsMesh>("box", 0);
  // The three low bits of i are x, y and z, so vertex 5 lies at (1, 0, 1).
  for (int i = 0; i < 8; ++i) box->addVert({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)}, {0, 1, 0}, {0, 0});
  box->Idx = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  EXPECT_EQ(tris(*wl3ColSimplify(*box)), 12u);
  // Nothing left: a copy of the mesh itself.
  wsMesh degenerate("d", 0);
  for (int i = 0; i < 3; ++i) degenerate.addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  degenerate.Idx = {0, 1, 2};
  EXPECT_EQ(wl3ColSimplify(degenerate)->Idx, degenerate.Idx);
}

TEST(ColSimplify, AHugeFanStays) {
  // A flat disc of 600 triangles round one centre: the centre has a fan over the bound.
  auto m = std::make_shared<wsMesh>("disc", 0);
  m->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  const int n = 600;
  for (int i = 0; i < n; ++i) {
    double a = 2 * 3.14159265358979 * i / n;
    m->addVert({float(100 * std::cos(a)), 0, float(100 * std::sin(a))}, {0, 1, 0}, {0, 0});
  }
  // The modulo closes the disc: the last triangle is (0, 1, 600). Naming the next rim vertex
  // before the current one makes the faces point up, like the vertex normals.
  for (int i = 0; i < n; ++i) m->Idx.insert(m->Idx.end(), {0u, uint32_t(1 + (i + 1) % n), uint32_t(1 + i)});
  auto twin = wl3ColSimplify(*m);
  EXPECT_NE(std::find(twin->P.begin(), twin->P.end(), std::array<float, 3>{0, 0, 0}), twin->P.end());
}

// A static mesh whose twin keeps about `bumpy` triangles: a flat strip that thins to
// almost nothing, with the bumpy triangles spread evenly through its triangle order.
std::shared_ptr<wsMesh> mixed(const std::string& name, int flatQuads, int bumpy) {
  auto g = flatGrid(name, flatQuads, 1);
  auto s = soup(name, bumpy);
  // Taken before the soup's vertices are appended, since its indices must be shifted by the grid's
  // own vertex count.
  uint32_t base = uint32_t(g->P.size());
  for (size_t i = 0; i < s->P.size(); ++i) g->addVert({s->P[i][0], s->P[i][1] + 10, s->P[i][2] + 10}, s->N[i], s->UV[i]);
  std::vector<uint32_t> idx;
  size_t G = g->Idx.size() / 3, S = size_t(bumpy), k = 0;
  for (size_t t = 0; t < G; ++t) {
    idx.insert(idx.end(), g->Idx.begin() + std::ptrdiff_t(3 * t), g->Idx.begin() + std::ptrdiff_t(3 * t + 3));
    // Keeps the bumpy share even along the triangle order, because wl3ColPieces cuts by index
    // range and drops all pieces if one twin is over the limit. With 7500 flat and 2500 bumpy
    // triangles, one bumpy triangle follows every third flat one.
    for (; k < S && k * G <= t * S; ++k)
      for (int c = 0; c < 3; ++c) idx.push_back(base + s->Idx[3 * k + size_t(c)]);
  }
  // Adds what the even spread leaves over: with 2000 flat and 18000 bumpy triangles, 8 remain
  // here.
  for (; k < S; ++k)
    for (int c = 0; c < 3; ++c) idx.push_back(base + s->Idx[3 * k + size_t(c)]);
  g->Idx = std::move(idx);
  return g;
}

TEST(ColPieces, KeepCutOrLeaveToTheSplit) {
  auto t3 = tileAt(3);
  {
    auto m = soup("small", 3999);
    auto out = wl3ColPieces(t3, {nodeOf(m)}, 4000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(m->ColSimple);
    EXPECT_FALSE(m->col) << "a mesh within the limit is not simplified here";
  }
  {
    // 10 000 triangles of which 2 500 are bumpy: whole, with its twin.
    auto m = mixed("keep", 3750, 2500);
    ASSERT_EQ(tris(*m), 10000u);
    // The twin fits the limit, so ColTris is set and the split leaves all 10000 triangles in one
    // mesh.
    auto out = wtSplitSolid(wl3ColPieces(t3, {nodeOf(m)}, 4000), 4000);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(m->col);
    EXPECT_LE(m->ColTris, 2510);
    EXPECT_GE(m->ColTris, 2500);
    EXPECT_EQ(out[0].Mesh, m);
    EXPECT_TRUE(m->Solid);
    EXPECT_EQ(m->ID, 1);
  }
  {
    // 20 000 triangles, the last 9 000 bumpy: three pieces of 6666/6667/6667.
    auto m = mixed("X", 5500, 9000);
    ASSERT_EQ(tris(*m), 20000u);
    // A twin of about 9000 triangles at 3600 per piece, nine tenths of the limit, gives n = 3,
    // fewer than the 5 pieces of a plain split, so cutting pays. The bounds 20000 * i / 3 fall at
    // 6666 and 13333.
    auto out = wl3ColPieces(t3, {nodeOf(m)}, 4000);
    ASSERT_EQ(out.size(), 3u);
    std::vector<std::string> names;
    std::vector<size_t> counts;
    for (auto& n : out) names.push_back(n.Mesh->Name), counts.push_back(tris(*n.Mesh));
    EXPECT_EQ(names, (std::vector<std::string>{"X", "X2", "X3"}));
    EXPECT_EQ(counts, (std::vector<size_t>{6666, 6667, 6667}));
    for (auto& n : out) {
      EXPECT_TRUE(n.Mesh->ColSimple);
      EXPECT_LE(n.Mesh->ColTris, 4000);
      EXPECT_EQ(n.ClipDist, 700);
    }
    // The twin of the whole mesh is released once the pieces carry their own.
    EXPECT_FALSE(m->col);
    auto split = wtSplitSolid(out, 4000);
    ASSERT_EQ(split.size(), 3u) << "the solid split leaves the pieces whole";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(split[i].Mesh->ID, int64_t(i + 1));
  }
  {
    // A twin of 18 000 triangles (n = 5) goes to the solid split: five of 4000.
    auto m = mixed("X", 1000, 18000);
    // Five pieces would be no fewer than the plain split needs, so wl3ColPieces hands the node
    // back without setting ColTris, and wtSplitSolid then cuts it by 4000.
    auto out = wtSplitSolid(wl3ColPieces(t3, {nodeOf(m)}, 4000), 4000);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].Mesh->Name, "X");
    EXPECT_EQ(out[4].Mesh->Name, "X5");
    for (auto& n : out) {
      EXPECT_EQ(tris(*n.Mesh), 4000u);
      // The flag was set on the source mesh, but cutRange does not carry it over to the pieces.
      EXPECT_FALSE(n.Mesh->ColSimple);
      EXPECT_TRUE(n.Mesh->Solid);
    }
  }
}

TEST(SolidSplit, EveryDetail) {
  auto t2 = tileAt(2);
  auto big = soup("big", 9000);
  auto moving = soup("car", 9000);
  auto tiny = std::make_shared<wsMesh>("two", 0);
  tiny->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  tiny->Idx = {0, 0};
  auto nodes = wl3ColPieces(t2, {nodeOf(big), nodeOf(tiny), nodeOf(moving, false)}, 4000);
  EXPECT_FALSE(big->ColSimple) << "no simplified collision below detail 3";
  // A limit of 0 falls back to 4000, which cuts the 9000 triangles into 4000, 4000 and 1000.
  auto out = wtSplitSolid(nodes, 0);
  ASSERT_EQ(out.size(), 4u) << "three pieces and the moving mesh; the two-index mesh is gone";
  EXPECT_EQ(tris(*out[0].Mesh), 4000u);
  EXPECT_EQ(tris(*out[1].Mesh), 4000u);
  EXPECT_EQ(tris(*out[2].Mesh), 1000u);
  EXPECT_EQ(out[1].Mesh->Name, "big2");
  EXPECT_EQ(out[2].Mesh->P.size(), 3000u) << "each piece copies only the vertices it uses";
  // A moving mesh passes through uncut and not solid, yet it is still numbered with the others.
  EXPECT_FALSE(out[3].Mesh->Solid);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(out[size_t(i)].Mesh->Solid);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[size_t(i)].Mesh->ID, i + 1);
  // A shared mesh gets one number.
  auto shared = soup("s", 10);
  auto again = wtSplitSolid({nodeOf(shared), nodeOf(soup("o", 10)), nodeOf(shared)}, 4000);
  EXPECT_EQ(again[0].Mesh->ID, 1);
  EXPECT_EQ(again[1].Mesh->ID, 2);
  EXPECT_EQ(again[2].Mesh->ID, 1);
}

}  // namespace
}  // namespace ov::tile
