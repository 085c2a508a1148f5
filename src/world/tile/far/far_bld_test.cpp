/*
 * Checks far buildings from the shape helpers up to the request handler. The first tests call the
 * material, roof, needle and house functions directly on small hand-made records; the next ones
 * place parts into cells and build folders in a temporary directory. The fixture tests send whole
 * requests through handleWorldFarBld with the Hub fetch and the cache clock replaced, so they can
 * count Hub calls and move time without sleeping. Most expected numbers come from the one sample
 * made by answer(), so a change there moves cell names, counts and ids in several tests. The last
 * tests cover decoding, reading fbld.xml and equal bytes for different worker counts.
 */
#include "world/tile/far/far_bld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cmath>
#include <limits>
#include <thread>

#include "base/error.h"
#include "world/tile/kit/dds.h"
#include "world/tile/far/far_palette.h"
#include "world/tile/far/far_shapes.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/test_util.h"
#include "world/tile/driver/tile_cache.h"

namespace ov::tile {
namespace {
using testutil::TempDir;

// A square part of side `side` metres centred at (cx, cy) Hub units, counter-clockwise.
wfbBldIn square(double cx, double cy, double side, double h, bool clockwise = false) {
  wfbBldIn b;
  double a = side / 2;
  b.p = {{cx - a, cy - a}, {cx + a, cy - a}, {cx + a, cy + a}, {cx - a, cy + a}};
  if (clockwise) std::reverse(b.p.begin(), b.p.end());
  // The ground height needs both g and hasG: a part whose hasG is false is not placed, whatever g
  // holds.
  b.h = h, b.g = 100, b.hasG = true;
  return b;
}
// A house record: centre, length, width, heading, wall height, roof kind and height, ground, colours.
std::vector<double> house(double x, double y, double L = 10, double W = 6, double kind = 1, double roof = 3) {
  // Heading is 0, so the length lies along x and the width along z. With ground 50 and walls of 5
  // the eaves are at 55 and the ridge at 55 plus the roof height; the last two numbers are the
  // wall and roof colour slots.
  return {x, y, L, W, 0, 5, kind, roof, 50, 40, 2};
}
// A tile 800 units wide has cells of 100, so the parts at x = 50 and x = 150 fall in cells 0_0 and
// 1_0 and both houses, at y = 120 and 130, in cell 0_1. Two parts and two houses give n = 4. The
// hmin of 12.345 exercises rounding to two decimals, and the angle brackets in attr exercise XML
// escaping.
wfbIn answer() {
  wfbIn a;
  a.v = 2, a.state = "ready", a.z = 12, a.x = 2048, a.y = 1361, a.units = 800, a.hmin = 12.345, a.attr = "© <osm>";
  a.b = {square(50, 50, 20, 40), square(150, 50, 20, 30)};
  a.hs = {house(60, 120), house(70, 130, 10, 6, 2, 2)};
  return a;
}

TEST(FarShapes, MaterialsRoofsAndNeedles) {
  auto part = [](std::string k, double h, int64_t yr, std::string c = "", std::string m = "") {
    wfbBldIn p;
    p.k = k, p.h = h, p.yr = yr, p.c = c, p.m = m;
    return p;
  };
  // The rows sit in pairs on either side of a limit: an office of 49.9 m is concrete and one of 50
  // m is glass, and an unnamed kind turns to glass between 119 and 120 m. An explicit colour gives
  // an empty material even for a church, while a material given in the answer is returned as it
  // is.
  struct Case {
    wfbBldIn p;
    const char* mat;
  } mats[] = {{part("church", 30, 0, "#112233"), ""}, {part("church", 30, 0), "stone"},
              {part("office", 49.9, 1980), "concrete"}, {part("office", 50, 1980), "glass"},
              {part("office", 50, 1930), "brick"},      {part("office", 60, 1930), "stone"},
              {part("hotel", 100, 0), "glass"},         {part("", 119, 0), ""},
              {part("", 120, 0), "glass"},              {part("", 10, 0, "", "metal"), "metal"}};
  for (auto& c : mats) EXPECT_EQ(wfsMat(c.p), c.mat) << c.p.k << " " << c.p.h << " " << c.p.yr;

  // A dome over a 12 m wall span: rh 10 is over 0.7 × 12 and gives way to the default; 8 stays.
  std::vector<w3V2> fp = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};  // R = 11.28
  // The limit for this span is 0.7 × 12 = 8.4, so 10 is replaced by 0.45 × 12 = 5.4 and 8 is kept.
  // The gabled roof yields 0 although rh is still 8.
  wfbBldIn dome;
  dome.rs = "dome", dome.rh = 10;
  EXPECT_NEAR(wfsRoofH(fp, 12, dome), 0.45 * 12, 1e-9);
  dome.rh = 8;
  EXPECT_EQ(wfsRoofH(fp, 12, dome), 8);
  dome.rs = "gabled";
  EXPECT_EQ(wfsRoofH(fp, 12, dome), 0);

  // A thin spire: radius 2 m, 40 m from base to top, one cone and no window band.
  std::vector<w3V2> thin;
  // Sixteen corners at 2.03 m enclose about 12.6 m², the area of a circle of radius 2.00. Corners
  // placed at exactly 2 m would enclose that of a circle of only 1.97.
  for (int k = 0; k < 16; ++k) {
    double t = 2 * M_PI * k / 16;
    thin.push_back({2.03 * std::cos(t), 2.03 * std::sin(t)});
  }
  wfbGroup g;
  g.m = std::make_shared<wsMesh>("m", 1);
  g.w = std::make_shared<wsMesh>("w", 2);
  wfbBldIn spire;
  spire.rs = "spire", spire.h = 40;
  EXPECT_TRUE(wfsNeedle(g, thin, 0, 40, spire, {0.5f, 0.5f}));
  // One triangle per footprint side and no base: 16 × 3 indices.
  EXPECT_EQ(g.m->Idx.size(), 16u * 3);
  EXPECT_TRUE(g.w->Idx.empty());
  float top = 0;
  for (auto& p : g.m->P) top = std::max(top, p[1]);
  EXPECT_EQ(top, 40);
  // Same footprint and height as before, so the refusal rests on the roof shape alone.
  spire.rs = "flat";
  EXPECT_FALSE(wfsNeedle(g, thin, 0, 40, spire, {0.5f, 0.5f}));
}

// The corners the house mesh reaches at the ridge height.
std::vector<std::array<float, 3>> atHeight(const wsMesh& m, float y) {
  // Faces repeat their shared corners, so each position is kept once. The height has a tolerance
  // but the duplicate check is exact: a corner computed in two slightly different ways would count
  // twice.
  std::vector<std::array<float, 3>> out;
  for (auto& p : m.P)
    if (std::fabs(p[1] - y) < 1e-4 && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  return out;
}

TEST(FarShapes, HousesAndTheirWindows) {
  const double inf = std::numeric_limits<double>::infinity();
  // A refused record must leave the mesh empty as well as return false. The bad value may sit in
  // any slot: infinity is tried in the roof colour and NaN in the roof height.
  struct Case {
    const char* name;
    std::vector<double> rec;
    bool drawn;
  } cases[] = {{"gabled", house(0, 0), true},
               {"flat", house(0, 0, 10, 6, 0, 0), true},
               {"10 numbers", {0, 0, 10, 6, 0, 5, 1, 3, 50, 40}, false},
               {"1e400", {0, 0, 10, 6, 0, 5, 1, 3, 50, 40, inf}, false},
               {"NaN", {0, 0, 10, 6, 0, 5, 1, NAN, 50, 40, 2}, false},
               {"width 0.5", house(0, 0, 10, 0.5), false},
               {"roof 25", house(0, 0, 10, 6, 1, 25), false}};
  for (auto& c : cases) {
    wsMesh m("h", 1);
    EXPECT_EQ(wfhAdd(m, c.rec, 1), c.drawn) << c.name;
    EXPECT_EQ(m.Idx.empty(), !c.drawn) << c.name;
  }
  // Hipped 10 × 6: the ridge runs from u = −2 to u = 2.
  wsMesh hip("h", 1);
  // The ridge is as long as the length less the width, 10 − 6 = 4, centred on the house.
  ASSERT_TRUE(wfhAdd(hip, house(0, 0, 10, 6, 2, 2), 1));
  auto ridge = atHeight(hip, 50 + 5 + 2);
  ASSERT_EQ(ridge.size(), 2u);
  EXPECT_FLOAT_EQ(std::min(ridge[0][0], ridge[1][0]), -2);
  EXPECT_FLOAT_EQ(std::max(ridge[0][0], ridge[1][0]), 2);
  // Square hipped 8 × 8: four triangles to one apex.
  wsMesh sq("h", 1);
  // With equal sides the ridge shrinks to a point. Four walls of two triangles and four roof
  // triangles make 12.
  ASSERT_TRUE(wfhAdd(sq, house(0, 0, 8, 8, 2, 2), 1));
  EXPECT_EQ(atHeight(sq, 57).size(), 1u);
  EXPECT_EQ(sq.Idx.size() / 3, 4u * 2 + 4);
  // Colours: wall 300 → slot 247, roof −2 → 248, roof 9 → 255.
  auto uvOf = [](const wsMesh& m, float y) {
    // Takes the first vertex at exactly this height, which works because 48.5 and 57 are exact as
    // floats. The −1 pair signals that no vertex was found and so fails the comparison.
    for (size_t i = 0; i < m.P.size(); ++i)
      if (m.P[i][1] == y) return m.UV[i];
    return std::array<float, 2>{-1, -1};
  };
  // Walls are held to slots 0 to 247 and roofs to 248 to 255, so an out-of-range wall colour
  // cannot land on a roof slot. Wall vertices are looked up at 48.5 because the walls start 1.5
  // below the ground of 50.
  for (auto [wall, roof, ws, rs] : {std::tuple{300.0, -2.0, 247, 248}, {0.0, 9.0, 0, 255}}) {
    wsMesh m("h", 1);
    auto rec = house(0, 0, 10, 6, 2, 2);
    rec[9] = wall, rec[10] = roof;
    ASSERT_TRUE(wfhAdd(m, rec, 1));
    EXPECT_EQ(uvOf(m, 48.5f), wfbSlotUV(ws));
    EXPECT_EQ(uvOf(m, 57), wfbSlotUV(rs));
  }
  // Every face points away from the house's middle.
  for (size_t t = 0; t < hip.Idx.size(); t += 3) {
    // The house is convex and (0, 52, 0) lies inside it, so an outward normal has a non-negative
    // product with the vector from that point to any corner of its face. This checks the normals,
    // not the winding.
    auto& a = hip.P[hip.Idx[t]];
    auto& n = hip.N[hip.Idx[t]];
    EXPECT_GE(a[0] * n[0] + (a[1] - 52) * n[1] + a[2] * n[2], -1e-3);
  }
  // Windows: a house whose hash allows them gets two, on opposite long walls; 3.9 m long none.
  int withWindows = 0;
  // Only x changes between the 40 houses, so the choice depends on where a house stands. The two
  // limits after the loop require that some houses get windows and some do not.
  for (int k = 0; k < 40; ++k) {
    wsMesh w("hw", 1);
    wfhWindows(w, house(k, 0), 1);
    if (w.P.empty()) continue;
    ++withWindows;
    // Two quads of four corners: P[0] and P[4] each start one, and a negative product of their z
    // values puts them on opposite sides. The 3.06 is half the width, 3, plus 0.06 that keeps the
    // pane in front of the wall.
    ASSERT_EQ(w.P.size(), 8u);
    EXPECT_LT(w.P[0][2] * w.P[4][2], 0);  // the house's long walls lie at z = ±3.06
    EXPECT_NEAR(std::fabs(w.P[0][2]), 3.06, 1e-5);
    wsMesh s("hw", 1);
    wfhWindows(s, house(k, 0, 3.9), 1);
    EXPECT_TRUE(s.P.empty());
  }
  EXPECT_GT(withWindows, 0);
  EXPECT_LT(withWindows, 40);
}

TEST(FarBuild, PartsAndCells) {
  TempDir t;
  // Parts that cannot be drawn are skipped and leave the build successful with n = 0. The centroid
  // range includes 0 and excludes units, so a building on a shared tile edge belongs to one tile;
  // the part at (0, 0) is placed although three quarters of it lie outside.
  struct Case {
    const char* name;
    wfbBldIn part;
    int64_t n;
  } cases[] = {{"19.9 m", square(50, 50, 20, 19.9), 0},
               {"20 m", square(50, 50, 20, 20), 1},
               {"centroid at units", square(800, 50, 20, 30), 0},
               {"centroid at 0", square(0, 0, 20, 30), 1},
               {"h 900.0001", square(50, 50, 20, 900.0001), 0},
               {"g null", [] { auto b = square(50, 50, 20, 30); b.hasG = false; return b; }(), 0},
               {"mh infinite", [] { auto b = square(50, 50, 20, 30); b.mh = INFINITY; return b; }(), 0},
               {"two points", [] { auto b = square(50, 50, 20, 30); b.p.resize(2); return b; }(), 0}};
  for (auto& c : cases) {
    auto a = answer();
    a.b = {c.part};
    a.hs.clear();
    auto out = buildFarBldFiles(a, t / c.name, 1);
    EXPECT_EQ(out.n, c.n) << c.name;
  }
  // A million-point footprint is skipped like any part that cannot be drawn.
  auto a = answer();
  a.hs.clear();
  a.b = {square(50, 50, 20, 30)};
  // The four real corners stay and the rest are copies of the centre.
  a.b[0].p.resize(1000000, {50, 50});
  EXPECT_EQ(buildFarBldFiles(a, t / "huge", 1).n, 0);
  // Clockwise and counter-clockwise footprints give the same outward walls.
  std::vector<std::vector<std::array<float, 3>>> walls;
  for (bool cw : {false, true}) {
    auto b = answer();
    b.b = {square(50, 50, 20, 30, cw)};
    b.hs.clear();
    auto placed = wfbPlace(b, 1);
    ASSERT_EQ(placed.groups.size(), 1u);
    const auto& m = *placed.groups[0].m;
    std::vector<std::array<float, 3>> ns;
    for (size_t t = 0; t < m.Idx.size(); t += 3) {
      auto& n = m.N[m.Idx[t]];
      // Roof faces have a vertical part in their normal; only walls are compared.
      if (n[1] != 0) continue;
      ns.push_back(n);
      // Outward: from the centre (50, 50) towards the wall, and wound to face that way.
      auto& p0 = m.P[m.Idx[t]];
      auto& p1 = m.P[m.Idx[t + 1]];
      auto& p2 = m.P[m.Idx[t + 2]];
      EXPECT_GT((p0[0] - 50) * n[0] + (p0[2] - 50) * n[2], 0);
      float ux = p1[0] - p0[0], uy = p1[1] - p0[1], uz = p1[2] - p0[2];
      float vx = p2[0] - p0[0], vy = p2[1] - p0[1], vz = p2[2] - p0[2];
      // The x and z parts of the triangle's cross product are enough, as a wall normal has no y. A
      // positive product with the stored normal means that winding and normal agree.
      float cx = uy * vz - uz * vy, cz = ux * vy - uy * vx;
      EXPECT_GT(cx * n[0] + cz * n[2], 0);
    }
    // Reversing the footprint changes the order in which walls are emitted, so both lists are
    // sorted before they are compared. Four walls of two triangles give 8 entries.
    std::sort(ns.begin(), ns.end());
    walls.push_back(ns);
  }
  EXPECT_EQ(walls[0], walls[1]);
  EXPECT_EQ(walls[0].size(), 8u);
  // Groups get ids by first reach, four each.
  auto placed = wfbPlace(answer(), 1);
  // Parts are placed before houses, so the order is 0_0, 1_0, 0_1. A group at index g owns ids 4g
  // + 1 to 4g + 4 for m, w, h and hw, used or not: the third group's h is 4 × 2 + 3 = 11. The same
  // numbers appear as shapeId in the i3d files.
  ASSERT_EQ(placed.groups.size(), 3u);
  EXPECT_EQ(placed.groups[0].m->ID, 1);
  EXPECT_EQ(placed.groups[0].hw->ID, 4);
  EXPECT_EQ(placed.groups[2].h->ID, 11);
  auto bad = answer();
  using Change = std::function<void(wfbIn&)>;
  for (const Change& change : {Change([](wfbIn& x) { x.v = 3; }), Change([](wfbIn& x) { x.units = 0; })}) {
    auto x = answer();
    change(x);
    EXPECT_THROW(buildFarBldFiles(x, t / "bad", 1), Error);
  }
  // The answer is unchanged here; the scale of 10.5 alone is refused.
  EXPECT_THROW(buildFarBldFiles(bad, t / "bad", 10.5), Error);
}

// An empty argument leaves its field out of the request, which is how a missing x or mpu is
// tested.
bridge::Request bldReq(std::string x = "2048", std::string mpu = "1", std::string z = "12") {
  bridge::Request r;
  r.Kind = "worldFarBldNeed";
  if (!z.empty()) r.Fields.push_back({"z", z});
  if (!x.empty()) r.Fields.push_back({"x", x});
  r.Fields.push_back({"y", "1361"});
  if (!mpu.empty()) r.Fields.push_back({"mpu", mpu});
  return r;
}

// Each test gets its own game folder, clock and Hub. Tests swap hub rather than the fetch
// function: the installed fetch calls whatever hub holds at that moment, so a swap takes effect at
// the next request.
struct FarBldFixture : ::testing::Test {
  TempDir game;
  shell::Config cfg;
  // Atomic because one test runs a request, and with it the fetch, on a second thread.
  std::atomic<int> asked{0};
  std::chrono::steady_clock::time_point clock{};
  std::function<std::shared_ptr<wfbIn>()> hub = [] { return std::make_shared<wfbIn>(answer()); };
  wfbFetchFn saved;
  void SetUp() override {
    wtCacheResetForTest();
    wtCache().now = [this] { return clock; };
    saved = worldFarBldFetch();
    worldFarBldFetch() = [this](int64_t, int64_t, int64_t, const shell::Config&) {
      // Counted before hub runs, so a Hub that throws still counts as asked.
      ++asked;
      return hub();
    };
  }
  void TearDown() override {
    // The installed fetch captures this fixture, so it must be gone before the fixture is
    // destroyed.
    worldFarBldFetch() = saved;
    wtCacheResetForTest();
  }
  fs::path dir() { return wfbDir(game.path, 1, 2048, 1361); }
  bridge::Response ask(const bridge::Request& r = bldReq()) {
    bridge::Response out;
    handleWorldFarBld(game.path, out, cfg, r);
    return out;
  }
  std::string askError(const bridge::Request& r = bldReq()) {
    try {
      ask(r);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Relies on the handler adding state as the first field of a reply.
  static std::string state(const bridge::Response& r) { return r.Fields.empty() ? "" : r.Fields[0].value; }
};

// Zoom 12 has columns 0 to 4095, so 4096 is just outside. The count of 0 shows that a bad request
// is refused before the Hub is reached.
TEST_F(FarBldFixture, BadRequests) {
  for (auto r : {bldReq("2048", "0.005"), bldReq("2048", "1", "11"), bldReq("4096"), bldReq(""), bldReq("1", "")})
    EXPECT_EQ(askError(r), "bad far tile request");
  EXPECT_EQ(asked, 0);
}

TEST_F(FarBldFixture, ACompleteFolder) {
  auto r = ask();
  // The order of the fields is checked along with their values. Tall buildings and houses are
  // listed apart: cells 0_0 and 1_0 in groups, 0_1 in hgroups.
  std::vector<std::pair<std::string, std::string>> want = {
      {"state", "ready"}, {"i3d", "world/tiles/s10000/farb/12_2048_1361/fbld.i3d"}, {"hmin", "12.35"},
      {"groups", "0_0 1_0"}, {"n", "4"}, {"hi3d", "world/tiles/s10000/farb/12_2048_1361/fhouse.i3d"},
      {"hgroups", "0_1"}};
  ASSERT_EQ(r.Fields.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(r.Fields[i].name, want[i].first);
    EXPECT_EQ(r.Fields[i].value, want[i].second) << want[i].first;
  }
  EXPECT_EQ(testutil::readBytes(dir() / "fbld.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<farbld z=\"12\" x=\"2048\" y=\"1361\" hmin=\"12.35\" n=\"4\" "
            "groups=\"0_0 1_0\" hgroups=\"0_1\" tall=\"4\" fb=\"4\" attribution=\"© &lt;osm&gt;\"/>\n");
  std::string b = testutil::readBytes(dir() / "fbld.i3d");
  for (auto w : {"ovwFarBld_2048_1361", "\"wtFarBld\"", "\"wtFarBldLit\"", "fbld_pal.dds", "fbld_win.dds",
                 "\"0.2 1 0\"", "\"0.1 1 0\"", "Emissivemap", "name=\"fb_0_0\" shapeId=\"1\"",
                 "name=\"fbw_0_0\" shapeId=\"2\"", "name=\"fb_1_0\" shapeId=\"5\"", "clipDistance=\"40000\"",
                 "visibility=\"false\""})
    EXPECT_NE(b.find(w), std::string::npos) << w;
  std::string h = testutil::readBytes(dir() / "fhouse.i3d");
  for (auto w : {"ovwFarHouse_2048_1361", "name=\"fh_0_1\" shapeId=\"11\"", "clipDistance=\"1500\""})
    EXPECT_NE(h.find(w), std::string::npos) << w;
  if (testutil::haveTool("/usr/bin/xmllint"))
    for (auto f : {"fbld.i3d", "fhouse.i3d", "fbld.xml"})
      EXPECT_EQ(testutil::runCmd("/usr/bin/xmllint --noout '" + (dir() / f).string() + "'").status, 0) << f;
  auto pal = decodeDDS(testutil::readBytes(dir() / "fbld_pal.dds"));
  EXPECT_NEAR(pal.at(0, 0)[0], 132, 4);
  EXPECT_NEAR(pal.at(63, 63)[1], 64, 4);
  auto win = decodeDDS(testutil::readBytes(dir() / "fbld_win.dds"));
  EXPECT_NEAR(win.at(0, 0)[0], 8, 4);
  // From disk without the Hub; a missing window texture or format 3 is built again.
  EXPECT_EQ(state(ask()), "ready");
  EXPECT_EQ(asked, 1);
  // fbld.xml is still there and valid, so this passes only because the disk check looks for each
  // needed file as well.
  fs::remove(dir() / "fbld_win.dds");
  EXPECT_EQ(state(ask()), "ready");
  EXPECT_EQ(asked, 2);
  auto xml = testutil::readBytes(dir() / "fbld.xml");
  // The search text is 6 characters long; the replacement has the same length and leaves the rest
  // of the description intact.
  xml.replace(xml.find("fb=\"4\""), 6, "fb=\"3\"");
  testutil::writeBytes(dir() / "fbld.xml", xml);
  EXPECT_EQ(state(ask()), "ready");
  EXPECT_EQ(asked, 3);
}

// The sample tile, 800 wide, gave houses a clip distance of 1500; this one is 2000 wide and gets
// 2300. It also has no tall buildings, so the reply drops i3d, which leaves six fields, but still
// sends an empty groups.
TEST_F(FarBldFixture, HouseClipFollowsTheTileWidth) {
  hub = [] {
    auto a = std::make_shared<wfbIn>(answer());
    a->units = 2000;
    a->b.clear();
    a->hs = {house(60, 120)};
    return a;
  };
  auto r = ask();
  ASSERT_EQ(r.Fields.size(), 6u);
  EXPECT_EQ(r.Fields[1].name, "hmin");
  EXPECT_EQ(r.Fields[2].value, "");  // groups
  EXPECT_EQ(r.Fields[4].name, "hi3d");
  EXPECT_FALSE(fs::exists(dir() / "fbld.i3d"));
  EXPECT_NE(testutil::readBytes(dir() / "fbld.xml").find("tall=\"0\""), std::string::npos);
  EXPECT_NE(testutil::readBytes(dir() / "fhouse.i3d").find("clipDistance=\"2300\""), std::string::npos);
}

// An empty tile still gets a folder with a description. Its n = 0 is answered as none before any
// other file is looked for, so the second request does not reach the Hub.
TEST_F(FarBldFixture, AnEmptyTileIsNoneFromDisk) {
  hub = [] {
    auto a = std::make_shared<wfbIn>(answer());
    a->b.clear();
    a->hs.clear();
    return a;
  };
  EXPECT_EQ(state(ask()), "none");
  EXPECT_EQ(state(ask()), "none");
  EXPECT_EQ(asked, 1);
  EXPECT_NE(testutil::readBytes(dir() / "fbld.xml").find("n=\"0\" groups=\"\" hgroups=\"\" tall=\"0\""),
            std::string::npos);
}

TEST_F(FarBldFixture, HubStatesAndRetries) {
  using namespace std::chrono_literals;
  // An empty state counts as ready, so the default-made answer passes the state checks and fails
  // on its tile numbers, with z = 0 instead of 12. Unknown states are treated as none.
  struct Case {
    const char* name;
    std::function<std::shared_ptr<wfbIn>()> hub;
    std::string state, err;
    bool retries;
  } cases[] = {
      {"failure", []() -> std::shared_ptr<wfbIn> { throw Error("server said 500"); }, "wait", "", true},
      {"wait", [] { auto a = std::make_shared<wfbIn>(); a->state = "wait"; return a; }, "wait", "", true},
      {"none", [] { auto a = std::make_shared<wfbIn>(); a->state = "none"; return a; }, "none", "", false},
      {"x", [] { auto a = std::make_shared<wfbIn>(); a->state = "x"; return a; }, "none", "", false},
      {"no answer", [] { return std::shared_ptr<wfbIn>(); }, "none", "", false},
      {"x + 1", [] { auto a = std::make_shared<wfbIn>(answer()); a->x += 1; return a; }, "",
       "the server sent a different far tile", false},
      {"empty object", [] { return std::make_shared<wfbIn>(); }, "", "the server sent a different far tile", false},
  };
  for (auto& c : cases) {
    // Drops the retry wait left by the case before, which shares the same folder.
    wtCacheResetForTest();
    wtCache().now = [this] { return clock; };
    hub = c.hub;
    int before = asked;
    bridge::Response r;
    EXPECT_EQ(askError(), c.err) << c.name;
    // This is already the second request of the case; for the retrying cases its wait comes from
    // the pause and not from the Hub.
    if (c.err.empty()) EXPECT_EQ(state(ask()), c.state) << c.name;
    if (!c.retries) continue;
    // Within 20 s the Hub is not asked again; at 21 s it is.
    int after = asked;
    // 5 s is inside the pause and 5 + 16 = 21 s is past it. The clock stands still between these
    // steps.
    clock += 5s;
    EXPECT_EQ(state(ask()), "wait") << c.name;
    EXPECT_EQ(asked, after) << c.name;
    clock += 16s;
    hub = [] { return std::make_shared<wfbIn>(answer()); };
    EXPECT_EQ(state(ask()), "ready") << c.name;
    EXPECT_EQ(asked, after + 1) << c.name;
    EXPECT_GT(asked, before);
    // Without this the next case would be answered from the finished folder and never reach its
    // Hub.
    fs::remove_all(dir());
  }
}

TEST_F(FarBldFixture, ABuildUnderWayAnswersWaitAtOnce) {
  std::atomic<bool> go{false};
  // Holds the first request inside the fetch until go is set, so the folder stays taken while the
  // second request is made.
  hub = [&] {
    while (!go) std::this_thread::yield();
    return std::make_shared<wfbIn>(answer());
  };
  std::string first;
  std::thread a([&] { first = state(ask()); });
  while (!wtInFlightHas(dir())) std::this_thread::yield();
  // go is set only after this returns, so a handler that waited for the running build would hang
  // here instead of answering.
  EXPECT_EQ(state(ask()), "wait");
  go = true;
  // first is written by the other thread and may be read only after the join.
  a.join();
  EXPECT_EQ(first, "ready");
  EXPECT_EQ(asked, 1);
}

TEST(FarBldInput, DecodesAndReadsTheDescription) {
  // A null g decodes like a missing one, with hasG false. The bad texts each break one type: the
  // top level, the list of parts, a coordinate, a house number and a fractional year.
  auto a = wfbDecode(R"({"v":1,"state":"ready","z":12,"x":1,"y":2,"units":5.5,"hmin":3,
      "b":[{"p":[[0,0],[1,0],[1,1]],"h":30,"g":null,"c":"#ffffff","rs":"dome","rh":2,"yr":1900}],
      "attr":"x","hs":[[1,2,3,4,5,6,7,8,9,10,11]]})");
  ASSERT_EQ(a.b.size(), 1u);
  EXPECT_FALSE(a.b[0].hasG);
  EXPECT_EQ(a.b[0].p.size(), 3u);
  EXPECT_EQ(a.hs[0].size(), 11u);
  for (auto bad : {"[1]", R"({"b":{}})", R"({"b":[{"p":[["a",1]]}]})", R"({"hs":[[1,null]]})", R"({"b":[{"yr":1.5}]})"})
    EXPECT_THROW(wfbDecode(bad), std::exception) << bad;
  TempDir t;
  // Unreadable numbers become 0 and tall is true unless it says 0. The cut-off description still
  // counts as found, but its fb of 0 is below the 4 the handler asks for, so such a folder is
  // built again.
  struct Case {
    std::string xml;
    int64_t fb, n;
    bool tall, found;
  } cases[] = {{"<farbld n=\"3\" tall=\"0\" fb=\"4\" hmin=\"1.5\"/>", 4, 3, false, true},
               {"<farbld n=\"x\" tall=\"2\" fb=\"\"/>", 0, 0, true, true},
               {"<farbld fb=\"4/>", 0, 0, true, true},
               {std::string(100 * 1024, ' '), 0, 0, false, false}};
  for (auto& c : cases) {
    testutil::writeBytes(t / "fbld.xml", c.xml);
    auto m = wfbMetaOf2(t.path);
    EXPECT_EQ(m.found, c.found) << c.xml.substr(0, 30);
    if (!c.found) continue;
    EXPECT_EQ(m.fb, c.fb) << c.xml;
    EXPECT_EQ(m.n, c.n) << c.xml;
    EXPECT_EQ(m.tall, c.tall) << c.xml;
  }
  EXPECT_FALSE(wfbMetaOf2(t / "missing").found);
}
}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
TEST(FarDeterminism, FarBuildingFoldersAreTheSameBytesEachBuild) {
  TempDir t;
  auto a = answer();
  // Adds a curved roof in a further cell, 3_3, to the plain sample.
  a.b.push_back([] { auto b = square(300, 300, 30, 80); b.rs = "onion"; b.rh = 12; return b; }());
  std::vector<std::map<std::string, std::string>> runs;
  for (int w : {1, 4}) {
    wtSetWorkers(w);
    fs::path d = t / ("b" + std::to_string(w));
    buildFarBldFiles(a, d, 1);
    std::map<std::string, std::string> files;
    // Keyed by file name, since a directory is listed in no fixed order.
    for (auto& e : fs::directory_iterator(d)) files[e.path().filename().string()] = testutil::readBytes(e.path());
    runs.push_back(files);
  }
  // Keeps the setting of 4 from carrying over into later tests.
  wtSetWorkers(0);
  // The description, two textures, and an i3d with its shapes file for each of the tall buildings
  // and the houses.
  EXPECT_EQ(runs[0].size(), 7u);
  EXPECT_EQ(runs[0], runs[1]);
}
}  // namespace
}  // namespace ov::tile
