// The trip card of the truck-game page, the number format the logbook shares, and the
// token of the music route.
#pragma once
#include <cstdint>
#include <string>
#include <nlohmann/json.hpp>
#include "games/ats/session.h"
#include "games/ats/settings.h"
namespace ov::ats {
nlohmann::json atsTripCard(const atsTele& t, const atsGame& row, Steady::time_point now);
std::string atsCommas(int64_t n);
// The secret part of this run's music addresses (/ats/music/<token>/<n>).
const std::string& atsMusicToken();
}  // namespace ov::ats
