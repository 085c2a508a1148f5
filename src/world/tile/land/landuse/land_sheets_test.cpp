// The land atlas, the picture memo and small sheets, the shared land models and the
// land share of the shared sheet set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/land/landuse/land_atlas.h"
#include "world/tile/land/landuse/land_models.h"
#include "world/tile/land/landuse/picture_memo.h"
#include "world/tile/land/landuse/shared_land.h"
#include "world/tile/land/landuse/small_sheets.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/sheets.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"

namespace ov::tile {
namespace {

std::array<int, 4> sheetPx(const ddsImage& im, int x, int y) {
  const uint8_t* p = im.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(LandAtlas, CellsAndRows) {
  const ddsImage& a = lx3AtlasImg();
  ASSERT_EQ(a.W, 1024);
  ASSERT_EQ(a.H, 1024);
  EXPECT_EQ(&a, &lx3AtlasImg());
  // Stored rows are reversed: stored row 0 is the last row of cells 56..63, black.
  for (int x = 0; x < 1024; x += 37) EXPECT_EQ(sheetPx(a, x, 0), (std::array<int, 4>{0, 0, 0, 255}));
  const ddsImage d = lx3DrawAtlas();
  for (int cell = 34; cell < 64; ++cell) {
    const int x = 128 * (cell % 8) + 64, y = 128 * (cell / 8) + 64;
    EXPECT_EQ(sheetPx(d, x, y), (std::array<int, 4>{0, 0, 0, 255})) << cell;
  }
  // Cell 33's middle column is opaque over its full height; the frond alone is cut out.
  int clear = 0;
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(a.at(128 + 64, 1023 - (512 + i))[3], 255) << i;
    for (int j = 0; j < 128; ++j) clear += a.at(128 + j, 1023 - (512 + i))[3] == 0;
  }
  EXPECT_GT(clear, 2000);
  EXPECT_FALSE(lx3FrondAt(0.5, 0.95).leaf);
  EXPECT_TRUE(lx3FrondAt(0.5, 0.95).rib);
  EXPECT_FALSE(lx3FrondAt(0.2, 0.96).leaf || lx3FrondAt(0.2, 0.96).rib);
  // Cell 28: red and white bands, red on top; cell 14 lighter downward.
  const auto red = sheetPx(d, 4 * 128 + 64, 3 * 128 + 8), white = sheetPx(d, 4 * 128 + 64, 3 * 128 + 24);
  EXPECT_EQ((std::array<int, 4>{red[0], red[1], red[2], red[3]}), (std::array<int, 4>{196, 40, 36, 255}));
  EXPECT_EQ((std::array<int, 4>{white[0], white[1], white[2], white[3]}), (std::array<int, 4>{232, 234, 234, 255}));
  EXPECT_LT(sheetPx(d, 6 * 128 + 10, 128 + 2)[2], sheetPx(d, 6 * 128 + 10, 128 + 120)[2]);
  // Alpha is 255 everywhere outside cell 33.
  for (int y = 0; y < 1024; y += 7)
    for (int x = 0; x < 1024; x += 7) {
      const bool palm = x >= 128 && x < 256 && y >= 384 && y < 512;
      if (!palm) ASSERT_EQ(a.at(x, y)[3], 255) << x << " " << y;
    }
}

TEST(LandPictures, MemoPaintsOncePerKey) {
  int made = 0;
  const ddsImage* seen[2] = {};
  std::thread a([&] { seen[0] = &lx3Pic("lx3_test_once", [&] { ++made; return ddsImage(2, 2); }); });
  std::thread b([&] { seen[1] = &lx3Pic("lx3_test_once", [&] { ++made; return ddsImage(2, 2); }); });
  a.join(), b.join();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(seen[0], seen[1]);
  const ddsImage* g[2] = {};
  std::thread c([&] { g[0] = &lx3GroomImg(); });
  std::thread e([&] { g[1] = &lx3GroomImg(); });
  c.join(), e.join();
  EXPECT_EQ(g[0], g[1]);
  EXPECT_EQ(g[0]->W, 256);
}

// While one key is drawn, another is drawn too (the shared set draws its land sheets at
// the same time): the first drawing waits for the second to have run.
TEST(LandPictures, MemoDrawsOtherKeysMeanwhile) {
  std::mutex mu;
  std::condition_variable cv;
  bool aIn = false, bDrawn = false, sawB = false;
  std::thread a([&] {
    lx3Pic("lx3_test_meanwhile_a", [&] {
      std::unique_lock l(mu);
      aIn = true;
      cv.notify_all();
      // A bound only so that a memo that serialised the keys fails instead of hanging.
      sawB = cv.wait_for(l, std::chrono::minutes(2), [&] { return bDrawn; });
      return ddsImage(1, 1);
    });
  });
  std::thread b([&] {
    {
      std::unique_lock l(mu);
      cv.wait(l, [&] { return aIn; });
    }
    lx3Pic("lx3_test_meanwhile_b", [&] {
      std::scoped_lock l(mu);
      bDrawn = true;
      cv.notify_all();
      return ddsImage(1, 1);
    });
  });
  a.join(), b.join();
  EXPECT_TRUE(sawB);
}

TEST(LandPictures, SmallSheetsBackgroundAlpha) {
  struct Case {
    const ddsImage& pic;
    int w;
  };
  for (const Case c : {Case{lx3LeavesImg(), 256}, Case{lx3SprayImg(), 128}, Case{lx3PuffImg(), 128},
                       Case{lx3LeafImg(), 64}}) {
    ASSERT_EQ(c.pic.W, c.w);
    int lo = 255;
    for (size_t k = 3; k < c.pic.Pix.size(); k += 4) lo = std::min(lo, int(c.pic.Pix[k]));
    EXPECT_EQ(lo, 140) << c.w;
  }
  EXPECT_EQ(lx3LeafImg().at(32, 32)[3], 255);
}

TEST(LandPictures, SignLinesTable) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"ELK RIDGE PARK NOW", {"ELK RIDGE PARK NOW"}},                        // 18 bytes, several words
      {"ABCDEFGHIJKLMNOPQRS", {"ABCDEFGHIJKLMNOPQRS"}},                      // 19 bytes, one word
      {"ABCDEFGHI JKLMNOPQR", {"ABCDEFGHI", "JKLMNOPQR"}},                   // 19 bytes, two words
      {"GREAT SMOKY MOUNTAINS PARK", {"GREAT SMOKY", "MOUNTAINS PARK"}},
      {"A  BB   CCCCCCCCCCCCCCCCC", {"A BB", "CCCCCCCCCCCCCCCCC"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lx3SignLines(c.text), c.lines) << c.text;
  const ddsImage s = lx3SignImg({"ONE", "", "THREE", "FOUR", "FIVE"});
  ASSERT_EQ(s.W, 512);
  ASSERT_EQ(s.H, 512);
  // The frame colour at every board's corner, rows reversed; alpha 255.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sheetPx(s, 2, 511 - (128 * i + 2)), (std::array<int, 4>{120, 84, 52, 255}));
}

TEST(LandModels, NineShapesFourMaterials) {
  const auto meshes = lx3ModelMeshes();
  const std::vector<std::string> names = {"lx3_head", "lx3_rotor", "lx3_chair", "lx3_puff", "lx3_spray",
                                          "lx3_leaf", "lx3_deer",  "lx3_gull",  "lx3_gator"};
  ASSERT_EQ(meshes.size(), 9u);
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(meshes[k]->Name, names[k]);
    EXPECT_EQ(meshes[k]->ID, int64_t(k + 1));
    EXPECT_FALSE(meshes[k]->Solid);
  }
  // Blade tips 50 m from the hub, in cell 28.
  double tip = 0;
  float u28 = 0;
  const wsMesh& rotor = *meshes[1];
  for (size_t k = 0; k < rotor.P.size(); ++k) {
    const double r = std::hypot(rotor.P[k][0], rotor.P[k][1]);
    if (r > tip) tip = r, u28 = rotor.UV[k][0];
  }
  EXPECT_NEAR(tip, std::hypot(50, 0.35), 1e-3);
  EXPECT_GE(u28, 4.0f / 8);
  EXPECT_LE(u28, 5.0f / 8);
  // The chair's seat underside 2.95 m below the grip.
  float low = 0;
  for (const auto& p : meshes[2]->P) low = std::min(low, p[1]);
  EXPECT_NEAR(low, -2.95f, 1e-5);
  const auto files = lx3ModelFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files, lx3ModelFiles());
  const std::string& xml = files.at("lx3_models.i3d");
  for (const char* want : {"lx3_atlas.dds", "lx3_puff.dds", "lx3_spray.dds", "lx3_leaf.dds", "clipDistance=\"6000\"",
                           "clipDistance=\"250\"", "clipDistance=\"3000\"", "lx3_models.i3d.shapes"})
    EXPECT_NE(xml.find(want), std::string::npos) << want;
  size_t shapes = 0;
  for (size_t at = xml.find("<Shape "); at != std::string::npos; at = xml.find("<Shape ", at + 1)) ++shapes;
  EXPECT_EQ(shapes, 9u);
  size_t order = 0;
  for (const auto& n : names) {
    const size_t at = xml.find("name=\"" + n + "\"", order);
    ASSERT_NE(at, std::string::npos) << n;
    order = at;
  }
}

TEST(LandShared, LooksTable) {
  ddsImage src(4, 4);
  for (size_t k = 0; k < src.Pix.size(); k += 4) src.Pix[k] = 60, src.Pix[k + 1] = 90, src.Pix[k + 2] = 40, src.Pix[k + 3] = 77;
  EXPECT_EQ(lx3Look(src, "rain", 5).Pix, src.Pix);
  const ddsImage snow = lx3Look(src, "snow", 5);
  const double b = 0.9 + 0.12 * (0.3 * 60 + 0.59 * 90 + 0.11 * 40) / 255;
  EXPECT_EQ(snow.at(1, 1)[0], clampU8(60 + (236 * b - 60) * 0.88));
  EXPECT_EQ(snow.at(1, 1)[3], 77);
  const ddsImage frost = lx3Look(src, "frost", 5);
  EXPECT_TRUE(frost.at(2, 2)[2] == clampU8(40 + (220 - 40) * 0.38) || frost.at(2, 2)[2] == clampU8(40 + (220 - 40) * 0.73));
}

TEST(LandShared, SetGainsTheLandSheets) {
  wl3SharedSet set;
  ddsImage rock(2048, 2048), lawn(64, 64), surf(64, 64);
  for (auto* p : {&rock, &lawn, &surf})
    for (size_t k = 0; k < p->Pix.size(); k += 4) p->Pix[k] = 100, p->Pix[k + 1] = 90, p->Pix[k + 2] = 80, p->Pix[k + 3] = 255;
  set.files["m3_rock"] = encodeDDSBC1(rock);
  set.files["m3_lawn_a"] = encodeDDSBC1(lawn);
  set.files["m3_soil"] = "not a dds";
  set.src["bld3_surf"] = surf;
  const lx3LandShared land = lx3LandSheets(set);
  for (const char* want : {"lx3_atlas", "lx3_groom", "lx3_leaves", "lx3c_soil", "lx3c_corn_s_ripe", "m3_rock_snow",
                           "m3_rock_frost", "m3_lawn_a_dust", "bld3_surf_frost", "lx3_models.i3d",
                           "lx3_models.i3d.shapes"})
    EXPECT_TRUE(land.files.count(want)) << want;
  EXPECT_FALSE(land.files.count("m3_soil_snow"));
  size_t crops = 0;
  for (const auto& [n, b] : land.files) crops += n.starts_with("lx3c_");
  EXPECT_EQ(crops, 35u);
  EXPECT_EQ(land.src.at("m3_rock_snow").W, 1024);
  // Stone under snow is painted as dust.
  EXPECT_EQ(land.src.at("m3_rock_snow").Pix, lx3Look(wg3Half(decodeDDS(set.files.at("m3_rock")), 2), "dust", 800 + 7 * 7 + 0).Pix);
  EXPECT_EQ(land.src.at("m3_lawn_a_snow").Pix, lx3Look(decodeDDS(set.files.at("m3_lawn_a")), "snow", 807).Pix);

  wl3SharedSet into = set;
  const auto names = lx3AddShared(into);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("bld3_surf_dust"), at("lx3_atlas"));
  EXPECT_LT(at("lx3_atlas"), at("lx3c_soil"));
  EXPECT_TRUE(into.src.count("lx3_atlas") && into.src.count("lx3c_soil"));
  EXPECT_FALSE(into.src.count("m3_rock_snow") || into.src.count("lx3_models.i3d"));
  // A second set of the same sheets gets exactly the same files. They are made for each
  // set anew (the set keeps them, the process no copy of its own): a set of another lawn
  // gets the weather looks of its own lawn.
  wl3SharedSet other = set;
  EXPECT_EQ(lx3AddShared(other), names);
  for (const auto& n : names) EXPECT_EQ(other.files.at(n), into.files.at(n)) << n;
  wl3SharedSet greener = set;
  ddsImage green(64, 64);
  for (size_t k = 0; k < green.Pix.size(); k += 4) green.Pix[k] = 40, green.Pix[k + 1] = 160, green.Pix[k + 2] = 50, green.Pix[k + 3] = 255;
  greener.files["m3_lawn_a"] = encodeDDSBC1(green);
  EXPECT_EQ(lx3AddShared(greener), names);
  EXPECT_NE(greener.files.at("m3_lawn_a_snow"), into.files.at("m3_lawn_a_snow"));
  EXPECT_EQ(greener.files.at("m3_rock_snow"), into.files.at("m3_rock_snow"));
}

TEST(LandShared, SameBytesOnOneAndFourWorkers) {
  wl3SharedSet set;
  wtSetWorkers(1);
  const lx3LandShared one = lx3LandSheets(set);
  wtSetWorkers(4);
  const lx3LandShared four = lx3LandSheets(set);
  wtSetWorkers(0);
  EXPECT_EQ(one.files, four.files);
}

}  // namespace
}  // namespace ov::tile
