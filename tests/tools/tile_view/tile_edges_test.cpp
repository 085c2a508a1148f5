// Where a tile's content ends: two neighbouring tiles built from inputs that overlap, as
// the Hub cuts map data by a box (every way and building that comes near the tile, whole;
// tests/fixtures/tile/input/make_edges.py), read back from the files the program writes.
// Nothing of a road, its paint, decals, rails or lamps reaches past the tile's square,
// and each house is drawn by one of the two tiles: the one whose square holds its
// centroid, so the house's footprint alone may cross the edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tile_scene.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/test_util.h"

namespace {
using namespace ov::tile::testutil;
namespace fs = std::filesystem;

// The pair's tiles: the west one holds world x 0 to E, the east one E to 2E.
struct Side {
  const char* fixture;
  double x0;  // the tile's west edge in world metres
};
constexpr Side kWest{"zpair_a_west_d3", 0}, kEast{"zpair_b_east_d3", 256};

// The fixture's ground: 100 m at the west tile's west edge, 10 m higher a tile east.
double groundAt(double worldX) { return 100 + 10 * worldX / 256; }

// A building of the fixture in world metres: its outline's box and its centroid.
struct House {
  double x0, z0, x1, z1, cx;
};

// The fixture's buildings, from the west tile's input (its frame is the world's).
std::vector<House> housesOfThePair() {
  const auto t = fixtureTile(kWest.fixture);
  std::vector<House> out;
  for (const auto& b : t.Bld) {
    House h{INFINITY, INFINITY, -INFINITY, -INFINITY, 0};
    double area = 0, cx = 0;
    for (size_t i = 0; i < b.Pts.size(); ++i) {
      const auto& p = b.Pts[i];
      const auto& q = b.Pts[(i + 1) % b.Pts.size()];
      const double x = p[0] * t.MPU, z = p[1] * t.MPU, qx = q[0] * t.MPU, qz = q[1] * t.MPU;
      h.x0 = std::min(h.x0, x), h.x1 = std::max(h.x1, x), h.z0 = std::min(h.z0, z), h.z1 = std::max(h.z1, z);
      const double c = x * qz - qx * z;
      area += c, cx += (x + qx) * c;
    }
    h.cx = cx / (3 * area);
    out.push_back(h);
  }
  return out;
}

struct Built {
  tileview::TileScene scene;
  double E = 0, hmin = 0;
};

Built build(const Side& s, const TempDir& d) {
  ov::tile::setShapesLog([](std::string_view) {});
  fixtureBuild(s.fixture, 3, d / s.fixture);
  const auto t = fixtureTile(s.fixture);
  return {tileview::loadTile(d / s.fixture), t.Units * t.MPU, t.HMin};
}

// Every vertex of every node where the scene places it, as (x, y, z) in the tile's frame.
template <class F> void eachVertex(const tileview::TileScene& scene, F&& f) {
  for (const auto& n : scene.nodes)
    for (const auto& p : n.mesh->P) f(n, std::array<double, 3>{p[0] + n.at[0], p[1] + n.at[1], p[2] + n.at[2]});
}

TEST(TileEdges, NothingPassesTheSquareButTheHousesItHolds) {
  TempDir d;
  const auto houses = housesOfThePair();
  for (const Side& s : {kWest, kEast}) {
    SCOPED_TRACE(s.fixture);
    const Built b = build(s, d);
    // The houses this tile holds, in its frame: a house crossing the edge reaches past it
    // whole, its meshes with its eaves, porch, steps and what stands in its front garden
    // (within 8 m of its footprint).
    std::vector<House> held;
    for (const House& h : houses)
      if (h.cx >= s.x0 && h.cx < s.x0 + b.E) held.push_back({h.x0 - s.x0, h.z0, h.x1 - s.x0, h.z1, h.cx - s.x0});
    auto inHeld = [&](const std::string& node, const std::array<double, 3>& p) {
      // Not a building's mesh (the lamps beside its doors light with the street lamps).
      if (node.rfind("bld", 0) != 0 && node.rfind("win", 0) != 0 && node != "lampsLit") return false;
      return std::any_of(held.begin(), held.end(), [&](const House& h) {
        return p[0] >= h.x0 - 8 && p[0] <= h.x1 + 8 && p[2] >= h.z0 - 8 && p[2] <= h.z1 + 8;
      });
    };
    std::map<std::string, std::array<double, 3>> past;  // node -> how far past the square, where
    size_t vertices = 0;
    eachVertex(b.scene, [&](const tileview::ViewNode& n, const std::array<double, 3>& p) {
      ++vertices;
      const double out = std::max({-p[0], p[0] - b.E, -p[2], p[2] - b.E});
      // A tree standing in the square may spread its crown past the edge (the fixture's
      // are 9 m tall: their crowns reach less than 4 m from the trunk).
      const double may = n.name.rfind("trees", 0) == 0 ? 4 : 0.5;
      if (out > may && !inHeld(n.name, p) && out > past[n.name][0]) past[n.name] = {out, p[0], p[2]};
    });
    EXPECT_GT(vertices, 1000u);
    std::string list;
    for (const auto& [name, m] : past) list += fmt::format("\n  {}: {:.1f} m, at x {:.1f} z {:.1f}", name, m[0], m[1], m[2]);
    EXPECT_TRUE(past.empty()) << past.size() << " nodes reach more than 0.5 m past the tile's square:" << list;
  }
}

TEST(TileEdges, EachHouseIsDrawnByTheTileHoldingItsCentroid) {
  TempDir d;
  const auto houses = housesOfThePair();
  const Built west = build(kWest, d), east = build(kEast, d);
  for (const House& h : houses) {
    SCOPED_TRACE(fmt::format("the house from x {} to {}, z {} to {}", h.x0, h.x1, h.z0, h.z1));
    // Vertices standing 1.5 m over the ground within the footprint: its roof, the rooms
    // behind its windows, its rooftop gear (a fence along its wall stands outside).
    auto drawn = [&](const Built& b, const Side& s) {
      std::map<std::string, size_t> n;
      eachVertex(b.scene, [&](const tileview::ViewNode& node, const std::array<double, 3>& p) {
        const double x = p[0] + s.x0;
        if (x > h.x0 + 0.3 && x < h.x1 - 0.3 && p[2] > h.z0 + 0.3 && p[2] < h.z1 - 0.3 &&
            p[1] + b.hmin > groundAt(x) + 1.5)
          ++n[node.name];
      });
      std::string names;
      for (const auto& [name, k] : n) names += fmt::format(" {} ({})", name, k);
      return names;
    };
    const std::string inWest = drawn(west, kWest), inEast = drawn(east, kEast);
    const bool westHolds = h.cx < 256;
    EXPECT_EQ(!inWest.empty(), westHolds) << "in the west tile:" << inWest;
    EXPECT_EQ(!inEast.empty(), !westHolds) << "in the east tile:" << inEast;
  }
}

}  // namespace

namespace {

// Where a road crosses the shared edge, the two tiles' road surfaces end in the same
// points at one height: each tile's road has a section on the edge, from the ground both
// tiles hold there (cut between sections, the height at the edge came partly from a
// section past it, laid on the tile's ground clamped at its border: a step of centimetres).
TEST(TileEdges, TheNeighboursRoadsMeetOnTheEdgeAtOneHeight) {
  TempDir d;
  const Built west = build(kWest, d), east = build(kEast, d);
  // (z in millimetres) -> height of the road vertices lying on the shared edge.
  auto onEdge = [](const Built& b, double x) {
    std::map<int64_t, double> at;
    eachVertex(b.scene, [&](const tileview::ViewNode& n, const std::array<double, 3>& p) {
      if (n.name.rfind("roads_", 0) == 0 && std::fabs(p[0] - x) < 0.001)
        at[std::llround(p[2] * 1000)] = p[1] + b.hmin;
    });
    return at;
  };
  const auto w = onEdge(west, west.E), e = onEdge(east, 0);
  size_t met = 0;
  for (const auto& [z, y] : w) {
    const auto it = e.find(z);
    if (it == e.end()) continue;
    ++met;
    EXPECT_NEAR(y, it->second, 0.002) << "at z " << double(z) / 1000;
  }
  EXPECT_GE(met, 4u) << w.size() << " road vertices on the west tile's east edge, " << e.size()
                     << " on the east tile's west edge: both roads should end there in the same points";
}

}  // namespace
