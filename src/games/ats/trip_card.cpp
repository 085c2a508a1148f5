// The trip card of the truck-game page and the music token of the truck phone.
#include "games/ats/trip_card.h"

#include <climits>
#include <cmath>
#include <fmt/format.h>
#include "base/crypto.h"
#include "base/text.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// Halves away from zero, held within the 64-bit range (the plugin's numbers may be anything).
int64_t roundAway(double v) {
  // llround has no defined result for NaN or values beyond 64 bits, so these are settled first.
  // 9.2e18 lies just under the limit of about 9.223e18.
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return int64_t(std::llround(v));
}

// Takes metres per second and drops the sign, so reversing shows a positive speed: 25 gives "90
// km/h" or "56 mph".
std::string speedText(double mps, bool miles) {
  double v = std::fabs(mps);
  return miles ? fmt::format("{:.0f} mph", v * 2.23694) : fmt::format("{:.0f} km/h", v * 3.6);
}
}  // namespace

std::string atsCommas(int64_t n) {
  // Adding 1 before negating keeps INT64_MIN from overflowing; the unsigned 1 then restores the
  // magnitude.
  std::string digits = std::to_string(n < 0 ? -(n + 1) + uint64_t(1) : uint64_t(n));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets them at i = 1 and i
    // = 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

json atsTripCard(const atsTele& t, const atsGame& row, Steady::time_point now) {
  json c = json::object();
  c["paused"] = t.paused;
  c["age"] = std::chrono::duration<double>(now - t.at).count();
  if (t.truck) {
    const atsTruck& k = *t.truck;
    c["truck"] = trimSpace(k.brand + " " + k.name);
    c["speed"] = speedText(k.speed, row.miles);
    if (k.fuelCap > 0) c["fuelPct"] = roundAway(k.fuel / k.fuelCap * 100);
    c["engine"] = k.engine;
    if (k.cruise > 0) c["cruise"] = speedText(k.cruise, row.miles);
  }
  if (t.job && (!t.job->cargo.empty() || !t.job->dstCity.empty())) {
    const atsJob& j = *t.job;
    json o = {{"cargo", j.cargo}, {"from", trimSpace(j.srcCity)}, {"to", trimSpace(j.dstCity)},
              {"fromCo", j.srcCo},  {"toCo", j.dstCo}};
    // Rounds to tenths of a ton: 22450 kg becomes 224.5, then 225, then 22.5.
    if (j.massKg > 0) o["tons"] = double(roundAway(j.massKg / 100)) / 10;
    if (j.income > 0) o["pay"] = row.currency + atsCommas(roundAway(j.income));
    c["job"] = o;
  }
  if (t.nav && t.nav->distM > 0) {
    const atsNav& n = *t.nav;
    c["left"] = row.miles ? atsCommas(roundAway(n.distM / 1609.344)) + " mi" : atsCommas(roundAway(n.distM / 1000)) + " km";
    if (n.timeS > 0) {
      // Capped before the cast, which is undefined for a double out of range. 9000 seconds shows
      // as "2h 30m".
      int64_t s = n.timeS >= 9.2e18 ? INT64_MAX : int64_t(n.timeS);
      c["eta"] = fmt::format("{}h {:02}m", s / 3600, (s % 3600) / 60);
    }
    if (n.limit > 0) c["limit"] = speedText(n.limit, row.miles);
  }
  return c;
}

// Made at the first call and kept until the process ends: 12 random bytes, so 24 hex digits.
const std::string& atsMusicToken() {
  static const std::string token = hexLower(randomBytes(12));
  return token;
}
}  // namespace ov::ats
