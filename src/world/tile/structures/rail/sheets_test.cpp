// The rail and airfield sheets and what the stage gives the shared sheet set.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/structures/sheets.h"
namespace ov::tile {
namespace {
using P = std::array<int, 4>;
P px(const ddsImage& im, int x, int y) {
  auto p = im.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(Ra3Sheets, PaintedOnceAndProbes) {
  const ra3Sheets* seen[4] = {};
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) ts.emplace_back([&seen, i] { seen[i] = &ra3Textures(); });
  for (auto& t : ts) t.join();
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  const auto& sh = *seen[0];
  ASSERT_EQ(sh.atlas.W, 512);
  ASSERT_EQ(sh.atlas.H, 512);
  ASSERT_EQ(sh.bed.W, 128);
  ASSERT_EQ(sh.bed.H, 256);
  ASSERT_EQ(sh.lit.W, 128);
  ASSERT_EQ(sh.lit.H, 128);
  auto rwy = px(sh.atlas, 320, 192);  // the runway cell: a dark grey with blue 2 above red
  EXPECT_EQ(rwy[2], rwy[0] + 2);
  EXPECT_EQ(rwy[1], rwy[0]);
  EXPECT_LT(rwy[0], 80);
  EXPECT_EQ(px(sh.atlas, 192, 192)[2], 48);  // yellow paint
  for (auto [x, y] : {std::pair{384, 448}, std::pair{511, 511}, std::pair{450, 480}}) EXPECT_EQ(px(sh.atlas, x, y), (P{0, 0, 0, 255}));
  auto green = px(sh.lit, 32, 96);
  EXPECT_NEAR(green[0], 60, 3);
  EXPECT_NEAR(green[1], 255, 3);
  EXPECT_NEAR(green[2], 100, 3);
  auto corner = px(sh.lit, 0, 64);
  EXPECT_NEAR(corner[0], 60 * 0.65, 1.5);
  EXPECT_NEAR(corner[1], 255 * 0.65, 1.5);
  EXPECT_NEAR(corner[2], 100 * 0.65, 1.5);
  // The bed: ballast only at u 0.1; a sleeper across v 0.125 from u 0.13 to 0.87.
  auto sleeper = px(sh.bed, 64, 32), ballast = px(sh.bed, 12, 32);
  EXPECT_EQ(sleeper[1], sleeper[0] - 10);
  EXPECT_EQ(ballast[1], ballast[0] - 6);
  for (int y = 0; y < 256; ++y) {
    auto b = px(sh.bed, 12, y);
    EXPECT_EQ(b[1], b[0] - 6) << y;
  }
  // The crossing board panels: dark border, light inside with dark letters.
  EXPECT_EQ(px(sh.atlas, 1, 258), (P{20, 20, 22, 255}));
}

TEST(Ra3Sheets, SharedFiles) {
  wl3SharedSet a, b;
  auto na = ra3AddShared(a), nb = ra3AddShared(b);
  const std::vector<std::string> want{"ra3_atlas", "ra3_bed", "ra3_lit", "ra3_veh", "ra3_veh.i3d", "ra3_veh.i3d.shapes", "ra3_vehlit"};
  EXPECT_EQ(na, want);
  EXPECT_EQ(nb, want);
  EXPECT_TRUE(a.files == b.files);
  for (auto& n : {"ra3_atlas", "ra3_bed", "ra3_lit", "ra3_veh", "ra3_vehlit"}) {
    EXPECT_TRUE(wl3FlipSet().count(n)) << n;
    ASSERT_TRUE(a.src.count(n)) << n;
    const auto& dds = a.files[n];
    ASSERT_GT(dds.size(), 128u);
    EXPECT_EQ(dds.substr(84, 4), "DXT5") << n;
    auto dec = decodeDDS(dds);
    EXPECT_EQ(dec.W, a.src[n].W);
    EXPECT_EQ(dec.H, a.src[n].H);
  }
  EXPECT_EQ(a.src["ra3_veh"].W, 512);
  EXPECT_EQ(a.src["ra3_bed"].H, 256);
  // The first stored row of the atlas is the painted picture's bottom row (the black cells at the right).
  auto dec = decodeDDS(a.files["ra3_atlas"]);
  EXPECT_EQ(px(dec, 500, 2), (P{0, 0, 0, 255}));
  EXPECT_LT(px(dec, 500, 509)[0], 100);  // painted top row: the dark housing cell
  EXPECT_TRUE(a.src["ra3_atlas"].Pix == ra3Textures().atlas.Pix);
  const std::string i3d = a.files["ra3_veh.i3d"];
  EXPECT_NE(i3d.find("filename=\"ra3_veh.dds\""), std::string::npos);
  EXPECT_NE(i3d.find("filename=\"ra3_vehlit.dds\""), std::string::npos);
  EXPECT_NE(i3d.find("ra3_veh.i3d.shapes"), std::string::npos);
  EXPECT_NE(i3d.find("name=\"ovwRailAirModels\""), std::string::npos);
  EXPECT_NE(i3d.find("specularColor=\"0.45 1 0\""), std::string::npos);
  const char* names[] = {"ra3_loco", "ra3_box", "ra3_hopper", "ra3_tank", "ra3_coach", "ra3_cab", "ra3_lcar", "ra3_jet", "ra3_rj"};
  for (int i = 0; i < 9; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(i3d, m, std::regex("<Shape [^\n]*name=\"" + std::string(names[i]) + "\"[^\n]*"))) << names[i];
    const std::string line = m.str();
    EXPECT_NE(line.find("shapeId=\"" + std::to_string(i + 1) + "\""), std::string::npos) << line;
    EXPECT_NE(line.find(i >= 7 ? "clipDistance=\"9000\"" : "clipDistance=\"2500\""), std::string::npos) << line;
    EXPECT_NE(line.find("materialIds=\"1\""), std::string::npos) << line;
  }
}
}  // namespace
}  // namespace ov::tile
