// Two more screens of the truck phone's weather app: the active alerts along a list of
// cities, and the radar picture of a place as one frame or a short loop of small JPEGs.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/image.h"
#include "bridge/bus.h"
namespace ov::ats {
// "atsAlerts" and "atsRadar"; each throws the phone's text.
nlohmann::json atsXAlertsReq(const std::vector<bridge::Field>& fields);
nlohmann::json atsXRadarReq(const std::vector<bridge::Field>& fields);
// A station's composed radar frames, oldest first (replaceable in tests); throws.
extern std::function<std::vector<Picture>(const std::string& station, bool loop)> atsRadarFetch;
std::vector<Picture> atsRadarFetchOnline(const std::string& station, bool loop);
inline constexpr size_t kAlertCities = 8, kRadarFrames = 6;
inline constexpr size_t kRadarOneBytes = 153600, kRadarLoopBytes = 231424;
// A radar picture as fetched, at most (a longer one is refused).
inline constexpr size_t kRadarGifCap = size_t(16) << 20;
}  // namespace ov::ats
