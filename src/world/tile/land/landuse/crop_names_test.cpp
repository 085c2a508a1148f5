/*
 * Checks the crop heights and sheet names against fixed lists, including the order of the names
 * and crops that are not in the table.
 */
#include "world/tile/land/landuse/crop_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::tile {
namespace {

TEST(CropNames, StageSheetsPerCrop) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lx3CropStageNames("corn"),
            (V{"lx3c_soil", "lx3c_corn_g_rows", "lx3c_corn_g_green", "lx3c_corn_g_stubble", "lx3c_corn_t_green",
               "lx3c_corn_t_ripe", "lx3c_corn_s_green", "lx3c_corn_s_ripe"}));
  EXPECT_EQ(lx3CropStageNames("hay"), (V{"lx3c_soil", "lx3c_hay_g_rows", "lx3c_hay_g_green", "lx3c_hay_g_stubble"}));
  struct Case {
    const char* crop;
    double height;
    size_t names;
  };
  // Eight names are the soil, three ground stages and two stages for each of two standing layers;
  // height 0 leaves the first four. Unknown and empty crops count as height 0.
  for (const Case& c : {Case{"soy", 0.8, 8}, Case{"wheat", 0.9, 8}, Case{"cotton", 1.1, 8}, Case{"veg", 0, 4},
                        Case{"rice", 0, 4}, Case{"", 0, 4}}) {
    EXPECT_DOUBLE_EQ(lx3CropHeight(c.crop), c.height) << c.crop;
    EXPECT_EQ(lx3CropStageNames(c.crop).size(), c.names) << c.crop;
  }
  EXPECT_EQ(lx3CropTex("wheat", "g", "soil"), "lx3c_soil");
  EXPECT_EQ(lx3CropTex("wheat", "t", "soil"), "lx3c_wheat_t_soil");
}

}  // namespace
}  // namespace ov::tile
