// The refined ground mesh at shores and the water surfaces, nodes and material.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "world/tile/kit/ground.h"
#include "world/tile/water/model.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
using testutil::rectPts;

// Runs the water stages on small tiles and checks mesh sizes, nodes, refinement, skirts and tint.
// buildWater fills one Built in the order prep, ground mesh, ground refinement, water meshes, and
// most tests then read its model. It is held through a unique_ptr so that the grid keeps its
// address, as the model reads the ground through a pointer.
struct Built {
  wtTileIn t;
  wtGround g;
  std::shared_ptr<wl3Water> w;
  std::shared_ptr<wsMesh> ground;
  int64_t id = 0;
};
// The driver's steps from the water prep to the water surfaces.
std::unique_ptr<Built> buildWater(std::vector<wl3WaterIn> wl, double ground) {
  auto b = std::make_unique<Built>();
  b->t = testutil::waterTile();
  b->t.WaterL = std::move(wl);
  b->g = testutil::flatGrid(ground);
  b->w = wl3WaterPrep(b->t, b->g, 1.0);
  b->ground = wtGroundMesh(b->g, ++b->id);
  b->w->refineGround(*b->ground, b->g);
  auto* id = &b->id;
  b->w->meshes([id](const std::string& name) { return std::make_shared<wsMesh>(name, ++*id); });
  return b;
}
wl3WaterIn lake(wtPts p, double y) {
  wl3WaterIn e;
  e.K = "lake", e.Pts = std::move(p), e.Y = {y};
  return e;
}

// The lake covers all 64 units, so each of the 32 rows merges into one run and one quad of six
// indices. The corners lie only at x 0 and x 64, which gives 33 lines of two vertices.
TEST(WaterSurfaces, AWholeRowLakeIsOneQuadPerRowAndTarget) {
  auto b = buildWater({lake(rectPts(-20, -20, 90, 90), 100)}, 99);
  ASSERT_TRUE(b->w->vis && b->w->col);
  EXPECT_EQ(b->w->vis->Idx.size(), 32u * 6);
  EXPECT_EQ(b->w->col->Idx.size(), 32u * 6);
  EXPECT_EQ(b->w->vis->P.size(), 33u * 2) << "rows share their edge vertices";
  EXPECT_FALSE(b->w->visSea);
  EXPECT_FALSE(b->w->visRiv);
  auto nodes = wl3WaterNodes(*b->w, 7);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].Mesh->Name, "ovwWater");
  EXPECT_FALSE(nodes[0].Static);
  EXPECT_EQ(nodes[0].ClipDist, 2000);
  EXPECT_EQ(nodes[1].Mesh->Name, "ovwWaterCol");
  EXPECT_TRUE(nodes[1].Static && nodes[1].NonRender);
  EXPECT_EQ(nodes[1].ColGroup, "0x80000000");
  EXPECT_EQ(nodes[1].ColMask, "0x1");
  EXPECT_EQ(nodes[1].Material, 7);
}

TEST(WaterSurfaces, RunsAreCutByAnyLevelDifference) {
  // Two lakes side by side, 1 mm apart in level: every row holds two runs.
  auto b = buildWater({lake(rectPts(-20, -20, 32, 90), 100), lake(rectPts(32, -20, 90, 90), 100.001)}, 90);
  size_t rows = 0;
  // Counts quads, at six indices each; exactly 32 would mean that every row had merged into a
  // single run.
  for (size_t t = 0; t + 2 < b->w->col->Idx.size(); t += 6) ++rows;
  EXPECT_GT(rows, 32u);
}

// The lake's edge at x 31 cuts through a 2 m cell. Neighbouring quarter cells ask fineAt for the
// same corners, so the two counts agree only if a repeated point is not computed again.
TEST(WaterSurfaces, EveryRefinedPointIsProbedOnce) {
  auto b = buildWater({lake(rectPts(31, 30, 90, 90), 100)}, 101);
  EXPECT_GT(b->w->fineProbes, 0);
  EXPECT_EQ(size_t(b->w->fineProbes), b->w->fine.size());
}

// New vertices have to be appended: the first before->P.size() entries are compared one by one
// with a fresh mesh of the same grid, and the rest are taken as the refined points.
TEST(WaterRefine, NodeVerticesStayAndEdgesBesideUnrefinedCellsKeepTheSurface) {
  auto b = buildWater({lake(rectPts(31, 30, 90, 90), 100)}, 101);
  const auto before = wtGroundMesh(b->g, 0);
  const int64_t n = b->g.n, C = n - 1;
  ASSERT_GT(b->ground->P.size(), before->P.size()) << "shore cells were refined";
  for (size_t v = 0; v < before->P.size(); ++v) ASSERT_EQ(b->ground->P[v], before->P[v]);
  // Cells outside the grid count as unrefined, so new points on the tile border have to keep the
  // surface too.
  auto refined = [&](int64_t i, int64_t j) { return i >= 0 && j >= 0 && i < C && j < C && b->w->shore[size_t(j * C + i)]; };
  int edges = 0, carved = 0;
  for (size_t v = before->P.size(); v < b->ground->P.size(); ++v) {
    const auto& p = b->ground->P[v];
    const double a = p[0] / 0.5, c = p[2] / 0.5;  // quarter-cell units of a 2 m grid
    const int64_t A = std::llround(a), B = std::llround(c);
    const bool onX = A % 4 == 0, onZ = B % 4 == 0;
    const float flatH = float(b->g.at(p[0], p[2]));
    // A point on a cell border may leave the surface only if both cells are refined; beside a
    // whole cell it would open a crack. At x 32, A is 64 and the two cells are 15 and 16.
    if (onX && !(refined(A / 4 - 1, B / 4) && refined(A / 4, B / 4))) {
      EXPECT_EQ(p[1], flatH) << p[0] << "," << p[2];
      ++edges;
    } else if (onZ && !(refined(A / 4, B / 4 - 1) && refined(A / 4, B / 4))) {
      EXPECT_EQ(p[1], flatH) << p[0] << "," << p[2];
      ++edges;
    } else if (p[1] != flatH) {
      ++carved;
    }
  }
  EXPECT_GT(edges, 0);
  EXPECT_GT(carved, 0);
}

// The model exists even without water, and the later steps must change nothing on it: the ground
// indices stay as they were and no mesh earns a node.
TEST(WaterRefine, NothingWithoutWaterOrHoles) {
  wtTileIn t = testutil::waterTile();
  wtGround g = testutil::flatGrid(5);
  auto w = wl3WaterPrep(t, g, 1.0);
  auto ground = wtGroundMesh(g, 1);
  const auto idx = ground->Idx;
  w->refineGround(*ground, g);
  EXPECT_EQ(ground->Idx, idx);
  w->meshes([](const std::string& name) { return std::make_shared<wsMesh>(name, 2); });
  EXPECT_TRUE(wl3WaterNodes(*w, 0).empty());
}

TEST(WaterMaterial, TintFromThePhotosWater) {
  struct Case {
    uint8_t r, g, b;
    const char* fog;
  };
  // One-colour photos make the mean equal the pixel. Black is lifted to 0.02, so red is 0.027 +
  // 0.014 = 0.041; the third case sums to 590 and meets the upper limit of 0.32; white sums to
  // 765, is skipped as over 600 and leaves the default.
  const Case cases[] = {{0, 0, 0, "0.041 0.056 0.047 1"},
                        {60, 90, 80, "0.118 0.178 0.154 1"},
                        {200, 200, 190, "0.251 0.266 0.257 1"},
                        {255, 255, 255, "0.09 0.14 0.11 1"}};
  auto b = buildWater({lake(rectPts(-20, -20, 90, 90), 100)}, 99);
  for (const auto& c : cases) {
    wtTileIn t = b->t;
    t.Aer = ddsImage(64, 64);
    for (size_t i = 0; i < t.Aer.Pix.size(); i += 4)
      t.Aer.Pix[i] = c.r, t.Aer.Pix[i + 1] = c.g, t.Aer.Pix[i + 2] = c.b, t.Aer.Pix[i + 3] = 255;
    wsMaterial m;
    wl3WaterTinted(t, *b->w, m);
    EXPECT_EQ(m.Name, "wt3_water");
    ASSERT_EQ(m.Params.size(), 2u);
    EXPECT_EQ(m.Params[0].first, "underwaterFogColor");
    EXPECT_EQ(m.Params[0].second, c.fog) << int(c.r);
    EXPECT_EQ(m.Params[1], (std::pair<std::string, std::string>{"underwaterFogDepth", "0.5 5 5 1"}));
  }
  wsMaterial plain;
  wl3WaterTinted(b->t, *b->w, plain);
  EXPECT_EQ(plain.Params[0].second, "0.09 0.14 0.11 1");
  EXPECT_EQ(plain.Shader, "$data/shaders/oceanShader.xml");
  EXPECT_EQ(plain.Refract, "coeff=\"1\" bumpScale=\"0.01\" withSSRData=\"true\"");
  EXPECT_EQ(plain.Normal, "$data/maps/textures/shared/water_normal.png");
  EXPECT_EQ(plain.Color, "0.501961 0.501961 0.501961 1");
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

// A model by hand: sea at level 0 over the nodes of columns 0 to 2, no level elsewhere;
// the ground right of the sea at rise(k) metres.
double seaSkirtReach(const std::function<double(int64_t)>& rise) {
  wtGround g = testutil::flatGrid(-1);
  wl3Water w;
  w.n = 33, w.cell = 2, w.g = &g;
  const size_t nn = 33 * 33;
  // This model skips the prep, so the node arrays that meshes reads by index must be filled to 33
  // * 33 here. shore is left empty, which makes no cell a shore cell.
  w.lvl.assign(nn, kWaterNaN), w.in.assign(nn, 0), w.sd.assign(nn, 9), w.seaPt.assign(nn, 0);
  w.rivPt.assign(nn, 0), w.wetPt.assign(nn, 0);
  for (int64_t j = 0; j < 33; ++j)
    for (int64_t k = 0; k < 33; ++k) {
      const size_t p = size_t(j * 33 + k);
      if (k <= 2) w.lvl[p] = 0, w.in[p] = 1, w.sd[p] = -5, w.seaPt[p] = 1;
      else g.h[p] = rise(k);
    }
  int64_t id = 0;
  w.meshes([&id](const std::string& name) { return std::make_shared<wsMesh>(name, ++id); });
  EXPECT_TRUE(w.visSea && w.colSea);
  double mx = 0;
  for (const auto& p : w.visSea->P) mx = std::max(mx, double(p[0]));
  EXPECT_EQ(w.visSea->Idx.size(), w.colSea->Idx.size());
  return mx;
}

TEST(WaterSurfaces, SeaSkirtsRunUnderLowBanks) {
  // The water alone ends at x 6, since the cell between columns 2 and 3 still has two corners in
  // the sea; the skirt adds cells 3 to 18.
  EXPECT_EQ(seaSkirtReach([](int64_t) { return 1.0; }), 2.0 * (3 + 16)) << "16 cells past the water";
  EXPECT_EQ(seaSkirtReach([](int64_t) { return 0.01; }), 6.0) << "ground 1 cm above the water";
  EXPECT_EQ(seaSkirtReach([](int64_t) { return 2.5; }), 6.0) << "ground over 2 m above the water";
  // Cell 7 has its right corners at column 8 and passes; cell 8 touches column 9 at 3 m and is
  // refused, so the skirt ends at x 16.
  EXPECT_EQ(seaSkirtReach([](int64_t k) { return k <= 8 ? 1.0 : 3.0; }), 16.0) << "up to a steep bank";
}

}  // namespace
}  // namespace ov::tile
