// What the rest of the program calls of the updaters and the crash-log offer.
#pragma once
#include <string>
#include <utility>
#include <nlohmann/json_fwd.hpp>
namespace ov::http { class Mux; }
namespace ov::updates {
void startUpdater();      // the signed mod updater's tasks; returns at once
void startSelfUpdater();  // the program's self-update loop; returns at once
// Removes the copy an update left beside the program, once, before the program serves:
// a new copy's first answer finds it gone. The self-update loop tries again while it is held.
void removeOldCopy();
// The "self" block of the status: state, latest, error, checked, version.
nlohmann::json selfStatus();
// The settings now name another Hub: the self-update drops what it said of the old one
// and checks the new one at once.
void selfHubChanged(const std::string& address);
// (mods folder, reason): "picked", "game", "settings", "default" or ("", "").
std::pair<std::string, std::string> modsFolderWhy(const std::string& gameFolder);
// The pending crash-log offer, or null.
nlohmann::json crashOfferStatus();
void crashRoutes(http::Mux& mux);
void crashClear();
// Idle probes: the mod updater downloads/verifies; the self-update downloads/applies.
bool modUpdaterBusy();
bool selfUpdateBusy();
}  // namespace ov::updates
