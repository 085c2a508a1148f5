// The city facade sheets: who asks for them, every pixel painted by one band, the glass
// tint, the same bytes on one worker and on four, the rows at the band edges, and the
// shared set's files of the full-size sheets and their normal maps.
#include "world/tile/buildings/city/sheets/city_sheets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/sheets/facade_painters.h"
#include "world/tile/buildings/city/sheets/facade_relief.h"
#include "world/tile/buildings/material_ops.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/driver/shared_sets.h"

namespace ov::tile {
namespace {
constexpr const char* kCsNames[4] = {"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC"};
constexpr double kCsSmall = 0.125;

struct CsWorkers {
  explicit CsWorkers(int n) { wtSetWorkers(n); }
  ~CsWorkers() { wtSetWorkers(0); }
};

TEST(CtCitySheets, ComputedOnlyWhenAsked) {
  std::map<std::string, ddsImage> texs{{"keep", ddsImage(1, 1)}};
  std::vector<std::string> asked;
  ctTextures(texs, [&](const std::string& n) {
    asked.push_back(n);
    return false;
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC", "bld3_inter"}));
  EXPECT_EQ(texs.size(), 1u);
}

TEST(CtCitySheets, EveryPixelPaintedByOneBand) {
  for (const char* name : kCsNames) {
    const wtPictures shape = ctSheetQ(name, kCsSmall);
    ASSERT_EQ(shape.size(), 2u) << name;
    const wtPicture& S = shape.at(name);
    const wtPicture& G = shape.at(std::string(name) + "_g");
    ASSERT_EQ(S.W, 256);
    ASSERT_EQ(S.H, 512);
    ASSERT_EQ(G.W, 128);
    ASSERT_EQ(G.H, 256);
    std::vector<int> sheet(size_t(S.W) * size_t(S.H)), gloss(size_t(G.W) * size_t(G.H));
    for (int64_t k = 0; k < kCtKinds; k++) {
      if (ctSheetName(ctSheetOf(k)) != name) continue;
      wtPictures t{{name, wtPicture(S.W, S.H)}, {std::string(name) + "_g", wtPicture(G.W, G.H)}};
      ctDrawBandQ(k, t, kCsSmall);
      // Every painted pixel has alpha 140 or 255; untouched ones keep 0.
      for (size_t i = 0; i < sheet.size(); i++) sheet[i] += t.at(name).Pix[4 * i + 3] != 0;
      for (size_t i = 0; i < gloss.size(); i++) gloss[i] += t.at(std::string(name) + "_g").Pix[4 * i + 3] != 0;
    }
    EXPECT_EQ(std::count(sheet.begin(), sheet.end(), 1), std::ptrdiff_t(sheet.size())) << name;
    EXPECT_EQ(std::count(gloss.begin(), gloss.end(), 1), std::ptrdiff_t(gloss.size())) << name;
    // The sheet painted in one go is the bands painted one by one.
    for (size_t i = 0; i < S.Pix.size(); i += 4) ASSERT_NE(S.Pix[i + 3], 0) << name;
  }
  EXPECT_TRUE(ctSheetQ("bld3_parts", kCsSmall).empty());
}

TEST(CtCitySheets, GlassTintAndAlpha) {
  const auto glass = ctSheetPixel({{34, 42, 50}, 0.9, 0.3, true});
  EXPECT_EQ(glass, (std::array<uint8_t, 4>{34, 42, 50, 140}));
  const auto pulled = ctSheetPixel({{134, 242, 0}, 0.9, 0.3, true});
  EXPECT_EQ(pulled, (std::array<uint8_t, 4>{84, 142, 25, 140}));
  const auto wall = ctSheetPixel({{300.7, -4, 12.9}, 0.1, 0, false});
  EXPECT_EQ(wall, (std::array<uint8_t, 4>{255, 0, 12, 255}));
}

TEST(CtCitySheets, SameBytesOnOneAndFourWorkers) {
  std::vector<wtPictures> one, four;
  {
    CsWorkers w(1);
    for (const char* n : kCsNames) one.push_back(ctSheetQ(n, kCsSmall));
    one.push_back({{"n", ctNormalSheetS("bld3_cityB", 8)}});
  }
  {
    CsWorkers w(4);
    for (const char* n : kCsNames) four.push_back(ctSheetQ(n, kCsSmall));
    four.push_back({{"n", ctNormalSheetS("bld3_cityB", 8)}});
  }
  for (size_t i = 0; i < one.size(); i++)
    for (const auto& [k, v] : one[i]) EXPECT_TRUE(v.Pix == four[i].at(k).Pix) << k;
}

// At a scale whose bands have an odd number of rows (51 and 25 here) every other band
// starts on an odd sheet row; companion row y still comes from sheet row 2y alone, so
// no two bands write the same companion row and the bytes cannot depend on their order.
TEST(CtCitySheets, CompanionFromEvenRowsAtOddBandHeights) {
  constexpr double s = 0.05;
  CsWorkers w(1);
  for (const char* name : kCsNames) {
    const wtPictures t = ctSheetQ(name, s);
    const wtPicture& G = t.at(std::string(name) + "_g");
    int checked = 0;
    for (int gy = 0; gy < G.H; gy++) {
      const int64_t y = 2 * int64_t(gy);
      int64_t kind = -1, i = 0;
      for (int64_t k = 0; k < kCtKinds; k++) {
        const int64_t n = w3FloorI(double(ctBandRows(k)) * s), row0 = ctBandOf(k) * n;
        if (ctSheetName(ctSheetOf(k)) == name && y >= row0 && y < row0 + n) kind = k, i = y - row0;
      }
      if (kind < 0) continue;  // below the last band: nothing painted
      const ctKind& K = ctKindOf(kind);
      const double R = double(ctFloorRows(kind)) * s, F = double(ctFloorsPerBand(kind)), C = F * K.fh;
      double v = std::fmod((16 * s + R * F - (double(i) + 0.5)) / R * K.fh, C);
      v = std::fmod(v + C, C);
      for (int x = 0; x < G.W; x++) {
        const double u = (2 * x + 0.5) / (64 * s);
        const ctPix p = ctPaint(kind, u, v);
        const std::array<uint8_t, 4> want{clampU8(p.s * 255), clampU8(ctRelief(kind, u, v).ao * 255), clampU8(p.m * 255), 255};
        ASSERT_TRUE(std::equal(want.begin(), want.end(), G.at(x, gy))) << name << " " << x << "," << gy;
      }
      checked++;
    }
    EXPECT_GE(checked, G.H - 2) << name;
  }
}

// The full-size set, built once per process: its size, one build for concurrent callers,
// the rows at the band edges, the point-sampled companion and kind 0's vision glass.
TEST(CtCitySheets, FullSizeSet) {
  const wtPictures* seen[2] = {};
  std::thread a([&] { seen[0] = &ctSheets(); }), b([&] { seen[1] = &ctSheets(); });
  a.join();
  b.join();
  ASSERT_EQ(seen[0], seen[1]);
  ASSERT_EQ(seen[0], &ctSheets());
  const wtPictures& set = ctSheets();
  ASSERT_EQ(set.size(), 8u);
  for (const char* n : kCsNames) {
    ASSERT_EQ(set.at(n).W, 2048);
    ASSERT_EQ(set.at(n).H, 4096);
    ASSERT_EQ(set.at(std::string(n) + "_g").W, 1024);
    ASSERT_EQ(set.at(std::string(n) + "_g").H, 2048);
  }
  // Rows 0 and 1023 of a four-storey band: 1/16 of a storey above the cycle's bottom and
  // below its top; row 0 of a ground band 15.5/480 of its storey above its bottom.
  auto row = [&](const char* sheet, int y, int64_t k, double expect) {
    const double n = double(ctBandRows(k)), R = double(ctFloorRows(k)), F = double(ctFloorsPerBand(k));
    const double C = F * ctKindOf(k).fh, t = (16 + R * F - (double(y) - double(ctBandRow0(k)) + 0.5)) / R;
    double v = std::fmod(t * ctKindOf(k).fh, C);
    v = std::fmod(v + C, C);
    ASSERT_NEAR(v, expect, 1e-9) << sheet << " " << y << " " << n;
    for (int j : {0, 333, 1500, 2047}) {
      const auto want = ctSheetPixel(ctPaint(k, (j + 0.5) / 64, v));
      const uint8_t* p = set.at(sheet).at(j, y);
      EXPECT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(want.begin(), want.end())) << sheet << " " << y << " " << j;
    }
  };
  const double fh0 = ctKindOf(0).fh, fh5 = ctKindOf(5).fh, fh8 = ctKindOf(8).fh;
  row("bld3_cityA", 0, 0, 0.0625 * fh0);
  row("bld3_cityA", 1023, 0, 4 * fh0 - 0.0625 * fh0);
  row("bld3_cityB", 1024, 5, 0.0625 * fh5);
  row("bld3_cityG", 0, 8, 15.5 / 480 * fh8);
  // Companion pixel (x, y) comes from sheet pixel (2x, 2y) alone.
  const wtPicture& g = set.at("bld3_cityB_g");
  for (auto [x, y] : {std::pair{5, 7}, std::pair{700, 600}}) {
    const double u = (2 * x + 0.5) / 64, t = (16 + 992 - (2 * y - 1024 * (2 * y / 1024) + 0.5)) / 248;
    const int64_t k = 4 + 2 * y / 1024;
    double v = std::fmod(t * ctKindOf(k).fh, 4 * ctKindOf(k).fh);
    v = std::fmod(v + 4 * ctKindOf(k).fh, 4 * ctKindOf(k).fh);
    const ctPix p = ctPaint(k, u, v);
    EXPECT_EQ(g.at(x, y)[0], clampU8(p.s * 255));
    EXPECT_EQ(g.at(x, y)[1], clampU8(ctRelief(k, u, v).ao * 255));
    EXPECT_EQ(g.at(x, y)[2], clampU8(p.m * 255));
    EXPECT_EQ(g.at(x, y)[3], 255);
  }
  // Kind 0's vision glass keeps alpha 140 through the set's DXT5 file (stored upside down).
  const wtPicture& A = set.at("bld3_cityA");
  for (int y = 928; y < 932; y++)
    for (int x = 48; x < 52; x++) ASSERT_EQ(A.at(x, y)[3], 140) << x << "," << y;
  wtPicture block(4, 4);
  for (int y = 0; y < 4; y++) std::memcpy(block.at(0, y), A.at(48, 931 - y), 16);
  const ddsImage back = decodeDDS(encodeDDS(block, 1));
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(back.at(x, y)[3], 140);
  // The tile form hands all eight over once any of the five names is asked for.
  std::map<std::string, ddsImage> texs;
  std::vector<std::string> asked;
  ctTextures(texs, [&](const std::string& n) {
    asked.push_back(n);
    return n == "bld3_inter";
  });
  EXPECT_EQ(asked.size(), 5u);
  EXPECT_EQ(texs.size(), 8u);
  EXPECT_TRUE(texs.at("bld3_cityC_g").Pix == set.at("bld3_cityC_g").Pix);
  texs.clear();
  asked.clear();
  ctTextures(texs, [&](const std::string& n) {
    asked.push_back(n);
    return n == "bld3_cityB";
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"bld3_cityA", "bld3_cityB"}));
  EXPECT_EQ(texs.size(), 8u);
  wtPictures shared;
  ctTextures(shared);
  EXPECT_EQ(shared.size(), 8u);
}

uint32_t csLe32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// The shared set with only the city sheets and the material files as its sources: the
// eight sheets as DXT5 stored upside down, the four normal maps as BC5 ("DX10", 83).
TEST(CtCitySheets, SharedSetFiles) {
  const auto sources = wl3SheetSources();
  const auto adders = wl3SheetAdders();
  wl3SharedResetForTest();
  wl3SheetSources() = {[](wtPictures& d) { ctTextures(d); }};
  wl3SheetAdders() = {[](wl3SharedSet& s) { return wm3AddShared(s.files); }};
  const SharedSetPtr set = wl3SharedSheets();
  wl3SharedResetForTest();
  wl3SheetSources() = sources;
  wl3SheetAdders() = adders;
  ASSERT_TRUE(set);
  for (const char* n : kCsNames)
    for (const std::string& name : {std::string(n), std::string(n) + "_g"}) {
      ASSERT_TRUE(set->files.count(name)) << name;
      const std::string f = set->files.bytes(name);
      const bool g = name.back() == 'g';
      EXPECT_EQ(f.substr(0, 4), "DDS ");
      EXPECT_EQ(csLe32(f, 12), g ? 2048u : 4096u) << name;
      EXPECT_EQ(csLe32(f, 16), g ? 1024u : 2048u) << name;
      EXPECT_EQ(f.substr(84, 4), "DXT5") << name;
    }
  for (const char* n : kCsNames) {
    const std::string name = std::string(n) + "_n";
    ASSERT_TRUE(set->files.count(name)) << name;
    const std::string f = set->files.bytes(name);
    const bool half = name == "bld3_cityA_n" || name == "bld3_cityC_n";
    EXPECT_EQ(csLe32(f, 12), half ? 2048u : 4096u) << name;
    EXPECT_EQ(csLe32(f, 16), half ? 1024u : 2048u) << name;
    EXPECT_EQ(f.substr(84, 4), "DX10") << name;
    EXPECT_EQ(csLe32(f, 128), 83u) << name;
  }
  // Upside down: sheet rows 928..931 are file rows 3164..3167, and kind 0's vision
  // glass there decodes to alpha 140.
  const ddsImage A = decodeDDS(set->files.bytes("bld3_cityA"));
  const wtPicture& src = ctSheets().at("bld3_cityA");
  for (int y = 928; y < 932; y++)
    for (int x = 48; x < 52; x++) EXPECT_EQ(A.at(x, 4095 - y)[3], 140) << x << "," << y;
  int near = 0;
  for (int x = 0; x < 2048; x += 16) near += std::abs(int(A.at(x, 4095 - 600)[1]) - int(src.at(x, 600)[1])) <= 12;
  EXPECT_GT(near, 110);
}

}  // namespace
}  // namespace ov::tile
