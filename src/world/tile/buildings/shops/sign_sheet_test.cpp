// The sign sheet: its cells tile the sheet with one job each, the fascia boards' words,
// icons, palettes, faces and letter outlines, the fabrics' colours and cut-outs, the
// advert flakes and the blade steps.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/shops/shop_kinds.h"
#include "world/tile/buildings/shops/sign_icons.h"
#include "world/tile/buildings/shops/sign_painters.h"
#include "world/tile/buildings/textures/building_sheets.h"
namespace ov::tile {
namespace {

// Each pixel is painted by exactly one job: the painter jobs with the fabrics and adverts,
// and the finer jobs the sheet is painted with on several workers.
TEST(W3SignSheet, EveryPixelPaintedByOneJob) {
  using Painter = std::function<void(w3Img&)>;
  std::vector<Painter> painters;
  {
    w3Img probe = newW3Img(512, 2048);
    const size_t n = w3DrawSignSheet(probe).size();
    ASSERT_EQ(n, 22u);  // twelve fascia boards, eight blades, the air conditioners, the tubes
    for (size_t j = 0; j < n; j++) painters.push_back([j](w3Img& s) { w3DrawSignSheet(s)[j](); });
    painters.push_back([](w3Img& s) { w3DrawFabrics(s); });
    painters.push_back([](w3Img& s) { w3DrawAds(s); });
  }
  std::vector<Painter> fine;
  {
    w3Img probe = newW3Img(512, 2048);
    const size_t n = w3SignSheetJobs(probe).size();
    EXPECT_TRUE(probe.hasA());
    // 4 adverts, 12 fascia boards, 6 fabrics, 8 blades, 8 air-conditioner parts, the tubes.
    ASSERT_EQ(n, 39u);
    for (size_t j = 0; j < n; j++) fine.push_back([j](w3Img& s) { w3SignSheetJobs(s)[j](); });
  }
  for (const auto* jobs : {&painters, &fine}) {
    std::vector<int> owners(512 * 2048, 0);
    // A finite mark, so that a job blending into pixels not its own shows too (NaN would stay NaN).
    constexpr double kMark = -1e9;
    for (const Painter& job : *jobs) {
      w3Img s = newW3Img(512, 2048);
      s.makeA();
      for (auto& v : s.p) v = kMark;
      for (auto& v : s.a) v = kMark;
      job(s);
      for (size_t k = 0; k < owners.size(); k++)
        if (s.p[k * 3] != kMark || s.a[k] != kMark) owners[k]++;
    }
    size_t bad = 0;
    for (size_t k = 0; k < owners.size(); k++) bad += owners[k] != 1;
    EXPECT_EQ(bad, 0u) << (jobs == &painters ? "painter jobs" : "fine jobs");
  }
}

bool sameRGB(w3RGB a, w3RGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The twelve fascia boards: board i shows word i with its icon, palette i mod 6 and face
// i mod 4; only the cream board of palette 4 (boards 4 and 10) outlines its dark letters
// in light (236, 230, 214), every other board in its own colour × 0.45.
TEST(W3SignSheet, FasciaBoards) {
  struct Case {
    const char *text, *icon, *face;
    w3RGB board;
    bool light;
  };
  const Case cases[12] = {
      {"DINER", "fork", "hwyb", {28, 64, 46}, false},          {"HARDWARE", "hammer", "condb", {22, 22, 24}, false},
      {"BAKERY", "loaf", "hwyb", {112, 30, 34}, false},        {"PHARMACY", "cross", "cond", {30, 42, 78}, false},
      {"BARBER SHOP", "scissors", "hwyb", {226, 216, 190}, true}, {"BOOKS", "book", "condb", {74, 50, 36}, false},
      {"FLORIST", "flower", "hwyb", {28, 64, 46}, false},      {"COFFEE", "cup", "cond", {22, 22, 24}, false},
      {"GROCERY", "basket", "hwyb", {112, 30, 34}, false},     {"ANTIQUES", "key", "condb", {30, 42, 78}, false},
      {"TAILOR", "hanger", "hwyb", {226, 216, 190}, true},     {"SHOES", "boot", "cond", {74, 50, 36}, false}};
  for (int64_t i = 0; i < 12; i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(w3WordKind[size_t(i)].word, c.text);
    EXPECT_EQ(w3SignIcon(c.text), c.icon);
    const w3FasciaLook l = w3FasciaLookOf(i, 512, 48);
    EXPECT_STREQ(l.face, c.face);
    EXPECT_TRUE(sameRGB(l.board, c.board));
    const w3RGB dim{c.board.r * 0.45, c.board.g * 0.45, c.board.b * 0.45};
    EXPECT_TRUE(sameRGB(l.outline, c.light ? w3RGB{236, 230, 214} : dim));
    EXPECT_EQ(l.box, (std::array<int64_t, 4>{59, 10, 393, 26}));
  }
  // On the sheet the light outline shows: the letter box of a cream board holds pixels
  // bluer than its board, inlay, ink or weathering can make them (board blue 190 at
  // most 202 with its grain, pulled towards 162 by the wash).
  for (int64_t i : {4, 10}) {
    w3Img m = newW3Img(512, 48);
    w3DrawFascia(m, 0, 0, 512, 48, cases[i].text, i);
    const ddsImage s = m.nrgba();
    int light = 0;
    for (int y = 10; y < 36; y++)
      for (int x = 59; x < 452; x++) light += s.at(x, y)[2] > 202;
    EXPECT_GT(light, 40) << "board " << i;
  }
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
