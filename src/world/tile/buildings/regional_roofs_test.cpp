// Footprint insets, the building hash and the regional roof parts: mansards with
// their dormers and the church steeple.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh_inspect.h"

namespace ov::tile {
namespace {

std::vector<wl2P> rect(double x, double z, double w, double d) { return {{x, z}, {x + w, z}, {x + w, z + d}, {x, z + d}}; }

w3B building(std::vector<wl2P> poly, double top = 12, int64_t doorWall = 0, std::string reg = "") {
  wl3In in;
  in.poly = std::move(poly);
  in.top = top;
  in.base = 2;
  in.doorWall = doorWall;
  in.reg = std::move(reg);
  in.bi = 7;
  return w3MakeB(in);
}

struct Built {
  std::unique_ptr<wl2Getter> get;
  w3Ctx ctx;
  explicit Built(int64_t tier = 0) {
    auto n = std::make_shared<int64_t>(0);
    get = std::make_unique<wl2Getter>([n](const std::string& name) { return std::make_shared<wsMesh>(name, ++*n); });
    ctx.get = get->fn();
    ctx.tier = tier;
    ctx.q = "1";
  }
  const wsMesh* mesh(const std::string& name) {
    auto* n = get->node(name);
    return n ? n->mesh.get() : nullptr;
  }
  wl2Node* node(const std::string& name) { return get->node(name); }
};

double maxY(const wsMesh& m) {
  double y = -INFINITY;
  for (const auto& p : m.P) y = std::max(y, double(p[1]));
  return y;
}

TEST(W3BHash, WorkedExample) {
  auto b = building({{10, 20}, {20, 20}, {20, 30}});
  b.in.bi = 3;
  EXPECT_NEAR(b.h(1), 0.18953, 5e-6);
  EXPECT_NEAR(b.h(2), 0.09497, 5e-6);
  b.hp = wl2P{10, 20};
  b.poly[0] = {99, 99};  // the anchor wins over the first corner
  EXPECT_NEAR(b.h(1), 0.18953, 5e-6);
}

TEST(W3Inset, Cases) {
  const auto sq = rect(0, 0, 10, 10);
  auto ccw = building(sq), cw = building({sq.rbegin(), sq.rend()});
  // Inward by 1 whichever way the corners run, keeping the listing order.
  auto a = w3InsetPoly(ccw.poly, ccw.fr, 1), b = w3InsetPoly(cw.poly, cw.fr, 1);
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(w3Area(*a), 64, 1e-9);
  EXPECT_NEAR(w3Area(*b), -64, 1e-9);
  EXPECT_NEAR((*a)[0][0], 1, 1e-9);
  EXPECT_NEAR((*a)[0][1], 1, 1e-9);
  EXPECT_NEAR((*b)[0][0], 1, 1e-9);
  EXPECT_NEAR((*b)[0][1], 9, 1e-9);
  // Negative: outward; the raw form follows the normals, so on the clockwise
  // listing it goes outward for a positive distance.
  EXPECT_NEAR(w3Area(*w3InsetPoly(ccw.poly, ccw.fr, -1)), 144, 1e-9);
  EXPECT_NEAR(std::fabs(w3Area(*w3InsetRaw(cw.poly, cw.fr, 1))), 144, 1e-9);
  // A corner on a straight edge moves straight in.
  auto split = building({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
  auto s = w3InsetPoly(split.poly, split.fr, 1);
  ASSERT_TRUE(s);
  EXPECT_NEAR((*s)[1][0], 5, 1e-9);
  EXPECT_NEAR((*s)[1][1], 1, 1e-9);

  struct Case {
    const char* what;
    std::vector<wl2P> poly;
    double d;
  } none[] = {
      {"narrow wing collapses", rect(0, 0, 2, 20), 1.4},
      {"area below 0.3 of the old", rect(0, 0, 6.4, 4), 1.4},
      {"sharp corner jumps past 5.61 m", {{0, 0}, {30, 0}, {0, 2}}, 1.4},
      {"two corners", {{0, 0}, {5, 0}}, 1},
      {"zero area", {{0, 0}, {5, 0}, {10, 0}}, 1},
      {"non-finite corner", {{0, 0}, {NAN, 0}, {10, 10}, {0, 10}}, 1},
  };
  for (const auto& c : none) {
    auto bb = building(c.poly);
    EXPECT_FALSE(w3InsetPoly(bb.poly, bb.fr, c.d)) << c.what;
  }
  auto bb = building(sq);
  bb.fr.pop_back();
  EXPECT_FALSE(w3InsetRaw(bb.poly, bb.fr, 1)) << "frames do not match the corners";
}

// Along-positions, on edge i's frame, of the dormer bodies' front corners at y0.
std::vector<double> dormerEdges(const wsMesh& parts, const w3F& f, double L, double y0) {
  std::set<double> at;
  for (const auto& p : parts.P) {
    const double x = p[0] - f.ox, z = p[2] - f.oz, a = x * f.dx + z * f.dz, o = x * f.nx + z * f.nz;
    if (std::fabs(p[1] - y0) < 1e-4 && std::fabs(o + 0.42) < 1e-3 && a > -0.01 && a < L + 0.01)
      at.insert(std::round(a * 1000) / 1000);
  }
  return {at.begin(), at.end()};
}

TEST(CtMansard, DormersSlopesAndFlatTop) {
  // A 12 m square with its right and top edges split: edges of 12, 3.9, 8.1, 4, 8 and 12 m.
  auto b = building({{0, 0}, {12, 0}, {12, 3.9}, {12, 12}, {8, 12}, {0, 12}});
  Built at;
  const double T = 12;
  ASSERT_TRUE(at.ctx.ctMansard(b, T));
  const auto* parts = at.mesh("bld3_parts_q1");
  ASSERT_NE(parts, nullptr);
  const std::vector<std::vector<double>> want{
      {1.5, 2.5, 5.5, 6.5, 9.5, 10.5}, {}, {1.525, 2.525, 5.575, 6.575}, {1.5, 2.5}, {1.5, 2.5, 5.5, 6.5},
      {1.5, 2.5, 5.5, 6.5, 9.5, 10.5}};
  for (size_t i = 0; i < want.size(); i++)
    EXPECT_EQ(dormerEdges(*parts, b.fr[i], b.el[i], T + 0.9), want[i]) << "edge " << i;
  // 6.4 m edge: two dormers at 1.1 and 4.3.
  auto r = building(rect(0, 0, 6.4, 12));
  Built at2;
  ASSERT_TRUE(at2.ctx.ctMansard(r, T));
  EXPECT_EQ(dormerEdges(*at2.mesh("bld3_parts_q1"), r.fr[0], 6.4, T + 0.9), (std::vector<double>{1.1, 2.1, 4.3, 5.3}));

  // Materials of the nodes, slopes facing up and out, the flat top 3 m up with kind −1.
  const auto* roofs = at.node("bld3_roofs");
  ASSERT_NE(roofs, nullptr);
  EXPECT_EQ(roofs->tex, "bld3_surf.dds");
  EXPECT_EQ(roofs->spec, "0.12 1 0");
  EXPECT_EQ(at.node("bld3_parts_q1")->tex, "bld3_parts.dds");
  const auto* flat = at.mesh("bld3_flat");
  ASSERT_NE(flat, nullptr);
  for (size_t v = 0; v < flat->P.size(); v++) {
    EXPECT_FLOAT_EQ(flat->P[v][1], float(T + 3));
    EXPECT_FLOAT_EQ(flat->UV[v][0], float(0.25 * flat->P[v][0]));
  }
  EXPECT_EQ(testutil::upQuadsFacingDown(*flat), 0u);

  // Tier 3: the slopes and the top, no dormers and no lit panes.
  Built far(3);
  ASSERT_TRUE(far.ctx.ctMansard(b, T));
  EXPECT_EQ(far.mesh("bld3_parts_q1"), nullptr);
  EXPECT_EQ(far.mesh("windowsLit"), nullptr);
  EXPECT_EQ(testutil::facesTowards(*far.mesh("bld3_roofs"), {6, float(T - 20), 6}), 0u);  // slopes face out and up
  EXPECT_NE(far.mesh("bld3_flat"), nullptr);

  // A footprint whose inset collapses: false and nothing built.
  auto wing = building(rect(0, 0, 2, 20));
  Built none;
  EXPECT_FALSE(none.ctx.ctMansard(wing, T));
  EXPECT_TRUE(none.get->nodes().empty());
}

TEST(CtMansard, LitPanesAreOneFlatColour) {
  // Long walls give many dormers; some of them are lit, each a quad of one lit cell.
  auto b = building(rect(0, 0, 60, 40));
  Built at;
  ASSERT_TRUE(at.ctx.ctMansard(b, 20));
  const auto* lit = at.node("windowsLit");
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->tex, "window_lit.dds");
  const auto& uv = lit->mesh->UV;
  ASSERT_GT(uv.size(), 0u);
  EXPECT_LT(uv.size(), at.mesh("bld3_parts_q1")->P.size() / 16 * 4);  // not every dormer
  for (size_t v = 0; v < uv.size(); v++) {
    EXPECT_EQ(uv[v], uv[v / 4 * 4]);
    const double cell = (uv[v][0] - 2) / 0.0625 - 0.5;
    EXPECT_NEAR(cell, std::round(cell), 1e-4);
    EXPECT_GE(cell, 0.999);
    EXPECT_LE(cell, 4.001);
  }
}

TEST(FfMansard, OverhangSoffitAndTop) {
  auto b = building(rect(0, 0, 10, 8), 3);
  Built at;
  ASSERT_TRUE(at.ctx.ffMansard(b, 3));
  const auto& m = *at.mesh("bld3_roofs");
  // The eave 0.25 m out, the top 0.65 m in and 1.4 m up.
  double x0 = INFINITY, x1 = -INFINITY;
  std::set<int> bands;
  size_t down = 0;
  for (size_t v = 0; v < m.P.size(); v++) {
    x0 = std::min(x0, double(m.P[v][0])), x1 = std::max(x1, double(m.P[v][0]));
    bands.insert(int(m.UV[v][1] * 4096 / 128));
    down += m.N[v][1] < -0.99f;
  }
  EXPECT_NEAR(x0, -0.25, 1e-5);
  EXPECT_NEAR(x1, 10.25, 1e-5);
  EXPECT_NEAR(maxY(m), 4.4, 1e-5);
  EXPECT_GT(down, 0u);  // the soffit faces down
  EXPECT_TRUE(bands.count(10));
  const int kind = std::vector<int>{14, 19, 13}[size_t(std::min<int64_t>(w3FloorI(3 * b.h(41)), 2))];
  EXPECT_EQ(bands, (std::set<int>{10, kind}));
  const auto& flat = *at.mesh("bld3_flat");
  EXPECT_NEAR(maxY(flat), 4.4, 1e-5);
  EXPECT_NEAR(flat.P[0][0], 0.65, 1e-5);
  EXPECT_NEAR(flat.P[0][2], 0.65, 1e-5);
  // Too small for the inner ring: false, nothing built.
  auto small = building(rect(0, 0, 2, 2));
  Built none;
  EXPECT_FALSE(none.ctx.ffMansard(small, 3));
  EXPECT_TRUE(none.get->nodes().empty());
}

TEST(Steeple, WhoGetsOneAndItsSize) {
  struct Case {
    const char* what;
    double L, D;
    int64_t doorWall;
    std::string reg;
    double width;  // 0: no steeple
  } cases[] = {
      {"door wall 5.9 m", 5.9, 15, 0, "", 0},
      {"69 m²", 10, 6.9, 0, "", 0},
      {"3001 m²", 50, 60.02, 0, "", 0},
      {"door wall out of range", 20, 20, 4, "", 0},
      {"no door wall", 20, 20, -1, "", 0},
      {"30 m door wall", 30, 20, 0, "", 5.5},
      {"8 m door wall", 8, 10, 0, "", 3},
      {"15 m: 0.28 of it, stone abroad", 15, 15, 0, "fr", 0.28 * 15},
      {"1200 m²", 30, 40, 0, "us", 5.5},
  };
  for (const auto& c : cases) {
    auto b = building(rect(0, 0, c.L, c.D), 12, c.doorWall, c.reg);
    Built at;
    at.ctx.steeple(b);
    const auto* walls = at.mesh("bld3_walls_q1");
    if (c.width == 0) {
      EXPECT_TRUE(at.get->nodes().empty()) << c.what;
      continue;
    }
    ASSERT_NE(walls, nullptr) << c.what;
    double x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY;
    std::set<int> bands;
    for (size_t v = 0; v < walls->P.size(); v++) {
      x0 = std::min(x0, double(walls->P[v][0])), x1 = std::max(x1, double(walls->P[v][0]));
      z0 = std::min(z0, double(walls->P[v][2]));
      bands.insert(int(walls->UV[v][1] * 4096 / 128));
    }
    EXPECT_NEAR(x1 - x0, c.width, 1e-4) << c.what;
    EXPECT_NEAR((x0 + x1) / 2, c.L / 2, 1e-4) << c.what;
    EXPECT_NEAR(z0, -0.6, 1e-5) << c.what;  // the face 0.6 m in front of the door wall
    const bool big = c.L * c.D > 900;
    if (c.reg == "fr") EXPECT_EQ(bands, std::set<int>{11}) << c.what;
    else EXPECT_EQ(bands, std::set<int>{b.h(52) < 0.45 ? 0 : 5}) << c.what;
    // Walls up to E; the spire 7 + 1.6 W (+5 when big) above E + 0.15; the cross 1.2 m over the apex.
    const double E = maxY(*walls);
    EXPECT_NEAR(E - 12, 2.5 + 2 * b.h(51) + (big ? 6 : 0), 1e-4) << c.what;
    const double apex = maxY(*at.mesh("bld3_roofs"));
    EXPECT_NEAR(apex - E - 0.15, 7 + 1.6 * c.width + (big ? 5 : 0), 1e-4) << c.what;
    EXPECT_NEAR(maxY(*at.mesh("bld3_parts_q1")) - apex, 1.2, 1e-4) << c.what;
    EXPECT_EQ(testutil::facesTowards(*at.mesh("bld3_roofs"), {float(c.L / 2), float(E), float(c.width / 2 - 0.6)}), 0u)
        << c.what;
  }
  // A higher roof rise lifts the tower above it.
  auto b = building(rect(0, 0, 20, 20));
  b.rise = 30;
  Built at;
  at.ctx.steeple(b);
  EXPECT_NEAR(maxY(*at.mesh("bld3_walls_q1")), 12 + 30 + 1.2, 1e-4);
}

}  // namespace
}  // namespace ov::tile
