// The rail and airfield stage in process: corridors, track sampling and heights,
// crossings, runway levelling and markings, on small flat tiles built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <tuple>

#include "world/tile/structures/rail/box_kit.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/structures/stages.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {
namespace {

// A flat 500 m tile (2000 units of 0.25 m) with a 5 m grid, at detail 3.
struct Tile {
  wtTileIn t;
  wtGround g;
  wl2Out out;
  int64_t ids = 0;
  NewMeshFn newMesh = [this](const std::string& n) {
    auto m = std::make_shared<wsMesh>();
    m->Name = n;
    m->ID = ++ids;
    return m;
  };
  Tile() {
    t.V = 2, t.X = 3, t.Y = 5, t.Units = 2000, t.MPU = 0.25, t.N = 101, t.Detail = 3, t.DetailSet = true, t.NoShare = true;
    g.n = 101, g.cell = 5, g.h.assign(101 * 101, 0.0);
  }
  void road(double z, double w, bool oneWay = false, bool bridge = false) {
    wtRoadIn r;
    r.Width = w, r.OneWay = oneWay, r.Bridge = bridge;
    r.Pts = {{0, z * 4}, {2000, z * 4}};
    t.Roads.push_back(r);
  }
  wl3RailIn& track(double x0, double z0, double x1, double z1, double gauge = 1.435) {
    wl3RailIn r;
    r.ID = int64_t(t.RA.Rail.size()) + 1, r.G = gauge, r.L = std::hypot(x1 - x0, z1 - z0);
    r.Pts = {{x0 * 4, z0 * 4}, {x1 * 4, z1 * 4}};
    t.RA.Rail.push_back(r);
    return t.RA.Rail.back();
  }
  void crossing(double x, double z, const std::string& b = "", int64_t lt = 0, int64_t bl = 0) {
    t.RA.RailX.push_back({x * 4, z * 4, b, lt, bl});
  }
  wl3AeroIn& aero(const std::string& k, std::vector<std::array<double, 2>> pts, double w = 30, double y = 10,
                  const std::string& ref = "") {
    wl3AeroIn a;
    a.ID = int64_t(t.RA.Aero.size()) + 1, a.K = k, a.W = w, a.Ref = ref;
    for (auto& p : pts) a.Pts.push_back({p[0] * 4, p[1] * 4}), a.Y.push_back(y);
    t.RA.Aero.push_back(a);
    return t.RA.Aero.back();
  }
  void run() { wl3RailAir(t, g, out, newMesh, 0.25); }
  std::vector<std::string> lines(const std::string& tag) const {
    std::vector<std::string> v;
    for (auto& l : out.xmlMore)
      if (l.rfind("  <" + tag + " ", 0) == 0) v.push_back(l);
    return v;
  }
  const wsMesh* node(const std::string& name) const {
    for (auto& n : out.nodes)
      if (n.mesh->Name == name) return n.mesh.get();
    return nullptr;
  }
  ra3Out record() {
    ra3Out o;
    o.in = &t, o.ground = &g, o.newMesh = newMesh, o.size = 500, o.roads = ra3Roads(t, 0.25);
    return o;
  }
};
std::string attr(const std::string& line, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex(" " + key + "=\"([^\"]*)\""))) return "?";
  return m[1].str();
}

TEST(Ra3Polyline, NearestSegmentAndInside) {
  using L = std::vector<std::array<double, 2>>;
  struct C {
    L line;
    double x, z;
    int64_t i;
    double d, t;
  } cases[] = {
      {{{0, 0}, {10, 0}}, 5, 3, 0, 3, 0.5},
      {{{0, 0}, {10, 0}}, -4, 3, 0, 5, 0},             // before the start: clamped
      {{{0, 0}, {10, 0}, {10, 10}}, 10, 0, 0, 0, 1},   // equally near: the first wins
      {{{0, 0}, {0, 0}, {10, 0}}, -3, 4, 0, 5, 0},     // zero-length segment measures to its start
      {{{2, 2}}, 5, 6, 0, 5, 0},                       // one point
  };
  for (auto& c : cases) {
    auto h = wl3DistSeg(c.line, {c.x, c.z});
    EXPECT_EQ(h.i, c.i) << c.x << "," << c.z;
    EXPECT_DOUBLE_EQ(h.d, c.d) << c.x << "," << c.z;
    EXPECT_DOUBLE_EQ(h.t, c.t) << c.x << "," << c.z;
  }
  EXPECT_TRUE(std::isinf(wl3DistSeg(L{}, {1, 1}).d));
  const L sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_TRUE(wl3InPoly(sq, {5, 5}));
  EXPECT_FALSE(wl3InPoly(sq, {15, 5}));
  EXPECT_FALSE(wl3InPoly(bow, {5, 2}));  // self-crossing outline: even-odd
  EXPECT_TRUE(wl3InPoly(bow, {8, 5}));
  EXPECT_FALSE(wl3InPoly(L{}, {0, 0}));
}

TEST(Sl3Kit, BoxPanelLens) {
  wsMesh box;
  sl3Box(box, 128, 0, 128, 128, 1, 0.5, 0, {10, 2, 10}, {1, 0, 0}, {0, 0, 1});
  EXPECT_EQ(box.P.size(), 20u);  // four sides and the top, no bottom, even at height 0
  EXPECT_EQ(box.Idx.size(), 30u);
  for (auto& p : box.P) EXPECT_FLOAT_EQ(p[1], 2);
  for (auto& uv : box.UV) {
    EXPECT_FLOAT_EQ(uv[0], 0.375f);
    EXPECT_FLOAT_EQ(uv[1], 0.125f);
  }
  wsMesh up;
  sl3Panel(up, 0, 0, 64, 64, 2, 1, {0, 0, 0}, {0, 1, 0});  // no horizontal right vector: zero width
  ASSERT_EQ(up.P.size(), 4u);
  for (auto& p : up.P) {
    EXPECT_FLOAT_EQ(p[0], 0);
    EXPECT_FLOAT_EQ(p[2], 0);
  }
  wsMesh panel;
  sl3Panel(panel, 0, 256, 256, 64, 2, 1, {0, 0, 0}, {0, 0, 3});
  EXPECT_FLOAT_EQ(panel.UV[0][0], 1 / 512.f);  // left bottom at the first corner
  EXPECT_FLOAT_EQ(panel.UV[0][1], 319 / 512.f);
  EXPECT_LT(panel.P[0][0], panel.P[1][0]);      // seen from +z, u grows to the right
  wsMesh lens;
  sl3Lens(lens, 5, {0, 0, 0}, {1, 0, 0}, 0.25f, 0.75f);
  for (auto& uv : lens.UV) {
    EXPECT_FLOAT_EQ(uv[0], 0.25f);
    EXPECT_FLOAT_EQ(uv[1], 0.75f);
  }
}

TEST(Ra3Stage, WhenTheStageAddsNothing) {
  struct C {
    const char* what;
    std::function<void(Tile&)> setup;
    bool texs;
  } cases[] = {
      {"detail 2", [](Tile& k) { k.t.Detail = 2, k.track(100, 0, 100, 500); }, false},
      {"crossings alone", [](Tile& k) { k.crossing(100, 100, "gate", 1); }, false},
      {"all tracks outside", [](Tile& k) { k.track(-100, 0, -100, 500); }, false},
      {"tracks outside, an aeroway of another kind", [](Tile& k) {
         k.track(-100, 0, -100, 500);
         k.aero("windsock", {{10, 10}, {20, 20}});
       }, true},
      {"a track wholly on a road", [](Tile& k) { k.road(250, 20), k.track(0, 250, 500, 250); }, true},
  };
  for (auto& c : cases) {
    Tile k;
    c.setup(k);
    k.run();
    EXPECT_TRUE(k.out.xmlMore.empty() || std::string(c.what) == "a track wholly on a road") << c.what;
    EXPECT_EQ(k.out.texs.count("ra3_atlas") > 0, c.texs) << c.what;
    EXPECT_TRUE(k.node("rail3Bed") == nullptr) << c.what;
    if (c.texs) EXPECT_TRUE(k.out.nodes.empty() || std::string(c.what) == "a track wholly on a road") << c.what;
  }
}

TEST(Ra3Stage, CorridorsAndClearance) {
  Tile k;
  k.road(100, 80);               // too wide: no corridor
  k.road(200, 10, false, true);  // a bridge never blocks
  k.road(300, 10);
  k.road(300, 10);               // equally deep: the earlier road wins
  k.t.Roads.push_back(k.t.Roads.back());
  k.t.Roads.back().Pts = {{0, 1200}};  // one point: no corridor
  k.road(400, 6);
  k.road(404, 30);                     // deeper at z 400 than the 6 m road
  k.road(470, 6);
  k.t.Roads.back().Y = {7};            // partial heights: the ground plus the lift
  auto o = k.record();
  ASSERT_EQ(o.roads.size(), 6u);
  EXPECT_EQ(ra3RoadAt(o.roads, k.g, 0, 10, 200).road, nullptr);
  auto tie = ra3RoadAt(o.roads, k.g, 0, 10, 301);
  EXPECT_EQ(tie.road, &o.roads[1]);
  EXPECT_DOUBLE_EQ(tie.depth, 4);
  EXPECT_DOUBLE_EQ(tie.top, 10 * 0.002 + 0.05);
  EXPECT_EQ(ra3RoadAt(o.roads, k.g, 0, 10, 400).road, &o.roads[4]);  // 15 - 4 beats 3 - 0
  EXPECT_DOUBLE_EQ(ra3RoadAt(o.roads, k.g, 0, 10, 471).top, 6 * 0.002 + 0.05);
  EXPECT_EQ(ra3RoadAt(o.roads, k.g, 0, 10, 300 - 5.4).road, nullptr);
  EXPECT_NE(ra3RoadAt(o.roads, k.g, 0.5, 10, 300 - 5.4).road, nullptr);
  EXPECT_TRUE(o.clear(0, 0, 10));
  EXPECT_FALSE(o.clear(0, 500, 10));
  EXPECT_FALSE(o.clear(0, 10, 500));
  EXPECT_FALSE(o.clear(0, 10, 305.3));  // 5 m half width + 0.4 m
  EXPECT_TRUE(o.clear(0, 10, 305.5));
  EXPECT_DOUBLE_EQ(ra3Smooth(0.5), 0.5);
  EXPECT_DOUBLE_EQ(ra3Smooth(-1), 0);
  EXPECT_DOUBLE_EQ(ra3Smooth(3), 1);
}

TEST(Ra3Tracks, SamplingHeightsAndClipping) {
  {  // Gauges at the limits; a height list of another length drops the track.
    Tile k;
    k.track(10, 10, 10, 100, 0.3);
    k.track(20, 10, 20, 100, 2.0);
    k.track(30, 10, 30, 100, 2.0001);
    k.track(40, 10, 40, 100, 0);
    k.track(50, 10, 50, 100).Y = {1};
    k.track(60, 10, 60, 100, -1);
    auto tr = ra3Tracks(k.t, 0.25, k.g, {});
    ASSERT_EQ(tr.size(), 1u);
    EXPECT_EQ(tr[0].in->ID, 2);
    EXPECT_DOUBLE_EQ(tr[0].bt, 2.1);
  }
  {  // A 12 m segment at thirds, a 5 m one at its start, the last point always.
    Tile k;
    auto& r = k.track(10, 10, 10, 22);
    r.Pts.push_back({40, 27 * 4});
    auto tr = ra3Tracks(k.t, 0.25, k.g, {});
    ASSERT_EQ(tr.size(), 1u);
    std::vector<double> zs;
    for (auto& s : tr[0].runs[0]) zs.push_back(s.p[1]);
    EXPECT_EQ(zs, (std::vector<double>{10, 14, 18, 22, 27}));
  }
  {  // The approach ramp: 6 m at the start, 4.44 m at station 100 (300 m long).
    Tile k;
    auto& r = k.track(10, 0, 10, 200);
    r.R0 = 6;
    r.L = 1000;
    auto& r12 = k.track(20, 0, 20, 200);
    r12.R0 = 12, r12.L = 1000;
    auto tr = ra3Tracks(k.t, 0.25, k.g, {});
    ASSERT_EQ(tr.size(), 2u);
    const auto& s100 = tr[0].runs[0][20];
    EXPECT_DOUBLE_EQ(s100.s, 100);
    EXPECT_NEAR(s100.bal - 0.32, 6 * ra3Smooth(1 - 100.0 / 300), 1e-9);
    EXPECT_NEAR(s100.bal - 0.32, 4.44, 0.005);
    EXPECT_DOUBLE_EQ(tr[1].runs[0][20].bal, 0.32);
  }
  {  // The border sample: on the border, flags from the nearer neighbour.
    Tile k;
    k.road(499, 10);
    k.track(100, 480, 100, 520.5);
    auto o = k.record();
    auto tr = ra3Tracks(k.t, 0.25, k.g, o.roads);
    ASSERT_EQ(tr.size(), 1u);
    const auto& run = tr[0].runs[0];
    EXPECT_NEAR(run.back().p[1], 500, 1e-6);
    EXPECT_TRUE(run.back().road);  // 500 lies nearer the road sample at 500 than 505
    EXPECT_EQ(run.size(), 6u);
  }
  {  // Street running: 10 samples of which 3 are on the road, then 2.
    for (auto [z, w, st] : {std::tuple{105.0, 12.0, true}, std::tuple{102.5, 8.0, false}}) {
      Tile k;
      k.road(z, w);
      k.track(100, 85, 100, 130);
      auto o = k.record();
      auto tr = ra3Tracks(k.t, 0.25, k.g, o.roads);
      ASSERT_EQ(tr.size(), 1u);
      int roads = 0;
      for (auto& s : tr[0].runs[0]) roads += s.road;
      EXPECT_EQ(tr[0].runs[0].size(), 10u);
      EXPECT_EQ(roads, st ? 3 : 2) << z;
      EXPECT_EQ(tr[0].st, st) << z;
    }
  }
}

TEST(Ra3Tracks, BorderCutsAndRoadRails) {
  Tile k;
  k.road(400, 8);
  k.track(-10, 240, 20, 260);  // meets the left border at an angle
  k.run();
  auto bed = k.node("rail3Bed");
  ASSERT_NE(bed, nullptr);
  // The bed's first ring lies on the border x = 0.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(bed->P[i][0], 0, 1e-4) << i;
  auto rails = k.node("rail3Rails");
  ASSERT_NE(rails, nullptr);
  for (auto& n : rails->N) EXPECT_FALSE(std::isnan(n[0]) || std::isnan(n[1]) || std::isnan(n[2]));
  auto line = k.lines("rail");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(attr(line[0], "st"), "false");
}

TEST(Ra3Crossings, SetbacksLimitsAndStops) {
  {  // Right angle: 4.6175 m; a flat angle: 13.19 m; a 6 m road: stop radius 0.4.
    for (auto [angle, want] : {std::pair{90.0, 4.6175}, std::pair{10.0, (2.8 + 1.8175) / 0.35}}) {
      Tile k;
      k.road(250, 6, true);
      const double a = angle * 3.14159265358979323846 / 180;
      k.track(250 - 100 * std::cos(a), 250 - 100 * std::sin(a), 250 + 100 * std::cos(a), 250 + 100 * std::sin(a));
      k.crossing(250, 250);
      k.run();
      auto stops = k.lines("railStop");
      ASSERT_EQ(stops.size(), 1u) << angle;  // one-way: one stop
      EXPECT_NEAR(std::stod(attr(stops[0], "x")), 250 - want - 1.5, 0.006) << angle;
      EXPECT_EQ(attr(stops[0], "r"), "0.40");
    }
  }
  {  // The seventh gated crossing gets no gate; the 13th lit one no light.
    Tile k;
    for (int i = 0; i < 8; ++i) {
      k.road(20 + 60 * i, 8);
      k.track(10 + 60 * i, 0, 10 + 60 * i, 500);
      k.crossing(10 + 60 * i, 20 + 60 * i, "yes");
    }
    for (int i = 0; i < 6; ++i) k.crossing(10, 100 + 10 * i, "", 1, i == 5);
    k.run();
    auto xs = k.lines("railX");
    ASSERT_EQ(xs.size(), 14u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(attr(xs[i], "gates"), "2") << i;
    EXPECT_EQ(attr(xs[6], "gates"), "0");
    EXPECT_EQ(attr(xs[6], "lights"), "true");
    EXPECT_EQ(attr(xs[12], "lights"), "false");
    EXPECT_EQ(attr(xs[12], "bell"), "false");
    EXPECT_EQ(attr(xs[13], "lights"), "false");
    EXPECT_EQ(attr(xs[13], "bell"), "true");
    EXPECT_EQ(k.lines("railGate").size(), 12u);
  }
  {  // Off the tile, or on a run that starts on the border: no NaN in the direction.
    Tile k;
    k.track(100, -20, 100, 100);
    k.crossing(100, 0);
    k.crossing(600, 10);
    k.crossing(-1, 10);
    k.run();
    auto xs = k.lines("railX");
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_EQ(attr(xs[0], "dz"), "1.0000");
  }
}

TEST(Ra3Runways, Levelling) {
  struct C {
    const char* what;
    double x, z;
    double want;  // the height after levelling from 4 m
    bool bridgeRoad, road;
  } cases[] = {
      {"hw + 28 away", 300, 400 + 43, 4, false, false},
      {"hw + 28 beyond the end", 493, 400, 4, false, false},
      {"hw + 15.5 away", 300, 400 + 30.5, 4 + 0.5 * (9.97 - 4), false, false},
      {"1 m outside the edge", 300, 400 + 16, 9.97, false, false},
      {"10 m past the end", 460, 400, 9.97, false, false},
      {"under a road", 300, 400, 4, false, true},
      {"under a bridge road", 300, 400, 9.97, true, false},
  };
  for (auto& c : cases) {
    Tile k;
    k.g.n = 1001, k.g.cell = 0.5, k.g.h.assign(1001 * 1001, 4.0);
    k.aero("runway", {{150, 400}, {450, 400}}, 30, 10);
    if (c.bridgeRoad || c.road) {
      wtRoadIn r;
      r.Width = 8, r.Bridge = c.bridgeRoad;
      r.Pts = {{300 * 4, 0}, {300 * 4, 2000}};
      k.t.Roads.push_back(r);
    }
    wl3AirPrep(k.t, k.g, 0.25);
    EXPECT_NEAR(k.g.h[size_t(c.x * 2) + size_t(c.z * 2) * 1001], c.want, 1e-9) << c.what;
  }
  Tile k;  // detail 2, a one-point runway, mismatched heights, width 0: no change
  k.t.Detail = 2;
  k.aero("runway", {{150, 400}, {450, 400}});
  wl3AirPrep(k.t, k.g, 0.25);
  k.t.Detail = 3;
  k.t.RA.Aero.clear();
  k.aero("runway", {{150, 400}});
  k.aero("runway", {{150, 400}, {450, 400}}).Y.pop_back();
  k.aero("runway", {{150, 400}, {450, 400}}, 0);
  wl3AirPrep(k.t, k.g, 0.25);
  for (double h : k.g.h) ASSERT_EQ(h, 0);
}

TEST(Ra3Runways, AlongAndDesignators) {
  Tile k;
  k.aero("runway", {{100, 100}, {200, 100}, {200, 200}});
  auto r = ra3Runways(k.t, 0.25);
  ASSERT_EQ(r.size(), 1u);
  auto a = r[0].along(-10);
  EXPECT_DOUBLE_EQ(a.p[0], 90);
  a = r[0].along(100);
  EXPECT_DOUBLE_EQ(a.p[0], 200);
  EXPECT_DOUBLE_EQ(a.dir[0], 1);  // the segment that ends there
  a = r[0].along(250);
  EXPECT_DOUBLE_EQ(a.p[1], 250);
  struct D {
    const char* ref;
    double dx, dz;
    const char *d0, *d1;
  } ds[] = {
      {"09/27", 1, 0, "09", "27"}, {"09/27", -1, 0, "27", "09"}, {"9", 1, 0, "9", ""},   {"9", -1, 0, "", "9"},
      {"09l/27r", 1, 0, "09L", "27R"}, {"H1", 1, 0, "", ""},   {"01/19/28", 0, -1, "", ""}, {"", 1, 0, "", ""},
      {"9/", 1, 0, "9", ""},      {"00/37", 1, 0, "", ""},     {"\xff\xfe/27", -1, 0, "27", ""}, {"0099", 1, 0, "", ""},
  };
  for (auto& d : ds) {
    auto [d0, d1] = ra3Designators(d.ref, d.dx, d.dz);
    EXPECT_EQ(d0, d.d0) << d.ref;
    EXPECT_EQ(d1, d.d1) << d.ref;
  }
}

// Paint quads of the runway whose centre lies at the given station band.
size_t paintQuads(const wsMesh* m) { return m ? m->P.size() / 4 : 0; }

TEST(Ra3Airfield, MarkingsByWidthAndLength) {
  struct C {
    double w, len;
    const char* ref;
    size_t bars, dashes;
    bool aim;
    int rows;
  } cases[] = {
      {30, 300, "", 8, 1, false, 0},   {21.9, 276, "", 4, 0, false, 0}, {58, 300, "", 16, 1, false, 0},
      {30, 1200, "", 8, 16, false, 0}, {30, 1250, "", 8, 17, true, 2},  {30, 1300, "", 8, 18, true, 3},
  };
  for (auto& c : cases) {
    Tile k;
    k.t.Units = 8000;  // a 2 km tile
    k.g.cell = 20;
    k.aero("runway", {{100, 1000}, {100 + c.len, 1000}}, c.w, 0, c.ref);
    k.run();
    const double L = c.len;
    size_t edge = 2 * size_t(std::ceil(L / 30));
    int rowStripes = c.rows == 0 ? 0 : c.rows == 2 ? 5 : 7;
    size_t want = 2 * c.bars + c.dashes + edge + (c.aim ? 2 * 2 * (1 + rowStripes) : 0);
    auto paint = k.node("air3Paint");
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paintQuads(paint), want) << c.w << " " << c.len;
  }
}

TEST(Ra3Airfield, LightsGlyphsAndApronCap) {
  Tile k;
  k.aero("runway", {{150, 400}, {450, 400}}, 30, 10, "09L/27R");
  k.run();
  auto lit = k.node("air3Lit");
  ASSERT_NE(lit, nullptr);
  // 11 threshold lights at each end, edge lights every 60 m from 30 m on both sides.
  EXPECT_EQ(lit->P.size() / 20, 22u + 2 * 5);
  size_t green = 0;
  for (auto& uv : lit->UV) green += uv[0] == 0.25f && uv[1] == 0.75f;
  EXPECT_EQ(green, 22u * 20);
  // Glyph quads: L and 09 at the west end, R and 27 at the east end.
  auto paint = k.node("air3Paint");
  size_t glyphs = 0;
  for (size_t i = 0; i < paint->UV.size(); i += 4) glyphs += paint->UV[i][1] > 0.74f;
  EXPECT_EQ(glyphs, 6u);

  Tile a;  // the apron cap: after 30000 cells the running apron ends, later ones are skipped
  a.t.Units = 8000, a.g.cell = 5, a.g.n = 401, a.g.h.assign(401 * 401, 0.0);
  a.aero("apron", {{0, 0}, {1000, 0}, {1000, 801}, {0, 801}});
  a.aero("apron", {{1200, 500}, {1300, 500}, {1300, 600}, {1200, 600}});
  a.aero("apron", {{1200, 700}, {1210, 700}, {1210, 710}, {1200, 710}});
  a.run();
  auto apron = a.node("air3Apron");
  ASSERT_NE(apron, nullptr);
  EXPECT_EQ(apron->P.size() / 4, 200u * 160);  // 160 rows of 200 cells; the later aprons are skipped
}
}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
// The corridor grid gives the answers of the walk over every road, and the stage the same bytes.
TEST(Ra3RoadIndex, SameAnswersAndSameBytes) {
  Tile k;
  for (int i = 0; i < 120; ++i) {
    wtRoadIn r;
    r.Width = 3 + (i * 7) % 19, r.Bridge = i % 11 == 0, r.OneWay = i % 4 == 0;
    const double x = (i * 37) % 520 - 10, z = (i * 53) % 520 - 10;
    r.Pts = {{x * 4, z * 4}, {(x + 40 + i % 30) * 4, (z + 25 - i % 50) * 4}, {(x + 60) * 4, (z + 70) * 4}};
    if (i % 3 == 0) r.Y.assign(3, 1.0 + i % 5);
    k.t.Roads.push_back(r);
  }
  k.road(250, 8);
  k.road(250, 8);  // an exact tie
  for (int i = 0; i < 6; ++i) k.track(40 + 80 * i, -30, 60 + 80 * i, 530);
  for (int j = 0; j < 20; ++j) k.crossing(40 + 80 * (j % 6) + 0.5 * (j % 7), 25 * j, j % 2 ? "" : "gate", 1);
  k.aero("runway", {{20, 420}, {480, 440}}, 30, 10, "08/26");
  k.aero("taxiway", {{100, 300}, {120, 470}}, 15);
  k.aero("apron", {{300, 450}, {380, 450}, {380, 495}, {300, 495}});
  auto o = k.record();
  ra3RoadIndex index(o.roads, 500);
  for (double m : {0.0, 0.4, 2.7175, 4.0, 11.4})
    for (double z = -20; z < 520; z += 1.7)
      for (double x = -20; x < 520; x += 1.7) {
        auto a = ra3RoadAt(o.roads, k.g, m, x, z), b = index.at(o.roads, k.g, m, x, z);
        ASSERT_EQ(a.road, b.road) << x << "," << z << " margin " << m;
        ASSERT_EQ(a.top, b.top);
        ASSERT_EQ(a.depth, b.depth);
      }
  auto run = [&k](bool indexed) {
    ra3SetRoadIndex(indexed);
    Tile c = k;
    c.out = {};
    c.ids = 0;
    c.newMesh = [&c](const std::string& n) { return std::make_shared<wsMesh>(n, ++c.ids); };
    wl3AirPrep(c.t, c.g, 0.25);
    c.run();
    std::string bytes;
    for (auto& l : c.out.xmlMore) bytes += l + "\n";
    for (auto& n : c.out.nodes) {
      bytes += n.mesh->Name;
      bytes.append(reinterpret_cast<const char*>(n.mesh->P.data()), n.mesh->P.size() * sizeof(n.mesh->P[0]));
      bytes.append(reinterpret_cast<const char*>(n.mesh->Idx.data()), n.mesh->Idx.size() * 4);
    }
    for (double h : c.g.h) bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
    return bytes;
  };
  const auto walked = run(false), gridded = run(true);
  ra3SetRoadIndex(true);
  EXPECT_GT(walked.size(), 100000u);
  EXPECT_TRUE(walked == gridded);
}
}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
// Hostile records: skipped or bounded, no NaN in a mesh or a line, the same bytes twice.
TEST(Ra3Stage, HostileRecords) {
  auto make = [] {
    Tile k;
    k.road(250, 8);
    wtRoadIn zero;  // a zero-length road segment
    zero.Width = 6, zero.Pts = {{400, 400}, {400, 400}, {400, 400}};
    k.t.Roads.push_back(zero);
    k.track(100, 0, 100, 500).Pts.resize(1);              // one point
    k.track(110, 0, 110, 500).Y = {1, 2, 3};              // heights of another length
    for (double g : {0.0, 2.0001, -1.0}) k.track(120, 0, 120, 500, g);
    auto& br = k.track(130, 0, 130, 500);
    br.Br = int64_t(1) << 62, br.Y = {1e6, 1e6};         // beyond 100 km up
    auto& len = k.track(140, -20, 140, 500);
    len.L = 1e300, len.R0 = 12, len.R1 = -5, len.S0 = -1e300;
    k.track(150, 0, 1e300, 500);                           // a point far away
    k.track(160, 0, 160, 8e5);                             // 800 km: more than 100 000 samples
    auto& dk = k.track(170, 0, 170, 500);
    dk.Y = {55, 55}, dk.Br = 2;                            // decked, double piers over the road
    k.t.HMin = 50;
    for (auto [x, z] : {std::pair{100.0, 0.0}, {-5.0, 10.0}, {600.0, 10.0}, {140.0, -20.0}, {1e300, 1e300}}) k.crossing(x, z, "g", 1);
    k.crossing(std::nan(""), 10);
    k.aero("runway", {{150, 400}});
    k.aero("runway", {{150, 400}, {450, 400}}, 0);
    k.aero("runway", {{150, 400}, {450, 400}}, 1e300);
    for (const char* ref : {"", "9/", "00/37", "01/19/28", "\xff\xfe\xfd", "09/27/"}) k.aero("runway", {{150, 420}, {450, 420}}, 30, 60, ref);
    k.aero("runway", {{0, 0}, {1e300, -1e300}});
    k.aero("taxiway", {{10, 10}, {10, 1e9}}, 10);
    k.aero("taxiway", {{10, 10}, {10, 20}}, 1e300);
    k.aero("apron", {{0, 0}, {100, 100}, {100, 0}, {0, 100}});  // self-crossing
    k.aero("apron", {{0, 0}, {1e300, 0}, {0, 1e300}});
    k.aero("helipad", {{1e300, 1e300}});
    return k;
  };
  std::string first;
  for (int run = 0; run < 2; ++run) {
    Tile k = make();
    k.newMesh = [&k](const std::string& n) { return std::make_shared<wsMesh>(n, ++k.ids); };
    wl3AirPrep(k.t, k.g, 0.25);
    k.run();
    std::string bytes;
    for (auto& l : k.out.xmlMore) {
      EXPECT_EQ(l.find("nan"), std::string::npos) << l;
      EXPECT_EQ(l.find("inf"), std::string::npos) << l;
      bytes += l + "\n";
    }
    for (auto& n : k.out.nodes)
      for (size_t i = 0; i < n.mesh->P.size(); ++i) {
        for (int c = 0; c < 3; ++c) ASSERT_TRUE(std::isfinite(n.mesh->P[i][c]) && std::isfinite(n.mesh->N[i][c])) << n.mesh->Name;
        bytes.append(reinterpret_cast<const char*>(n.mesh->P[i].data()), 12);
      }
    for (double h : k.g.h) ASSERT_TRUE(std::isfinite(h));
    if (run == 0) first = bytes;
    EXPECT_TRUE(bytes == first);
    auto rails = k.lines("rail");
    std::set<std::string> ids;
    for (auto& r : rails) ids.insert(attr(r, "id"));
    EXPECT_EQ(ids, (std::set<std::string>{"7", "10"}));  // far heights, far points and too many samples are skipped
    EXPECT_EQ(k.lines("runway").size(), 6u);
  }
}
}  // namespace
}  // namespace ov::tile
