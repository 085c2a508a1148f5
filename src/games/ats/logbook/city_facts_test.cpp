/*
 * Runs atsCityCard over a table of requests against a places summary with one city, Reno. The rows
 * cover a state found from the city, a state given by the caller and a state that is not known,
 * and a last step checks the error for an empty request.
 */
#include "games/ats/logbook/city_facts.h"
#include <gtest/gtest.h>
#include "base/error.h"
#include "games/ats/logbook/logbook_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::fields;

TEST(AtsCityFacts, Cards) {
  json places = {{"cities", {{{"city", "Reno"}, {"to", 1}, {"from", 2}, {"first", 10}, {"last", 20}}}}};
  struct Case {
    std::vector<std::pair<std::string, std::string>> in;
    json want;
  } cases[] = {
      {{{"city", "reno"}},
       {{"city", "reno"}, {"capital", false}, {"mine", {{"to", 1}, {"from", 2}, {"first", 10}, {"last", 20}}},
        {"state", "NV"}, {"stateName", "Nevada"}, {"statehood", 1864}, {"stateCapital", "Carson City"}}},
      {{{"city", "Sacramento"}},
       {{"city", "Sacramento"}, {"capital", true}, {"state", "CA"}, {"stateName", "California"}, {"statehood", 1850},
        {"stateCapital", "Sacramento"}}},
      {{{"city", "Nashville"}},
       {{"city", "Nashville"}, {"capital", false}, {"state", "TN"}, {"stateName", "Tennessee"}, {"statehood", 1796},
        {"stateCapital", "Nashville"}}},
      {{{"city", "Kansas City"}, {"state", "MO"}},
       {{"city", "Kansas City"}, {"capital", false}, {"state", "MO"}, {"stateName", "Missouri"}, {"statehood", 1821},
        {"stateCapital", "Jefferson City"}}},
      {{{"city", "Kansas City"}}, {{"city", "Kansas City"}, {"capital", false}, {"stateUnknown", true}}},
      {{{"state", "tx"}}, {{"state", "TX"}, {"stateName", "Texas"}, {"statehood", 1845}, {"stateCapital", "Austin"}}},
      {{{"state", "ZZ"}}, json::object()},
      {{{"city", "Reno"}, {"state", "ZZ"}},
       {{"city", "Reno"}, {"capital", false}, {"mine", {{"to", 1}, {"from", 2}, {"first", 10}, {"last", 20}}},
        {"stateUnknown", true}}},
      {{{"state", "DE"}}, {{"state", "DE"}, {"stateName", "Delaware"}, {"statehood", 1787}}},
  };
  // Whole objects are compared, so a key too many fails as well as a missing one. That is how the
  // Delaware row proves that a state without a stored capital gets no stateCapital key.
  for (const auto& c : cases) EXPECT_EQ(atsCityCard(fields(c.in), places), c.want) << json(c.in).dump();
  // A city of one space is trimmed to nothing and must count as not given. ADD_FAILURE is reached
  // only when the call returns without throwing.
  try {
    atsCityCard(fields({{"city", " "}}), places);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "which city?");
  }
}
}  // namespace
}  // namespace ov::ats
