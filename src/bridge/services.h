// What the shell calls of the game bridge: its tasks, routes and status blocks (those of
// the bridge's own services, which use the Hub and the features, are services/services.h).
#pragma once
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
namespace ov::http { class Mux; }
namespace ov::shell { struct Live; }
namespace ov::bridge {
using shell::Config;

// Tasks started once by start-up; each runs for the life of the process (the two
// watches on the shared ticker: their calls return at once).
void gameWatchLoop();
void folderWatchLoop();
void busLoop();

// Adds the folders of the game bridge that openURLNative may open: the game's user
// folder, its mods folder and the video downloads folder.
void registerOpenFolders();

// Brings the Run entry in line with the settings (a copy taken at start).
void syncAutoStart(Config c);
// Starts the game; throws ov::Error with the reason.
void startGame(Config c);
// Asks the copy at `base` to start the game; false when it could not.
bool askRunningVornToLaunch(const std::string& base);
// Switches starting with the PC; throws ov::Error.
void setAutoStart(bool on);

// Status blocks and facts of the status route.
nlohmann::json folderStatus(const Config& c);
void markUISeen();
nlohmann::json cachedCandidates();
nlohmann::json downloadsList();  // null when the list is empty
int aiCount();
// Looks for the game's user folder afresh and takes up what it finds (after a settings
// save, so Find automatically answers at once).
void lookForGameFolder();

// Idle probes.
bool gameRunningNow();
bool downloadsBusy();
}  // namespace ov::bridge
