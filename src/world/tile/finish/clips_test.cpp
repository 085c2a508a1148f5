/*
 * Checks the clip floors in two steps: the lookup on bare names and distances, then the pass that
 * applies it to nodes. The pass test runs detail 2 and detail 3 on the same node vector, so the
 * low-detail run has to come first, while the distances are still untouched.
 */
#include <gtest/gtest.h>

#include "world/tile/finish/build_passes.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/size_test_util.h"

namespace ov::tile {
namespace {

TEST(Clips, FirstRowDecidesAndOnlyRaises) {
  struct Case {
    const char* name;
    int64_t clip, want;
  } cases[] = {
      {"bld_steps", 350, 1000},   // row "bld_steps", not the later "bld_*"
      {"bld_other", 350, 1700},   // "bld_*"
      {"trees_c3", 3000, 3000},   // only raises
      {"trees_c3", 100, 2500},
      {"deco3", 0, 0},            // none stays none
      {"deco3", -5, -5},
      {"walks3v", 10, 1700},
      {"walks3x", 10, 10},        // "walks3" has no star
      {"walks3", 10, 1700},
      {"lawnEdge", 10, 1700},
      {"Lawn", 10, 10},           // case counts
      {"unknown", 10, 10},
      {"ovwSig_", 10, 1700},
      {"pumpkinsLit", 10, 1000},
  };
  for (auto& c : cases) EXPECT_EQ(wl3ClipFor(c.name, c.clip), c.want) << c.name << " " << c.clip;
}

TEST(Clips, PassSkipsHiddenRenderAndLowDetail) {
  auto drawn = testutil::nodeOf(std::make_shared<wsMesh>("bld_steps", 1));
  drawn.ClipDist = 350;
  // The copy shares the mesh and the distance of the first node, so NonRender alone accounts for
  // the different result.
  auto off = drawn;
  off.NonRender = true;
  wsNode bare;
  bare.ClipDist = 5;
  std::vector<wsNode> nodes{drawn, off, bare};
  auto t2 = testutil::tileAt(2);
  wl3Clips(t2, nodes);
  EXPECT_EQ(nodes[0].ClipDist, 350);
  auto t3 = testutil::tileAt(3);
  wl3Clips(t3, nodes);
  EXPECT_EQ(nodes[0].ClipDist, 1000);
  EXPECT_EQ(nodes[1].ClipDist, 350);
  EXPECT_EQ(nodes[2].ClipDist, 5);
}

}  // namespace
}  // namespace ov::tile
