// Operations of savegames and the map export that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "saves/services.h"
namespace ov::saves {
void mapExportLoop() {}
nlohmann::json mapExportStatus() { return {{"busy", false}, {"last", ""}, {"version", "0.3.0.0"}}; }
bool mapExportBusy() { return false; }
void perfRoutes(http::Mux&) {}
nlohmann::json myStatsSaves(const std::filesystem::path&) {
  return {{"count", 0}, {"minutes", 0}, {"list", nlohmann::json::array()}};
}
}  // namespace ov::saves
