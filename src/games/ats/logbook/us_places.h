// Fixed tables of the fifty US states and the truck game's cities, and naming the state
// of a city as the game writes it. Built once, never changed, read without a lock.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
namespace ov::ats {
// Code (upper case) to name; a text is a state code exactly when it is a key here.
const std::map<std::string, std::string, std::less<>>& atsStateNames();
const std::map<std::string, int, std::less<>>& atsStatehood();
// Code to capital, for the states the game has cities in.
const std::map<std::string, std::string, std::less<>>& atsStateCapital();
// Lower-case names that count as capitals when a city is described.
const std::set<std::string, std::less<>>& atsCapitals();
// Lower-case city name to state code; names in two states are left out.
const std::map<std::string, std::string, std::less<>>& atsCityIndex();
// The code of the city's state, "" when none can be named. Takes "Reno", "Kansas City
// KS", "Kansas City, MO" and "Springfield (IL)".
std::string atsCityState(std::string_view city);
}  // namespace ov::ats
