// Telemetry sampled once a second: the top speed of each 10-second window of the last
// three hours, the trail of positions (trail.jsonl), fuel burnt per day and an odometer
// record per truck (drive.json), and the phone kinds that show them.
//
// Lock order: the connector's atsMu is taken and released before the drive-data lock.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "games/ats/session.h"
namespace ov::ats {
namespace fs = std::filesystem;
struct atsFuelDay {
  int64_t d = 0;
  double km = 0, liters = 0;
};
struct atsTruckOdo {
  std::string name;
  double firstOdo = 0, lastOdo = 0;
  int64_t seen = 0, since = 0;
};
struct atsSpeedSample {
  int64_t t = 0;
  double mph = 0, limit = 0;
};
inline constexpr size_t kFuelDays = 400, kTrucks = 100;

fs::path atsXFile();
fs::path atsXTrailFile();
// One sample of fresh telemetry at Unix second `now`.
void atsXSample(int64_t now, const atsTruck& truck, double limit);
// Appends {"t":…,"x":…,"z":…,"mph":…}; a position that is not finite is not written.
void atsXTrailAppend(int64_t t, double x, double z, double mph);
// Copies under the drive-data lock (the record loaded first).
std::vector<atsFuelDay> atsXFuelDays();
std::vector<std::pair<std::string, atsTruckOdo>> atsXTrucks();
std::vector<atsSpeedSample> atsXSpeedSamples(int64_t since);
// Saves when changed and the last save is more than 60 s ago (tests call it).
void atsXSaveIfDue(int64_t now);
// Forgets everything in memory (tests).
void atsXResetForTest();
// How many times the data folder was looked up for the drive file so far (tests).
int atsXLooksForTest();

nlohmann::json atsXTrailReq(const std::vector<bridge::Field>& fields);
nlohmann::json atsXSpeedReq(const std::vector<bridge::Field>& fields);
nlohmann::json atsXFuelReq();
nlohmann::json atsXTrucksReq();

// The drive file's background job of the truck loop.
void atsXTick();
}  // namespace ov::ats
