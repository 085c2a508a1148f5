#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "world/tile/buildings/sheets.h"
#include "world/tile/buildings/textures/material_painters.h"
#include "world/tile/ground/sheets.h"

namespace ov::tile {
namespace {

uint32_t word(const std::string& dds, size_t i) {
  uint32_t v = 0;
  std::memcpy(&v, dds.data() + 4 * i, 4);
  return v;
}
// Width and height from a DDS header.
std::pair<uint32_t, uint32_t> ddsSize(const std::string& dds) { return {word(dds, 4), word(dds, 3)}; }
std::string fourCC(const std::string& dds) { return dds.substr(84, 4); }

TEST(WM3Sheets, RecipesAtBothFactors) {
  const auto one = wm3OwnSheets(1), two = wm3OwnSheets(2);
  const char* names[] = {"m3_asph_a", "m3_asph_b", "m3_walk",        "m3_walkc",     "m3_paintw",
                         "m3_painty", "m3_roof_gravel", "m3_roof_epdm", "m3_roof_tpo", "m3_roof_silver"};
  const int cav2[] = {6, 6, 8, 8, 4, 4, 6, 6, 6, 6};
  const int gf[] = {2, 2, 2, 2, 4, 4, 2, 2, 2, 2};
  ASSERT_EQ(one.size(), 10u);
  ASSERT_EQ(two.size(), 10u);
  for (size_t i = 0; i < 10; i++) {
    EXPECT_EQ(one[i].name, names[i]);
    EXPECT_EQ(two[i].name, names[i]);
    EXPECT_EQ(two[i].cavR, cav2[i]) << names[i];
    EXPECT_EQ(one[i].cavR * 2, cav2[i]) << names[i];
    EXPECT_EQ(one[i].gf, gf[i]) << names[i];
  }
  const auto list = wm3SheetList();
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list.front().name, "m3_asph_a");
  EXPECT_EQ(list[10].name, "m3_lawn_a");
  EXPECT_EQ(list.back().name, "m3_rockrf");
  for (size_t i = 10; i < 21; i++) {
    EXPECT_EQ(list[i].gf, 4) << list[i].name;
    EXPECT_EQ(list[i].cavR, 2) << list[i].name;
    EXPECT_EQ(list[i].cavD, 0.004) << list[i].name;
  }
  for (const char* w : {"m3_asph_a", "m3_asph_b", "m3_walk", "m3_walkc", "m3_paintw", "m3_painty"}) EXPECT_TRUE(wm3IsWet(w));
  for (const char* w : {"m3_roof_tpo", "m3_soil", "m3_walk_", ""}) EXPECT_FALSE(wm3IsWet(w));
}

TEST(WM3Sheets, SharedFilesSizesFormatsAndProbes) {
  wtFiles a, b;
  const auto k1 = wm3AddShared(a);
  const auto k2 = wm3AddShared(b);
  EXPECT_EQ(k1, k2);
  EXPECT_TRUE(std::is_sorted(k1.begin(), k1.end()));
  EXPECT_EQ(a, b);
  // 21 sheets with 3 files (the ground sheets included), 6 wet ones with 2 more, 4 city
  // normal maps.
  EXPECT_EQ(k1.size(), 79u);
  wtFiles again = a;
  EXPECT_EQ(wm3AddShared(again), k1);
  EXPECT_EQ(again, a);
  EXPECT_TRUE(a.count("bld3_cityG_n"));
  EXPECT_FALSE(a.count("bld3_cityG"));
  EXPECT_FALSE(a.count("m3_roof_tpo_wd"));
  EXPECT_TRUE(a.count("m3_soil_g"));
  EXPECT_FALSE(a.count("m3_soil_wd"));

  struct Want {
    const char* key;
    uint32_t w, h;
    const char* cc;
  } wants[] = {
      {"m3_asph_a", 1024, 4096, "DXT1"},   {"m3_asph_a_n", 1024, 4096, "DX10"}, {"m3_asph_a_g", 512, 2048, "DXT1"},
      {"m3_asph_a_wd", 1024, 4096, "DXT1"}, {"m3_asph_a_wg", 512, 2048, "DXT1"}, {"m3_walk", 2048, 2048, "DXT1"},
      {"m3_walk_g", 1024, 1024, "DXT1"},   {"m3_paintw", 1024, 1024, "DXT1"},   {"m3_paintw_g", 256, 256, "DXT1"},
      {"m3_roof_tpo", 1024, 1024, "DXT1"}, {"m3_roof_tpo_g", 512, 512, "DXT1"},  {"bld3_cityA_n", 1024, 2048, "DX10"},
      {"bld3_cityG_n", 2048, 4096, "DX10"}, {"m3_lawn_a", 2048, 2048, "DXT1"}, {"m3_lawn_a_g", 512, 512, "DXT1"},
      {"m3_lawn_s", 1024, 1024, "DXT1"},   {"m3_rockrf_n", 1024, 1024, "DX10"},
  };
  for (const Want& w : wants) {
    ASSERT_TRUE(a.count(w.key)) << w.key;
    EXPECT_EQ(ddsSize(a[w.key]), (std::pair<uint32_t, uint32_t>(w.w, w.h))) << w.key;
    EXPECT_EQ(fourCC(a[w.key]), w.cc) << w.key;
    if (std::string(w.cc) == "DX10") EXPECT_EQ(word(a[w.key], 32), 83u) << w.key;
  }
  // Wet gloss: at most 0.97 in red, never metal.
  const ddsImage wg = decodeDDS(a["m3_asph_a_wg"]);
  int maxR = 0, maxB = 0;
  for (size_t k = 0; k < wg.Pix.size(); k += 4) maxR = std::max<int>(maxR, wg.Pix[k]), maxB = std::max<int>(maxB, wg.Pix[k + 2]);
  EXPECT_LE(maxR, 248);
  EXPECT_EQ(maxB, 0);
  // Fresh paint (left half) is brighter than worn paint (right half).
  const ddsImage pw = decodeDDS(a["m3_paintw"]);
  double left = 0, right = 0;
  for (int y = 0; y < pw.H; y++)
    for (int x = 0; x < pw.W; x++) (x < 512 ? left : right) += pw.at(x, y)[0] + pw.at(x, y)[1] + pw.at(x, y)[2];
  EXPECT_GT(left, right * 1.2);
}

TEST(WM3Painters, PaintHalvesGlintsAndSeeds) {
  const m3Map w = m3PaintQ(false, 1), y = m3PaintQ(true, 1);
  ASSERT_EQ(w.W, 1024);
  size_t glints = 0, fresh = 0;
  for (int r = 0; r < 1024; r += 7)
    for (int x = 0; x < 1024; x++) {
      const uint8_t s = w.sm[4 * (size_t(r) * 1024 + size_t(x))];
      if (x < 512) {
        EXPECT_TRUE(s == 153 || s == 102) << x << " " << r;  // 0.6 or 0.4
        glints += s == 153;
        fresh++;
      }
      EXPECT_EQ(w.sm[4 * (size_t(r) * 1024 + size_t(x)) + 2], 255);  // no occlusion
    }
  EXPECT_NEAR(double(glints) / double(fresh), 0.015, 0.006);
  // Yellow is yellow, and its own seed gives its own grains.
  EXPECT_GT(y.col[0], y.col[2] + 60);
  EXPECT_NE(std::vector<float>(w.h.begin(), w.h.begin() + 4096), std::vector<float>(y.h.begin(), y.h.begin() + 4096));
}

TEST(WM3Painters, RoofKindsSeamsAndMetal) {
  // "silver" and any other text paint the same metallic coating.
  const m3Map s = m3RoofQ("silver", 1), o = m3RoofQ("copper", 1);
  EXPECT_EQ(s.col, o.col);
  EXPECT_EQ(s.sm, o.sm);
  bool metal = false;
  for (size_t k = 0; k < s.sm.size(); k += 4) metal = metal || s.sm[k + 1] > 0;
  EXPECT_TRUE(metal);
  // EPDM: seam rows within 0.08 m after v = 0 and 4 m (128 px per metre) stand higher.
  const m3Map e = m3RoofQ("epdm", 1);
  auto h = [](const m3Map& m, int x, int y) { return m.h[size_t(y) * size_t(m.W) + size_t(x)]; };
  for (int x : {10, 300, 900}) {
    EXPECT_GT(h(e, x, 5), h(e, x, 20)) << x;
    EXPECT_GT(h(e, x, 517), h(e, x, 540)) << x;
  }
  // TPO: seams at u = 0, 2, 4, 6 m, 0.05 m wide, raised 1.5 mm.
  const m3Map t = m3RoofQ("tpo", 1);
  for (int x : {2, 258, 514, 770}) EXPECT_GT(h(t, x, 40) - h(t, x + 30, 40), 0.0005) << x;
  for (size_t k = 0; k < t.sm.size(); k += 4) ASSERT_EQ(t.sm[k + 1], 0);
}

// The walk sheet painted a row at a time holds each band's painter at the pixel centres:
// the downtown sheet's slabs, kerb and apron, in rows spread over each band. And every
// noise its painters read is one of their band's row fields: a read none serves is worked
// out at its pixel, the same bits, so only the count shows it.
TEST(WM3Painters, WalkSheetHoldsThePaintersPixels) {
  int64_t misses = -1;
  const m3Map w = m3WalkQ(true, 1, &misses);
  EXPECT_EQ(misses, 0);
  m3Map each = newM3Map(w.W, w.H, w.pxU, 1);
  const int B = 512, g = 16, P = B - 2 * g;
  for (int k = 0; k < 4; k++)
    for (int y = k * B + g; y < k * B + g + P; y += 37) {
      for (int x = 0; x < w.W; x++) {
        const double u = (x + 0.5) / 128.0, t = (y - (k * B + g) + 0.5) / P;
        each.set(x, y, k < 2 ? m3Slabs(k, true, 600, u, t) : k == 2 ? m3Curb(true, 600, u, t) : m3Apron(true, 600, u, t));
      }
      const size_t at = size_t(y) * size_t(w.W);
      for (int x = 0; x < w.W; x++) {
        const size_t i = at + size_t(x);
        ASSERT_EQ(w.col[3 * i], each.col[3 * i]) << "band " << k << " at " << x << ", " << y;
        ASSERT_EQ(w.col[3 * i + 1], each.col[3 * i + 1]) << "band " << k << " at " << x << ", " << y;
        ASSERT_EQ(w.col[3 * i + 2], each.col[3 * i + 2]) << "band " << k << " at " << x << ", " << y;
        ASSERT_EQ(w.h[i], each.h[i]) << "band " << k << " at " << x << ", " << y;
        ASSERT_EQ(w.sm[4 * i], each.sm[4 * i]) << "band " << k << " at " << x << ", " << y;
      }
    }
}

TEST(WM3Painters, WalkBandsGuardsAndTiling) {
  int64_t misses = -1;
  const m3Map w = m3WalkQ(false, 1, &misses);
  EXPECT_EQ(misses, 0);  // as for the downtown sheet above
  ASSERT_EQ(w.W, 2048);
  EXPECT_FALSE(w.wrapY);
  EXPECT_TRUE(w.wrapX);
  const size_t row = 3 * 2048;
  for (int k = 0; k < 4; k++) {
    const int B = 512 * k;
    for (int j = 0; j < 16; j++) {
      EXPECT_EQ(0, std::memcmp(&w.col[size_t(B + j) * row], &w.col[size_t(B + 16) * row], row)) << k << " " << j;
      EXPECT_EQ(0, std::memcmp(&w.col[size_t(B + 496 + j) * row], &w.col[size_t(B + 495) * row], row)) << k;
    }
    EXPECT_DOUBLE_EQ(w.pxV(B + 100), 480 / kWalkBandLen[k]);
  }
  // The slab joint at u = 0 (e = 0): darkened by 0.82 · 0.72 and lowered 3.5 mm.
  const m3Px at = m3Slabs(0, false, 500, 0, 0.5), near = m3Slabs(0, false, 500, 0.5, 0.5);
  EXPECT_LT(at.h, near.h - 0.002);
  EXPECT_LT(at.c.r, near.c.r * 0.7);
  // Apron joints only at u = 2, 6, 10, 14; granite kerb joints every 2 m.
  for (double u : {2.0, 6.0, 10.0, 14.0}) EXPECT_LT(m3Apron(false, 500, u, 0.5).h, m3Apron(false, 500, u + 0.5, 0.5).h - 0.002);
  for (double u : {0.0, 4.0, 8.0}) EXPECT_GT(m3Apron(false, 500, u, 0.5).h, m3Apron(false, 500, 2.0, 0.5).h + 0.002);
  for (double u : {0.004, 2.004, 15.996}) EXPECT_EQ(m3Curb(true, 600, u, 0.8).c.r, 90) << u;
  EXPECT_NE(m3Curb(true, 600, 1.0, 0.8).c.r, 90);
  // Across the sheet the texture continues: column 0 follows column W-1 like any two
  // neighbours (no seam larger than a within-sheet step).
  const m3Shade a = m3Concrete(517, 16 - 1e-9, 0.7, 1.5, {180, 180, 180}), b = m3Concrete(517, 0, 0.7, 1.5, {180, 180, 180});
  EXPECT_NEAR(a.h, b.h, 2e-4);
}

TEST(WM3Painters, AsphaltTilesAndKeepsItsCracksInPlace) {
  const m3Map a = m3AsphaltQ(true, 1);
  ASSERT_EQ(a.W, 1024);
  ASSERT_EQ(a.H, 4096);
  EXPECT_DOUBLE_EQ(a.pxU, 1024 / 6.8);
  // On the fresher sheet only the open crack at 14.3 m (u 0.6 to 5.4) occludes: rows
  // more than 0.08 m from its line and columns outside its span are left alone.
  const m3Map b = m3AsphaltQ(false, 1);
  auto occluded = [&](double v0, double v1, double u0, double u1) {
    int n = 0;
    for (int y = int(v0 * 4096 / 27.2); y < int(v1 * 4096 / 27.2); y++)
      for (int x = int(u0 * 1024 / 6.8); x < int(u1 * 1024 / 6.8); x++) n += b.sm[4 * (size_t(y) * 1024 + size_t(x)) + 2] < 255;
    return n;
  };
  EXPECT_GT(occluded(13.7, 14.9, 0.7, 5.3), 100);
  EXPECT_EQ(occluded(13.7, 14.9, 5.6, 6.6), 0);
  EXPECT_EQ(occluded(8, 12, 0, 6.8), 0);
  // Fresher asphalt is darker than the older.
  double sa = 0, sb = 0;
  for (size_t k = 0; k < a.col.size(); k += 97) sa += a.col[k], sb += b.col[k];
  EXPECT_GT(sa, sb * 1.2);
}

TEST(WM3Sheets, CityNormalSheetIsFlatOnGlass) {
  const ddsImage n = ctNormalSheetS("bld3_cityA", 2);
  EXPECT_EQ(n.W, 1024);
  EXPECT_EQ(n.H, 2048);
  EXPECT_EQ(std::vector<uint8_t>(n.at(20, 400), n.at(20, 400) + 4), (std::vector<uint8_t>{128, 128, 255, 255}));
}

}  // namespace
}  // namespace ov::tile
