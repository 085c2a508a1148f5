// The per-tile sign atlases: street-name blades (printed names, slot packing, the blade
// plate) and the motorway sign atlas (slots per kind, title case, distance rows).
#include <gtest/gtest.h>

#include <cmath>

#include "base/text.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/streets/blades.h"
#include "world/tile/streets/markings/hwy_atlas.h"
#include "world/tile/kit/vector_font.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {

TEST(StreetBlades, PrintedNames) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"NORTH MAIN STREET", "N Main St"},
      {"Main Street North", "Main St N"},
      {"South", "South"},
      {"Saint Louis Avenue", "Saint Louis Ave"},
      {"AVENUE OF THE AMERICAS", "Avenue OF The Americas"},
      {"  Elm   Road  ", "Elm Rd"},
      {"Rue d\xE2\x80\x98Ysé", "Rue d\xE2\x80\x98Ysé"},  // U+2018 stays: the face draws it as U+2019
      {"日本 Street", "St"},                              // characters the face lacks go
      {"日本", ""},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(w3BladeName(c.in), c.want) << c.in;
}

// Pixels of the text colour inside a box.
int inkIn(const ddsImage& im, std::array<int, 4> b) {
  int n = 0;
  for (int y = b[1]; y < b[3]; y++)
    for (int x = b[0]; x < b[2]; x++) n += im.at(x, y)[0] > 200 && im.at(x, y)[1] > 200;
  return n;
}

TEST(StreetBlades, SlotsPackRowsAndPaintOnce) {
  const vfFont* face = vfFace("cond");
  ASSERT_NE(face, nullptr);
  auto tw = [&](const std::string& t) { return int(std::ceil(face->width(t, 34, 1, 0.02))); };
  // A text of about 900 pixels: three of them need two rows of row 0's 1996 columns.
  std::string long1 = "Long Street Name Number One", long2 = long1, long3 = long1;
  while (tw(long1) < 880) long1 += " A", long2 += " B", long3 += " C";
  w3Blades b = newW3Blades();
  EXPECT_EQ(b.h, 1024);
  std::array<int, 4> b1, b2, b3, again;
  ASSERT_TRUE(b.slot(long1, b1));
  ASSERT_TRUE(b.slot(long2, b2));
  ASSERT_TRUE(b.slot(long3, b3));
  EXPECT_EQ(b1, (std::array<int, 4>{0, 0, tw(long1) + 54, 64}));
  EXPECT_EQ(b2[0], b1[2] + 1);
  EXPECT_EQ(b3, (std::array<int, 4>{0, 64, tw(long3) + 54, 128}));
  EXPECT_GT(inkIn(b.img, b1), 200);
  const auto before = b.img.Pix;
  ASSERT_TRUE(b.slot(long1, again));
  EXPECT_EQ(again, b1);
  EXPECT_EQ(b.img.Pix, before);  // painted once
  // Row 0's last 52 columns stay grey for the poles.
  for (int y = 0; y < 64; y++)
    for (int x = 1996; x < 2048; x++) ASSERT_EQ(b.img.at(x, y)[0], 140) << x << "," << y;
  // Too wide for any row: refused.
  std::string huge(200, 'W');
  EXPECT_TRUE(tw(huge) > 1916);
  EXPECT_FALSE(b.slot(huge, again));
  // The 40th text gets a slot, the 41st does not.
  w3Blades c = newW3Blades();
  for (int i = 0; i < 40; i++) EXPECT_TRUE(c.slot("S" + std::to_string(i), again)) << i;
  EXPECT_FALSE(c.slot("Z", again));
  // A descender letter lifts the line by 2 pixels.
  w3Blades d = newW3Blades();
  std::array<int, 4> p, q;
  ASSERT_TRUE(d.slot("HHH", p));
  ASSERT_TRUE(d.slot("HHHy", q));
  auto capTop = [&](std::array<int, 4> bx) {
    for (int y = bx[1] + 8; y < bx[3]; y++)
      for (int x = bx[0] + 27; x < bx[0] + 40; x++)
        if (d.img.at(x, y)[0] > 200) return y;
    return -1;
  };
  EXPECT_EQ(capTop(p) - capTop(q), 2);  // both in row 0
  // The finished picture holds the top h rows.
  d.h = 128;
  auto pic = d.picture();
  EXPECT_EQ(pic.W, 2048);
  EXPECT_EQ(pic.H, 128);
  EXPECT_EQ(pic.Pix[4 * (2048 * 127 + 5)], d.img.Pix[4 * (2048 * 127 + 5)]);
}

TEST(StreetBlades, BladePlate) {
  w3St st;
  w3Blades at = newW3Blades();
  at.h = 128;
  wsMesh m;
  const double L = st.blade(m, at, 10, 5, 20, {0, 64, 126, 128}, 1, 0);
  EXPECT_DOUBLE_EQ(L, 124 * 0.2 / 62);
  ASSERT_FALSE(m.UV.empty());
  float u0 = 9, u1 = -9, v0 = 9, v1 = -9, y0 = 1e9f, y1 = -1e9f;
  for (auto& uv : m.UV) u0 = std::min(u0, uv[0]), u1 = std::max(u1, uv[0]), v0 = std::min(v0, uv[1]), v1 = std::max(v1, uv[1]);
  for (auto& p : m.P) y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
  EXPECT_FLOAT_EQ(u0, 1.5f / 2048);
  EXPECT_FLOAT_EQ(u1, 124.5f / 2048);
  EXPECT_FLOAT_EQ(v0, 65.5f / 128);
  EXPECT_FLOAT_EQ(v1, 126.5f / 128);
  EXPECT_NEAR(y1 - y0, 0.2, 1e-5);
}

TEST(MotorwayAtlas, TitleCase) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"SPRINGFIELD", "Springfield"}, {"O'HARE", "O'Hare"},         {"ST.CLAIR", "St.Clair"},
               {"I-95", "I-95"},               {"US", "US"},                 {"NORTH", "NORTH"},
               {"EXIT  12A  NORTH  I-90", "EXIT 12A NORTH I-90"},           {"Main", "Main"},
               {"ÉCOLE", "École"},             {"  ", ""}};
  for (auto& c : cases) EXPECT_EQ(whTitle(c.in), c.want) << c.in;
}

TEST(MotorwayAtlas, SlotsPerKind) {
  whAtlas a = newHwyAtlas();
  EXPECT_EQ(a.img.W, 1024);
  EXPECT_EQ(a.img.H, 2048);
  for (int i = 0; i < 6; i++) EXPECT_EQ(a.exit("EXIT " + std::to_string(i), "SPRINGFIELD"), std::make_pair(i, true));
  EXPECT_FALSE(a.exit("EXIT 9", "X").second);
  auto before = a.img.Pix;
  EXPECT_EQ(a.exit("EXIT 0", "SPRINGFIELD"), std::make_pair(0, true));
  EXPECT_EQ(a.img.Pix, before);
  // Right and left gore signs of one exit are two slots with mirrored arrows.
  auto r = a.gore("12", false), l = a.gore("12", true);
  EXPECT_EQ(r, std::make_pair(0, true));
  EXPECT_EQ(l, std::make_pair(1, true));
  auto g0 = whGoreRect(0), g1 = whGoreRect(1);
  int mirrored = 0, diff = 0;
  for (int y = 2 * g0[1] + 120; y < 2 * g0[3] - 16; y++)
    for (int dx = 16; dx < 232; dx++) {
      bool a0 = a.img.at(2 * g0[0] + dx, y)[0] > 150, a1 = a.img.at(2 * g1[0] + 247 - dx, y)[0] > 150;
      bool same = a.img.at(2 * g1[0] + dx, y)[0] > 150;
      mirrored += a0 == a1, diff += a0 != same;
    }
  EXPECT_GT(diff, 100);
  EXPECT_GT(mirrored, 0.98 * (2 * (g0[3] - g0[1]) - 136) * 216);
  // The route shield's fourth cell and the posts' texture point stay background grey.
  for (auto t : {"I-95", "US 1", "M 5", "A 1"}) a.route(t);
  EXPECT_FALSE(a.route("B 2").second);
  const uint8_t* post = a.img.at(int(kWhPostU * 1024), int(kWhPostV * 2048));
  EXPECT_EQ(post[0], 138);
  EXPECT_EQ(post[2], 146);
}

TEST(MotorwayAtlas, DistanceRows) {
  whAtlas a = newHwyAtlas();
  EXPECT_EQ(a.dist("NO ROWS HERE"), std::make_tuple(0, 0, false));
  EXPECT_TRUE(a.dists.empty());
  auto [s, n, ok] = a.dist("ALPHA|1/BETA|2/GAMMA|3/DELTA|4");
  EXPECT_TRUE(ok);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(n, 3);
  auto [s2, n2, ok2] = a.dist("WEST SPRINGFIELD CENTER|12");
  EXPECT_TRUE(ok2);
  EXPECT_EQ(s2, 1);
  EXPECT_EQ(n2, 1);
  EXPECT_EQ(whTitle(clip("WEST SPRINGFIELD CENTER", 14)), "WEST Springfi\xE2\x80\xA6");
  // Names stand on the left, distances on the right of each row.
  auto r = whDistRect(0);
  int left = 0, right = 0;
  for (int y = 2 * r[1] + 28; y < 2 * r[1] + 100; y++)
    for (int x = 2 * r[0] + 28; x < 2 * r[2] - 28; x++)
      if (a.img.at(x, y)[0] > 200) (x < 2 * r[0] + 200 ? left : right)++;
  EXPECT_GT(left, 50);
  EXPECT_GT(right, 20);
  // Mile markers: a caption over three digits, or five stacked lines.
  EXPECT_EQ(a.mile("MILE", "123"), std::make_pair(0, true));
  EXPECT_EQ(a.mile("MILE", "1234"), std::make_pair(1, true));
  a.generic();
  auto once = a.img.Pix;
  a.generic();
  EXPECT_EQ(a.img.Pix, once);
}

}  // namespace
}  // namespace ov::tile
