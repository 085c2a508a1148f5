// The street sheets: cell and band coordinates, probes of the painted pictures, and
// who receives which sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/sheets.h"
#include "world/tile/streets/street_sheets.h"
namespace ov::tile {
namespace {

TEST(StreetSheets, CellAndBandCoordinates) {
  struct U {
    int cell;
    double u, v;
    float U, V;
  } uvs[] = {{0, 0, 0, 0.005859375f, 0.005859375f},
             {15, 1, 1, 0.994140625f, 0.994140625f},
             {6, 0.5, 0.5, 0.625f, 0.375f},
             {5, -3, 7, 0.255859375f, 0.494140625f},
             {5, 0, 1, 0.255859375f, 0.494140625f}};
  for (auto& c : uvs) {
    auto got = w3sUV(c.cell, c.u, c.v);
    EXPECT_EQ(got[0], c.U) << c.cell;
    EXPECT_EQ(got[1], c.V) << c.cell;
  }
  EXPECT_EQ(w3wBand(2, 0), 0.5078125f);
  EXPECT_EQ(w3wBand(3, 1), 0.9921875f);
  EXPECT_EQ(w3wBand(0, 0.5), 0.125f);
  EXPECT_EQ(w3wBand(1, -2), w3wBand(1, 0));
}

TEST(StreetSheets, PaintedPictures) {
  const auto& s = w3StreetSheets();
  ASSERT_EQ(s.street3.W, 512);
  ASSERT_EQ(s.street3.H, 512);
  ASSERT_EQ(s.walk3.W, 256);
  ASSERT_EQ(s.walk3.H, 256);
  ASSERT_EQ(s.lampLit.W, 64);
  ASSERT_EQ(s.lampLit.H, 64);
  // The signal face's yellow frame: the first six columns of cell 11.
  for (int y = 256; y < 384; ++y)
    for (int x = 384; x < 390; ++x) {
      const uint8_t* p = s.street3.at(x, y);
      ASSERT_EQ(p[0], 226);
      ASSERT_EQ(p[1], 190);
      ASSERT_EQ(p[2], 40);
    }
  const int cols[4][3] = {{255, 226, 170}, {255, 46, 32}, {255, 172, 44}, {60, 255, 150}};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t* p = s.lampLit.at(x, y);
      const int* c = cols[(x / 32) + 2 * (y / 32)];
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(p[k], c[k], 3) << x << "," << y;
      ASSERT_EQ(p[3], 255);
    }
  // The slab joints at both edges of bands 0 and 1, so the bands tile without a seam.
  for (int band = 0; band < 2; ++band) {
    double edge0 = 0, edge1 = 0, mid = 0;
    for (int y = band * 64 + 8; y < band * 64 + 24; ++y) {
      edge0 += s.walk3.at(0, y)[0], edge1 += s.walk3.at(255, y)[0], mid += s.walk3.at(128, y)[0];
    }
    EXPECT_LT(edge0, mid * 0.95) << band;
    EXPECT_LT(edge1, mid * 0.95) << band;
  }
  // The stop sign (the built-in picture, or the painted face without it): red above
  // its word, inside a white rim.
  const uint8_t* c = s.street3.at(64, 400);
  EXPECT_GT(c[0], 150);
  EXPECT_LT(c[1], 60);
}

TEST(StreetSheets, RepaintingGivesTheSameBytes) {
  const auto& s = w3StreetSheets();
  EXPECT_EQ(w3wImage().nrgba().Pix, s.walk3.Pix);
  EXPECT_EQ(w3sImage().nrgba().Pix, s.street3.Pix);
  EXPECT_EQ(w3sLitImage().Pix, s.lampLit.Pix);
  for (int workers : {1, 4}) {  // rows spread over any number of workers
    wtSetWorkers(workers);
    EXPECT_EQ(w3sImage().nrgba().Pix, s.street3.Pix) << workers;
    EXPECT_EQ(w3wImage().nrgba().Pix, s.walk3.Pix) << workers;
  }
  wtSetWorkers(0);
  EXPECT_EQ(w3Oct(1, 0), 1);
  EXPECT_NEAR(w3Oct(0.5, 0.5), 1 / std::sqrt(2.0), 1e-15);
}

TEST(StreetSheets, WhoGetsWhichSheet) {
  struct C {
    std::vector<std::string> meshes;
    bool walk, street;
  } cases[] = {
      {{}, false, false},
      {{"garage3"}, false, true},
      {{"walks3v"}, true, false},
      {{"street3s", "walks3"}, true, true},
  };
  for (auto& c : cases) {
    std::map<std::string, ddsImage> texs;
    texs["lamp_lit"] = ddsImage(1, 1);
    wl3StreetTextures(texs, [&](const std::string& n) {
      return std::find(c.meshes.begin(), c.meshes.end(), n) != c.meshes.end();
    });
    EXPECT_EQ(texs.count("walk3") > 0, c.walk);
    EXPECT_EQ(texs.count("street3") > 0, c.street);
    EXPECT_EQ(texs["lamp_lit"].W, 64);
  }
  wtPictures all;
  wl3StreetTextures(all);
  EXPECT_EQ(all.size(), 3u);
  // Two builds asking at once get the same pixels.
  auto a = std::async(std::launch::async, [] { return w3StreetSheets().street3.Pix; });
  auto b = std::async(std::launch::async, [] { return w3StreetSheets().street3.Pix; });
  EXPECT_EQ(a.get(), b.get());
}

}  // namespace
}  // namespace ov::tile
