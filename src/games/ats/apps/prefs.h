// Backups of the truck phone's own settings: the last ten kept in the data folder's
// "prefs" folder, each also copied to the Hub while settings sync is on.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
inline constexpr size_t kPrefsKept = 10, kPrefsMaxBytes = 32768;
std::filesystem::path atsPrefsDir();
// The backups' names, newest first: regular files named "YYYYMMDD-HHMMSS.json".
std::vector<std::string> atsPrefsList();
// "atsPrefs": op save, list, restore or pull (throws the phone's text).
nlohmann::json atsXPrefs(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
