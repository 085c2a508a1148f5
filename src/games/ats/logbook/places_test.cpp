/*
 * Feeds small hand-made trip lists to the places, routes and milestones summaries and compares the
 * JSON they return. No log or settings are set up: the delivery() helper builds each trip
 * directly, and tests change its kind where they need a cancelled one.
 */
#include "games/ats/logbook/places.h"
#include <gtest/gtest.h>
#include "games/ats/logbook/milestones.h"
namespace ov::ats {
namespace {
using nlohmann::json;

// Trips are clean and untimed by default. SrcSt and DstSt stay empty, so states must come from the
// city names.
atsTrip delivery(int64_t time, std::string src, std::string dst, double revenue = 0, double mi = 0, bool clean = true,
                 int64_t dur = 0) {
  atsTrip t;
  t.Time = time;
  t.Kind = "delivered";
  t.Src = src;
  t.Dst = dst;
  t.Revenue = revenue;
  t.Mi = mi;
  t.Clean = clean;
  t.DurS = dur;
  return t;
}

TEST(AtsPlaces, CitiesAndStatesInTheOrderFirstReached) {
  atsTrip cancelled = delivery(5, "Ely", "Tonopah");
  cancelled.Kind = "cancelled";
  // "Reno" and "reno" are one city. Nevada gets 4 visits: Reno twice, Elko and Carson City. Nevada
  // and Idaho are both first reached at 10, and the source's state comes first. Atlantis has no
  // state, so it counts as unknown.
  json p = atsPlacesOf({cancelled, delivery(10, "Reno", "Boise"), delivery(20, "reno", "Elko"),
                        delivery(30, "Atlantis", "Carson City")});
  EXPECT_EQ(p["citiesCount"], 5);
  EXPECT_EQ(p["unknownState"], 1);
  EXPECT_EQ(p["of"], 50);
  EXPECT_EQ(p["cities"][0], (json{{"city", "Reno"}, {"state", "NV"}, {"stateName", "Nevada"}, {"first", 10},
                                  {"last", 20}, {"to", 0}, {"from", 2}}));
  EXPECT_EQ(p["cities"][4]["capital"], true);
  EXPECT_EQ(p["states"], (json{{{"st", "NV"}, {"name", "Nevada"}, {"first", 10}, {"visits", 4}},
                               {{"st", "ID"}, {"name", "Idaho"}, {"first", 10}, {"visits", 1}}}));
  EXPECT_EQ(atsPlacesOf({})["cities"], json::array());
}

TEST(AtsPlaces, RoutesByPayPerMile) {
  // Reno to Elko pays 3001 over 200 miles: 15.005 a mile, shown as 15.01, and 1500.5 a run, shown
  // as 1501. Ely earns 50 a mile and leads; Boise has no miles and comes last with 0. The trip
  // without a source is skipped, leaving three routes.
  std::vector<atsTrip> trips = {delivery(1, "Reno", "Elko", 1000, 100, true, 500),
                                delivery(2, "reno", "ELKO", 2001, 100, false, 400),
                                delivery(3, "Boise", "Elko", 10, 0), delivery(4, "Ely", "Elko", 500, 10),
                                delivery(5, "", "Elko", 5, 1)};
  json r = atsRoutesOf(trips, 100);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]["src"], "Ely");
  EXPECT_EQ(r[1], (json{{"src", "Reno"}, {"dst", "Elko"}, {"runs", 2}, {"avgRevenue", 1501}, {"avgMi", 100.0},
                        {"clean", 1}, {"last", 2}, {"perMile", 15.01}, {"bestDurS", 400}}));
  EXPECT_EQ(r[2]["perMile"], 0);
  EXPECT_FALSE(r[2].contains("bestDurS"));
  std::vector<atsTrip> many;
  for (int i = 0; i < 150; ++i) many.push_back(delivery(i, "A" + std::to_string(i), "B", 1, 1));
  EXPECT_EQ(atsRoutesOf(many, 100).size(), 100u);
}

TEST(AtsMilestones, Ladders) {
  json none = atsMilestonesOf({});
  // The checks below go by index, so adding, removing or moving a milestone means changing these
  // numbers.
  ASSERT_EQ(none["list"].size(), 36u);
  EXPECT_EQ(none["list"][9], (json{{"id", "mi1000000"}, {"title", "1,000,000 miles delivered"}, {"have", 0},
                                   {"goal", 1000000}, {"done", false}}));
  EXPECT_EQ(none["list"][10]["title"], "1 deliveries");
  EXPECT_EQ(none["list"][24]["title"], "3 clean deliveries in a row");
  EXPECT_EQ(none["list"][27]["title"], "Delivered in 2 states");
  EXPECT_EQ(none["list"][32]["title"], "5 cities");
  atsTrip cancelled = delivery(3, "", "");
  cancelled.Kind = "cancelled";
  // Miles add up to 99.9, which shows as 100 but does not complete the first milestone. Five of
  // the six deliveries are clean; the unclean one at time 4 leaves a best streak of 3, from times
  // 5 to 7.
  json m = atsMilestonesOf({delivery(1, "Reno", "Boise", 0, 60.3), delivery(2, "", "", 0, 39.6), cancelled,
                            delivery(4, "", "", 0, 0, false), delivery(5, "", ""), delivery(6, "", ""),
                            delivery(7, "", "")});
  EXPECT_EQ(m["list"][0]["have"], 100);
  EXPECT_EQ(m["list"][0]["done"], false);
  EXPECT_EQ(m["bestCleanStreak"], 3);
  EXPECT_EQ(m["clean"], 5);
  EXPECT_EQ(m["jobs"], 6);
  EXPECT_EQ(m["states"], 2);
  EXPECT_EQ(m["cities"], 2);
  EXPECT_EQ(m["list"][24]["done"], true);
  EXPECT_EQ(m["list"][25]["done"], false);
}
}  // namespace
}  // namespace ov::ats
