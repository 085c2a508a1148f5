// Motorway signs: gantry stations, the exit records a gantry takes, the texts of ramps
// and boards, cantilevers beside wide roads, shared faces, the distance board's upper
// part, gore signs of the plan, and hostile records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/tile/streets/markings/hwy_atlas.h"
#include "world/tile/streets/markings/hwy_signs.h"
#include "world/tile/streets/markings/lane_plans.h"
#include "world/tile/streets/stages.h"
namespace ov::tile {
namespace {

wtRoadIn hsRoad(const std::string& kind, wtPts pts, double w, int64_t lanes, bool oneWay) {
  wtRoadIn r;
  r.Kind = kind, r.Pts = std::move(pts), r.Width = w, r.Lanes = lanes, r.OneWay = oneWay;
  r.Y.assign(r.Pts.size(), 0);
  return r;
}

wtTileIn hsTile() {
  wtTileIn t;
  t.V = 2, t.Detail = 3, t.DetailSet = true, t.Units = 1000, t.MPU = 1;
  return t;
}

// A one-way motorway along +x at z 500 and a ramp leaving it to the right at x 400.
wtTileIn hsExitTile(bool diverge = true) {
  auto t = hsTile();
  auto main = hsRoad("motorway", {{0, 500}, {1000, 500}}, 16.98, 3, true);
  main.Ref = "I 5";
  wtPts ramp;
  for (double s = 0; s <= 200 + 1e-9; s += 10) ramp.push_back({400 + s, 500 + 3 + s * s / 400});
  if (!diverge) ramp = wtPts(ramp.rbegin(), ramp.rend());  // the same line driven the other way joins
  auto r = hsRoad("motorway_link", ramp, 7.9, 1, true);
  r.JRef = "12", r.Dest = "Springfield; ;Shelbyville;Ogdenville", r.DRef = "I 5;US 101;CA 1";
  if (!diverge) {
    auto m = main;
    main.Pts = wtPts(m.Pts.rbegin(), m.Pts.rend());
  }
  t.Roads = {main, r};
  return wl3LaneTile(t);
}

wtGround hsGround(const wtTileIn& t) {
  wtGround g;
  g.n = 2, g.cell = t.Units * t.MPU, g.h = {0, 0, 0, 0};
  return g;
}

struct HsRun {
  wl2Out out;
  std::shared_ptr<wsMesh> mesh;
};
HsRun hsRun(wtTileIn t) {
  HsRun r;
  auto g = hsGround(t);
  NewMeshFn nm = [&r](const std::string& n) { return r.mesh = std::make_shared<wsMesh>(n, 1); };
  wl3HwySigns(t, g, r.out, nm, t.MPU);
  return r;
}

wl3HwyIn hsRec(const std::string& k, double u, double v, double du, double dv, std::string t = "", std::string t2 = "",
               std::string r = "") {
  wl3HwyIn h;
  h.K = k, h.U = u, h.V = v, h.DU = du, h.DV = dv, h.T = std::move(t), h.T2 = std::move(t2), h.R = std::move(r);
  return h;
}

// Whether a slot's board was painted: a pixel just inside its left edge is not background.
bool hsPainted(const ddsImage& im, std::array<int, 4> r) {
  const uint8_t* p = im.at(2 * r[0] + 4, r[1] + r[3]);
  return !(p[0] == 138 && p[1] == 142 && p[2] == 146);
}

TEST(MotorwaySigns, GantryStations) {
  hw3Ln ln;
  ln.kind = "motorway", ln.oneWay = true;
  struct C {
    double m0;
    bool diverge;
    std::string kind;
    bool oneWay;
    double want;  // −1: no gantry
  } cases[] = {{300, true, "motorway", true, 20},  {200, true, "motorway", true, 60},
               {150, true, "motorway", true, -1},  {900, true, "motorway", true, 620},
               {300, false, "motorway", true, -1}, {300, true, "trunk", true, -1},
               {300, true, "motorway", false, -1}};
  for (auto& c : cases) {
    hw3Plan plan;
    ln.kind = c.kind, ln.oneWay = c.oneWay;
    hw3Gore g;
    g.m = &ln, g.r = &ln, g.diverge = c.diverge, g.m0 = c.m0;
    plan.gores = {g};
    auto gs = hw3Gantries(plan);
    if (c.want < 0) {
      EXPECT_TRUE(gs.empty()) << c.m0;
    } else {
      ASSERT_EQ(gs.size(), 1u) << c.m0;
      EXPECT_EQ(gs[0].st, c.want);
      EXPECT_EQ(gs[0].sign, -1);
    }
  }
}

TEST(MotorwaySigns, TextsOfRampsAndRefs) {
  EXPECT_EQ(whRefs("i 95; US 1 ;;CA 1", 2), "I-95 / US 1");
  EXPECT_EQ(whRefs("I   90", 1), "I-90");
  EXPECT_EQ(whRefs("ROUTE 1234567890", 1), "ROUTE 12345…");  // 11 characters and "…"
  EXPECT_EQ(whRefs(";;", 3), "");
  EXPECT_EQ(whSplit(" A /  / B / "), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(whSplit("A / B"), (std::vector<std::string>{"A", "B"}));

  auto t = hsExitTile();
  auto [exit, dests, refs] = whRoadSign(t, 1);
  EXPECT_EQ(exit, "EXIT 12");
  EXPECT_EQ(dests, "SPRINGFIELD / SHELBYVILLE");
  EXPECT_EQ(refs, "I-5 / US 101");
  t.Roads[1].JRef = " 123456789 ", t.Roads[1].Dest = std::string(41, 'a');
  std::tie(exit, dests, refs) = whRoadSign(t, 1);
  EXPECT_EQ(exit, "EXIT 1234567…");
  EXPECT_EQ(dests, std::string(39, 'A') + "…");
  EXPECT_EQ(whRoadSign(t, 2), std::make_tuple(std::string(), std::string(), std::string()));
  EXPECT_EQ(whRoadSign(t, -1), std::make_tuple(std::string(), std::string(), std::string()));
}

TEST(MotorwaySigns, GantryTakesTheExitRecordAhead) {
  auto t = hsExitTile();
  auto plan = hw3PlanOf(&t, 1);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->gores.size(), 1u);
  const double m0 = plan->gores[0].m0;
  auto gs = hw3Gantries(*plan);
  ASSERT_EQ(gs.size(), 1u);
  EXPECT_EQ(gs[0].st, m0 - 280);
  // Ramp texts: the route numbers stay on one line, the destinations follow.
  EXPECT_EQ(whGantryText(t, gs[0]), std::make_pair(std::string("EXIT 12"), std::string("I-5  US 101 / SPRINGFIELD / SHELBYVILLE")));

  // On the left, too far off, or past the gore: not the gantry's.
  EXPECT_EQ(hw3SignFor(gs, m0 - 500, 490), nullptr);
  EXPECT_EQ(hw3SignFor(gs, m0 - 500, 500 + 8.49 + 20), nullptr);
  EXPECT_EQ(hw3SignFor(gs, m0 + 25, 512), nullptr);
  ASSERT_EQ(hw3SignFor(gs, m0 - 500 < 0 ? 1 : m0 - 300, 512), &gs[0]);
  gs[0].sign = 0;
  EXPECT_EQ(hw3SignFor(gs, m0 - 300, 512), nullptr);  // taken

  // The record's texts replace the ramp's.
  t.Hwy = {hsRec("exit", m0 - 300, 512, -1, 0, "EXIT 12A", "NORTH PARK / ZOO", " ca 2 / us 9 ")};
  EXPECT_EQ(whGantryText(t, gs[0]), std::make_pair(std::string("EXIT 12A"), std::string("CA 2  US 9 / NORTH PARK / ZOO")));

  // Through the stage: one record goes onto the gantry, a second one with other texts
  // stands at the roadside and takes the second exit slot.
  auto one = hsRun(t);
  ASSERT_TRUE(one.out.texs.count("hwy3_atlas"));
  const auto& im = one.out.texs.at("hwy3_atlas");
  EXPECT_EQ(im.W, 1024);
  EXPECT_EQ(im.H, 2048);
  EXPECT_TRUE(hsPainted(im, whExitRect(0)));
  EXPECT_FALSE(hsPainted(im, whExitRect(1)));
  EXPECT_TRUE(hsPainted(im, whTabRect(0)));
  EXPECT_TRUE(hsPainted(im, whRouteRect(0)));  // the carriageway's I-5 shield
  EXPECT_TRUE(hsPainted(im, whGoreRect(0)));   // the plan's gore exit sign
  ASSERT_EQ(one.out.nodes.size(), 1u);
  EXPECT_EQ(one.out.nodes[0].tex, "hwy3_atlas.dds");
  EXPECT_EQ(one.out.nodes[0].mesh->Name, "hwySigns3");
  EXPECT_TRUE(one.out.nodes[0].isStatic && one.out.nodes[0].shadows);
  EXPECT_EQ(one.out.nodes[0].clip, 1500);

  t.Hwy.push_back(hsRec("exit", m0 - 250, 512, -1, 0, "EXIT 12B", "ZOO"));
  auto two = hsRun(t);
  EXPECT_TRUE(hsPainted(two.out.texs.at("hwy3_atlas"), whExitRect(1)));
}

TEST(MotorwaySigns, NoSlotLeavesThePlainExitBoard) {
  auto t = hsExitTile();
  t.Roads[1].JRef = "", t.Roads[1].Dest = "", t.Roads[1].DRef = "";
  t.Roads[0].Ref = "";
  auto r = hsRun(t);
  ASSERT_TRUE(r.out.texs.count("hwy3_atlas"));
  const auto& im = r.out.texs.at("hwy3_atlas");
  EXPECT_FALSE(hsPainted(im, whExitRect(0)));
  EXPECT_TRUE(hsPainted(im, kWhGenericRect));
  EXPECT_TRUE(hsPainted(im, whGoreRect(0)));  // "EXIT" alone
}

TEST(MotorwaySigns, MergingGoresAloneGiveNothing) {
  auto t = hsExitTile(false);
  auto plan = hw3PlanOf(&t, 1);
  ASSERT_TRUE(plan);
  ASSERT_FALSE(plan->gores.empty());
  for (auto& g : plan->gores) EXPECT_FALSE(g.diverge);
  auto r = hsRun(t);
  EXPECT_TRUE(r.out.texs.empty());
  EXPECT_TRUE(r.out.nodes.empty());
  // Below detail 3 nothing either.
  auto t2 = hsExitTile();
  t2.Detail = 2;
  EXPECT_TRUE(hsRun(t2).out.nodes.empty());
}

// Exit boards beside a two-way trunk road: a cantilever near 3 lanes each way, two
// posts near 2; same texts share one face.
TEST(MotorwaySigns, CantileverNearWideRoadsAndSharedFaces) {
  struct C {
    int64_t lanes;
    size_t boxes;
  } cases[] = {{6, 3}, {4, 2}};
  for (auto& c : cases) {
    auto t = hsTile();
    t.Roads = {hsRoad("trunk", {{0, 500}, {1000, 500}}, 22, c.lanes, false)};
    EXPECT_EQ(whLanesAt(t, 1, 100, 520).lanes, c.lanes / 2);
    t.Hwy = {hsRec("exit", 300, 520, 0, -1, "EXIT 7", "SPRINGFIELD")};
    auto r = hsRun(t);
    ASSERT_TRUE(r.mesh);
    // Boxes of 20 vertices, board and tab plates of 8.
    EXPECT_EQ(r.mesh->P.size(), c.boxes * 20 + 2 * 8) << c.lanes;
    t.Hwy.push_back(hsRec("exit", 600, 520, 0, -1, "exit 7", "springfield"));
    auto shared = hsRun(t);
    EXPECT_EQ(shared.mesh->P.size(), 2 * (c.boxes * 20 + 2 * 8));
    EXPECT_FALSE(hsPainted(shared.out.texs.at("hwy3_atlas"), whExitRect(1)));
  }
  auto t = hsTile();
  t.Roads = {hsRoad("trunk", {{0, 500}, {1000, 500}}, 22, 6, false)};
  t.Roads[0].Bridge = 1;
  EXPECT_FALSE(whLanesAt(t, 1, 100, 520).found);
  t.Roads[0].Bridge = 0;
  EXPECT_FALSE(whLanesAt(t, 1, 100, 531).found);
  EXPECT_EQ(whLanesAt(t, 1, 100, 531).dist, 30);
}

TEST(MotorwaySigns, DistanceBoardShowsItsUpperPartAndGoreSides) {
  auto t = hsTile();
  t.Hwy = {hsRec("dist", 300, 300, 1, 0, "SPRINGFIELD|12")};
  auto r = hsRun(t);
  ASSERT_TRUE(r.mesh);
  float lo = 1, hi = 0;
  for (auto& uv : r.mesh->UV)
    if (uv[1] != kWhPostV) lo = std::min(lo, uv[1]), hi = std::max(hi, uv[1]);
  EXPECT_FLOAT_EQ(lo, 707.0f / 1024);
  EXPECT_NEAR(hi, 707.0f / 1024 + 3.0f / 7 * (122.0f / 1024), 1e-6);
  float top = 0;
  for (auto& p : r.mesh->P) top = std::max(top, p[1]);
  EXPECT_NEAR(top, 2.4 + 1.2, 1e-5);  // one row: a board 1.2 m high

  // "l" is a right exit: it shares the face of the record without T2; "L" is another.
  t.Hwy = {hsRec("gore", 300, 300, 1, 0, "EXIT 4", "l"), hsRec("gore", 400, 300, 1, 0, "exit 4 "),
           hsRec("gore", 500, 300, 1, 0, "4", "L")};
  auto g = hsRun(t);
  const auto& im = g.out.texs.at("hwy3_atlas");
  EXPECT_TRUE(hsPainted(im, whGoreRect(0)));
  EXPECT_TRUE(hsPainted(im, whGoreRect(1)));
  EXPECT_FALSE(hsPainted(im, whGoreRect(2)));
}

// Hostile records: NaN directions, far positions, long texts with controls and invalid
// bytes, many records; no crash and the same bytes twice.
TEST(MotorwaySigns, HostileRecords) {
  auto t = hsExitTile();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string junk(1 << 20, 'A');
  for (size_t i = 0; i < junk.size(); i += 7) junk[i] = char(i % 3 == 0 ? 0x01 : i % 3 == 1 ? 0xff : 0xc3);
  const char* kinds[] = {"exit", "gore", "dist", "mile", "route", "other"};
  t.Hwy.push_back(hsRec("exit", nan, 500, 1, 0, "EXIT 1"));
  t.Hwy.push_back(hsRec("exit", 300, 500, nan, 0, "EXIT 1"));
  t.Hwy.push_back(hsRec("exit", 1e300, 500, 1, 0, "EXIT 1"));
  t.Hwy.push_back(hsRec("exit", 300, 500, 1e300, 1e300, "EXIT 1"));
  for (int i = 0; i < 6; i++) t.Hwy.push_back(hsRec(kinds[i], 100 + 50 * i, 530, 0, 1, junk, junk, junk));
  for (int i = 0; i < 10000; i++)
    t.Hwy.push_back(hsRec(kinds[i % 6], double(i % 1000), double(i % 997), 1, 0, "EXIT " + std::to_string(i),
                          std::to_string(i) + "|" + std::to_string(i)));
  auto a = hsRun(t), b = hsRun(t);
  ASSERT_TRUE(a.mesh && b.mesh);
  EXPECT_TRUE(a.mesh->P == b.mesh->P);
  EXPECT_TRUE(a.mesh->UV == b.mesh->UV);
  EXPECT_TRUE(a.out.texs.at("hwy3_atlas").Pix == b.out.texs.at("hwy3_atlas").Pix);
}

}  // namespace
}  // namespace ov::tile
