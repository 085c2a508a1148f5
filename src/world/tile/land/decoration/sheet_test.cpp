#include "world/tile/land/decoration/sheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/sheets.h"
#include "world/tile/land/stages.h"
#include "base/error.h"
#include "world/tile/kit/work_pool.h"

namespace ov::tile {
namespace {

// Rows y0..y1−1 and columns x0..x1−1 of two pictures hold the same bytes.
bool sameArea(const ddsImage& a, const ddsImage& b, int y0, int y1, int x0 = 0, int x1 = 1024) {
  for (int y = y0; y < y1; y++)
    if (std::memcmp(a.at(x0, y), b.at(x0, y), size_t(x1 - x0) * 4) != 0) return false;
  return true;
}

TEST(Wd3Sheet, NamesOfTheLooks) {
  std::vector<std::string> names;
  for (auto& v : wd3Variants()) names.push_back(wd3SheetName(v));
  EXPECT_EQ(names, (std::vector<std::string>{"deco3", "deco3_fall", "deco3_winter", "deco3_snow", "deco3_dust"}));
  std::vector<std::string> keys;
  for (auto& [k, pic] : wd3Sheets()) {
    keys.push_back(k);
    EXPECT_EQ(pic.W, 1024);
    EXPECT_EQ(pic.H, 1024);
    for (size_t i = 3; i < pic.Pix.size(); i += 4) ASSERT_EQ(pic.Pix[i], 255) << k;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(keys, names);
}

TEST(Wd3Sheet, UVHelpersKeepToTheirBands) {
  struct Case {
    std::array<float, 2> got;
    double u, v;
  } cases[] = {
      {wd3UV(3, 4, 0), 0.5, (3 + 0.98) / 8},     {wd3UV(3, 4, 1), 0.5, (3 + 0.02) / 8},
      {wd3UV(0, 12, -5), 1.5, 0.98 / 8},         {wd3UV(6, 0, 0.5), 0, 6.5 / 8},
      {wd3MulchUV(1, 0), 0.125, 7.01 / 8},       {wd3MulchUV(1, 0.9), 0.125, 7.49 / 8},
      {wd3HardUV(5.25, 0), 5.25 / 8, 7.99 / 8},  {wd3HardUV(5.25, 0.9), 5.25 / 8, 7.51 / 8},
  };
  for (auto& c : cases) {
    EXPECT_FLOAT_EQ(c.got[0], float(c.u));
    EXPECT_FLOAT_EQ(c.got[1], float(c.v));
  }
  // Mulch and hard material never meet in the middle of band 7.
  EXPECT_LT(wd3MulchUV(0, 1)[1], wd3HardUV(0, 1)[1]);
}

TEST(Wd3Sheet, PaintedOnceTheSameAsAlone) {
  // The parallel build gives what one look painted on its own gives; the snow and dust
  // sheets, painted there from the winter planting's bands, too.
  for (const char* v : {"fall", "snow", "dust"})
    EXPECT_EQ(wd3Sheets().at(std::string("deco3_") + v).Pix, wd3Draw(v).Pix) << v;
  EXPECT_EQ(&wd3Sheets(), &wd3Sheets());
}

TEST(Wd3Sheet, AStoppedPaintingEndsItsLooksAndTheTasksItStarted) {
  // A painting that was stopped (a tile came to paint the set at normal priority) ends:
  // a look between its bands, and the five looks' tasks, which take the stop of the
  // thread that starts them, instead of finishing below the game.
  std::atomic<bool> stop{true};
  std::thread([&] {
    wtPoolStopOn(&stop);
    for (const auto& paint : {std::function<void()>([] { wd3Draw("fall"); }), std::function<void()>([] { wd3PaintAll(); })}) {
      try {
        paint();
        ADD_FAILURE() << "painted past the stop";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("stopped"), std::string::npos) << e.what();
      }
    }
  }).join();
}

TEST(Wd3Sheet, SeasonsTouchOnlyWhatTheyShould) {
  const auto& S = wd3Sheets();
  const auto &summer = S.at("deco3"), &fall = S.at("deco3_fall"), &winter = S.at("deco3_winter");
  const auto &snow = S.at("deco3_snow"), &dust = S.at("deco3_dust");
  // Band 7: fallen leaves stay on the mulch; the winter sheet has no snow; snow and dust
  // leave concrete, pavers and rubber bare but cover the grate.
  EXPECT_FALSE(sameArea(summer, fall, 896, 960));
  EXPECT_TRUE(sameArea(summer, fall, 960, 1024));
  EXPECT_TRUE(sameArea(summer, winter, 896, 1024));
  for (auto* s : {&snow, &dust}) {
    EXPECT_TRUE(sameArea(summer, *s, 960, 1024, 0, 640));
    EXPECT_TRUE(sameArea(summer, *s, 960, 1024, 704, 1024));
    EXPECT_FALSE(sameArea(summer, *s, 960, 1024, 640, 704));
  }
  // Band 1 changes only by its berries; band 2 only in the winter look.
  EXPECT_FALSE(sameArea(summer, fall, 128, 256));
  EXPECT_TRUE(sameArea(summer, fall, 256, 384));
  EXPECT_FALSE(sameArea(summer, winter, 256, 384));
  EXPECT_TRUE(sameArea(fall, winter, 128, 256));
}

TEST(Wd3Sheet, TileSheetsAndSharedFiles) {
  wtTileIn t;
  auto own = wd3TileSheets(t);
  ASSERT_EQ(own.size(), 5u);
  EXPECT_EQ(own.at("deco3").W, 1024);
  EXPECT_EQ(own.at("deco3").Pix, wd3Sheets().at("deco3").Pix);
  t.NoShare = true;
  auto half = wd3TileSheets(t);
  EXPECT_EQ(half.at("deco3_dust").W, 512);
  EXPECT_EQ(half.at("deco3_dust").H, 512);

  wl3SharedSet set;
  auto names = wd3AddShared(set);
  EXPECT_EQ(names.size(), 5u);
  const auto& pic = wd3Sheets().at("deco3_winter");
  EXPECT_EQ(set.files.at("deco3_winter"), encodeDDSBC1(imgFlipRows(pic)));
  EXPECT_EQ(set.src.at("deco3_winter").Pix, pic.Pix);
}

TEST(Wd3Sheet, SeasonPart) {
  wtTileIn t;
  wl2Out out;
  wl3SharedSet set;
  set.name = "_s3_abc";
  EXPECT_EQ(wd3SeasonPart(t, out, &set), "");
  out.texs["deco3"] = ddsImage(4, 4);
  const std::string bare =
      "<part match=\"^deco3\" fall=\"deco3_fall.dds\" winter=\"deco3_winter.dds\" snow=\"deco3_snow.dds\" "
      "dust=\"deco3_dust.dds\" frost=\"deco3_winter.dds\"/>";
  EXPECT_EQ(wd3SeasonPart(t, out, &set), bare);  // the set lacks the fall sheet
  EXPECT_EQ(wd3SeasonPart(t, out, nullptr), bare);
  set.files["deco3_fall"] = "x";
  EXPECT_EQ(wd3SeasonPart(t, out, &set),
            "<part match=\"^deco3\" fall=\"../_s3_abc/deco3_fall.dds\" winter=\"../_s3_abc/deco3_winter.dds\" "
            "snow=\"../_s3_abc/deco3_snow.dds\" dust=\"../_s3_abc/deco3_dust.dds\" "
            "frost=\"../_s3_abc/deco3_winter.dds\"/>");
  t.NoShare = true;
  EXPECT_EQ(wd3SeasonPart(t, out, &set), bare);
}

}  // namespace
}  // namespace ov::tile
