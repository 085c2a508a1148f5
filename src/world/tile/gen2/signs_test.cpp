#include "world/tile/gen2/signs.h"

#include <gtest/gtest.h>

#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/mesh_inspect.h"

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
