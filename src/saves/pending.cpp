// Operations of savegames and the map export that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "saves/services.h"
namespace ov::saves {
void mapExportLoop() {}
nlohmann::json mapExportStatus() { return {{"busy", false}, {"last", ""}, {"version", "0.3.0.0"}}; }
bool mapExportBusy() { return false; }
}  // namespace ov::saves
