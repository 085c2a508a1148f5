// Test set-up of the truck phone's weather apps: the plain and the guarded GET answered
// from one table of address prefixes (the longest prefix wins), every address asked kept
// (those asked through the guard also apart), and both weather caches forgotten.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "games/ats/apps/apps_test_env.h"
#include "games/ats/apps/weather.h"
#include "games/ats/apps/web_guard.h"
#include "shell/tables.h"
namespace ov::ats::testing {
// The replaced hooks capture this object's address, so the environment must stay where it was
// built and outlive the code that calls them. Environments that overlap must end in reverse order,
// or the wrong functions are put back.
struct WxEnv : AppsEnv {
  std::map<std::string, std::pair<std::string, std::string>> web;  // prefix → (body, error)
  std::vector<std::string> asked, guarded;
  // Member initialisers run before the constructor body, so both members hold the functions that
  // were set before the replacement.
  decltype(atsWebGet) savedGet = atsWebGet;
  decltype(atsGet) savedPlain = atsGet;
  WxEnv() {
    atsWxResetForTest();
    atsWebGet = [this](const std::string& url, size_t) -> std::pair<std::string, std::string> {
      guarded.push_back(url);
      return answer(url);
    };
    atsGet = [this](const std::string& url, const std::string&, size_t) {
      auto [body, err] = answer(url);
      if (!err.empty()) throw Error(err);
      return body;
    };
  }
  ~WxEnv() {
    atsWebGet = savedGet;
    atsGet = savedPlain;
    atsWxResetForTest();
  }
  std::pair<std::string, std::string> answer(const std::string& url) {
    asked.push_back(url);
    const std::pair<std::string, std::string>* best = nullptr;
    // Starting at 0 and comparing with >= lets an empty prefix serve as the answer for everything
    // else. Two different prefixes of one length can't both match an address, so there are no
    // ties.
    size_t len = 0;
    for (const auto& [prefix, a] : web)
      if (url.rfind(prefix, 0) == 0 && prefix.size() >= len) best = &a, len = prefix.size();
    return best ? *best : std::pair<std::string, std::string>{"", kWebNoAnswer};
  }
  static std::string nws() { return shell::nwsBase(); }
  // A point with both forecasts and its alerts answered.
  void point(const std::string& key, const nlohmann::json& days, const nlohmann::json& hours,
             const nlohmann::json& alerts = nlohmann::json::array(), const std::string& radar = "KFWS") {
    // The point's reply names its forecast addresses on another host, so the forecasts are found
    // only by code that reads them from that reply.
    const std::string p = "https://wx.example/" + key;
    web[nws() + "/points/" + key] = {
        nlohmann::json{{"properties", {{"forecast", p + "/f"}, {"forecastHourly", p + "/h"}, {"radarStation", radar}}}}
            .dump(),
        ""};
    web[p + "/f"] = {nlohmann::json{{"properties", {{"periods", days}}}}.dump(), ""};
    web[p + "/h"] = {nlohmann::json{{"properties", {{"periods", hours}}}}.dump(), ""};
    nlohmann::json features = nlohmann::json::array();
    for (const auto& a : alerts) features.push_back({{"properties", a}});
    web[nws() + "/alerts/active?point=" + key] = {nlohmann::json{{"features", features}}.dump(), ""};
  }
  // The place lookup's answer for one city name.
  void geo(const std::string& name, const nlohmann::json& results) {
    // The name goes in as given, so it must be written the way the request escapes it. As a
    // prefix, an entry for "Reno" also answers a lookup of a longer name starting with it, unless
    // that has its own entry.
    web[shell::geocodeBase() + "?count=10&countryCode=US&format=json&language=en&name=" + name] = {
        nlohmann::json{{"results", results}}.dump(), ""};
  }
  size_t askedFor(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& u : asked) n += u.rfind(prefix, 0) == 0;
    return n;
  }
};
inline nlohmann::json wxPeriod(const std::string& name, bool day, double temp, const std::string& unit = "F",
                               const std::string& start = "2024-06-01T14:00:00-05:00") {
  return {{"name", name},
          {"startTime", start},
          {"isDaytime", day},
          {"temperature", temp},
          {"temperatureUnit", unit},
          {"shortForecast", "Chance Showers"},
          {"probabilityOfPrecipitation", {{"value", 40.7}}},
          {"windSpeed", "10 mph"},
          {"windDirection", "NW"}};
}
}  // namespace ov::ats::testing
