// Covers of walls by their neighbours: shared walls, towers, duplicates, the limits of
// offset, angle, overlap and height, bounded work, and the grid against a plain scan.
#include "world/tile/buildings/city/party_walls.h"

#include <gtest/gtest.h>

#include <cmath>
namespace ov::tile {
namespace {
wtPts square(double x, double z, double s = 10) { return {{x, z}, {x + s, z}, {x + s, z + s}, {x, z + s}}; }

TEST(CityPartyWalls, Covers) {
  const double inf = INFINITY;
  {  // Two blocks of the same height sharing a wall.
    auto c = wl3CityCover({square(0, 0), square(10, 0)}, {0, 0}, {20, 20});
    EXPECT_EQ(c[0], (std::vector<double>{-inf, 20, -inf, -inf}));
    EXPECT_EQ(c[1], (std::vector<double>{-inf, -inf, -inf, 20}));
  }
  {  // A low block against a tower.
    auto c = wl3CityCover({square(0, 0), square(10, 0)}, {0, 0}, {12, 100});
    EXPECT_EQ(c[0][1], 100);
    EXPECT_EQ(c[1][3], 12);
  }
  {  // The same outline twice: the taller keeps it; on equal tops the earlier record.
    auto c = wl3CityCover({square(0, 0), square(0, 0)}, {0, 0}, {20, 20.2});
    EXPECT_EQ(c[0], std::vector<double>(4, inf));
    EXPECT_EQ(c[1], std::vector<double>(4, -inf));
    auto e = wl3CityCover({square(0, 0), square(0, 0)}, {0, 0}, {20, 20.05});
    EXPECT_EQ(e[0], std::vector<double>(4, -inf));
    EXPECT_EQ(e[1], std::vector<double>(4, inf));
  }
  struct Limit {
    const char* what;
    wtPts other;
    double otherBottom;
    double cover;  // of edge 1 of the square at the origin
  } limits[] = {
      {"offset 0.7 m", square(10.7, 0), 0, 30},
      {"offset 1 m", square(11, 0), 0, -inf},
      {"75 % overlap", square(10, 2.5), 0, 30},
      {"60 % overlap", square(10, 4), 0, -inf},
      {"neighbour 1.4 m up", square(10, 0), 1.4, 30},
      {"neighbour 2 m up", square(10, 0), 2, -inf},
  };
  for (auto& l : limits) {
    auto c = wl3CityCover({square(0, 0), l.other}, {0, l.otherBottom}, {20, 30});
    EXPECT_EQ(c[0][1], l.cover) << l.what;
  }
  // Angle: a 2 m edge and a 4 m neighbour edge turned by 5° (covers) or 6.5° (does not).
  for (auto [deg, want] : {std::pair{5.0, 30.0}, {6.5, -inf}}) {
    const double t = deg * M_PI / 180, c = std::cos(t), s = std::sin(t);
    const wtPts small{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // Neighbour edge from (3, ·) back to (−1, ·) through (1, 0), the opposite way.
    const wtPts other{{1 + 2 * c, 2 * s}, {1 - 2 * c, -2 * s}, {1 - 2 * c, -2 * s - 3}, {1 + 2 * c, 2 * s - 3}};
    auto cv = wl3CityCover({small, other}, {0, 0}, {20, 30});
    EXPECT_EQ(cv[0][0], want) << deg;
  }
  // Short edges never covered; a record without points keeps an empty entry.
  auto t = wl3CityCover({{{0, 0}, {0.9, 0}, {0.9, 5}}, {{0.9, 0}, {0, 0}, {0, -5}}, {}}, {0, 0, 0}, {10, 10, 0});
  EXPECT_EQ(t[0][0], -inf);
  EXPECT_TRUE(t[2].empty());
}

TEST(CityPartyWalls, BoundedWork) {
  // Edges over 5 km are not covered (nor registered); coordinates of ±1e300 and NaN do
  // not break the grid.
  const wtPts long1{{0, 0}, {6000, 0}, {6000, 10}, {0, 10}}, long2{{0, 0}, {0, -10}, {6000, -10}, {6000, 0}};
  auto c = wl3CityCover({long1, long2}, {0, 0}, {10, 10});
  EXPECT_EQ(c[0][0], -INFINITY);
  const wtPts wild{{1e300, -1e300}, {-1e300, 1e300}, {NAN, 0}, {1e300, 1e300}};
  auto w = wl3CityCover({wild, square(0, 0), wild}, {0, 0, 0}, {10, 10, 10});
  EXPECT_EQ(w.size(), 3u);
  EXPECT_EQ(w, wl3CityCoverScan({wild, square(0, 0), wild}, {0, 0, 0}, {10, 10, 10}));
  // A diagonal edge of 4.9 km spans far more than 4 096 cells; it still answers.
  const wtPts diag{{0, 0}, {3400, 3400}, {3400, 3410}};
  EXPECT_EQ(wl3CityCover({diag, square(100, 0)}, {0, 0}, {10, 10}),
            wl3CityCoverScan({diag, square(100, 0)}, {0, 0}, {10, 10}));
}

TEST(CityPartyWalls, GridMatchesScan) {
  // A downtown of touching blocks of varied heights, some turned and offset.
  std::vector<wtPts> polys;
  std::vector<double> bottoms, tops;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      const double w = 10 + (i * 7 + j * 3) % 9, x = i * 18.0 + (j % 3 == 0 ? 0.5 : 0), z = j * 18.0;
      polys.push_back({{x, z}, {x + w, z}, {x + w, z + 18}, {x, z + 18}});
      bottoms.push_back((i + j) % 5 == 0 ? 3 : 0);
      tops.push_back(10 + (i * 13 + j * 5) % 40);
    }
  const auto g = wl3CityCover(polys, bottoms, tops), s = wl3CityCoverScan(polys, bottoms, tops);
  EXPECT_EQ(g, s);
  int covered = 0;
  for (auto& l : g)
    for (double v : l) covered += std::isfinite(v);
  EXPECT_GT(covered, 100);
}
}  // namespace
}  // namespace ov::tile
