// What the truck game shares with the community (more.json: leaderboard statistics,
// the live position on the co-driver map, settings backups on the Hub) and the tick
// that keeps the Hub in line with the first two switches.
//
// Lock order: the more.json lock, the connector's atsMu and the sharing lock are each
// held alone.
#pragma once
#include <filesystem>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsMoreSettings {
  bool shareStats = false, shareMap = false, prefsSync = false;
};
std::filesystem::path atsMoreCfgFile();
atsMoreSettings atsMoreCfgLoad();  // all off when missing or unreadable
// "atsMoreCfg": changes the given switches; throws "couldn't save that".
nlohmann::json atsXMoreCfg(const std::vector<bridge::Field>& fields);
// Forgets what the Hub was told and when (tests).
void atsShareResetForTest();
bool atsShareBusyForTest();
// How many times the switches' file was read so far (tests).
int atsMoreCfgReadsForTest();

// The sharing apps' background job of the truck loop.
void atsXShareTick();
}  // namespace ov::ats
