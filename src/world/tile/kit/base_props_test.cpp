// Base-prop spawn lines: format, facing and escaped kinds.
#include "world/tile/kit/base_props.h"

#include <gtest/gtest.h>
namespace ov::tile {
namespace {
// Facing (-1, 0) must give a quarter turn of -pi/2 = -1.571, and facing (0, 1) a turn of zero.
TEST(BaseProps, LineFacesAlongItsDirection) {
  EXPECT_EQ(bp3Line("bollard", 0, 149.3, 100.35, 24, -1, 0),
            "  <bp k=\"bollard\" v=\"0\" x=\"149.30\" y=\"100.35\" z=\"24.00\" ry=\"-1.571\"/>");
  EXPECT_EQ(bp3Line("table", 2, 1e9, -1, 0, 0, 1), "  <bp k=\"table\" v=\"2\" x=\"1000000000.00\" y=\"-1.00\" z=\"0.00\" ry=\"0.000\"/>");
  // The first 23 characters end with the closing quote of k.
  EXPECT_EQ(bp3Line("a&\"b", 0, 0, 0, 0, 0, -1).substr(0, 23), "  <bp k=\"a&amp;&quot;b\"");
}
}  // namespace
}  // namespace ov::tile
