/*
 * Checks the mesh container and its helpers on small hand-built meshes with exact or near-exact
 * expected values. Vertices go in through addVert, which fills positions, normals and UVs
 * together, while triangles are written straight into Idx, so a test can also plant indices that
 * point nowhere. The cases cover appending, bounding spheres, tangents with their fallbacks, and
 * the validation that throws Error.
 */
#include "world/tile/kit/mesh.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/error.h"

namespace ov::tile {
namespace {

// Two identical vertices get indices 0 and 1, so callers may rely on the returned index being new,
// and the three attribute arrays grow in step.
TEST(WsMesh, AddVertReturnsIndexAndNeverWelds) {
  wsMesh m("a", 1);
  EXPECT_EQ(m.addVert({1, 2, 3}, {0, 1, 0}, {0, 0}), 0);
  EXPECT_EQ(m.addVert({1, 2, 3}, {0, 1, 0}, {0, 0}), 1);
  EXPECT_EQ(m.P.size(), 2u);
  EXPECT_EQ(m.N.size(), 2u);
  EXPECT_EQ(m.UV.size(), 2u);
}

TEST(WsMesh, AppendMovesTheTrianglesPastTheOldVertices) {
  wsMesh a("a", 1), b("b", 2);
  for (int i = 0; i < 3; ++i) a.addVert({float(i), 0, 0}, {0, 1, 0}, {0, 0});
  a.Idx = {0, 1, 2};
  for (int i = 0; i < 4; ++i) b.addVert({0, 0, float(i)}, {0, 1, 0}, {1, 1});
  b.Idx = {0, 1, 2, 2, 3, 0};
  // The three vertices already in a shift b's indices by 3: 0, 1, 2, 2, 3, 0 becomes 3, 4, 5, 5,
  // 6, 3. The UVs of (1, 1) tell b's vertices from a's.
  wsAppend(a, b);
  EXPECT_EQ(a.Idx, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 5, 6, 3}));
  ASSERT_EQ(a.P.size(), 7u);
  EXPECT_EQ(a.N.size(), 7u);
  EXPECT_EQ(a.UV.size(), 7u);
  EXPECT_EQ(a.P[6][2], 3.0f);
  EXPECT_EQ(a.UV[3][0], 1.0f);
  EXPECT_NO_THROW(checkMesh(a));
}

// Centre in the first three components, radius in the fourth. The radius is one float step above
// the computed one: 0 becomes the smallest denormal and 1 becomes 1.0000001192092896. An empty
// mesh keeps a plain 0.
TEST(WsMesh, Bounds) {
  struct Case {
    const char* what;
    std::vector<std::array<float, 3>> pts;
    std::array<float, 4> want;
  } cases[] = {
      {"empty", {}, {0, 0, 0, 0}},
      {"one vertex", {{3, 4, 5}}, {3, 4, 5, std::numeric_limits<float>::denorm_min()}},
      {"two apart on x", {{0, 0, 0}, {2, 0, 0}}, {1, 0, 0, 1.0000001192092896f}},
      {"box", {{-1, -1, -1}, {1, 1, 1}}, {0, 0, 0, std::nextafter(float(std::sqrt(3.0)), 2.f)}},
  };
  for (auto& c : cases) {
    wsMesh m("m", 1);
    for (auto& p : c.pts) m.addVert(p, {0, 1, 0}, {0, 0});
    auto b = m.bounds();
    // Compared exactly, since a tolerance would hide the single float step.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b[k], c.want[k]) << c.what << " component " << k;
  }
}

TEST(WsMesh, BoundsContainEveryVertex) {
  wsMesh m("m", 1);
  for (int i = 0; i < 200; ++i) {
    float f = float(i);
    m.addVert({f * 0.37f, std::sin(f) * 13.1f, std::cos(f * 0.7f) * 91.3f}, {0, 1, 0}, {0, 0});
  }
  auto b = m.bounds();
  for (auto& p : m.P) {
    // Distances are taken in double, so rounding in the check itself cannot hide a vertex that
    // lies just outside the float radius.
    double dx = p[0] - b[0], dy = p[1] - b[1], dz = p[2] - b[2];
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), double(b[3]));
  }
}

// A quad in the xz plane facing up, u along x and v along z.
wsMesh quad(bool mirrored) {
  wsMesh m("q", 1);
  // Mirroring swaps only the u ends; positions, normals and winding stay, so any change in the
  // tangents comes from the mapping.
  float u1 = mirrored ? 0.f : 1.f, u0 = mirrored ? 1.f : 0.f;
  m.addVert({0, 0, 0}, {0, 1, 0}, {u0, 0});
  m.addVert({1, 0, 0}, {0, 1, 0}, {u1, 0});
  m.addVert({1, 0, 1}, {0, 1, 0}, {u1, 1});
  m.addVert({0, 0, 1}, {0, 1, 0}, {u0, 1});
  m.Idx = {0, 2, 1, 0, 3, 2};
  return m;
}

TEST(WsTangents, QuadAndMirror) {
  auto t = wsTangents(quad(false));
  ASSERT_EQ(t.size(), 4u);
  for (auto& v : t) {
    EXPECT_FLOAT_EQ(v[0], 1);
    EXPECT_FLOAT_EQ(v[1], 0);
    EXPECT_FLOAT_EQ(v[2], 0);
  }
  // N=(0,1,0), t=(1,0,0): N x t = (0,0,-1); the bitangent runs along +z, so -1.
  EXPECT_EQ(t[0][3], -1.f);
  // Mirrored, t=(-1,0,0) and N x t = (0,0,1), which agrees with the bitangent along +z, so the
  // sign becomes +1.
  auto tm = wsTangents(quad(true));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(tm[i][0], -1);
    EXPECT_EQ(tm[i][3], -t[i][3]) << "mirrored mapping flips handedness";
  }
}

// With no triangle to give a direction, the tangent starts from the x axis, or from the y axis
// when the normal lies close to x, and is made orthogonal to the normal. For (-0.95, 0.3122499,
// 0), y minus its part along the normal is (0.2966, 0.9025, 0), which normalizes to (0.3122, 0.95,
// 0). A zero normal still yields a unit tangent.
TEST(WsTangents, Fallbacks) {
  struct Case {
    std::array<float, 3> n;
    std::array<float, 3> want;
  } cases[] = {
      {{0, 1, 0}, {1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}},
      {{1, 0, 0}, {0, 1, 0}},
      {{-0.95f, 0.3122499f, 0}, {0.3122499f, 0.95f, 0}},  // (0,1,0) made orthogonal
      {{0, 0, 0}, {1, 0, 0}},
  };
  for (auto& c : cases) {
    wsMesh m("f", 1);
    m.addVert({0, 0, 0}, c.n, {0, 0});  // used by no triangle
    auto t = wsTangents(m);
    ASSERT_EQ(t.size(), 1u);
    double len = std::sqrt(double(t[0][0]) * t[0][0] + double(t[0][1]) * t[0][1] + double(t[0][2]) * t[0][2]);
    EXPECT_NEAR(len, 1.0, 1e-6);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[0][k], c.want[k], 1e-5) << k;
    EXPECT_EQ(t[0][3], 1.f);
  }
}

TEST(WsTangents, SumAlongNormalGivesY) {
  // Normal (1,0,0), tangent sum along x: the sum vanishes, so the y axis is taken.
  wsMesh m("x", 1);
  m.addVert({0, 0, 0}, {1, 0, 0}, {0, 0});
  m.addVert({1, 0, 0}, {1, 0, 0}, {1, 0});
  m.addVert({0, 1, 0}, {1, 0, 0}, {0, 1});
  m.Idx = {0, 1, 2};
  auto t = wsTangents(m);
  EXPECT_FLOAT_EQ(t[0][0], 0);
  EXPECT_FLOAT_EQ(t[0][1], 1);
  EXPECT_FLOAT_EQ(t[0][2], 0);
}

TEST(WsTangents, SkipsBadTriangles) {
  wsMesh m("s", 1);
  m.addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  m.addVert({1, 0, 0}, {0, 1, 0}, {0, 0});  // degenerate mapping
  m.addVert({0, 0, 1}, {0, 1, 0}, {0, 0});
  m.Idx = {0, 1, 2, 0, 1, 7, 0};  // second triangle out of range, trailing index
  // No triangle contributes, so every vertex ends with the fallback tangent and sign 1.
  auto t = wsTangents(m);
  for (auto& v : t) {
    EXPECT_FLOAT_EQ(v[0], 1);
    EXPECT_EQ(v[3], 1.f);
  }
}

// One vertex per case, with a single thing broken in each refused one. Index 0 three times passes,
// so a triangle without area is accepted; index 1 is the first one past the end.
TEST(CheckMesh, RefusesBrokenMeshes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::array<float, 3> p;
    std::array<float, 3> n;
    std::array<float, 2> uv;
    std::vector<uint32_t> idx;
    bool ok;
  } cases[] = {
      {"fine", {0, 0, 0}, {0, 1, 0}, {0, 0}, {0, 0, 0}, true},
      {"nan position", {nan, 0, 0}, {0, 1, 0}, {0, 0}, {}, false},
      {"infinite position", {0, -inf, 0}, {0, 1, 0}, {0, 0}, {}, false},
      {"nan normal", {0, 0, 0}, {0, nan, 0}, {0, 0}, {}, false},
      {"infinite uv", {0, 0, 0}, {0, 1, 0}, {inf, 0}, {}, false},
      {"index past end", {0, 0, 0}, {0, 1, 0}, {0, 0}, {0, 1, 0}, false},
  };
  for (auto& c : cases) {
    wsMesh m("bad", 1);
    m.addVert(c.p, c.n, c.uv);
    m.Idx = c.idx;
    if (c.ok)
      EXPECT_NO_THROW(checkMesh(m)) << c.what;
    else
      EXPECT_THROW(checkMesh(m), Error) << c.what;
  }
  // A position without its normal and UV breaks the equal-length rule, while a mesh with nothing
  // in it is valid.
  wsMesh uneven("u", 1);
  uneven.P.push_back({0, 0, 0});
  EXPECT_THROW(checkMesh(uneven), Error);
  EXPECT_NO_THROW(checkMesh(wsMesh("empty", 1)));
}

}  // namespace
}  // namespace ov::tile
