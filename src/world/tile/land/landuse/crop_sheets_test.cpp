#include "world/tile/land/landuse/crop_sheets.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "world/tile/kit/dds.h"

namespace ov::tile {
namespace {

double meanOf(const ddsImage& im, size_t ch) {
  double s = 0;
  for (size_t i = ch; i < im.Pix.size(); i += 4) s += im.Pix[i];
  return s / double(im.Pix.size() / 4);
}

TEST(CropSheets, NamesPickThePainter) {
  const ddsImage soil = lx3DrawCrop("lx3c_soil");
  ASSERT_EQ(soil.W, 256);
  ASSERT_EQ(soil.H, 256);
  EXPECT_EQ(meanOf(soil, 3), 255);
  EXPECT_EQ(lx3DrawCrop("lx3c_wheat_green").Pix, soil.Pix) << "two parts: soil";
  EXPECT_EQ(lx3DrawCrop("lx3c_wheat_g_green").Pix, lx3DrawCrop("wheat_g_green").Pix);
  const ddsImage black = lx3DrawCrop("lx3c_wheat_x_green");
  EXPECT_EQ(meanOf(black, 0) + meanOf(black, 1) + meanOf(black, 2), 0);
  EXPECT_EQ(meanOf(black, 3), 255);
  // A crop not in the table takes the veg colours under its own seed.
  const ddsImage rice = lx3DrawCrop("lx3c_rice_g_green"), veg = lx3DrawCrop("lx3c_veg_g_green");
  EXPECT_NE(rice.Pix, veg.Pix);
  EXPECT_NEAR(meanOf(rice, 1), meanOf(veg, 1), 6);
  EXPECT_GT(meanOf(veg, 1), meanOf(veg, 0)) << "green cover";
  // Ripe cotton tops are mostly white bolls, far lighter than the green ones.
  EXPECT_GT(meanOf(lx3DrawCrop("lx3c_cotton_t_ripe"), 2), meanOf(lx3DrawCrop("lx3c_cotton_t_green"), 2) + 40);
}

}  // namespace
}  // namespace ov::tile
