// The sign sheet: its cells tile the sheet with one job each, the fabrics' colours and
// cut-outs, the advert flakes and the blade steps.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/shops/sign_painters.h"
#include "world/tile/buildings/textures/building_sheets.h"
namespace ov::tile {
namespace {

TEST(W3SignSheet, EveryPixelPaintedByOneJob) {
  w3Img probe = newW3Img(512, 2048);
  auto jobs = w3DrawSignSheet(probe);
  ASSERT_EQ(jobs.size(), 22u);
  std::vector<int> owners(512 * 2048, 0);
  auto mark = [&](const std::function<void(w3Img&)>& job) {
    w3Img s = newW3Img(512, 2048);
    s.makeA();
    for (auto& v : s.p) v = NAN;
    for (auto& v : s.a) v = NAN;
    job(s);
    for (size_t k = 0; k < owners.size(); k++)
      if (!std::isnan(s.p[k * 3]) || !std::isnan(s.a[k])) owners[k]++;
  };
  for (size_t j = 0; j < 22; j++)
    mark([j](w3Img& s) { w3DrawSignSheet(s)[j](); });
  mark([](w3Img& s) { w3DrawFabrics(s); });
  mark([](w3Img& s) { w3DrawAds(s); });
  size_t bad = 0;
  for (size_t k = 0; k < owners.size(); k++) bad += owners[k] != 1;
  EXPECT_EQ(bad, 0u);
}

TEST(W3SignSheet, FabricsAdsAndSteps) {
  const ddsImage s = w3SignsImage().nrgba();
  ASSERT_EQ(s.W, 512);
  ASSERT_EQ(s.H, 2048);
  auto near = [&](int x, int y, std::array<int, 3> c, int tol) {
    const uint8_t* p = s.at(x, y);
    for (int k = 0; k < 3; k++)
      if (std::abs(int(p[k]) - c[size_t(k)]) > tol) return false;
    return true;
  };
  EXPECT_TRUE(near(32, 1030, {168, 34, 40}, 24));
  EXPECT_TRUE(near(96, 1030, {236, 230, 216}, 30));
  for (int y = 1100; y < 1104; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(s.at(x, y)[3], 0) << x << "," << y;
  for (int y = 1264; y < 1344; y++)
    for (int x = 0; x < 512; x++) ASSERT_EQ(s.at(x, y)[3], 255) << x << "," << y;
  // Advert cells are either kept or flaked away.
  for (int y = 1504; y < 2048; y++)
    for (int x = 0; x < 512; x++) {
      const int a = s.at(x, y)[3];
      ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
    }
  EXPECT_NEAR(w3BladeStep(64, 256, "EAT"), 64.1, 0.01);  // (256 − 24 − 39.68) / 3
  EXPECT_NEAR(w3BladeStep(64, 256, "BARBER"), 32.05, 0.01);
}

}  // namespace
}  // namespace ov::tile
