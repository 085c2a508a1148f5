// The national weather service's JSON API and radar pictures, turned into the feed
// record's current conditions, forecasts, alerts and radar frames (metric units).
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "bridge/live.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;

struct WxBases {
  std::string nws;    // paths appended
  std::string radar;  // picture names appended (ends with "/")
};
WxBases wxBases();  // the start-time tables

struct PointsResp {
  std::string forecast, forecastHourly, observationStations, radarStation, city, state;
};
struct Station {
  std::string id, name;
};

// Readers of the service's replies; values of the wrong type count as missing.
PointsResp pointsFrom(const nlohmann::json& j);
std::vector<Station> stationsFrom(const nlohmann::json& j);
// Current conditions of a latest-observation reply; none without a temperature
// value and without a description.
std::optional<shell::WxNow> nowFrom(const nlohmann::json& j, const std::string& stationName);
std::vector<shell::WxPeriod> periodsFrom(const nlohmann::json& j, size_t limit = 8);
std::vector<shell::WxHour> hoursFrom(const nlohmann::json& j, size_t limit = 24);
std::vector<shell::WxAlert> alertsFrom(const nlohmann::json& j);

std::string pointKey(double lat, double lon);  // "35.2148,-99.8665"
PointsResp points(double lat, double lon, const WxBases& b = wxBases());

void fetchWeather(shell::Live& l, const shell::Config& c, const WxBases& b = wxBases());
void fetchHourly(const std::string& address, shell::Live& l, const WxBases& b = wxBases());
void fetchAlerts(shell::Live& l, const shell::Config& c, const WxBases& b = wxBases());
void fetchRadar(shell::Live& l, const fs::path& V, const shell::Config& c, const WxBases& b = wxBases());
// Removes radar_*.png older than 30 minutes, sparing the record's own frames.
void cleanupRadar(const fs::path& V, const shell::WxRadar* radar,
                  std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

std::string compass(std::optional<double> degrees);
std::string kindOf(std::string_view text);
std::optional<double> obsHpa(std::optional<double> v, std::string_view unit);
std::optional<double> obsKm(std::optional<double> v, std::string_view unit);
double round1(double v);  // one decimal place, halves away from zero
// A radar station identifier we put into an address: 3 to 5 ASCII letters or digits.
bool radarStationOK(std::string_view s);
}  // namespace ov::bridge
