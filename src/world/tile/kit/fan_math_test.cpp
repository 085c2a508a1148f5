#include "world/tile/kit/fan_math.h"

#include <gtest/gtest.h>

namespace ov::tile::fan {
namespace {

// v's one triangle (v, a, b) folds onto t, which moves it to (t, a, b). Another triangle on
// a and b stands there when its third corner is at t's place, t itself or a twin of it: the
// fold is refused, or two triangles at those places would be drawn. One whose third corner
// lies beyond the edge only shares it. t's fan is the longest of the three corners', so the
// test reads another corner's.
TEST(FanMesh, AFoldComesOntoATriangleOnlyAtAllThreePlaces) {
  struct Case {
    const char* what;
    bool onT;  // the other triangle's third corner is t itself
    D3 third;  // else this point
    bool folds;
  };
  const Case cases[] = {{"beyond the edge", false, {1, 0, 1}, true},
                        {"on t", true, {}, false},
                        {"on a twin of t", false, {-0.5, 0, -0.5 + 1e-4}, false}};
  for (const Case& c : cases) {
    FanMesh m;
    const uint32_t v = 0, a = 1, b = 2, t = 3;
    m.pts = {{0.3, 0, 0.3}, {1, 0, 0}, {0, 0, 1}, {-0.5, 0, -0.5}, {-3, 0, -1}, {-1, 0, -3}, {-3, 0, -3}};
    uint32_t x = t;
    if (!c.onT) {
      x = uint32_t(m.pts.size());
      m.pts.push_back(c.third);
    }
    m.tris = {{v, a, b}, {a, x, b}, {t, 4, 6}, {t, 6, 5}, {t, 5, 4}};
    m.removed.assign(m.tris.size(), 0);
    m.fans.resize(m.pts.size());
    for (uint32_t i = 0; i < m.tris.size(); ++i)
      for (uint32_t p : m.tris[i]) m.fans[p].push_back(i);
    const D3 n = measure(m.pts[t], m.pts[a], m.pts[b]).n;
    EXPECT_EQ(m.foldOnto(v, {t}, n, 0.9), c.folds) << c.what;
  }
}

}  // namespace
}  // namespace ov::tile::fan
