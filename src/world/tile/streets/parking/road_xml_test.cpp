// The road-life attributes of road lines: order, which roads get them, hostile indices
// and texts, and nothing below detail 3.
#include <gtest/gtest.h>

#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {

// The cases address roads by position in this list: 0 primary, 1 trunk, 2 residential, 3 motorway,
// 4 motorway_link, 5 trunk_link. Reordering it shifts the records below and every expected string.
wtTileIn rlRoadsTile(int64_t detail, bool withBlock) {
  wtTileIn t;
  t.Detail = detail, t.DetailSet = true;
  for (const char* k : {"primary", "trunk", "residential", "motorway", "motorway_link", "trunk_link"}) {
    wtRoadIn r;
    r.Kind = k;
    t.Roads.push_back(r);
  }
  if (withBlock) {
    rl3In rl;
    // Road 3 has two texts and the first, A, wins; road 2's empty text is passed over. Indices -1
    // and 2^62 match no road. Road 0's text needs escaping, and its stray 0xFF byte is not valid
    // UTF-8, so U+FFFD is expected in its place.
    rl.RB = {{3, "A"}, {4, "B"}, {3, "second"}, {2, ""}, {-1, "x"}, {int64_t(1) << 62, "y"}, {0, "Main & \"Central\"\xff"}};
    // Two closures on road 3 must still give a single cz, since the search stops at the first
    // match.
    rl.RC = {{3, "left"}, {3, "right"}, {-1, "left"}, {int64_t(1) << 62, "left"}};
    t.RL = rl;
  }
  return t;
}

TEST(RoadLifeLines, AttributesInTheirOrder) {
  struct Case {
    const char* what;
    int64_t detail;
    bool block;
    int64_t road;
    std::string want;
  } cases[] = {
      {"motorway with text and closure", 3, true, 3, " br=\"A\" cz=\"1\" rs=\"1\""},
      {"link: text, no rumble strips", 3, true, 4, " br=\"B\""},
      {"trunk", 3, true, 1, " rs=\"1\""},
      {"trunk link", 3, true, 5, ""},
      {"empty text", 3, true, 2, ""},
      {"text through the attribute writer", 3, true, 0, " br=\"Main &amp; &quot;Central&quot;&#xFFFD;\""},
      {"no block: the motorway still rumbles", 3, false, 3, " rs=\"1\""},
      {"detail 2", 2, true, 3, ""},
      {"index -1", 3, true, -1, ""},
      {"index past the roads", 3, true, 6, ""},
      {"index 2^62", 3, true, int64_t(1) << 62, ""},
  };
  for (const auto& c : cases) {
    const wtTileIn t = rlRoadsTile(c.detail, c.block);
    EXPECT_EQ(rl3RoadXML(t, c.road), c.want) << c.what;
  }
  // The street pass's road line carries them after its roughness.
  wtTileIn t = rlRoadsTile(3, true);
  t.RSurf.assign(t.Roads.size(), {"asphalt", 1});
  EXPECT_EQ(ws3XMLRough(t, 3), " rough=\"1\" br=\"A\" cz=\"1\" rs=\"1\"");
  // Without surfaces no roughness is expected, and road 1 has no text or closure record, so only
  // the trunk's rs remains.
  t.RSurf.clear();
  EXPECT_EQ(ws3XMLRough(t, 1), " rs=\"1\"");
}

}  // namespace
}  // namespace ov::tile
