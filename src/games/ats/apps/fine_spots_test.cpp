/*
 * Checks how fines are matched to trail points, using a trail file and log events written for each
 * test. It covers the time limit at its edges, ties, the cap on spots and the answers when the log
 * or the trail is empty.
 */
#include "games/ats/apps/fine_spots.h"
#include <gtest/gtest.h>
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;

struct FinesEnv : testing::AppsEnv {
  void trail(const std::string& lines) { testing::put(data() / "trail.jsonl", lines); }
};

TEST(AtsFineSpots, JoinedByWholeSeconds) {
  FinesEnv env;
  // With no fine logged, the answer has no "fines" key at all.
  EXPECT_EQ(atsXFineSpots(), (json{{"spots", json::array()}}));
  // Points at 1000.9 and 2000; fines before, between and after them.
  env.trail("{\"t\":1000.9,\"x\":1,\"z\":2}\n{\"t\":2000,\"x\":3,\"z\":4}\n");
  // Gaps are cut to whole seconds before the limit of 120 applies, so 120.9 passes and 121.9
  // doesn't. The first fine also shows 249.5 rounding to 250 and the "offense" spelling being
  // accepted.
  env.log({{880, "fined", {{"amount", 249.5}, {"offense", "speeding"}}},     // 120.9 s before the first
           {879, "fined", {{"amount", "10"}}},                                // 121.9 s: no spot
           {1500, "fined", {{"fine", {{"offence", "red light"}}}}},           // 500 s from both
           {1880, "fined", {{"offence", "lane"}, {"amount", "nan"}}},         // 120 s before the second
           {2120, "fined", {}},                                               // 120 s after the last
           {2121, "fined", {}},
           {1000, "delivered", {{"amount", 5}}}});
  json got = atsXFineSpots();
  // Six, because fines without a spot count and the delivery doesn't.
  EXPECT_EQ(got["fines"], 6);
  // An amount of "nan" and a missing amount both come out as 0, and a missing offence as "".
  EXPECT_EQ(got["spots"], (json{{{"time", 880}, {"amount", 250}, {"offence", "speeding"}, {"x", 1.0}, {"z", 2.0}},
                                {{"time", 1880}, {"amount", 0}, {"offence", "lane"}, {"x", 3.0}, {"z", 4.0}},
                                {{"time", 2120}, {"amount", 0}, {"offence", ""}, {"x", 3.0}, {"z", 4.0}}}));
}

TEST(AtsFineSpots, EqualGapsTakeTheEarlierAndTheNewest300Stay) {
  FinesEnv env;
  env.trail("{\"t\":100,\"x\":1,\"z\":1}\n{\"t\":300,\"x\":2,\"z\":2}\n");
  env.log({{200, "fined", {{"amount", 1}}}});
  EXPECT_EQ(atsXFineSpots()["spots"][0]["x"], 1.0);

  FinesEnv many;
  std::string lines;
  std::vector<std::tuple<int64_t, std::string, json>> evs;
  // Each fine has a trail point at its own second, so all 350 get a spot and only the cap removes
  // some.
  for (int i = 0; i < 350; i++) {
    lines += "{\"t\":" + std::to_string(10000 + i * 10) + ",\"x\":" + std::to_string(i) + ",\"z\":0}\n";
    evs.push_back({10000 + i * 10, "fined", {{"amount", i}}});
  }
  many.trail(lines);
  many.log(evs);
  json got = atsXFineSpots();
  EXPECT_EQ(got["fines"], 350);
  ASSERT_EQ(got["spots"].size(), kFineSpotsMax);
  // The amount equals the event's index, so 50 first shows that the oldest 50 were dropped.
  EXPECT_EQ(got["spots"][0]["amount"], 50);
  EXPECT_EQ(got["spots"][299]["x"], 349.0);
}

// A fine without a trail keeps "fines" in the answer, unlike an empty log.
TEST(AtsFineSpots, NoTrailGivesNoSpots) {
  FinesEnv env;
  env.log({{500, "fined", {{"amount", 100}}}});
  EXPECT_EQ(atsXFineSpots(), (json{{"spots", json::array()}, {"fines", 1}}));
}
}  // namespace
}  // namespace ov::ats
