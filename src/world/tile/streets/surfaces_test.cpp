// Road surface kinds: the tag table, the mesh kind of a road, its tile.xml surface and
// roughness attributes, and the flat fallback textures.
#include "world/tile/streets/surfaces.h"

#include <gtest/gtest.h>

#include "world/tile/streets/road_ops.h"
namespace ov::tile {
namespace {

// Tags match after their case and outer white space are dropped, so "\tdirt\n" gives dirt, while a
// leading control byte stays and spoils the match. Concrete matches as a bare prefix
// ("concretely"), but paving_stones does not ("paving_stonesx"). Broken UTF-8 and a tag of a
// mebibyte fall through to "".
TEST(StreetSurfaces, TagTable) {
  struct Case {
    std::string tag, kind;
  } cases[] = {
      {"Cobblestone ", "sett"},  {"sett", "sett"},           {"cobblestone:flattened", "sett"},
      {"unhewn_cobblestone", "sett"},                        {"bricks", "bricks"},
      {"brick", "bricks"},       {"CLAY", "bricks"},         {"concrete", "concrete"},
      {"concrete:plates", "concrete"},                       {"concretely", "concrete"},
      {"cement", "concrete"},    {"paving_stones", "paving_stones"},
      {"paving_stones:30", "paving_stones"},                 {"grass_paver", "paving_stones"},
      {"fine_gravel", "gravel"}, {"compacted", "gravel"},    {"chipseal_loose", "gravel"},
      {"\tdirt\n", "dirt"},      {"sand", "dirt"},           {"soil", "dirt"},
      {"asphalt", ""},           {"", ""},                   {"paving_stonesx", ""},
      {"\x01sett", ""},          {"s\xc3\x28tt", ""},        {std::string(1 << 20, 'x'), ""},
  };
  // The cut to 40 bytes keeps a failure on the huge tag from flooding the log.
  for (const auto& c : cases) EXPECT_EQ(ws3Norm(c.tag), c.kind) << c.tag.substr(0, 40);
  // The index picks the sheet columns: 5 means 1280 to 1535, so reordering the table would move
  // sett onto another cell.
  EXPECT_EQ(ws3KindIndex("sett"), 5);
  EXPECT_EQ(ws3KindIndex("asphalt"), -1);
  // A cell is 256 pixels by 1024, so the 1:4 ratio keeps the ground scale equal on both axes.
  for (const auto& k : ws3Kinds()) EXPECT_EQ(k.along, 4 * k.across) << k.name;
}

// The grade can change the mesh kind (concrete to concrete_bad) while the written surface stays
// concrete. A road's own surface, when set, is written even where the tag decides the kind.
// Roughness stops at 2, also for 2^62, whose low 32 bits are all zero.
TEST(StreetSurfaces, RoadKindsAndLineAttributes) {
  struct Case {
    const char* what;
    std::string tag;
    int64_t grade;
    std::string sf;
    int64_t detail;
    std::string kind, surf, rough;
  } cases[] = {
      {"sett", "Cobblestone ", 0, "", 3, "sett", "sett", ""},
      {"worn asphalt", "asphalt", 1, "", 3, "asphalt_bad", "asphalt", " rough=\"1\""},
      {"plain asphalt", "", 0, "", 3, "", "asphalt", ""},
      {"graded concrete", "concrete", 2, "", 3, "concrete_bad", "concrete", " rough=\"2\""},
      {"grade 7 writes 2", "concrete", 7, "", 3, "concrete_bad", "concrete", " rough=\"2\""},
      {"grade 2^62", "bricks", int64_t(1) << 62, "", 3, "bricks", "bricks", " rough=\"2\""},
      {"empty tag, dirt road", "", 0, "dirt", 3, "dirt", "dirt", ""},
      {"empty tag, gravel road", "", 0, "gravel", 3, "gravel", "gravel", ""},
      {"a tag hides the road's surface", "asphalt", 0, "dirt", 3, "", "dirt", ""},
      {"detail 2", "sett", 2, "paved", 2, "", "paved", ""},
  };
  for (const auto& c : cases) {
    wtTileIn t;
    t.Detail = c.detail, t.DetailSet = true;
    t.Roads.resize(2);
    t.Roads[0].Surface = c.sf;
    // Two entries for two roads: with unequal lengths the list would be ignored.
    t.RSurf = {{c.tag, c.grade}, {}};
    EXPECT_EQ(ws3SurfOf(t, 0), c.kind) << c.what;
    EXPECT_EQ(ws3XMLSurf(t, 0), c.surf) << c.what;
    EXPECT_EQ(ws3XMLRough(t, 0), c.rough) << c.what;
  }
  // A surface list of another length than the road list counts as empty.
  wtTileIn t;
  t.Detail = 3, t.DetailSet = true;
  t.Roads.resize(10);
  t.RSurf.assign(9, {"sett", 2});
  // Road 0 has an entry and is still ignored; 9 is a road without one; -1 and 10 name no road.
  for (int64_t i : {-1, 0, 8, 9, 10}) {
    EXPECT_EQ(ws3SurfOf(t, i), "") << i;
    EXPECT_EQ(ws3XMLRough(t, i), "") << i;
  }
  EXPECT_EQ(ws3XMLSurf(t, 0), "asphalt");
}

TEST(StreetSurfaces, FallbackTexturesOfTheKindsInUse) {
  std::map<std::string, ddsImage> texs;
  // The filter is asked with the "roads_" prefix, but the map keys lack it.
  ws3Textures(texs, [](const std::string& n) { return n == "roads_surf3_sett" || n == "roads_surf3_dirt"; });
  ASSERT_EQ(texs.size(), 2u);
  EXPECT_EQ(texs["surf3_sett"].W, 64);
  EXPECT_EQ(texs["surf3_dirt"].H, 64);
}

}  // namespace
}  // namespace ov::tile
