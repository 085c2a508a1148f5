#include "world/tile/kit/signs.h"

#include <gtest/gtest.h>

#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/kit/mesh_inspect.h"

namespace ov::tile {
namespace {
using namespace testutil;

wtSignIn sign(std::string k, double u, double v, std::string t, std::string t2 = "") {
  wtSignIn s;
  s.Kind = std::move(k);
  s.U = u, s.V = v, s.DU = 1, s.DV = 0;
  s.Text = std::move(t);
  s.Text2 = std::move(t2);
  s.DV2 = 1;
  return s;
}

TEST(WsgAtlas, CellCapsAndSharing) {
  auto a = newSignAtlasS(1);
  ASSERT_EQ(a.img.W, 512);
  EXPECT_EQ(a.img.at(0, 0)[0], 140);
  for (int i = 0; i < 12; i++) EXPECT_TRUE(a.name("street", "N" + std::to_string(i)).second);
  EXPECT_FALSE(a.name("street", "N12").second);  // the 13th board is refused
  EXPECT_EQ(a.name("street", "N3"), (std::pair<int, bool>{3, true}));
  for (int i = 0; i < 8; i++) EXPECT_TRUE(a.speed(std::to_string(10 * i)).second);
  EXPECT_FALSE(a.speed("90").second);
  // Board 1 sits at (256, 0): its green fill starts at (258, 2).
  EXPECT_EQ(a.img.at(258, 2)[1], 108);
  EXPECT_EQ(a.img.at(257, 2)[1], 144);
}

// Dark pixels of the atlas in [x0, x1) × [y0, y1): their count and the columns they span.
struct Ink {
  int n = 0, minX = 1 << 30, maxX = -1;
};
Ink inkIn(const wsgAtlas& a, int x0, int y0, int x1, int y1, int dark = 60) {
  Ink k;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (a.img.at(x, y)[0] < dark) k.n++, k.minX = std::min(k.minX, x), k.maxX = std::max(k.maxX, x);
  return k;
}
std::string cellBytes(const wsgAtlas& a, int x0, int y0, int x1, int y1) {
  std::string b;
  for (int y = y0; y < y1; y++) b.append(reinterpret_cast<const char*>(a.img.at(x0, y)), size_t(x1 - x0) * 4);
  return b;
}

TEST(WsgAtlas, SpeedFacesWhereTheTableDrawsThem) {
  auto a = newSignAtlasS(1);
  ASSERT_EQ(a.speed("50 KM/H").first, 0);
  ASSERT_EQ(a.speed("50").first, 1);
  ASSERT_EQ(a.speed("50KM/H").first, 2);
  for (int k : {0, 1, 2}) {
    const int x = 64 * k;
    SCOPED_TRACE(k);
    // Dark edge two pixels wide, white inside, the grey gap between cells untouched.
    EXPECT_EQ(a.img.at(x + 2, 386)[0], 24);
    EXPECT_EQ(a.img.at(x + 3, 509)[0], 24);
    EXPECT_EQ(a.img.at(x + 4, 388)[0], 244);
    EXPECT_EQ(a.img.at(x + 1, 400)[0], 140);
    EXPECT_EQ(a.img.at(x + 62, 400)[0], 140);
    // "SPEED" and "LIMIT" at scale 1 from x + 17: 5 characters, 29 columns.
    for (int row : {394, 406}) {
      auto ink = inkIn(a, x + 4, row, x + 60, row + 7);
      EXPECT_GT(ink.n, 20) << row;
      EXPECT_GE(ink.minX, x + 17) << row;
      EXPECT_LE(ink.maxX, x + 17 + 28) << row;
    }
  }
  // "50" (with or without " KM/H") at scale 4: 44 columns from x = 10, 28 rows from 424.
  for (int k : {0, 1}) {
    auto ink = inkIn(a, 64 * k + 4, 424, 64 * k + 60, 424 + 28);
    EXPECT_EQ(ink.minX, 64 * k + 10) << k;
    EXPECT_LE(ink.maxX, 64 * k + 10 + 43) << k;
    EXPECT_GE(ink.maxX, 64 * k + 10 + 40) << k;
    EXPECT_EQ(inkIn(a, 64 * k + 4, 452, 64 * k + 60, 494).n, 0) << k;
  }
  // The unit only where the text ends in it, at (x + 20, 496).
  auto unit0 = inkIn(a, 4, 496, 60, 503), unit1 = inkIn(a, 68, 496, 124, 503), unit2 = inkIn(a, 132, 496, 188, 503);
  EXPECT_GT(unit0.n, 10);
  EXPECT_GE(unit0.minX, 20);
  EXPECT_EQ(unit1.n, 0);
  EXPECT_GT(unit2.n, 10);
  // "50KM/H" keeps its unit in the number (only " KM/H" is cut): six characters at scale 1.
  auto whole = inkIn(a, 132, 424, 188, 452);
  EXPECT_GT(whole.n, 0);
  EXPECT_EQ(inkIn(a, 132, 431, 188, 452).n, 0);

  // Scale 3: the built-in speed picture pasted over the face (6 … 186 × 1158 … 1383):
  // its dark rim and "SPEED LIMIT" in the upper part, the number from the dark glyph
  // sheet below; nothing below the board.
  auto b = newSignAtlasS(3);
  ASSERT_EQ(b.img.W, 1536);
  b.speed("80");
  EXPECT_GT(inkIn(b, 6, 1158, 186, 1383).n, 0);
  EXPECT_GT(inkIn(b, 24, 1176, 168, 1250).n, 200);  // SPEED LIMIT
  EXPECT_GT(inkIn(b, 24, 1270, 168, 1365).n, 200);  // 80
  EXPECT_EQ(inkIn(b, 6, 1384, 186, 1530).n, 0);
  EXPECT_EQ(b.img.at(100, 1158 + 120)[3], 255);
  b.name("street", "Main");
  EXPECT_EQ(b.img.at(10, 10)[1], 106);
  // The place board of cell 1 is lettered (light text inside its rim).
  ASSERT_EQ(b.name("place", "Ostrevane").first, 1);
  int light = 0;
  for (int y = 34; y < 158; y++)
    for (int x = 802; x < 1502; x++) light += b.img.at(x, y)[0] > 200;
  EXPECT_GT(light, 500);
}

TEST(WsgAtlas, TextsOfAnyBytesGetBoundedCells) {
  // Control characters and invalid UTF-8 are drawn like "?" and counted as one character each.
  auto a = newSignAtlasS(1);
  a.name("street", "?A?");
  a.name("street", std::string("\x01", 1) + "A\xff");
  EXPECT_EQ(cellBytes(a, 2, 2, 254, 62), cellBytes(a, 258, 2, 510, 62));
  a.name("street", "\xc3\xa9");  // é: one character (drawn with the font's fallback)
  a.name("street", "?");
  EXPECT_EQ(cellBytes(a, 2, 66, 254, 126), cellBytes(a, 258, 66, 510, 126));
  // A NUL inside a text is a character of its own, not an end.
  a.name("street", std::string("A\0B", 3));
  a.name("street", "A?B");
  EXPECT_EQ(cellBytes(a, 2, 130, 254, 190), cellBytes(a, 258, 130, 510, 190));
  // A name far too long for its board stays at scale 1 and is cut at the picture's edge.
  const std::string longName(5000, 'W');
  EXPECT_TRUE(a.name("place", longName).second);
}

TEST(Wl2Signs, AHundredDistinctNamesFillTheCellsThenStop) {
  auto t = flatTile(256);
  for (int i = 0; i < 100; i++) {
    t.Signs.push_back(sign("place", 2 + 2.5 * i, 20, "Town " + std::to_string(i)));
    t.Signs.push_back(sign("speed", 2 + 2.5 * i, 40, std::to_string(10 + i)));
  }
  t.Signs.push_back(sign("place", 100, 100, "Town 3"));  // a text seen before still gets its cell
  t.Signs.push_back(sign("speed", 100, 120, "15"));
  auto out = build(t);
  EXPECT_EQ(out.signs, 12 + 8 + 2);
  auto again = build(t);
  EXPECT_TRUE(again.texs["signs_atlas"].Pix == out.texs["signs_atlas"].Pix);
  EXPECT_EQ(nodeNamed(again, "signs")->mesh->P, nodeNamed(out, "signs")->mesh->P);
}

TEST(Wl2Signs, PlacedSkippedAndCounted) {
  auto t = flatTile(64);
  t.Signs = {sign("place", 10, 10, "Ostrevane"), sign("bridge", 20, 10, "Main"), sign("street", 30, 10, "Main", "Side"),
             sign("speed", 40, 10, "50 KM/H"), sign("speed", 64, 64, "50"), sign("speed", 64.01, 10, "30"),
             sign("place", 10, 20, ""), sign("street", 50, 10, "Lone", ""), sign("billboard", 5, 5, "X")};
  t.Signs.push_back(sign("place", 12, 12, "Zero"));
  t.Signs.back().DU = 0.3;
  auto out = build(t);
  EXPECT_EQ(out.signs, 5);  // the far-edge sign counts; outside, empty, lone street pole, unknown and weak direction do not
  EXPECT_GT(out.texs["signs_atlas"].W, 0);
  auto* s = nodeNamed(out, "signs");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tex, "signs_atlas.dds");
  EXPECT_FALSE(s->isStatic);
  EXPECT_EQ(nodeNamed(out, "signPosts")->tex, "steel.dds");
  EXPECT_GT(out.texs["steel"].W, 0);
  auto none = flatTile(64);
  none.Signs = {sign("place", 10, 20, "")};
  auto o2 = build(none);
  EXPECT_EQ(o2.signs, 0);
  EXPECT_EQ(o2.texs.count("signs_atlas"), 0u);
  EXPECT_FALSE(nodeNamed(o2, "signs"));
}

}  // namespace
}  // namespace ov::tile
