// Seasons of the ground: the colour shift, the seasonal copies, the seasons line and the
// seasonal shared sheets.
#include <gtest/gtest.h>

#include "world/tile/kit/dds.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/seasons.h"
#include "world/tile/ground/sheets.h"
namespace ov::tile {
namespace {
using testutil::flatPicture;
using testutil::GroundWorld;

// The shift works on how far green stands above the mean of the other channels. For (50, 100, 50)
// the luminance L is 15 + 59 + 5.5 = 79.5, so fall moves red from 50 to 61.712 (30 % of the way to
// 1.12 L) and winter moves green from 100 to 85.65.
TEST(GroundSeasons, OnlyGreenPixelsShift) {
  // Grey, a brown led by red, and a green only 5 above the rest must come back bit for bit, hence
  // the exact comparison.
  for (auto [r, g, b] : {std::array<double, 3>{100, 100, 100}, {160, 90, 60}, {100, 105, 100}})
    for (int s : {1, 2}) {
      const auto o = wg3SeasonPix(s, r, g, b);
      EXPECT_EQ(o.r, r);
      EXPECT_EQ(o.g, g);
    }
  const double L = 0.3 * 50 + 0.59 * 100 + 0.11 * 50;
  const auto fall = wg3SeasonPix(1, 50, 100, 50);  // 50 above the mean: the full shift
  EXPECT_DOUBLE_EQ(fall.r, 50 + (1.12 * L - 50) * 0.3);
  EXPECT_DOUBLE_EQ(fall.b, 50 + (0.62 * L - 50) * 0.3);
  const auto winter = wg3SeasonPix(2, 50, 100, 50);
  EXPECT_DOUBLE_EQ(winter.g, 100 + (L - 100) * 0.7);
  // A season code other than 1 or 2 must hand the colour back as it came.
  EXPECT_EQ(wg3SeasonPix(3, 50, 100, 50).r, 50);
}

TEST(GroundSeasons, CopySizesAndTheLine) {
  testutil::GroundAlone alone;
  const ddsImage pic = flatPicture(1024, 1024, 60, 110, 50);
  // Limits below 256 are raised to 256, so the 1024 picture is halved twice for 0 and 100, and
  // once for 512.
  struct Case {
    int limit, want;
  } cases[] = {{0, 256}, {512, 512}, {100, 256}, {256, 256}};
  for (auto c : cases) {
    GroundWorld w;
    w.t.NoShare = true;
    wg3Seasons(w.t, w.out, pic, c.limit, nullptr);
    EXPECT_EQ(w.out.texs.at("ground_3_5_fall").W, c.want) << c.limit;
    EXPECT_EQ(w.out.texs.at("ground_3_5_winter").H, c.want) << c.limit;
    ASSERT_EQ(w.out.xmlMore.size(), 1u);
    EXPECT_EQ(w.out.xmlMore[0],
              "  <seasons><part match=\"^ground\" fall=\"ground_3_5_fall.dds\" winter=\"ground_3_5_winter.dds\" "
              "snow=\"ground_3_5_snow.dds\" dust=\"ground_3_5_dust.dds\" frost=\"ground_3_5_frost.dds\"/></seasons>");
  }
  // Fall pulls red towards 1.12 L, here about 99, so a picture shifted in place would show more
  // than its 60.
  EXPECT_LT(pic.at(0, 0)[0], 61);  // the given picture is not changed
  GroundWorld d2;
  d2.t.Detail = 2;
  // The wildflower part appears because the texture is already in out.texs when the line is made.
  // At detail 2 the ground part carries fall and winter only, without snow, dust and frost.
  d2.out.texs["wflower3"] = flatPicture(8, 8, 1, 2, 3);
  wg3Seasons(d2.t, d2.out, pic, 0, nullptr);
  EXPECT_EQ(d2.out.xmlMore[0],
            "  <seasons><part match=\"^ground\" fall=\"ground_3_5_fall.dds\" winter=\"ground_3_5_winter.dds\"/>"
            "<part match=\"^wildflowers3\" fall=\"wflower3_fall.dds\" winter=\"wflower3_winter.dds\"/></seasons>");
  // An empty picture has nothing to copy, so no line may be written at all.
  GroundWorld none;
  wg3Seasons(none.t, none.out, ddsImage(), 0, nullptr);
  EXPECT_TRUE(none.out.xmlMore.empty());
}

TEST(GroundSeasons, SharedPartsNeedTheFallLawnSheet) {
  testutil::GroundAlone alone;
  const ddsImage pic = flatPicture(256, 256, 60, 110, 50);
  wl3SharedSet set;
  set.name = "_s3_abc";
  // The values are not pictures: the parts of the line depend on which names the set holds.
  set.files["m3_rock_snow"] = "x";
  set.files["m3_lawn_a_snow"] = "x";
  // Each call starts from a fresh world, so element 0 is that call's own line. The set is captured
  // by reference, which lets the later insertion of the fall sheet take effect.
  const auto lineOf = [&](bool noShare) {
    GroundWorld w;
    w.t.NoShare = noShare;
    wg3Seasons(w.t, w.out, pic, 0, &set);
    return w.out.xmlMore.at(0);
  };
  EXPECT_EQ(lineOf(false).find("lawnA"), std::string::npos);  // no fall lawn sheet: no shared part
  set.files["m3_lawn_a_fall"] = "x";
  // The fall lawn sheet opens the shared parts, while a snow sheet decides for each material
  // whether snow, dust and frost are named. Lawn has one and gets all five names; gravel has none
  // and gets fall and winter only.
  const std::string l = lineOf(false);
  EXPECT_NE(l.find("<part match=\"^lawnA$\" fall=\"../_s3_abc/m3_lawn_a_fall.dds\" winter=\"../_s3_abc/m3_lawn_a_winter.dds\""
                   " snow=\"../_s3_abc/m3_lawn_a_snow.dds\" dust=\"../_s3_abc/m3_lawn_a_dust.dds\""
                   " frost=\"../_s3_abc/m3_lawn_a_frost.dds\"/>"),
            std::string::npos);
  EXPECT_NE(l.find("<part match=\"^lawnGravel$\" fall=\"../_s3_abc/m3_gravel_fall.dds\" "
                   "winter=\"../_s3_abc/m3_gravel_winter.dds\"/>"),
            std::string::npos);
  // Rock parts start directly with snow, since rock has no fall or winter version.
  EXPECT_NE(l.find("<part match=\"^lawnRock$\" snow="), std::string::npos);
  EXPECT_NE(l.find("<part match=\"^rocks3\" snow="), std::string::npos);
  EXPECT_EQ(l.find("lawnRockR"), std::string::npos);  // rock classes without snow sheets: nothing
  EXPECT_EQ(l.find("bld3"), std::string::npos);
  EXPECT_EQ(lineOf(true).find("lawnA"), std::string::npos);  // NoShare: the ground part only
}

// A sheet that does not decode is passed over without stopping the others, and the returned names
// list fall before winter for each sheet.
TEST(GroundSeasons, SharedSheetsGetSeasonalVersions) {
  wtFiles files;
  files["m3_lawn_a"] = encodeDDSBC1(flatPicture(2048, 2048, 60, 110, 50));
  files["m3_lawn_s"] = encodeDDSBC1(flatPicture(64, 64, 60, 110, 50));
  files["m3_soil"] = "not a dds";
  const auto names = wg3SeasonShared(files);
  EXPECT_EQ(names, (std::vector<std::string>{"m3_lawn_a_fall", "m3_lawn_a_winter", "m3_lawn_s_fall", "m3_lawn_s_winter"}));
  // The 2048 sheet comes out at half size, but the 64 one keeps its size, so small sheets are not
  // shrunk further.
  EXPECT_EQ(decodeDDS(files.at("m3_lawn_a_fall")).W, 1024);
  EXPECT_EQ(decodeDDS(files.at("m3_lawn_s_winter")).W, 64);
  EXPECT_FALSE(files.count("m3_soil_fall"));
  // Fallen leaves on the fall shaded lawn: some pixels turn reddish.
  const ddsImage leaves = decodeDDS(files.at("m3_lawn_s_fall"));
  // The lawn starts with green 50 above red, so red leading green by more than 20 has to come from
  // the painted leaves. The margin is also wider than the rounding of BC1 colours.
  int red = 0;
  for (size_t k = 0; k < leaves.Pix.size(); k += 4) red += leaves.Pix[k] > leaves.Pix[k + 1] + 20;
  EXPECT_GT(red, 0);
}

TEST(GroundSeasons, SeasonalFileNames) {
  // The season must be a suffix after an underscore: "fall.dds" alone does not count. The grain
  // and puddle ice names are kept although they end in no season.
  const std::pair<const char*, bool> cases[] = {
      {"ground_1_2_fall.dds", true}, {"ground_1_2_winter.dds", true}, {"x_snow.dds", true}, {"x_dust.dds", true},
      {"x_frost.dds", true},         {"lx3c_grain.dds", true},        {"lx3_puddle_ice.dds", true},
      {"ground_1_2.dds", false},     {"fall.dds", false},             {"lx3_puddle.dds", false}};
  for (auto [f, want] : cases) EXPECT_EQ(wg3IsSeasonTex(f), want) << f;
}

}  // namespace
}  // namespace ov::tile
