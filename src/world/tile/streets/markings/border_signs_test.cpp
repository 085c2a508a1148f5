// Border signs: atlas slots (states, shared county/time-zone slots), the name split,
// and the stage on a flat tile.
#include "world/tile/streets/markings/border_signs.h"

#include <gtest/gtest.h>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/streets/stages.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {

TEST(BorderSigns, AtlasSlots) {
  wbAtlas a = newBorderAtlas();
  for (int i = 0; i < 4; i++) EXPECT_EQ(a.state("STATE " + std::to_string(i)), std::make_pair(i, true));
  EXPECT_FALSE(a.state("FIFTH").second);
  EXPECT_FALSE(a.state("").second);
  for (int i = 0; i < 6; i++) EXPECT_TRUE(a.county("COUNTY " + std::to_string(i)).second);
  EXPECT_FALSE(a.county("SEVENTH").second);
  EXPECT_EQ(a.county("COUNTY 2"), std::make_pair(2, true));
  // The posts' texture point stays background grey.
  const uint8_t* p = a.img.at(int(0.5 * 1024), int(0.9375 * 1024));
  EXPECT_EQ(p[0], 138);
  // Lettered: white pixels on the blue board of slot 0.
  int white = 0;
  for (int y = 30; y < 220; y++)
    for (int x = 30; x < 480; x++) white += a.img.at(x, y)[0] > 200 && a.img.at(x, y)[2] > 200;
  EXPECT_GT(white, 500);
}

TEST(BorderSigns, SplitAtTheBlankNearestTheMiddle) {
  struct Case {
    const char* name;
    double width;
    std::vector<std::string> want;
  } cases[] = {{"OHIO", 400, {"OHIO"}},
               {"NEW HAMPSHIRE", 100, {"NEW", "HAMPSHIRE"}},
               {"DISTRICT OF COLUMBIA", 100, {"DISTRICT OF", "COLUMBIA"}},
               {"MASSACHUSETTSXXXXXXXX", 100, {"MASSACHUSETTSXXXXXXXX"}},
               {"NEW HAMPSHIRE", 2000, {"NEW HAMPSHIRE"}}};
  for (auto& c : cases) EXPECT_EQ(wbSplit(c.name, c.width), c.want) << c.name;
}

TEST(BorderSigns, StagePlacesSignsAndSharesSlots) {
  wtTileIn t;
  t.V = 2, t.Units = 256, t.Detail = 3, t.DetailSet = true;
  wtGround g;
  g.n = 2, g.cell = 256, g.h = {5, 5, 5, 5};
  auto rec = [](std::string k, double u, double v, std::string tx, std::string t2) {
    wl3BorderIn b;
    b.K = std::move(k), b.U = u, b.V = v, b.DU = 1, b.DV = 0, b.T = std::move(tx), b.T2 = std::move(t2);
    return b;
  };
  t.Borders = {rec("state", 50, 50, "ignored", "  new york "), rec("county", 60, 50, "Kings", ""),
               rec("tz", 70, 50, "KINGS", ""),               rec("state", 80, 50, "Set", "   "),
               rec("city", 90, 50, "X", "Y"),                rec("state", 300, 50, "", "OFF TILE")};
  t.Borders.push_back(rec("state", 100, 50, "", "NAN"));
  t.Borders.back().DU = std::nan("");
  wl2Out out;
  int64_t ids = 0;
  NewMeshFn nm = [&](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
  wl3BorderSigns(t, g, out, nm, 1);
  ASSERT_EQ(out.nodes.size(), 1u);
  EXPECT_EQ(out.nodes[0].tex, "brd3_atlas.dds");
  EXPECT_EQ(out.nodes[0].clip, 1500);
  ASSERT_TRUE(out.texs.count("brd3_atlas"));
  // One state sign (two posts, one plate) and two county-kind signs sharing one slot.
  const auto& m = *out.nodes[0].mesh;
  EXPECT_FALSE(m.Idx.empty());
  float top = -1e9f;
  for (auto& p : m.P) top = std::max(top, p[1]);
  EXPECT_NEAR(top, 5 + 3.4, 1e-4);  // the state plate: 2.4 + 1 m above the ground
  // Below detail 3, or without records, nothing.
  wl2Out none;
  t.Detail = 2;
  wl3BorderSigns(t, g, none, nm, 1);
  EXPECT_TRUE(none.nodes.empty() && none.texs.empty());
}

}  // namespace
}  // namespace ov::tile
