// The truck phone's sky screen: today's sunrise and sunset at a place by the sunrise
// equation, in the place's clock time when its offset is known, and the moon's age,
// phase and lit share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsSunDay {
  int64_t rise = 0, set = 0;  // Unix seconds
  bool found = false;         // false in polar day or night
};
// For the UTC calendar date of `unixDay`; east longitudes positive.
atsSunDay atsSunTimes(int64_t unixDay, double lat, double lon);
struct atsMoonAt {
  std::string phase;
  double ageDays = 0;  // one decimal
  int64_t litPct = 0;
};
atsMoonAt atsMoon(int64_t unixSecs);
atsMoonAt atsMoonOfAge(double ageDays);
// "6:42 AM" of a Unix time at a fixed offset from UTC.
std::string atsClock12(int64_t unixSecs, int64_t offsetMin);
// "atsSun"; throws the place's errors.
nlohmann::json atsXSunReq(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
