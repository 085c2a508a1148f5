#include "games/ats/logbook/us_places.h"
#include <gtest/gtest.h>
#include "base/text.h"
namespace ov::ats {
namespace {
TEST(AtsUSPlaces, StateOfACity) {
  struct Case {
    const char* city;
    const char* state;
  } cases[] = {
      {"Reno", "NV"},          {"RENO", "NV"},           {"  Reno ", "NV"},         {"Portland", "OR"},
      {"Kansas City KS", "KS"}, {"Kansas City", ""},      {"Carlsbad", ""},          {"Jackson", ""},
      {"Ontario", ""},         {"Sidney", ""},           {"Burlington", ""},        {"Salina", ""},
      {"Kansas City, MO", "MO"}, {"Carlsbad NM", "NM"},   {"Jackson MS", "MS"},      {"Springfield (IL)", "IL"},
      {"Paris, TX", "TX"},     {"Toronto, ON", ""},      {",TX", ""},               {"(TX)", ""},
      {"Austin, Texas (TX)", "TX"}, {"Dallas (TX), USA", ""}, {"", ""},             {"  ", ""},
      {"x, tx))", "TX"},
  };
  for (const auto& c : cases) EXPECT_EQ(atsCityState(c.city), c.state) << c.city;
}

TEST(AtsUSPlaces, Tables) {
  // 348 distinct names in the lists, less the six ambiguous ones that stand there
  // plainly and Salina (in two states).
  EXPECT_EQ(atsCityIndex().size(), 341u);
  EXPECT_EQ(atsStateNames().size(), 50u);
  EXPECT_EQ(atsStatehood().size(), 50u);
  EXPECT_EQ(atsStateCapital().size(), 25u);
  EXPECT_EQ(atsCapitals().size(), 21u);
  EXPECT_EQ(atsCityIndex().at("nashville"), "TN");
  EXPECT_EQ(atsStateCapital().at("TN"), "Nashville");
  EXPECT_EQ(atsCapitals().count("nashville"), 0u);
  EXPECT_EQ(atsStatehood().at("NV"), 1864);
  EXPECT_EQ(atsStateNames().at("NV"), "Nevada");
  // Every capital named as a city is in the index with its own state.
  for (auto& [st, cap] : atsStateCapital())
    if (auto it = atsCityIndex().find(toLowerASCII(cap)); it != atsCityIndex().end()) EXPECT_EQ(it->second, st) << cap;
}
}  // namespace
}  // namespace ov::ats
