// The landmark pass and its structures on small flat tiles: which landmarks are built,
// where they stand, their sizes, slots and the water they add.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "world/tile/structures/landmarks/site.h"
#include "world/tile/kit/sign_pictures.h"
#include "world/tile/structures/extras.h"
#include "world/tile/water/model.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

struct lmRun {
  wtTileIn t = testutil::waterTile();
  wtGround g = testutil::flatGrid(0, 65, 2);  // 128 m
  wsMesh m{"landmarks3", 1}, lit{"lampsLit", 2};
  std::vector<std::array<double, 3>> beams;
  int made = 0;
  NewMeshFn newMesh = [this](const std::string& nm) { return ++made, std::make_shared<wsMesh>(nm, 10 + made); };
  wl3MarkIn& add(const std::string& k, wtPts p, int64_t sc = 0, const std::string& nm = "") {
    wl3MarkIn mk;
    mk.K = k, mk.Pts = std::move(p), mk.Sc = sc, mk.Nm = nm;
    t.Marks.push_back(mk);
    return t.Marks.back();
  }
  void road(wtPts p, double w) {
    wtRoadIn r;
    r.Kind = "primary", r.Width = w, r.Pts = std::move(p);
    t.Roads.push_back(r);
  }
  void bld(wtPts p) {
    wtBldIn b;
    b.Kind = "museum", b.Pts = std::move(p);
    t.Bld.push_back(b);
  }
  std::vector<std::string> run(wl3Water* w = nullptr) { return l3Landmarks(t, g, m, &lit, w, newMesh, beams, 1.0); }
  l3Site site(wl3Water* w = nullptr) {
    return l3Site{g, 128, m, &lit, w, newMesh, {}, {}, {}, 0, &beams};
  }
};

// The vertices of a mesh at height y (within 1 mm), as (x, z).
wtPts lmAt(const wsMesh& m, double y) {
  wtPts r;
  for (const auto& p : m.P)
    if (std::abs(p[1] - y) < 1e-3) r.push_back({p[0], p[2]});
  return r;
}
double lmMaxR(const wtPts& pts, double x, double z) {
  double r = 0;
  for (const auto& p : pts) r = std::max(r, std::hypot(p[0] - x, p[1] - z));
  return r;
}
double lmTop(const wsMesh& m) {
  double y = -1e9;
  for (const auto& p : m.P) y = std::max(y, double(p[1]));
  return y;
}

TEST(L3Landmarks, TheTenBestAndTheirSlots) {
  lmRun r;
  // Twelve lighthouses: each built one adds its beam point at its x.
  const int64_t scores[] = {5, 90, 1, 70, 70, 60, 50, 40, 30, 20, 10, 10};
  for (int k = 0; k < 12; ++k) r.add("lighthouse", {{8.0 + 9 * k, 20}}, scores[k], "Light " + std::to_string(k % 6));
  const auto texts = r.run();
  std::vector<double> xs;
  for (const auto& b : r.beams) xs.push_back(std::round((b[0] - 8) / 9));
  // Highest first; of the two 70s and of the two 10s the earlier wins; 5 and 1 are out.
  EXPECT_EQ(xs, (std::vector<double>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Shared names share a slot; the fifth distinct text gets none.
  EXPECT_EQ(texts, (std::vector<std::string>{"LIGHT 1", "LIGHT 3", "LIGHT 4", "LIGHT 5"}));
  ASSERT_FALSE(r.beams.empty());
  // 20 m high by default: gallery 0.6 + 17.2, beam 1.7 above it.
  EXPECT_NEAR(r.beams[0][1], 0.6 + 0.86 * 20 + 1.7, 1e-9);

  lmRun none;
  EXPECT_TRUE(none.run().empty());
  EXPECT_TRUE(none.m.Idx.empty());
  lmRun edge;  // anchors within 3 m of the edge, or without points, are skipped
  edge.add("statue", {{2.9, 60}}, 1, "A");
  edge.add("statue", {}, 2, "B");
  edge.add("plaza", {{10, 10}}, 3, "C");  // a point plaza builds nothing and takes no slot
  EXPECT_TRUE(edge.run().empty());
  EXPECT_TRUE(edge.m.Idx.empty());
}

TEST(L3Landmarks, AnchorsFountainsAndSigns) {
  // A horseshoe plaza whose point mean lies in its gap: the sign (the only piece above
  // 1 m) stands at the first point.
  lmRun p;
  p.add("plaza", {{40, 40}, {80, 40}, {80, 80}, {70, 80}, {70, 50}, {50, 50}, {50, 80}, {40, 80}}, 1, "Square");
  EXPECT_EQ(p.run(), (std::vector<std::string>{"SQUARE"}));
  int high = 0;
  for (const auto& v : p.m.P)
    if (v[1] > 1.05) {
      ++high;
      EXPECT_LT(std::hypot(v[0] - 40, v[2] - 40), 2.0);
    }
  EXPECT_GT(high, 0);

  // Basin walls end 0.6 m up: radius 4 for a point, a 20 m ring clamps to 12.
  for (auto [ring, want] : {std::pair{0.0, 4.0}, std::pair{20.0, 12.0}, std::pair{3.0, 3.0}}) {
    lmRun f;
    wtPts pts{{64, 64}};
    if (ring > 0) {
      pts.clear();
      for (int k = 0; k < 12; ++k) pts.push_back({64 + ring * std::cos(k * M_PI / 6), 64 + ring * std::sin(k * M_PI / 6)});
    }
    f.add("fountain", pts);
    f.run();
    EXPECT_NEAR(lmMaxR(lmAt(f.m, 0.6), 64, 64), want, 1e-3) << ring;
  }

  // A lighthouse of H 100 is built 70 m tall; with no road it faces +z and its sign
  // stands 100 / 9 + 4 m away (the board's far face 0.25 m beyond).
  lmRun l;
  l.add("lighthouse", {{64, 30}}, 1, "Light").H = 100;
  l.run();
  ASSERT_EQ(l.beams.size(), 1u);
  EXPECT_NEAR(l.beams[0][1], 0.6 + 0.86 * 70 + 1.7, 1e-9);
  double farZ = 0;
  for (const auto& v : lmAt(l.m, 1.2)) farZ = std::max(farZ, double(v[1]));
  EXPECT_NEAR(farZ, 30 + 100.0 / 9 + 4 + 0.25, 1e-3);

  // A museum inside its building: the front moves 3 m past the wall towards the road
  // and faces it; its two lamps (pole tops 3.66 m up) stand 3 m behind the anchor.
  lmRun mu;
  mu.road({{0, 100}, {128, 100}}, 10);
  mu.bld({{40, 40}, {80, 40}, {80, 70}, {40, 70}});
  mu.add("museum", {{60, 55.25}}, 1, "Museum");
  mu.run();
  const wtPts tops = lmAt(mu.m, 3.66);
  ASSERT_EQ(tops.size(), 24u);  // two six-sided poles, two corners a face
  double mx = 0, mz = 0;
  for (const auto& q : tops) mx += q[0] / 24, mz += q[1] / 24;
  EXPECT_NEAR(mx, 60, 1e-3);
  EXPECT_NEAR(mz + 3, 55.25 + 15 + 3, 1e-3);
}

TEST(L3Landmarks, ParksAndFrontsByTheirSurroundings) {
  // A park holding a kept fountain gets its entrance sign but no front (no lamps); an
  // empty park gets both.
  for (bool fountain : {true, false}) {
    lmRun r;
    r.add("park", {{20, 20}, {108, 20}, {108, 108}, {20, 108}}, 2, "Park");
    if (fountain) r.add("fountain", {{90, 90}}, 1);
    r.run();
    // The front's benches stand 4.2 m either side of the anchor (64, 64).
    bool front = false;
    for (const auto& v : lmAt(r.m, 0.53))
      if (std::abs(std::hypot(v[0] - 64, v[1] - 64) - 4.2) < 1.0) front = true;
    EXPECT_EQ(front, !fountain) << fountain;
  }
}

TEST(L3Site, FreeSpotsFootprintsAndOutOf) {
  lmRun r;
  l3Site s = r.site();
  s.bld.emplace_back(wtPts{{50, 50}, {70, 50}, {70, 70}, {50, 70}}, true);
  const auto moved = s.freeSpot(2, 60, 60);
  EXPECT_FALSE(moved[0] == 60 && moved[1] == 60);
  EXPECT_LE(std::hypot(moved[0] - 60, moved[1] - 60), 40 + 1e-9);
  EXPECT_FALSE(s.inBuilding(moved[0], moved[1]));
  s.bld.emplace_back(wtPts{{0, 0}, {128, 0}, {128, 128}, {0, 128}}, true);
  EXPECT_EQ(s.freeSpot(2, 60, 60), (std::array<double, 2>{60, 60}));  // nothing free: stays
  EXPECT_EQ(s.facing(10, 10), (std::array<double, 2>{0, 1}));          // no road: +z

  const auto out = l3OutOf(s.bld[0], 3, 60, 60.25, 60, 200);
  EXPECT_NEAR(out[1], 60.25 + 10 + 3, 1e-9);
  const l3Shape wide(wtPts{{-500, -500}, {500, -500}, {500, 500}, {-500, 500}}, true);
  EXPECT_EQ(l3OutOf(wide, 3, 60, 60, 60, 60), (std::array<double, 2>{60, 60}));  // not out within 300 m: stays
  EXPECT_NEAR(l3OutOf(s.bld[1], 3, 60, 60, 60, 60)[1], 128 + 3, 1e-9);  // same spot: walks +z
  wl3MarkIn m;
  struct {
    const char* k;
    double H, r;
  } rows[] = {{"tower", 0, 4},       {"tower", 90, 9},         {"statue", 0, 2},   {"obelisk", 0, 3},
              {"obelisk", 100, 13},  {"fountain", 0, 6},       {"monument", 9, 3}, {"lighthouse", 0, 3},
              {"lighthouse", 90, 11.2}, {"watertower", 0, 5}, {"watertower", 50, 11}, {"park", 9, 0}};
  for (const auto& row : rows) {
    m.K = row.k, m.H = row.H;
    EXPECT_NEAR(l3Footprint(m), row.r, 1e-9) << row.k << " " << row.H;
  }
}

TEST(L3Structures, SizesByKind) {
  struct Case {
    const char* name;
    std::function<void(l3Site&)> build;
    double top;
  } cases[] = {
      {"tower 30", [](l3Site& s) { s.tower("", 30, 64, 64); }, 27 + 2.8 + 2.25},
      {"tower 200", [](l3Site& s) { s.tower("", 200, 64, 64); }, 197 + 2.8 + 6.3},
      {"obelisk 20", [](l3Site& s) { s.obelisk(20, 64, 64); }, 20.8},
      {"stele", [](l3Site& s) { s.monument(-1, 0, 1, 5, 64, 64); }, 2.96},
      {"column", [](l3Site& s) { s.monument(-1, 0, 1, 5.1, 64, 64); }, 5.1},
      {"statue", [](l3Site& s) { s.statue(-1, 0, 1, 64, 64); }, 2.4 + 1.78 * 2.5 / 1.8},
      {"lighthouse 20", [](l3Site& s) { s.lighthouse(20, 64, 64); }, 0.6 + 17.2 + 3.7},
      {"water tower 35", [](l3Site& s) { s.waterTower(35, 64, 64); }, 35},
  };
  for (const auto& c : cases) {
    lmRun r;
    l3Site s = r.site();
    c.build(s);
    EXPECT_NEAR(lmTop(r.m), c.top, 1e-3) << c.name;
  }
  // The tower's width stops growing at 84 m: a 14 m shaft under a 16.4 m cornice.
  lmRun big;
  l3Site sb = big.site();
  sb.tower("", 200, 64, 64);
  EXPECT_NEAR(lmMaxR(lmAt(big.m, 197.4), 64, 64), 8.2 * std::sqrt(2), 1e-3);
  // An obelisk of 20 m: a 4.8 m lower plinth.
  lmRun ob;
  l3Site so = ob.site();
  so.obelisk(20, 64, 64);
  EXPECT_NEAR(lmMaxR(lmAt(ob.m, 0.4), 64, 64), 2.4 * std::sqrt(2), 1e-3);
  // Water tower of 35 m: tank floor 21.7 m up, tank radius 6.3 m.
  lmRun wt;
  l3Site sw = wt.site();
  sw.waterTower(35, 64, 64);
  EXPECT_NEAR(lmMaxR(lmAt(wt.m, 21.7), 64, 64), 6.3, 1e-3);
  // Clock faces only for the exact words.
  size_t plain = 0;
  for (const char* sub : {"", "clock", "bell_tower", "Clock", "BELL_TOWER"}) {
    lmRun r;
    l3Site s = r.site();
    s.tower(sub, 30, 64, 64);
    if (!*sub) plain = r.m.P.size();
    const bool faces = std::string(sub) == "clock" || std::string(sub) == "bell_tower";
    EXPECT_EQ(r.m.P.size() > plain, faces) << sub;
    // Dials centred 2.5 m below the top level, 1.3 m up and down.
    EXPECT_EQ(lmAt(r.m, 27 - 2.5 + 1.3).empty(), !faces) << sub;
  }
}

TEST(L3Structures, FountainWaterAndBowls) {
  wl3Water w;
  lmRun r;
  l3Site s = r.site(&w);
  s.fountain(2.5, 30, 30);
  s.fountain(5, 90, 90);
  ASSERT_TRUE(w.vis);
  EXPECT_EQ(w.vis->Name, "ovwWater");
  EXPECT_EQ(r.made, 1);  // one lake mesh for both
  EXPECT_FALSE(w.vis->Idx.empty());
  wtPts nearBowl, farBowl;
  for (const auto& p : lmAt(r.m, 1.55)) (p[0] > 60 ? farBowl : nearBowl).push_back(p);
  EXPECT_NEAR(lmMaxR(nearBowl, 30, 30), 1.125, 1e-3);
  EXPECT_NEAR(lmMaxR(farBowl, 90, 90), 1.6, 1e-3);
  // Without a water model no lake mesh is made.
  lmRun dry;
  l3Site sd = dry.site();
  sd.fountain(4, 30, 30);
  EXPECT_EQ(dry.made, 0);
}

TEST(L3Structures, TownNameLettering) {
  struct Case {
    std::string text;
    size_t quads;
  } cases[] = {{"MILLVILLE", 18}, {"A B", 4}, {"Åre", 0}, {"Ok\x01", 0}, {"Bad\xff", 0}, {"", 0}};
  for (const auto& c : cases) {
    lmRun r;
    l3Site s = r.site();
    auto tt = std::make_shared<wsMesh>("tower3txt", 5);
    l3TextMeshSet(&r.g, tt);
    s.towerName(c.text, 35, 64, 64);
    l3TextMeshDrop(&r.g);
    EXPECT_EQ(tt->Idx.size(), c.quads * 6) << c.text;
    if (c.text != "MILLVILLE") continue;
    // The letters' middles lie 6.35 m from the axis; the name is shrunk to exactly
    // 0.9 π of that radius, so the letters are shorter than 2.6 m / 0.6.
    double span = 0;
    for (size_t q = 0; q < tt->P.size(); q += 4) {
      const double mx = (tt->P[q][0] + tt->P[q + 1][0]) / 2, mz = (tt->P[q][2] + tt->P[q + 1][2]) / 2;
      EXPECT_NEAR(std::hypot(mx - 64, mz - 64), 6.35, 1e-3);
      span = tt->P[q + 2][1] - tt->P[q][1];
    }
    EXPECT_NEAR(span, 0.9 * M_PI * 6.35 / 4.4599, 1e-3);
  }
  // Without the tile's lettering mesh nothing is drawn.
  lmRun r;
  l3Site s = r.site();
  s.towerName("MILLVILLE", 35, 64, 64);
  EXPECT_EQ(l3TextMeshCount(), 0u);
}

// Read from outside the tank, each copy of the name runs left to right and no letter is
// mirrored: a letter's left cell edge is on the viewer's left, the next letter to its right.
TEST(L3Structures, TownNameReadsFromOutside) {
  struct Case {
    std::string text;
    double H;
  } cases[] = {{"FARGO", 35}, {"MILLVILLE", 35}, {"LA", 12}, {"R K", 60}};
  for (const auto& c : cases) {
    lmRun r;
    l3Site s = r.site();
    auto tt = std::make_shared<wsMesh>("tower3txt", 5);
    l3TextMeshSet(&r.g, tt);
    s.towerName(c.text, c.H, 64, 64);
    l3TextMeshDrop(&r.g);
    std::vector<std::array<double, 3>> letters;  // the non-blank characters' glyph cells
    for (char ch : c.text)
      if (ch != ' ') letters.push_back(ashGlyphs().at(std::string(1, ch)));
    ASSERT_EQ(tt->P.size(), 2 * 4 * letters.size()) << c.text;
    for (size_t copy = 0; copy < 2; copy++) {
      // Seen from the middle of this copy (the mean of its letters' corners).
      double cx = 0, cz = 0;
      for (size_t i = 4 * copy * letters.size(); i < 4 * (copy + 1) * letters.size(); i++)
        cx += tt->P[i][0] - 64, cz += tt->P[i][2] - 64;
      const double cl = std::hypot(cx, cz), crx = cz / cl, crz = -cx / cl;
      double lastAlong = -INFINITY;
      for (size_t k = 0; k < letters.size(); k++) {
        const size_t q = 4 * (copy * letters.size() + k);
        double mx = 0, mz = 0, uMin = INFINITY, uMax = -INFINITY;
        for (size_t i = q; i < q + 4; i++) {
          mx += tt->P[i][0] / 4, mz += tt->P[i][2] / 4;
          uMin = std::min(uMin, double(tt->UV[i][0])), uMax = std::max(uMax, double(tt->UV[i][0]));
        }
        // The letter shown is the character's cell.
        EXPECT_NEAR(uMin, (64 * letters[k][0] + 1) / 1024, 1e-6) << c.text << " " << k;
        EXPECT_NEAR(uMax, (64 * (letters[k][0] + 1) - 1) / 1024, 1e-6) << c.text << " " << k;
        // A viewer outside looks along -out; their right is (out.z, -out.x).
        const double ox = mx - 64, oz = mz - 64, len = std::hypot(ox, oz);
        const double rx = oz / len, rz = -ox / len;
        double leftEdge = 0, rightEdge = 0;
        for (size_t i = q; i < q + 4; i++) {
          const double along = tt->P[i][0] * rx + tt->P[i][2] * rz;
          (tt->UV[i][0] < (uMin + uMax) / 2 ? leftEdge : rightEdge) += along / 2;
        }
        EXPECT_LT(leftEdge, rightEdge) << c.text << " letter " << k << " copy " << copy << ": mirrored";
        // The next letter stands to the right of this one.
        const double along = ox * crx + oz * crz;
        EXPECT_GT(along, lastAlong) << c.text << " letter " << k << " copy " << copy << ": runs right to left";
        lastAlong = along;
      }
    }
  }
}

TEST(L3Landmarks, HostileLandmarksStayBounded) {
  lmRun r;
  r.road({{0, 64}, {128, 64}}, 6);
  wtPts many;
  for (int k = 0; k < 100000; ++k) many.push_back({64 + 30 * std::cos(k * 2 * M_PI / 1e5), 64 + 30 * std::sin(k * 2 * M_PI / 1e5)});
  r.add("plaza", many, 9, "Big\x01Plaza\xff");
  r.add("plaza", {{10, 10}, {1e4, 10}, {1e4, 20}, {10, 20}}, 8);  // edges over 5 km: no furniture
  r.add("statue", {{1e300, 1e300}}, int64_t(1) << 62);
  r.add("obelisk", {{30, 30}}, -(int64_t(1) << 62)).H = 1e300;
  r.add("monument", {{90, 30}}, 7).H = -1e300;
  r.add("tower", {{30, 100}}, 6, "Tall").H = 1e300;
  r.add("monument", {{100, 100}}, 5, "Tall").H = 1e300;
  for (int k = 0; k < 3000; ++k) r.add("fountain", {{double(k % 120), double(k / 25)}}, 0);
  const auto texts = r.run();
  EXPECT_LE(texts.size(), 4u);
  EXPECT_LE(r.m.Idx.size(), size_t(40000000));
  for (const auto& p : r.m.P) EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

}  // namespace
}  // namespace ov::tile
