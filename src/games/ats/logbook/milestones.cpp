/*
 * Walks the trips once for delivery counts, miles and clean streaks, takes state and city counts
 * from atsPlacesOf, and lays these against fixed ladders of goals. Nothing is stored: the result
 * is worked out anew from the trips at each call.
 */
#include "games/ats/logbook/milestones.h"
#include <functional>
#include <fmt/format.h>
#include "games/ats/logbook/places.h"
#include "games/ats/neighbours.h"
#include "games/ats/trip_card.h"
namespace ov::ats {
using nlohmann::json;

json atsMilestonesOf(const std::vector<atsTrip>& trips) {
  int64_t jobs = 0, clean = 0, streak = 0, best = 0;
  double miles = 0;
  for (const auto& t : trips) {
    // Trips of another kind neither count nor break a streak: clean, clean, cancelled, clean gives
    // 3. The streak follows the order of the trips passed in.
    if (t.Kind != "delivered") continue;
    ++jobs;
    miles += t.Mi;
    if (t.Clean) {
      ++clean;
      if (++streak > best) best = streak;
    } else {
      streak = 0;
    }
  }
  json places = atsPlacesOf(trips);
  int64_t states = places["statesCount"], cities = places["citiesCount"];
  int64_t milesHave = atsRound(miles);
  json list = json::array();
  // Each id is the prefix plus the goal, such as "mi100", so changing a goal changes its id. Miles
  // are shown rounded but judged unrounded: 99.6 shows as 100 of 100 and is not done.
  auto ladder = [&](const char* prefix, std::initializer_list<int64_t> goals, double have, bool unrounded,
                    const std::function<std::string(int64_t)>& title) {
    for (int64_t g : goals)
      list.push_back({{"id", fmt::format("{}{}", prefix, g)},
                      {"title", title(g)},
                      {"have", unrounded ? milesHave : int64_t(have)},
                      {"goal", g},
                      {"done", have >= double(g)}});
  };
  ladder("mi", {100, 1000, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000}, miles, true,
         [](int64_t g) { return atsCommas(g) + " miles delivered"; });
  ladder("jobs", {1, 10, 25, 50, 100, 250, 500, 1000}, double(jobs), false,
         [](int64_t g) { return atsCommas(g) + " deliveries"; });
  ladder("clean", {1, 5, 10, 25, 50, 100}, double(clean), false,
         [](int64_t g) { return atsCommas(g) + " clean deliveries"; });
  ladder("streak", {3, 5, 10}, double(best), false, [](int64_t g) { return fmt::format("{} clean deliveries in a row", g); });
  ladder("states", {2, 5, 10, 15, 20}, double(states), false, [](int64_t g) { return fmt::format("Delivered in {} states", g); });
  ladder("cities", {5, 25, 50, 100}, double(cities), false, [](int64_t g) { return fmt::format("{} cities", g); });
  return {{"list", list}, {"miles", milesHave}, {"jobs", jobs},     {"clean", clean},
          {"bestCleanStreak", best}, {"states", states}, {"cities", cities}};
}

json atsXMilestones() { return atsMilestonesOf(atsXAllTrips(false)); }
}  // namespace ov::ats
