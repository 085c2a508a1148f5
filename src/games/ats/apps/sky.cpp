/*
 * Works out sunrise, sunset and the moon from formulas alone and asks the weather data just for
 * the place's offset from UTC. atsXSunReq uses that offset twice: to choose the local calendar day
 * handed to atsSunTimes, and to write the results as clock times through atsClock12. When the
 * weather fails, the answer falls back to the UTC day and Unix times.
 */
#include "games/ats/apps/sky.h"
#include <cmath>
#include <cstdio>
#include <memory>
#include "base/error.h"
#include "games/ats/apps/weather.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/session.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr double kSkyPi = 3.14159265358979323846;
constexpr double kSynodicDays = 29.530588853;
constexpr int64_t kNewMoonRef = 947182440;  // 2000-01-06 18:14 UTC
double skyRad(double deg) { return deg * kSkyPi / 180; }
double skyDeg(double rad) { return rad * 180 / kSkyPi; }
// 2440587.5 is the Julian date of the Unix epoch.
int64_t skyFromJulian(double j) { return atsRound((j - 2440587.5) * 86400); }
}  // namespace

atsSunDay atsSunTimes(int64_t unixDay, double lat, double lon) {
  // Rounds down for times before 1970 as well: -1 gives day -1, where plain division would give 0.
  int64_t day = unixDay >= 0 ? unixDay / 86400 : -((-unixDay + 86399) / 86400);
  const double noon = double(day * 86400 + 43200);
  // Julian days begin at noon, so this is a whole number and any time of one date gives the same
  // result.
  const double J = 2440587.5 + noon / 86400;
  const double n = double(atsRound(J - 2451545 + 0.0008));
  // East is positive, so places farther east have their solar noon earlier.
  const double Jstar = n - lon / 360;
  const double M = std::fmod(357.5291 + 0.98560028 * Jstar, 360);
  const double Mr = skyRad(M);
  const double C = 1.9148 * std::sin(Mr) + 0.02 * std::sin(2 * Mr) + 0.0003 * std::sin(3 * Mr);
  const double lambda = std::fmod(M + C + 180 + 102.9372, 360);
  const double Lr = skyRad(lambda);
  const double Jtransit = 2451545 + Jstar + 0.0053 * std::sin(Mr) - 0.0069 * std::sin(2 * Lr);
  const double delta = std::asin(std::sin(Lr) * std::sin(0.40909994067971484));
  const double phi = skyRad(lat);
  const double cosW = (std::sin(-0.014538592669112765) - std::sin(phi) * std::sin(delta)) / (std::cos(phi) * std::cos(delta));
  atsSunDay out;
  // Outside this range the sun doesn't cross the horizon that day. The negated form also turns NaN
  // away.
  if (!(cosW >= -1 && cosW <= 1)) return out;
  const double w = 90 - skyDeg(std::asin(cosW));
  // w is in degrees, 360 to a day: 90 puts sunrise a quarter day before solar noon.
  out.rise = skyFromJulian(Jtransit - w / 360);
  out.set = skyFromJulian(Jtransit + w / 360);
  out.found = true;
  return out;
}

atsMoonAt atsMoonOfAge(double age) {
  static const char* const names[] = {"New moon",  "Waxing crescent", "First quarter", "Waxing gibbous",
                                      "Full moon", "Waning gibbous",  "Last quarter",  "Waning crescent"};
  atsMoonAt m;
  // Adding 0.5 centres each phase on its moment. An age of 29.4 gives 8.46, cut to 8, and wraps to
  // 0, new moon.
  int64_t idx = int64_t(std::floor(age / kSynodicDays * 8 + 0.5)) % 8;
  m.phase = names[idx < 0 ? idx + 8 : idx];
  m.litPct = atsRound((1 - std::cos(2 * kSkyPi * age / kSynodicDays)) / 2 * 100);
  m.ageDays = double(atsRound(age * 10)) / 10;
  return m;
}

atsMoonAt atsMoon(int64_t unixSecs) {
  double age = std::fmod(double(unixSecs - kNewMoonRef) / 86400, kSynodicDays);
  // fmod keeps the sign, so a time before the reference needs one month added.
  if (age < 0) age += kSynodicDays;
  return atsMoonOfAge(age);
}

std::string atsClock12(int64_t unixSecs, int64_t offsetMin) {
  int64_t s = unixSecs + offsetMin * 60;
  // The second remainder brings negative times into 0 to 86399.
  int64_t inDay = ((s % 86400) + 86400) % 86400;
  int64_t h = inDay / 3600, m = inDay / 60 % 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d %s", int(h % 12 == 0 ? 12 : h % 12), int(m), h < 12 ? "AM" : "PM");
  return buf;
}

json atsXSunReq(const std::vector<bridge::Field>& f) {
  const atsPlace place = atsPlaceArg(f);
  const int64_t now = atsUnixNow();
  bool hasOff = false;
  int64_t off = 0;
  try {
    auto w = atsWxFor(place);
    if (w->hasOffset) hasOff = true, off = w->utcOffsetMin;
  } catch (const Error&) {
    // the times are then given in UTC only
  }
  // Shifted by the offset so that the date is the place's own.
  const atsSunDay sun = atsSunTimes(now + (hasOff ? off * 60 : 0), place.lat, place.lon);
  const atsMoonAt moon = atsMoon(now);
  json out = {{"place", atsPlaceJSON(place)},
              {"moon", {{"ageDays", moon.ageDays}, {"phase", moon.phase}, {"litPct", moon.litPct}}}};
  if (!sun.found) {
    // The moon and the place are still in the answer.
    out["noSunEvents"] = true;
    return out;
  }
  out["sunrise"] = sun.rise;
  out["sunset"] = sun.set;
  out["dayS"] = sun.set - sun.rise;
  if (hasOff) {
    out["sunriseLocal"] = atsClock12(sun.rise, off);
    out["sunsetLocal"] = atsClock12(sun.set, off);
    out["utcOffsetMin"] = off;
  }
  return out;
}
}  // namespace ov::ats
