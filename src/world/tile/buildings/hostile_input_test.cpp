// Bad building records through the entry at every tier: degenerate and huge footprints,
// extreme heights and levels, bad colours and texts, short per-wall lists and unequal
// street lists. Nothing crashes, every position stays finite and the bytes repeat.
#include <gtest/gtest.h>

#include <limits>

#include "base/error.h"
#include "world/tile/gen2/passes.h"

#include "world/tile/buildings/building_test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;

// Gives n points evenly spaced on a circle of radius r about (100, 100). The first point is not
// repeated at the end, so the closing edge is implied.
std::vector<wl2P> ring(size_t n, double r) {
  std::vector<wl2P> p;
  for (size_t i = 0; i < n; i++) {
    const double a = 6.283185307179586 * double(i) / double(n);
    p.push_back({100 + r * std::cos(a), 100 + r * std::sin(a)});
  }
  return p;
}

// Each case is built for four kinds, three tiers and with or without extras, which makes 24
// combinations, each run twice for the comparison.
TEST(W3HostileInput, NoCrashFiniteAndRepeatable) {
  struct Case {
    const char* what;
    // Changes a valid 12 by 9 m building in place, so a case names only the fields it spoils.
    std::function<void(wl3In&)> edit;
  } cases[] = {
      {"three collinear points", [](wl3In& in) { in.poly = {{0, 0}, {5, 0}, {10, 0}}; }},
      {"repeated points", [](wl3In& in) { in.poly = {{3, 3}, {3, 3}, {3, 3}, {3, 3}}; }},
      {"a zero-length wall", [](wl3In& in) { in.poly = {{0, 0}, {10, 0}, {10, 0}, {10, 8}, {0, 8}}; }},
      {"a rectangle with one edge of 0.01 m", [](wl3In& in) { in.poly = {{0, 0}, {10, 0}, {10, 0.01}, {0, 0.01}}; }},
      {"self-crossing", [](wl3In& in) { in.poly = {{0, 0}, {10, 10}, {10, 0}, {0, 10}}; }},
      {"5 000 points", [](wl3In& in) { in.poly = ring(5000, 20); }},
      {"900 m high", [](wl3In& in) { in.top = in.lo + 900, in.levels = 281; }},
      {"levels 0", [](wl3In& in) { in.levels = 0; }},
      {"levels 1 000", [](wl3In& in) { in.levels = 1000, in.top = in.lo + 900; }},
      {"levels 2^62: not built", [](wl3In& in) { in.levels = int64_t(1) << 62; }},
      {"door wall −1", [](wl3In& in) { in.doorWall = -1; }},
      {"door wall past the last", [](wl3In& in) { in.doorWall = 99; }},
      {"bad colours", [](wl3In& in) { in.wcol = "#12345", in.rcol = "#GG0000"; }},
      {"1 MB colour", [](wl3In& in) { in.wcol = std::string(1 << 20, 'F'); }},
      {"invalid UTF-8", [](wl3In& in) { in.wcol = "#\xff\xfe\xfd\xfc\xfb\xfa", in.hn = "\xc3"; }},
      {"number with control characters", [](wl3In& in) { in.hn = std::string("1\n2\x01", 4); }},
      {"year −5", [](wl3In& in) { in.yr = -5; }},
      {"shop lighting at the limits", [](wl3In& in) { in.sl = INT64_MIN, in.sc = INT64_MAX, in.shopN = "A"; }},
      {"near shorter than the walls", [](wl3In& in) { in.near = {5}; }},
      {"unequal street lists", [](wl3In& in) { in.streets = {{{0, -5}, {20, -5}}, {{0, -9}, {20, -9}}}, in.streetHW = {3}; }},
      {"street through the house", [](wl3In& in) { in.streets = {{{-5, 4}, {25, 4}}}, in.streetHW = {4}; }},
  };
  // Kinds and levels are read by the same index: a one-storey house, a two-storey retail building,
  // a nine-storey office and a three-storey church. A new kind needs its level count and a higher
  // loop bound.
  const char* kinds[] = {"house", "retail", "office", "church"};
  const int64_t levels[] = {1, 2, 9, 3};
  for (const auto& c : cases)
    for (size_t k = 0; k < 4; k++)
      for (int64_t tier : {0, 1, 3})
        for (bool extras : {true, false}) {
          SCOPED_TRACE(std::string(c.what) + " / " + kinds[k] + " / tier " + std::to_string(tier));
          std::vector<size_t> sizes;
          std::vector<float> sums;
          // Both runs start from a fresh site, so nothing left by the first can hide or cause a
          // difference in the second.
          for (int run = 0; run < 2; run++) {
            Site s(tier, extras);
            std::vector<w3Drive> drives;
            auto in = bldIn(rectAt(0, 0, 12, 9), levels[k], kinds[k]);
            // The input keeps only a pointer to this list, so the list has to outlive the build.
            in.drives = &drives;
            in.city = tier >= 2;
            // The edit comes after all the defaults. Set earlier, a case's own levels or footprint
            // would be overwritten.
            c.edit(in);
            s.build(in);
            size_t n = 0;
            // The float sum depends on the order of addition, so equal sums need the same nodes
            // and vertices in the same order, not merely the same set.
            float sum = 0;
            for (auto& [name, node] : s.getter->nodes()) {
              for (const auto& p : node.mesh->P) {
                // A failed assertion leaves the whole test, and the trace above names the case,
                // kind and tier.
                ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << name;
                sum += p[0] + p[1] + p[2];
              }
              n += node.mesh->P.size() + node.mesh->Idx.size();
            }
            sizes.push_back(n);
            sums.push_back(sum);
          }
          EXPECT_EQ(sizes[0], sizes[1]);
          // The comparison is exact on purpose: a tolerance would let small differences between
          // two runs pass.
          EXPECT_EQ(sums[0], sums[1]);
        }
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
using namespace testutil;

TEST(W3HostileInput, TileTooLargeOnceTheCapIsPassed) {
  Site s(3);
  // The walls already hold the tile's whole vertex allowance: the next building passes it.
  auto walls = s.ctx.get("bld3_walls_q0", "bld3_surf.dds", "0.12 1 0", false, true, 1500);
  // Ten vertices of room are left, fewer than one house needs, so the build has to run into the
  // cap.
  walls->P.resize(kWl2MaxTileVerts - 10);
  try {
    s.build(bldIn(rectAt(0, 0, 12, 9)));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "tile too large");
  }
  // The getter hands out this same shared mesh, so emptying it frees the tile's allowance. The
  // next build uses the same site and shows that the error left it usable.
  walls->P.clear();
  walls->P.shrink_to_fit();
  EXPECT_NO_THROW(s.build(bldIn(rectAt(0, 0, 12, 9))));
}

}  // namespace
}  // namespace ov::tile
