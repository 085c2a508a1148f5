// Road life: the sheets and their cells, the mesh kit, the street queries, and the plan
// from the street pass through the road-life stage.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "world/tile/kit/signs.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/base_props.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/kit/sign_art.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

struct RkExtent {
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
};
RkExtent rkExtent(const wsMesh& m, size_t from = 0) {
  RkExtent e;
  for (size_t i = from; i < m.P.size(); ++i) {
    const auto& p = m.P[i];
    e.x0 = std::min(e.x0, p[0]), e.x1 = std::max(e.x1, p[0]), e.y0 = std::min(e.y0, p[1]);
    e.y1 = std::max(e.y1, p[1]), e.z0 = std::min(e.z0, p[2]), e.z1 = std::max(e.z1, p[2]);
  }
  return e;
}

TEST(RoadLifeSheets, CellsMapOneUnitInside) {
  struct Case {
    rl3Cell c;
    double u, v;
    float U, V;
  } cases[] = {
      {kRlWeighBoard, 0, 0, 385.0f / 512, 1.0f - 257.0f / 512},
      {kRlWeighBoard, -3, -1, 385.0f / 512, 1.0f - 257.0f / 512},  // clamped to the inset edge
      {kRlWeighBoard, 7, 2, 511.0f / 512, 1.0f - 319.0f / 512},
      {kRlOpen, 0, 0, 1.0f / 128, 127.0f / 128},  // the lit cells count 128 units across
      {kRlClosed, 1, 1, 127.0f / 128, 1.0f - 127.0f / 128},
      {kRdManhole, 0.5, 0.5, 416.0f / 512, 1.0f - 32.0f / 512},
  };
  for (const auto& c : cases) {
    const w3UV uv = rlUV(c.c, c.u, c.v);
    EXPECT_FLOAT_EQ(uv[0], c.U) << c.c[0] << "," << c.c[1];
    EXPECT_FLOAT_EQ(uv[1], c.V) << c.c[0] << "," << c.c[1];
  }
  EXPECT_EQ(rl3Fill(12), (rl3Cell{256, 64, 64, 64}));
}

TEST(RoadLifeSheets, PaintedOnceWithGapsBandsAndSigns) {
  const auto& a = rl3Sheets();
  EXPECT_EQ(&a, &rl3Sheets());
  ASSERT_EQ(a.size(), 3u);
  const ddsImage& atlas = a.at("rl3_atlas");
  const ddsImage& decal = a.at("rl3_decal");
  const ddsImage& lit = a.at("rl3_lit");
  ASSERT_EQ(atlas.W, 2048);
  ASSERT_EQ(decal.W, 512);
  ASSERT_EQ(lit.H, 512);
  const auto rgbaAt = [](const ddsImage& p, int x, int y) {
    const uint8_t* q = p.at(x, y);
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  // Outside every cell: the atlas keeps its grey, the decal sheet is transparent.
  for (auto [x, y] : {std::pair{1800, 600}, std::pair{1500, 1400}, std::pair{10, 2000}})
    EXPECT_EQ(rgbaAt(atlas, x, y), (std::array<int, 4>{120, 122, 124, 255})) << x << "," << y;
  for (auto [x, y] : {std::pair{400, 200}, std::pair{200, 450}})
    EXPECT_EQ(rgbaAt(decal, x, y), (std::array<int, 4>{0, 0, 0, 0})) << x << "," << y;
  // Barrel bands of 51 or 52 rows: rows 1280..1331 orange, 1332 white.
  EXPECT_EQ(rgbaAt(atlas, 100, 1280), (std::array<int, 4>{240, 110, 22, 255}));
  EXPECT_EQ(rgbaAt(atlas, 100, 1331), (std::array<int, 4>{240, 110, 22, 255}));
  EXPECT_EQ(rgbaAt(atlas, 100, 1332), (std::array<int, 4>{244, 244, 240, 255}));
  // The lane-closed sign is always the painted diamond: its centre is orange, its corner grey.
  EXPECT_EQ(rgbaAt(atlas, 512 + 4, 512 + 4), (std::array<int, 4>{150, 152, 154, 255}));
  EXPECT_GT(rgbaAt(atlas, 512 + 256, 512 + 100)[0], 200);
  // Every atlas and lit pixel is opaque; the lit sheet's text is bright on the dark ground.
  bool opaque = true;
  for (size_t i = 3; i < atlas.Pix.size(); i += 4) opaque = opaque && atlas.Pix[i] == 255;
  EXPECT_TRUE(opaque);
  EXPECT_EQ(rgbaAt(lit, 4, 4), (std::array<int, 4>{10, 10, 10, 255}));
  int green = 0;
  for (int y = 56; y < 200; ++y)
    for (int x = 56; x < 456; ++x) green += lit.at(x, y)[1] > 200;
  EXPECT_GT(green, 1000);
  // The leaves cell is transparent where no leaf falls, and some leaves fall.
  int leaves = 0, bare = 0;
  for (int y = 256; y < 384; ++y)
    for (int x = 0; x < 256; ++x) (decal.at(x, y)[3] ? leaves : bare)++;
  EXPECT_GT(leaves, 0);
  EXPECT_GT(bare, 0);
}

TEST(RoadLifeSheets, SamePixelsOnOneAndFourWorkers) {
  wtSetWorkers(1);
  const ddsImage one = rl3DrawDecal();
  const ddsImage atlasOne = rl3DrawAtlas();
  wtSetWorkers(4);
  const ddsImage four = rl3DrawDecal();
  const ddsImage atlasFour = rl3DrawAtlas();
  wtSetWorkers(0);
  EXPECT_TRUE(one.Pix == four.Pix);
  EXPECT_TRUE(atlasOne.Pix == atlasFour.Pix);
  EXPECT_TRUE(rl3Sheets().at("rl3_decal").Pix == one.Pix);
}

// Painted together, as the program paints them, the three are the three painters' own,
// on one worker and on four.
TEST(RoadLifeSheets, TogetherTheyAreTheThreePaintersPictures) {
  const ddsImage atlas = rl3DrawAtlas(), decal = rl3DrawDecal(), lit = rl3DrawLit();
  for (int workers : {1, 4}) {
    wtSetWorkers(workers);
    const rl3SheetSet s = rl3DrawSheets();
    wtSetWorkers(0);
    EXPECT_TRUE(s.atlas.W == atlas.W && s.atlas.Pix == atlas.Pix) << workers;
    EXPECT_TRUE(s.decal.W == decal.W && s.decal.Pix == decal.Pix) << workers;
    EXPECT_TRUE(s.lit.W == lit.W && s.lit.Pix == lit.Pix) << workers;
  }
  EXPECT_TRUE(rl3Sheets().at("rl3_atlas").Pix == atlas.Pix);
  EXPECT_TRUE(rl3Sheets().at("rl3_lit").Pix == lit.Pix);
}

// The work sign is pasted in bands of rows: together they are the one paste over the cell.
TEST(RoadLifeSheets, WorkSignBandsAreTheWholePaste) {
  const auto& pics = ashLoad().pics;
  ASSERT_TRUE(pics.count("work_ahead"));
  const rl3Cell& c = kRlWorksSign;  // in 4-pixel units
  const int x0 = 4 * c[0], y0 = 4 * c[1], x1 = 4 * (c[0] + c[2]), y1 = 4 * (c[1] + c[3]);
  ddsImage whole(x1, y1);
  signRect(whole, {x0, y0}, {x1, y1}, 150, 152, 154, 255);
  ashPaste(whole, x0, y0, x1, y1, pics.at("work_ahead"));
  const ddsImage& atlas = rl3Sheets().at("rl3_atlas");
  for (int y = y0; y < y1; ++y)
    ASSERT_TRUE(std::equal(whole.at(x0, y), whole.at(x0, y) + 4 * (x1 - x0), atlas.at(x0, y))) << "row " << y;
}

// The large sign faces are painted row by row in the atlas's ground pass: each cell is
// what painting its face whole and then its letters gives.
TEST(RoadLifeSheets, RowPaintedFacesAreTheWholeFaces) {
  static constexpr uint32_t kBlack = 22u | 22u << 8 | 22u << 16 | 0xff000000u;
  struct Case {
    const char* name;
    rl3Cell c;
    std::function<void(ddsImage&, int, int, int, int)> paint;
  } cases[] = {
      {"lane closed", kRlLaneClosedSign,
       [](ddsImage& p, int x0, int y0, int x1, int y1) {
         signRect(p, {x0, y0}, {x1, y1}, 150, 152, 154, 255);
         rlDiamond3(p, x0, y0, x1, y1, 242, 118, 18);
         const int ix = (x1 - x0) * 27 / 100, iy = (y1 - y0) * 30 / 100;
         vfLinesAlign(p, {x0 + ix, y0 + iy}, {x1 - ix, y1 - iy}, {"LANE", "CLOSED"}, 0, 0.11 * (y1 - y0), "hwyb", kBlack);
       }},
      {"road closed", kRlClosedBoard,
       [](ddsImage& p, int x0, int y0, int x1, int y1) {
         signRect(p, {x0, y0}, {x1, y1}, 244, 246, 242, 255);
         rlStripe3(p, x0, y0, x0 + 224, y1);
         rlStripe3(p, x1 - 224, y0, x1, y1);
         vfLinesAlign(p, {x0 + 248, y0 + 24}, {x1 - 248, y1 - 24}, {"ROAD CLOSED"}, 0, 0.42 * (y1 - y0), "hwyb", kBlack);
       }},
      {"stripes", kRlStripes, [](ddsImage& p, int x0, int y0, int x1, int y1) { rlStripe3(p, x0, y0, x1, y1); }},
  };
  const ddsImage& atlas = rl3Sheets().at("rl3_atlas");
  for (const auto& c : cases) {
    const int x0 = 4 * c.c[0], y0 = 4 * c.c[1], x1 = 4 * (c.c[0] + c.c[2]), y1 = 4 * (c.c[1] + c.c[3]);
    ddsImage whole(x1, y1);
    c.paint(whole, x0, y0, x1, y1);
    for (int y = y0; y < y1; ++y)
      ASSERT_TRUE(std::equal(whole.at(x0, y), whole.at(x0, y) + 4 * (x1 - x0), atlas.at(x0, y))) << c.name << " row " << y;
  }
}

// The lit sheet's halves are painted apart: the same pixels as the dark ground painted
// whole and then both faces, on one worker and on eight.
TEST(RoadLifeSheets, LitHalvesAreTheWholeSheet) {
  ddsImage whole(512, 512);
  signRect(whole, {0, 0}, {512, 512}, 10, 10, 10, 255);
  vfLinesAlign(whole, {56, 56}, {456, 200}, {"OPEN"}, 0, 160, "hwyb", 80u | 255u << 8 | 120u << 16 | 0xff000000u);
  vfLinesAlign(whole, {56, 312}, {456, 456}, {"CLOSED"}, 0, 160, "hwyb", 255u | 60u << 8 | 40u << 16 | 0xff000000u);
  for (int workers : {1, 8}) {
    wtSetWorkers(workers);
    const ddsImage lit = rl3DrawLit();
    EXPECT_TRUE(lit.Pix == whole.Pix) << workers << " workers";
  }
  wtSetWorkers(0);
  EXPECT_TRUE(rl3Sheets().at("rl3_lit").Pix == whole.Pix);
}

TEST(RoadLifeKit, StripPiecesAndTheirPhase) {
  StreetWorld w;
  w.road("primary", {{0, 100}, {200, 100}}, 8);
  auto st = w.bare();
  const w3Rd& rd = *st->rds[0];
  const rl3Cell c = kRdWear;
  const float V0 = rlUV(c, 0, 0)[1], V1 = rlUV(c, 0, 1)[1], Vh = rlUV(c, 0, 0.5)[1];
  struct Case {
    double s0, s1;
    std::vector<std::array<float, 2>> fv;  // texture V at the start and end of each piece
  } cases[] = {
      {0, 30, {{V0, V1}, {V0, V1}, {V0, Vh}}},
      {6, 30, {{V0, V1}, {V0, V1}}},  // 0.5 → 1.5 starts the cell over
      {0, 12.04, {{V0, V1}}},
      {0, 0.15, {}},
  };
  for (const auto& k : cases) {
    wsMesh m("t", 1);
    st->rlStrip(m, rd, c, k.s0, k.s1, -1, 1, 0.01, 12);
    ASSERT_EQ(m.Idx.size(), 6 * k.fv.size()) << k.s0 << "-" << k.s1;
    for (size_t i = 0; i < k.fv.size(); ++i) {
      // The piece's vertices: the ones at its two stations.
      float lo = 1e9f, hi = -1e9f, vLo = 0, vHi = 0;
      for (int j = 0; j < 6; ++j) {
        const uint32_t v = m.Idx[6 * i + size_t(j)];
        if (m.P[v][0] < lo) lo = m.P[v][0], vLo = m.UV[v][1];
        if (m.P[v][0] > hi) hi = m.P[v][0], vHi = m.UV[v][1];
      }
      EXPECT_FLOAT_EQ(vLo, k.fv[i][0]) << k.s0 << " piece " << i;
      EXPECT_FLOAT_EQ(vHi, k.fv[i][1]) << k.s0 << " piece " << i;
    }
    if (!m.P.empty()) EXPECT_NEAR(rkExtent(m).y1, rd.surf(k.s0, 1).y + 0.01, 1e-4);  // lifted off the surface
  }
}

TEST(RoadLifeKit, SpotPostConeAndBarrelSizes) {
  wsMesh spot("s", 1);
  rlSpot(spot, kRdManhole, 2, 0.9, 0.5, 10, 20, 1, 0);
  auto e = rkExtent(spot);
  EXPECT_FLOAT_EQ(e.x0, 9.55f);
  EXPECT_FLOAT_EQ(e.x1, 10.45f);
  EXPECT_FLOAT_EQ(e.z0, 19.75f);
  EXPECT_FLOAT_EQ(e.z1, 20.25f);

  wsMesh post("p", 1);
  rlPostSign(post, kRlTrailBoard, 0, 10, 0, 1.3, 0.9, 0.45, 0, 1);
  const size_t postVerts = post.P.size();
  EXPECT_FLOAT_EQ(rkExtent(post).y0, 9.8f);
  EXPECT_FLOAT_EQ(rkExtent(post).y1, 11.75f);
  wsMesh plate("q", 1);
  rlPic(plate, kRlTrailBoard, false, {0, 0}, {-1, 0}, {0, 1}, -0.45, 0.45, 11.3, 11.75, 0);
  EXPECT_FLOAT_EQ(rkExtent(plate).y0, 11.3f);
  EXPECT_GT(postVerts, plate.P.size());

  wsMesh cone("c", 1), barrel("b", 1);
  rlCone3(cone, 0, 5, 0);
  rlBarrel3(barrel, 0, 5, 0);
  EXPECT_NEAR(rkExtent(cone).y1 - 5, 0.74, 1e-5);
  EXPECT_NEAR(rkExtent(barrel).y1 - 5, 0.95, 1e-5);
  EXPECT_NEAR(rkExtent(cone).x1, 0.2, 1e-5);
  EXPECT_NEAR(rkExtent(barrel).x1, 0.3, 1e-5);
}

TEST(RoadLifeKit, HeightNearestRoadAndDenseBlocks) {
  StreetWorld w(3);
  w.road("primary", {{0, 100}, {200, 100}}, 8, 10);
  w.road("residential", {{100, 0}, {100, 200}}, 6, 20);
  for (int i = 0; i < 14; ++i) w.bld("house", StreetWorld::rect(20 + 3 * i, 140, 22 + 3 * i, 142));
  auto st = w.bare();
  EXPECT_NEAR(st->rlY(50, 101), st->rds[0]->surf(50, 1).y, 1e-6);
  EXPECT_NEAR(st->rlY(100, 100), st->rds[0]->surf(100, 0).y, 1e-6);  // both roads: the first in order answers
  EXPECT_LT(st->rlY(100, 100), 15);
  EXPECT_NEAR(st->rlY(160, 160), st->g->at(160, 160), 1e-9);
  const auto far = st->rlNearRoad(20, 50, 120);  // exactly 20 m from the centre line
  EXPECT_EQ(far.rd, nullptr);
  const auto near = st->rlNearRoad(20, 50, 119);
  ASSERT_NE(near.rd, nullptr);
  EXPECT_EQ(near.rd->i, 0);
  EXPECT_NEAR(near.s, 50, 1e-6);
  EXPECT_EQ(near.side, 1);
  EXPECT_TRUE(st->rlDense(40, 141));

  StreetWorld fewer(3);
  fewer.road("primary", {{0, 100}, {200, 100}}, 8, 10);
  for (int i = 0; i < 13; ++i) fewer.bld("house", StreetWorld::rect(20 + 3 * i, 140, 22 + 3 * i, 142));
  EXPECT_FALSE(fewer.bare()->rlDense(40, 141));
}

TEST(RoadLifeKit, GridAnswersEqualTheRoadScan) {
  StreetWorld w(1);
  for (int k = 0; k < 12; ++k) {
    w.road("residential", {{0, 10.0 + 20 * k}, {256, 14.0 + 20 * k}}, 6 + k % 3, 0.5 * k);
    w.road("tertiary", {{10.0 + 20 * k, 0}, {18.0 + 20 * k, 256}}, 8, 0.25 * k);
  }
  // A bent road, and the same road twice: equal distances go to the earlier one.
  w.road("residential", {{0, 60}, {80, 90}, {130, 40}, {180, 45}, {256, 200}}, 6);
  w.road("residential", {{0, 60}, {80, 90}, {130, 40}, {180, 45}, {256, 200}}, 6);
  auto st = w.bare();
  for (double x = -5; x < 262; x += 3.7)
    for (double z = -5; z < 262; z += 4.3) {
      ASSERT_EQ(st->rlY(x, z), rlYScan(*st, x, z)) << x << "," << z;
      for (double reach : {0.5, 20.0}) {
        const auto a = st->rlNearRoad(reach, x, z), b = rlNearRoadScan(*st, reach, x, z);
        ASSERT_EQ(a.rd, b.rd) << x << "," << z;
        ASSERT_EQ(a.s, b.s);
        ASSERT_EQ(a.side, b.side);
      }
    }
}

// The segment cells against the scan where they could part: points as near to two
// segments of a road or to two roads (the earlier wins), a road of one point, a road
// measured whole (one segment over many cells), one far out, and far points.
TEST(RoadLifeKit, GridAnswersEqualTheRoadScanAtTiesAndOddRoads) {
  StreetWorld w(1);
  w.road("residential", {{0, 90}, {256, 90}}, 6, 1);
  w.road("residential", {{0, 110}, {256, 110}}, 6, 2);
  w.road("tertiary", {{128, 0}, {128, 256}}, 8, 4);
  auto st = w.bare();
  auto& rds = st->rds;
  ASSERT_EQ(rds.size(), 3u);
  // Over the first and the crossing road, between them in road order.
  rds.insert(rds.begin() + 1, testutil::rawRoad({{-3000, 88}, {3000, 89}}, 4, 5));
  // The bisector x = 50 lies exactly as near to both arms.
  rds.insert(rds.begin() + 3, testutil::rawRoad({{0, 150}, {50, 200}, {100, 150}}, 4, 3));
  rds.push_back(testutil::rawRoad({{60, 60}}, 5, 6));
  rds.push_back(testutil::rawRoad({{2e12, 100}, {2e12 + 4, 100}}, 4, 7));
  rds.push_back(testutil::rawRoad({{0, 90}, {256, 90}}, 3, 8));  // the first road again, last
  st->index();
  ASSERT_EQ(st->roadGrid.segWide(), (std::vector<uint32_t>{1, 6}));  // the long segment and the far road
  struct Line {
    wl2P from, step;
    int n;
  } lines[] = {
      {{-4, 100}, {0.37, 0}, 720},     // midway between the first and the third road
      {{50, 140}, {0, 0.29}, 250},     // the bent road's bisector
      {{128, -4}, {0, 0.53}, 500},     // along the crossing road's centre
      {{-4, -4}, {1.13, 1.07}, 240},   // across everything
      {{60, 55}, {0.05, 0.05}, 200},   // over the road of one point
      {{2e12 - 10, 98}, {0.5, 0.1}, 40},  // by the far road
      {{-1e15, 1e15}, {1e13, -1e13}, 200},
  };
  for (const auto& l : lines)
    for (int k = 0; k < l.n; ++k) {
      const double x = l.from[0] + k * l.step[0], z = l.from[1] + k * l.step[1];
      ASSERT_EQ(st->rlY(x, z), rlYScan(*st, x, z)) << x << "," << z;
      for (double reach : {0.5, 5.0, 20.0, 80.0, 1e30}) {
        const auto a = st->rlNearRoad(reach, x, z), b = rlNearRoadScan(*st, reach, x, z);
        ASSERT_EQ(a.rd, b.rd) << x << "," << z << " reach " << reach;
        ASSERT_EQ(a.s, b.s) << x << "," << z;
        ASSERT_EQ(a.side, b.side) << x << "," << z;
      }
    }
  // The ties themselves: the earlier straight road, and the earlier arm of the bent one;
  // the first road in order where surfaces overlap.
  EXPECT_EQ(st->rlNearRoad(20, 10, 100).rd, rds[0].get());
  EXPECT_NEAR(st->rlY(128, 89), 1, 0.5);  // the built roads' heights are eased at their meeting
  EXPECT_EQ(st->rlY(128, 85.5), 5);
  EXPECT_NEAR(st->rlY(128, 120), 4, 0.5);
  const w3RoadHit arm = st->rlNearRoad(20, 50, 190);
  ASSERT_EQ(arm.rd, rds[3].get());
  EXPECT_LT(arm.s, 0.5 * arm.rd->length);
}

// A plan through the street pass and the stage: billboards, trails, the stored plan.
TEST(RoadLifePlan, BillboardsTrailsAndTheStage) {
  StreetWorld w;
  w.road("primary", {{0, 100}, {256, 100}}, 8).Surface = "gravel";  // unpainted: no decals
  rl3In rl;
  rl.BB = {{50, 50, 1, 0, 7}, {60, 50, 0, 0, 8}, {256.5, 30, 0, 1, 9}, {30, 150, -1, -1, 10}};
  rl.TR = {{40, 111, "Ridge & \"Loop\"", "g1"}, {80, 125, "far", "g2"}};
  w.t.RL = rl;
  w.bld("house", StreetWorld::rect(28, 148, 34, 154));  // the fourth billboard stands on it
  auto st = w.bare();
  st->roadLife();
  ASSERT_TRUE(w.out.rl3);
  const std::shared_ptr<rl3Plan> held = w.out.rl3;  // the stage takes the plan out of the output
  const rl3Plan& plan = *held;
  ASSERT_EQ(plan.xml.size(), 2u);
  EXPECT_EQ(plan.xml[0], "  <billboard x=\"50.00\" y=\"0.00\" z=\"50.00\" yaw=\"1.571\" r=\"7\"/>");
  EXPECT_EQ(plan.xml[1], fmt::format("  <rlTrail x=\"40.00\" y=\"{:.2f}\" z=\"111.00\" n=\"Ridge &amp; &quot;Loop&quot;\" g=\"g1\"/>",
                                     st->rds[0]->edge(40, 1).y));  // the kerb height beside it
  EXPECT_EQ(w.counter("rl billboards"), 1);
  EXPECT_EQ(w.counter("rl billboards dropped"), 2);  // the edge one (pushed out of the tile) and the one on a house
  EXPECT_EQ(w.counter("rl trails"), 1);
  ASSERT_TRUE(plan.m.count("rl3Kit"));
  EXPECT_GT(plan.m.at("rl3Kit")->Idx.size(), 0u);
  const auto kit = rkExtent(*plan.m.at("rl3Kit"));
  EXPECT_GT(kit.z0, 104);  // the post stands off the road, beside its right edge
  EXPECT_LT(kit.z1, 107);

  // An empty mesh makes no node; a leaves mesh with triangles is a blended decal node.
  rl3Plan& p = *held;
  p.mesh("rlSlush");
  rlSpot(p.mesh("rlLeaves"), kRdLeaves, 0.02, 1, 1, 10, 10, 1, 0);
  int64_t ids = 100;
  const NewMeshFn make = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
  const size_t before = w.out.nodes.size();
  wl3RoadLife(w.t, w.out, make);
  EXPECT_FALSE(w.out.rl3);
  ASSERT_EQ(w.out.nodes.size(), before + 2);
  const wl2Node& k = w.out.nodes[before];
  EXPECT_EQ(k.mesh->Name, "rl3Kit");
  EXPECT_EQ(k.tex, "rl3_atlas.dds");
  EXPECT_TRUE(k.isStatic && k.shadows && !k.blend);
  EXPECT_EQ(k.clip, 1200);
  EXPECT_EQ(k.mesh->ID, 101);
  const wl2Node& l = w.out.nodes[before + 1];
  EXPECT_EQ(l.mesh->Name, "rlLeaves");
  EXPECT_EQ(l.tex, "rl3_decal.dds");
  EXPECT_TRUE(l.blend && !l.isStatic && !l.shadows);
  EXPECT_EQ(l.clip, 1000);
  EXPECT_TRUE(w.out.texs.count("rl3_atlas") && w.out.texs.count("rl3_decal") && !w.out.texs.count("rl3_lit"));
  ASSERT_GE(w.out.xmlMore.size(), 2u);
  EXPECT_EQ(w.out.xmlMore[w.out.xmlMore.size() - 2], plan.xml[0]);  // the plan's lines, appended in order
  // A second run of the stage finds no plan and adds nothing.
  const size_t lines = w.out.xmlMore.size();
  wl3RoadLife(w.t, w.out, make);
  EXPECT_EQ(w.out.xmlMore.size(), lines);
  EXPECT_EQ(w.out.nodes.size(), before + 2);
}

TEST(RoadLifePlan, NothingBelowDetailThreeAndCountersOnlyAreNotStored) {
  StreetWorld low;
  low.t.Detail = 2;
  low.road("primary", {{0, 100}, {256, 100}}, 8);
  rl3In rl;
  rl.BB = {{50, 50, 1, 0, 7}};
  low.t.RL = rl;
  low.bare()->roadLife();
  EXPECT_FALSE(low.out.rl3);
  EXPECT_EQ(low.counter("rl billboards"), 0);

  StreetWorld dropped;  // only dropped billboards: counters, no plan
  dropped.road("primary", {{0, 100}, {256, 100}}, 8).Surface = "gravel";
  rl.BB = {{256.2, 10, 0, 1, 1}, {-5, 10, 0, 1, 1}};
  rl.TR = {{60, 125, "25 m off", ""}};
  dropped.t.RL = rl;
  dropped.bare()->roadLife();
  EXPECT_FALSE(dropped.out.rl3);
  EXPECT_EQ(dropped.counter("rl billboards dropped"), 2);
  EXPECT_EQ(dropped.counter("rl trails"), 0);
}

TEST(RoadLifeDecals, LaneWorkByLengthAndLanes) {
  struct Case {
    double length;
    int64_t lanes;
    size_t works;
    double x0, x1;
    int64_t closures;
  } cases[] = {
      {60, 4, 1, 15, 45, 1},
      {59.9, 4, 0, 0, 0, 0},
      {240, 2, 0, 0, 0, 1},  // one forward lane: cones only, no line
      {250, 4, 1, 62.5, 187.5, 1},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    w.t.Units = 600;
    auto& r = w.road("primary", {{0, 100}, {c.length, 100}}, 14);
    r.Lanes = c.lanes;
    rl3In rl;
    rl.RC = {{0, "left"}, {0, "works & co"}};  // the later record decides the kind
    w.t.RL = rl;
    auto st = w.bare();
    st->size = 600;
    st->roadLife();
    std::vector<std::string> work;
    if (w.out.rl3)
      for (const auto& l : w.out.rl3->xml)
        if (l.find("<rlWork ") != std::string::npos) work.push_back(l);
    ASSERT_EQ(work.size(), c.works) << c.length;
    EXPECT_EQ(w.counter("rl lane closures"), c.closures) << c.length;
    if (work.empty()) continue;
    EXPECT_NE(work[0].find(fmt::format(" x0=\"{:.2f}\"", c.x0)), std::string::npos) << work[0];
    EXPECT_NE(work[0].find(fmt::format(" x1=\"{:.2f}\"", c.x1)), std::string::npos) << work[0];
    EXPECT_NE(work[0].find(" k=\"works &amp; co\"/>"), std::string::npos) << work[0];
  }
}

TEST(RoadLifeDecals, UnpaintedShortAndTunnelRoadsGetNone) {
  StreetWorld w;
  w.road("primary", {{0, 50}, {7.9, 50}}, 8);
  w.road("primary", {{0, 100}, {200, 100}}, 8).Surface = "gravel";
  w.road("primary", {{0, 150}, {200, 150}}, 8, 0, false, -1);
  w.road("primary", {{0, 200}, {200, 200}}, 8);
  auto st = w.bare();
  rl3Plan plan;
  int64_t wear = 0, slush = 0;
  for (size_t i = 0; i < 3; ++i) st->rlRoadDecals(plan, *st->rds[i], wear, slush);
  EXPECT_TRUE(plan.m.empty());
  EXPECT_TRUE(plan.n.empty());
  st->rlRoadDecals(plan, *st->rds[3], wear, slush);
  EXPECT_EQ(plan.n["wear"], 1);
  EXPECT_GT(plan.n["patches"], 0);
  EXPECT_EQ(plan.n.count("rumble"), 0u);
  EXPECT_GT(wear, 0);
  EXPECT_GT(slush, 0);
}

TEST(BaseProps, PlanLimitPickupDaysAndYaw) {
  rl3Plan plan;
  for (int i = 0; i < 2500; ++i) ASSERT_TRUE(plan.bp("cone", 0, 0, {1, 2}, {0, 1}));
  EXPECT_FALSE(plan.bp("cone", 0, 0, {1, 2}, {0, 1}));
  EXPECT_FALSE(plan.bpWD("cart", 0, 2, 0, {1, 2}, {0, 1}));
  EXPECT_EQ(plan.xml.size(), 2500u);
  EXPECT_EQ(plan.n["base props"], 2500);
  EXPECT_EQ(bp3PickupDay("Elm Street", 7), 2);
  EXPECT_EQ(bp3PickupDay("", 12), bp3PickupDay("#12", 0));
  EXPECT_EQ(bp3LineWD("cart", 0, 2, 1, 2, 3, 0, 1), "  <bp k=\"cart\" v=\"0\" x=\"1.00\" y=\"2.00\" z=\"3.00\" ry=\"0.000\" wd=\"2\"/>");
  const double g = 5 * std::numbers::pi / 4;
  EXPECT_NE(bp3Line("bench", 5, 0, 0, 0, std::sin(g), std::cos(g)).find("ry=\"-2.356\""), std::string::npos);
  EXPECT_NE(bp3Line("bench", 5, 0, 0, 0, 1, 0).find("ry=\"1.571\""), std::string::npos);
}

}  // namespace
}  // namespace ov::tile
