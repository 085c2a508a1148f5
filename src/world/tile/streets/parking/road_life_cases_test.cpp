// Road life's builders case by case on small street worlds: bus stops, closed zones,
// manholes, vents and stains, truck lots and weigh stations, rest areas, the street a
// house's mailbox takes and the cones round a construction site; and the bounds the
// street pass keeps on a hostile road-life block.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>

#include "world/tile/kit/base_props.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Vertices a maker adds: a box five quads, a picture with its back two, a cone its base
// box and six sectors.
constexpr size_t kBoxV = 20, kPicBackV = 8, kPicV = 4, kConeV = kBoxV + 6 * 4;

// Counts lines, not occurrences: a line that holds the tag twice still adds one.
size_t rcLines(const rl3Plan& p, const std::string& tag) {
  size_t n = 0;
  for (const auto& l : p.xml) n += l.find(tag) != std::string::npos;
  return n;
}
// An absent mesh counts as zero vertices, so cases that build nothing can be compared in the same
// way. The lookup uses find because the plan's own mesh() would create the mesh.
size_t rcVerts(const rl3Plan& p, const std::string& mesh) {
  const auto it = p.m.find(mesh);
  return it == p.m.end() ? 0 : it->second->P.size();
}
// A counter that was never raised has no entry, which reads as zero here.
int64_t rcCount(const rl3Plan& p, const std::string& k) {
  const auto it = p.n.find(k);
  return it == p.n.end() ? 0 : it->second;
}
// The lines keep the order in which they were made, so the first result is the first one placed.
std::vector<std::string> rcWith(const rl3Plan& p, const std::string& tag) {
  std::vector<std::string> out;
  for (const auto& l : p.xml)
    if (l.find(tag) != std::string::npos) out.push_back(l);
  return out;
}
// The leading blank in the key keeps "z" from matching inside "dz". A missing attribute gives NaN,
// which fails both equality and nearness checks, and stod stops by itself at the closing quote.
double rcAttr(const std::string& line, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = line.find(key);
  return at == std::string::npos ? NAN : std::stod(line.substr(at + key.size()));
}
// Starts inside out, so the first vertex sets all four bounds. With no vertices it stays that way
// and a test such as z0 > 104 holds, which is why the callers check the vertex count too.
struct RcBox {
  double x0 = 1e18, x1 = -1e18, z0 = 1e18, z1 = -1e18;
};
RcBox rcBox(const rl3Plan& p, const std::string& mesh) {
  RcBox b;
  if (const auto it = p.m.find(mesh); it != p.m.end())
    for (const auto& v : it->second->P)
      b.x0 = std::min(b.x0, double(v[0])), b.x1 = std::max(b.x1, double(v[0])), b.z0 = std::min(b.z0, double(v[2])),
      b.z1 = std::max(b.z1, double(v[2]));
  return b;
}

// Bus stops through the street pass, so that `sh` and `be` are read as the block gives them.
TEST(RoadLifeStops, ShelterBenchAndSideByTheRecord) {
  struct Case {
    const char* what;
    int64_t sh, be;
    double z;
    int64_t shelters;
    size_t benches, bins;
    // The road runs towards +x, so a larger z is its right side, written as 1, and a smaller z is
    // its left, written as -1.
    int side;
  } cases[] = {
      {"shelter, no bench asked: bench and bin all the same", 1, 0, 110, 1, 1, 1, 1},
      {"bench only: bench and bin at the shelter point, no shelter", 0, 1, 110, 0, 1, 1, 1},
      {"neither: sign and line only", 0, 0, 110, 0, 0, 0, 1},
      {"value 2 is no", 2, 2, 110, 0, 0, 0, 1},
      {"left of the road", 1, 1, 90, 1, 1, 1, -1},
      {"on the centre line counts as right", 0, 0, 100, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    w.road("primary", {{0, 100}, {256, 100}}, 8).Surface = "gravel";  // no decals
    rl3In rl;
    // The name holds an ampersand and quotes, and the route list an ampersand, to show that both
    // are escaped in the line.
    rl.BS = {{50, c.z, "Main & \"Central\"", c.sh, c.be, "4 & 7"}};
    w.t.RL = rl;
    auto st = w.bare();
    st->roadLife();
    ASSERT_TRUE(w.out.rl3) << c.what;
    const rl3Plan& p = *w.out.rl3;
    const auto stops = rcWith(p, "<busStop ");
    ASSERT_EQ(stops.size(), 1u) << c.what;
    EXPECT_NE(stops[0].find(" n=\"Main &amp; &quot;Central&quot;\" r=\"4 &amp; 7\" dx=\"1.000\" dz=\""), std::string::npos)
        << stops[0];
    // Read as a number, since a direction printed as -0.000 must pass too.
    EXPECT_EQ(rcAttr(stops[0], "dz"), 0) << stops[0];  // the road's direction on either side
    EXPECT_NE(stops[0].find(fmt::format(" side=\"{}\"/>", c.side)), std::string::npos) << c.what << ": " << stops[0];
    EXPECT_EQ(rcCount(p, "shelters"), c.shelters) << c.what;
    EXPECT_EQ(rcLines(p, "<bp k=\"bench\""), c.benches) << c.what;
    EXPECT_EQ(rcLines(p, "<bp k=\"trash\" v=\"0\""), c.bins) << c.what;
    // The sign (post, two-sided plate, rear picture), and a shelter of eight boxes and its timetable.
    EXPECT_EQ(rcVerts(p, "rl3Kit"), kBoxV + kPicBackV + kPicV + size_t(c.shelters) * (8 * kBoxV + kPicV)) << c.what;
    // The road is 8 wide about z = 100, so its kerbs lie at 96 and 104.
    const RcBox k = rcBox(p, "rl3Kit");  // everything stands beyond the kerb on the stop's side
    if (c.side > 0) EXPECT_GT(k.z0, 104) << c.what;
    else EXPECT_LT(k.z1, 96) << c.what;
  }
}

TEST(RoadLifeDecals, ClosedZoneBarricadesAndCones) {
  // A zone along a road 6 m wide, so that the cones 4 m out stand beside it; a second road
  // crosses it at x = 50, where the cones stay off.
  const auto zone = [](std::vector<std::array<double, 2>> P, bool crossing, rl3Plan& p) {
    StreetWorld w;
    w.road("residential", {{0, 100}, {256, 100}}, 6);
    if (crossing) w.road("residential", {{50, 0}, {50, 256}}, 8);
    auto st = w.bare();
    // Calls the one builder directly, so the plan holds nothing but the zone and its vertices can
    // be counted exactly.
    st->rlClosedZone(p, P);
  };
  // Cones stand in pairs at stations 15 m apart. In the case with the repeated point, the station
  // after 0 falls 8 m into the last segment, at x = 35, and the one at 30 still meets the crossing
  // road at x = 50. Restarting at each point would shift them. From x = 200 the stations are 200,
  // 215, 230, 245 and 260, and the last is off the tile, which leaves 4 × 2 = 8 cones.
  struct Case {
    const char* what;
    std::vector<std::array<double, 2>> P;
    bool crossing;
    int64_t barricades;
    size_t cones;
  } cases[] = {
      {"one point", {{20, 100}}, false, 0, 0},
      {"60 m: stations 0, 15, 30, 45 on both sides", {{20, 100}, {80, 100}}, false, 2, 8},
      {"a crossing road at station 30 takes two", {{20, 100}, {80, 100}}, true, 2, 6},
      {"the stations run on over a bend and a zero segment",
       {{20, 100}, {27, 100}, {27, 100}, {80, 100}},
       true,
       2,
       6},
      {"an end outside the tile has no barricade, cones past 256 none", {{200, 100}, {270, 100}}, false, 1, 8},
  };
  for (const auto& c : cases) {
    rl3Plan p;
    zone(c.P, c.crossing, p);
    EXPECT_EQ(rcCount(p, "road closed"), c.barricades) << c.what;
    // A barricade is two boxes and three two-sided pictures, 64 vertices, and a cone is 44. The
    // plain 60 m zone therefore has 2 × 64 + 8 × 44 = 480.
    EXPECT_EQ(rcVerts(p, "rl3Kit"), size_t(c.barricades) * (2 * kBoxV + 3 * kPicBackV) + c.cones * kConeV) << c.what;
  }
}

TEST(RoadLifeDecals, ManholesVentsAndStains) {
  StreetWorld w;
  w.road("residential", {{0, 100}, {256, 100}}, 8);
  // Fourteen small houses in a row beside the road make the dense block that the mapped manholes
  // below lie in.
  for (int i = 0; i < 14; ++i) w.bld("house", StreetWorld::rect(40 + 5 * i, 112, 43 + 5 * i, 116));
  auto st = w.bare();
  // Junctions: only an urban one with three arms gets a manhole.
  for (auto [urban, arms] : {std::pair{true, 2}, std::pair{false, 3}, std::pair{true, 3}}) {
    // The three junctions share one point, so only the urban flag and the number of arms can
    // decide which of them gets a manhole.
    auto j = std::make_unique<w3Jn>();
    j->p = {60, 100}, j->urban = urban;
    for (int a = 0; a < arms; ++a) {
      j->arms.push_back(std::make_unique<w3Arm>());
      j->arms.back()->d = {1, 0};
    }
    st->jn.push_back(std::move(j));
  }
  rl3In in;
  for (int i = 0; i < 13; ++i) in.MH.push_back({70.0 + 2 * i, 120, 1});  // in the dense block
  in.MH.push_back({100, 125, 2});   // a drain inlet: a grate along +x, no vent
  in.MH.push_back({300, 125, 1});   // outside the tile
  rl3Plan p;
  std::vector<std::array<double, 3>> vents;
  st->rlManholes(p, in, vents);
  EXPECT_EQ(rcCount(p, "manholes"), 1);
  // Thirteen in the block and the drain inlet. The one at x = 300 is not counted.
  EXPECT_EQ(rcCount(p, "mapped manholes"), 14);
  // The junction's vent takes the first of the twelve places, so the mapped ones run from x = 70
  // to 70 + 2 × 10 = 90. Those at 92 and 94 get a manhole but no vent. The check stops the test
  // before the indexing below.
  ASSERT_EQ(vents.size(), 12u);  // the junction's and eleven mapped ones; the thirteenth is not kept
  EXPECT_EQ(vents[1][0], 70);
  EXPECT_EQ(vents[11][0], 90);
  const auto& decal = *p.m.at("rl3Decal");
  // One quad for the junction's manhole and one for each of the fourteen mapped records.
  ASSERT_EQ(decal.P.size(), 4u * 15);
  float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
  // The last quad belongs to the drain inlet, the last record placed. It measures 0.9 along x and
  // 0.5 along z about (100, 125).
  for (size_t v = 4 * 14; v < 4 * 15; ++v)
    x0 = std::min(x0, decal.P[v][0]), x1 = std::max(x1, decal.P[v][0]), z0 = std::min(z0, decal.P[v][2]),
    z1 = std::max(z1, decal.P[v][2]);
  EXPECT_FLOAT_EQ(x0, 99.55f);
  EXPECT_FLOAT_EQ(x1, 100.45f);
  EXPECT_FLOAT_EQ(z0, 124.75f);
  EXPECT_FLOAT_EQ(z1, 125.25f);

  // Stains: front-walk samples with even indices only.
  const auto stains = [&](auto front) {
    // The road's right-hand run is replaced on every call, so the three results differ only in
    // which samples are marked as front walk.
    w3Rd& rd = *st->rds[0];
    rd.runs[1].clear();
    auto run = std::make_unique<w3Run>();
    run->rd = &rd, run->side = 1, run->a = 0, run->b = 256;
    for (int j = 0; j < 80; ++j) {
      w3Smp m;
      m.s = 3.0 * j, m.e = {3.0 * j + 0.37, 104}, m.n = {0, 1}, m.W = 2.4, m.oi = 0.2, m.wi = 0.15, m.dt = front(j);
      run->smp.push_back(m);
    }
    rd.runs[1].push_back(std::move(run));
    rl3Plan q;
    st->rlStains(q);
    return std::pair{rcCount(q, "stains"), rcVerts(q, "rl3Decal")};
  };
  const auto all = stains([](int) { return true; });
  const auto even = stains([](int j) { return j % 2 == 0; });
  const auto odd = stains([](int j) { return j % 2 == 1; });
  // Of the 80 samples 40 have an even index, so a count below 40 shows that not each of them gets
  // a stain.
  EXPECT_GT(all.first, 5);
  EXPECT_LT(all.first, 40);  // some even samples are passed over by their hash
  // Unmarking the odd samples changes neither the count nor the vertices, so they add nothing even
  // when they are marked.
  EXPECT_EQ(even, all);
  EXPECT_EQ(odd.first, 0);
  EXPECT_EQ(odd.second, 0u);
}

// A site world 600 m across with one long road along z = 100.
struct RcSites {
  StreetWorld w;
  std::shared_ptr<w3St> st;
  RcSites() {
    // The gantry of a weigh station stands 400 m from it, which a 256 m tile could not hold.
    w.t.Units = 600;
    w.road("primary", {{0, 100}, {600, 100}}, 8).Surface = "gravel";
    st = w.bare();
    // Set on the finished street state as well, so that bounds taken from its size reach to 600.
    st->size = 600;
  }
  // Each call fills a plan of its own on the same streets, so the counts of one site do not mix
  // with those of another.
  rl3Plan site(const rl3ST& s) {
    rl3Plan p;
    st->rlSite(p, s);
    return p;
  }
};

// Stalls share one limit of 16 across the lots of a site: the first lot takes ten and the second
// the remaining six. The props and the "truck stops" counter do not depend on stalls, as the 20 m
// deep lot shows.
TEST(RoadLifeSites, TruckLotsRowsAndProps) {
  const wtPts l48x30a{{10, 140}, {58, 140}, {58, 170}, {10, 170}}, l48x30b{{70, 140}, {118, 140}, {118, 170}, {70, 170}},
      l48x30c{{130, 140}, {178, 140}, {178, 170}, {130, 170}};
  struct Case {
    const char* what;
    // In the four-sided lot with uneven edges the closing edge is the longest at 60 m, yet the 50
    // m edge from (150, 230) to (200, 230) sets the rows.
    wtPolys lots;
    size_t stalls;
    double yaw;
    size_t pallets, barrels;
  } cases[] = {
      {"three lots with room for ten each: 16 in all", {l48x30a, l48x30b, l48x30c}, 16, 0, 2, 3},
      {"rows from the longest edge but the closing one",
       {{{150, 200}, {150, 230}, {200, 230}, {210, 200}}},  // the closing edge would turn the rows by π
       12,
       0,
       2,
       3},
      {"a lot 20 m deep has no row", {{{10, 140}, {58, 140}, {58, 160}, {10, 160}}}, 0, 0, 2, 3},
      {"a lot of two points: nothing, no props", {{{10, 140}, {58, 140}}}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    RcSites s;
    rl3ST st;
    st.K = "truck", st.U = 100, st.V = 150, st.Lots = c.lots;
    const rl3Plan p = s.site(st);
    const auto semis = rcWith(p, "<rlSemi ");
    EXPECT_EQ(semis.size(), c.stalls) << c.what;
    for (const auto& l : semis) EXPECT_NEAR(rcAttr(l, "yaw"), c.yaw, 1e-9) << l;  // across the long side
    EXPECT_EQ(rcCount(p, "semi stalls"), int64_t(c.stalls)) << c.what;
    EXPECT_EQ(rcCount(p, "truck stops"), 1) << c.what;
    EXPECT_EQ(rcLines(p, "<bp k=\"pallet\""), c.pallets) << c.what;
    EXPECT_EQ(rcLines(p, "<bp k=\"barrel\""), c.barrels) << c.what;
  }
  // The first lot's first stall: 12 m into the row, 3 m along its long side.
  RcSites s;
  rl3ST st;
  st.K = "truck", st.U = 100, st.V = 150, st.Lots = {l48x30a};
  const std::string first = rcWith(s.site(st), "<rlSemi ")[0];
  // The lot's corner is (10, 140), so 3 m along and 12 m in gives (13, 152). The text is cut
  // before the yaw, which the loop above covers.
  EXPECT_EQ(first.substr(0, first.find(" yaw=")), "  <rlSemi x=\"13.00\" y=\"0.00\" z=\"152.00\"");
}

// The gantry lies 400 m ahead of the station as its own side's traffic meets it. On the right that
// is x = 450 - 400 = 50, and on the left, where traffic runs towards -x, it is 150 + 400 = 550.
// From 250 it would be 650, past the road's end at 600.
TEST(RoadLifeSites, WeighStationHutAndGantry) {
  struct Case {
    const char* what;
    double x, z;
    bool gantry;
    bool hutRight;
    double gantryX;
  } cases[] = {
      {"right side, 450 m along: gantry 400 m before", 450, 110, true, true, 50},
      {"right side, 401 m along: no gantry", 401, 110, false, true, 0},
      {"on the centre line counts as right", 450, 100, true, true, 50},
      {"left side: gantry 400 m further on", 150, 90, true, false, 550},
      {"left side, 250 m along: past the road's end", 250, 90, false, false, 0},
  };
  for (const auto& c : cases) {
    RcSites s;
    rl3ST st;
    st.K = "weigh", st.U = c.x, st.V = c.z, st.N = "Scale", st.OH = "Mo-Fr 06:00-22:00";
    const rl3Plan p = s.site(st);
    EXPECT_EQ(rcLines(p, "<rlSite k=\"weigh\""), 1u) << c.what;
    EXPECT_EQ(rcCount(p, "weigh stations"), 1) << c.what;
    EXPECT_EQ(rcVerts(p, "rl3Decal"), 4u) << c.what;  // the scale deck
    EXPECT_EQ(rcVerts(p, "rl3KitC"), kBoxV) << c.what;  // the hut's walls
    EXPECT_EQ(rcLines(p, "<bp k=\"ac\""), 1u) << c.what;
    const RcBox hut = rcBox(p, "rl3KitC");
    if (c.hutRight) EXPECT_GT(hut.z0, 104) << c.what;
    else EXPECT_LT(hut.z1, 96) << c.what;
    EXPECT_EQ(rcVerts(p, "rlWeighOpen"), c.gantry ? kPicV : 0) << c.what;
    // The open and the closed face are separate meshes that come together, so a station with a
    // gantry has both and one without has neither.
    EXPECT_EQ(rcVerts(p, "rlWeighClosed"), c.gantry ? kPicV : 0) << c.what;
    if (c.gantry) {
      const RcBox g = rcBox(p, "rlWeighOpen");
      // The tolerance of 1 m leaves room for the plate's offset from the exact station on the
      // road.
      EXPECT_NEAR((g.x0 + g.x1) / 2, c.gantryX, 1.0) << c.what;
    }
  }
  RcSites s;  // without a road within 60 m: the line only, not counted
  rl3ST far;
  // At z = 170 the site is 70 m from the road's centre line and 66 m from its kerb, beyond the 60
  // m reach by either measure.
  far.K = "weigh", far.U = 300, far.V = 170;
  const rl3Plan p = s.site(far);
  EXPECT_EQ(p.xml.size(), 1u);
  EXPECT_EQ(rcCount(p, "weigh stations"), 0);
}

// Table points given by the record win over spots made from the outline, and a bin goes with every
// second table, starting at the first. The kind is compared letter by letter, so "Rest" gets its
// line and nothing else.
TEST(RoadLifeSites, RestAreaTablesBinsAndKinds) {
  const wtPts outline{{150, 150}, {250, 150}, {250, 250}, {150, 250}};
  struct Case {
    const char* what;
    const char* kind;
    wtPts T;
    wtPts P;
    size_t tables, bins, lines;
  } cases[] = {
      {"three table points: bins at the first and third", "rest", {{160, 200}, {170, 200}, {180, 200}}, {}, 3, 2, 6},
      {"one table point: no spots made from the outline", "rest", {{160, 200}}, outline, 1, 1, 3},
      {"no points: spots from the outline", "rest", {}, outline, 4, 2, 7},
      {"a kind with a capital letter: the line only", "Rest", {{160, 200}}, outline, 0, 0, 1},
  };
  for (const auto& c : cases) {
    RcSites s;
    rl3ST st;
    st.K = c.kind, st.U = 200, st.V = 200, st.T = c.T, st.P = c.P;
    const rl3Plan p = s.site(st);
    EXPECT_EQ(rcLines(p, "<bp k=\"table\""), c.tables) << c.what;
    EXPECT_EQ(rcLines(p, "<bp k=\"trash\" v=\"0\""), c.bins) << c.what;
    // The total is the site's own line plus tables and bins: 1 + 3 + 2 = 6 for three tables, and 1
    // + 4 + 2 = 7 for the outline.
    EXPECT_EQ(p.xml.size(), c.lines) << c.what;
    EXPECT_EQ(rcCount(p, "rest areas"), std::string(c.kind) == "rest" ? 1 : 0) << c.what;
  }
}

// The street a house's mailbox and cart take.
TEST(BaseProps, HousePropsTakeTheNearestHouseStreet) {
  struct Road {
    const char* kind;
    double z;
    bool bridge;
    int64_t layer;
  };
  // The house spans z = 130 to 136, so distances count from its middle at 133: a street at 110 is
  // 23 m off and one at 102 is 31 m. Streets are 6 wide, which puts the near kerb of the one at
  // 110 at 113 and that of the one at 150 at 147.
  struct Case {
    const char* what;
    std::vector<Road> roads;
    int64_t mailboxes;
    double kerbZ;  // the mailbox stands just beyond this kerb
  } cases[] = {
      {"a residential street 23 m off", {{"residential", 110, false, 0}}, 1, 113},
      {"a motorway only", {{"motorway", 110, false, 0}}, 0, 0},
      {"a service road only", {{"service", 110, false, 0}}, 0, 0},
      {"a residential bridge", {{"residential", 110, true, 0}}, 0, 0},
      {"a residential street on a layer", {{"residential", 110, false, 1}}, 0, 0},
      {"31 m off: too far", {{"residential", 102, false, 0}}, 0, 0},
      {"a nearer motorway loses to the street", {{"motorway", 125, false, 0}, {"residential", 110, false, 0}}, 1, 113},
      {"the nearer of two streets", {{"residential", 110, false, 0}, {"tertiary", 150, false, 0}}, 1, 147},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    // The roads of a case share one name, so the pickup day expected below does not depend on
    // which street was taken.
    for (const auto& r : c.roads) w.road(r.kind, {{0, r.z}, {256, r.z}}, 6, 0, r.bridge, r.layer).Name = "Elm Street";
    w.bld("house", StreetWorld::rect(100, 130, 106, 136));
    auto st = w.bare();
    rl3Plan p;
    st->houseProps(p);
    EXPECT_EQ(rcCount(p, "mailboxes"), c.mailboxes) << c.what;
    const auto boxes = rcWith(p, "<bp k=\"mailbox\"");
    ASSERT_EQ(boxes.size(), size_t(c.mailboxes)) << c.what;
    if (boxes.empty()) continue;
    const double z = std::stod(boxes[0].substr(boxes[0].find(" z=\"") + 4));
    // The mailbox is on the larger-z side of the kerb at 113 but on the smaller-z side of the one
    // at 147, hence the absolute distance.
    EXPECT_NEAR(std::abs(z - c.kerbZ), 0.55, 0.3) << c.what << ": " << boxes[0];  // no sidewalk: 0.55 beyond the kerb
    for (const auto& cart : rcWith(p, "<bp k=\"cart\""))
      EXPECT_NE(cart.find(fmt::format(" wd=\"{}\"/>", bp3PickupDay("Elm Street", 0))), std::string::npos) << cart;
  }
}

TEST(BaseProps, ConstructionSiteConesOfficeAndPallets) {
  // The plain fence is 60 m round, which at one cone every 3 m makes 20. With the extra point at x
  // = 50.3 the first edge is too short for a cone, so the first one moves from 50.00 to 50.30
  // while the total stays 20.
  struct Case {
    const char* what;
    wtPts outline;
    int64_t cones;
    const char* firstCone;
  } cases[] = {
      {"a 20 × 10 m fence: a cone every 3 m round it", {{50, 150}, {70, 150}, {70, 160}, {50, 160}}, 20, "x=\"50.00\""},
      {"a 0.3 m edge gets none and the count runs on",
       {{50, 150}, {50.3, 150}, {70, 150}, {70, 160}, {50, 160}},
       20,
       "x=\"50.30\""},
      {"an edge reaching far off the tile", {{50, 150}, {70, 150}, {70, 160}, {50, 1e12}}, 0, ""},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    wtGreenIn g;
    g.K = "construction", g.Pts = c.outline;
    w.t.Green.push_back(g);
    auto st = w.bare();
    rl3Plan p;
    st->siteProps(p);
    const auto cones = rcWith(p, "<bp k=\"cone\"");
    // A count of zero in the table does not mean no cones. It picks the looser check for the
    // outline whose far point lies at 1e12, where reaching this line at all shows that the walk
    // ended.
    if (c.cones) {
      EXPECT_EQ(int64_t(cones.size()), c.cones) << c.what;
      EXPECT_EQ(rcCount(p, "site cones"), c.cones) << c.what;
      ASSERT_FALSE(cones.empty());
      EXPECT_NE(cones[0].find(c.firstCone), std::string::npos) << cones[0];
      EXPECT_EQ(rcLines(p, "<bp k=\"office\""), 1u) << c.what;
      EXPECT_EQ(rcLines(p, "<bp k=\"pallet\""), 3u) << c.what;
    } else {
      EXPECT_GT(cones.size(), 0u) << c.what;  // the near edges keep theirs; the walk ends
    }
  }
}

// A hostile road-life block: every list read to 5,000 records, lines and outlines over
// 100,000 points skipped, coordinates that are not numbers or far off the tile placing
// nothing and ending.
TEST(RoadLifeHostile, BoundsAndBadCoordinates) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::function<void(rl3In&)> fill;
    // Either a counter of the street pass, with its "rl " prefix, or a tag to count in the plan's
    // lines. A leading "<" tells them apart.
    const char* counter;
    int64_t want;
  } cases[] = {
      {"6,000 billboards: 5,000 read",
       [](rl3In& r) { r.BB.assign(6000, {50, 50, 1, 0, 1}); },
       "rl billboards",
       5000},
      {"6,000 bus stops: 5,000 read",
       [](rl3In& r) { r.BS.assign(6000, {50, 110, "s", 0, 0, ""}); },
       "rl bus stops",
       5000},
      {"6,000 sites: 5,000 read",
       [](rl3In& r) {
         rl3ST s;
         // A kind with no builder of its own leaves just the site's line, so lines and records
         // read are the same number.
         s.K = "other", s.U = 50, s.V = 150;
         r.ST.assign(6000, s);
       },
       "<rlSite ",
       5000},
      {"6,000 mapped manholes: 5,000 read, 600 placed",
       [](rl3In& r) { r.MH.assign(6000, {50, 150, 1}); },
       "rl mapped manholes",
       600},
      {"6,000 trailheads: 5,000 read",
       [](rl3In& r) { r.TR.assign(6000, {50, 115, "t", ""}); },
       "rl trails",
       5000},
      {"6,000 closed zones: 5,000 read",
       [](rl3In& r) { r.CZ.assign(6000, {"", {{20, 60}, {40, 60}}}); },
       "rl road closed",
       10000},
      {"a closed zone of 100,001 points is skipped",
       [](rl3In& r) {
         rl3CZ z;
         // The loop includes both ends and so makes 100,001 points, one over the limit. They span
         // an ordinary 100 m inside the tile, so the result of zero comes from the number of
         // points.
         for (int i = 0; i <= 100000; ++i) z.P.push_back({20 + 1e-3 * i, 60});
         r.CZ = {z};
       },
       "rl road closed",
       0},
      {"a truck lot of 100,001 points is skipped",
       [](rl3In& r) {
         rl3ST s;
         s.K = "truck", s.U = 50, s.V = 150;
         wtPts lot{{10, 140}, {58, 140}, {58, 170}};
         // Three corners and 99,998 more points make 100,001. They run down the left side from z =
         // 170, so the shape is still the 48 × 30 m lot that holds ten stalls elsewhere.
         for (int i = 0; i < 99998; ++i) lot.push_back({10, 170 - 1e-4 * i});
         s.Lots = {lot};
         r.ST = {s};
       },
       "rl semi stalls",
       0},
      {"NaN and infinite points place nothing",
       [nan, inf](rl3In& r) {
         // One bad value goes into each kind of list, alone or mixed with good ones. The bus stop
         // counter is the one compared, and the other lists have to be walked through to get
         // there.
         r.BB = {{nan, 50, 1, 0, 1}, {inf, 50, 1, 0, 1}};
         r.BS = {{nan, nan, "s", 1, 1, ""}, {inf, -inf, "s", 1, 1, ""}};
         r.MH = {{nan, 150, 1}, {inf, 150, 2}};
         r.TR = {{nan, 115, "t", ""}};
         r.CZ = {{"", {{nan, 60}, {inf, 60}, {1e300, -1e300}}}};
         rl3ST s;
         s.K = "truck", s.U = 50, s.V = 150;
         s.Lots = {{{nan, 140}, {58, nan}, {inf, 170}}, {{10, 140}, {inf, 140}, {10, 170}}};
         rl3ST w;
         w.K = "weigh", w.U = nan, w.V = 100;
         r.ST = {s, w};
       },
       "rl bus stops",
       0},
      {"huge coordinates: lots and zones end",
       [](rl3In& r) {
         rl3ST s;
         s.K = "truck", s.U = 50, s.V = 150;
         s.Lots = {{{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}},
                   {{10, 140}, {1e15, 140}, {1e15, 1e15}, {10, 1e15}}};
         r.ST = {s};
         // A walk in fixed steps could not finish a segment of 1e300 m, so getting a result at all
         // is part of this check.
         r.CZ = {{"", {{20, 60}, {1e300, 60}}}};
       },
       "rl semi stalls",
       0},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    w.road("primary", {{0, 100}, {256, 100}}, 8).Surface = "gravel";
    rl3In rl;
    c.fill(rl);
    w.t.RL = rl;
    // The street state lives only for this statement. What it made stays in the world's output and
    // counters, which are read next.
    w.bare()->roadLife();
    // A counter of the street pass, or the plan's lines holding a tag.
    const int64_t got = c.counter[0] != '<'  ? w.counter(c.counter)
                        : w.out.rl3          ? int64_t(rcLines(*w.out.rl3, c.counter))
                                             : 0;
    EXPECT_EQ(got, c.want) << c.what;
  }
  // The road lines read the closure and text lists to 5,000 records too.
  wtTileIn t;
  // The extra attributes are left out below detail 3, so the level is set by hand here.
  t.Detail = 3, t.DetailSet = true;
  t.Roads.resize(2);
  rl3In rl;
  // The first 5,000 records of both lists name road 1. The one for road 0 is the 5,001st and stays
  // unread, so road 0 gets an empty text.
  rl.RB.assign(5000, {1, "x"});
  rl.RC.assign(5000, {1, "left"});
  rl.RB.push_back({0, "late"});
  rl.RC.push_back({0, "late"});
  t.RL = rl;
  EXPECT_EQ(rl3RoadXML(t, 0), "");
  EXPECT_EQ(rl3RoadXML(t, 1), " br=\"x\" cz=\"1\"");
}

}  // namespace
}  // namespace ov::tile
