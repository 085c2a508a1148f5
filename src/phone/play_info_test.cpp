#include "phone/play_info.h"
#include <gtest/gtest.h>
namespace ov::phone {
namespace {
using namespace std::chrono_literals;

TEST(PlayText, ControlsGoneTrimmedAndCut) {
  struct Case { std::string in, out; } cases[] = {
      {"Riverbend\tValley\n", "RiverbendValley"},
      {"  Farm Friends \x7f ", "Farm Friends"},
      {std::string(70, 'm'), std::string(60, 'm')},
      // A cut never leaves half a character.
      {std::string(59, 'a') + "\xc3\xa9", std::string(59, 'a')},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(cleanPlayText(c.in), c.out) << c.in;
}

TEST(PlayInfo, FreshForTenMinutes) {
  PlayInfo p;
  auto t = SteadyClock::now();
  EXPECT_FALSE(p.now(t).fresh);  // never reported
  p.set("Riverbend\n", "Farm Friends", t);
  auto at599 = p.now(t + 599s);
  EXPECT_TRUE(at599.fresh);
  EXPECT_EQ(at599.map, "Riverbend");
  EXPECT_EQ(at599.server, "Farm Friends");
  EXPECT_TRUE(p.now(t + 600s).fresh);
  auto at601 = p.now(t + 601s);
  EXPECT_FALSE(at601.fresh);
  EXPECT_EQ(at601.map, "");
  EXPECT_EQ(at601.server, "");
  // An empty server is a report too: it renews the time and names no server.
  p.set("Hilltop", "", t + 700s);
  auto again = p.now(t + 701s);
  EXPECT_TRUE(again.fresh);
  EXPECT_EQ(again.map, "Hilltop");
  EXPECT_EQ(again.server, "");
}
}  // namespace
}  // namespace ov::phone
