// Operations of the game bridge that the shell already calls; not built yet.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "bridge/services.h"
namespace ov::bridge {
void gameWatchLoop() {}
void folderWatchLoop() {}
void busLoop() {}
void feedLoop() {}
void importLoop() {}
void syncAutoStart(Config) {}
void startGame(Config) { throw Error("starting the game is not available in this version"); }
bool askRunningVornToLaunch(const std::string&) { return false; }
void setAutoStart(bool) {}
void gameAPI(http::Mux&) {}
nlohmann::json folderStatus(const Config&) { return nullptr; }
nlohmann::json gameStatus(const Config&) { return nullptr; }
void markUISeen() {}
nlohmann::json cachedCandidates() { return nullptr; }
nlohmann::json downloadsList() { return nullptr; }
int aiCount() { return 0; }
nlohmann::json wxFromStatus() { return nullptr; }
nlohmann::json liveJSON(const shell::Live*) { return nullptr; }
std::optional<RadarFrames> radarOf(const shell::Live*) { return std::nullopt; }
void clearPointCache() {}
bool gameRunningNow() { return false; }
bool downloadsBusy() { return false; }
}  // namespace ov::bridge
