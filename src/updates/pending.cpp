// Operations of the updaters that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "shell/version.h"
#include "updates/services.h"
namespace ov::updates {
void startSelfUpdater() {}
nlohmann::json selfStatus() {
  return {{"state", ""}, {"latest", ""}, {"error", ""}, {"checked", 0}, {"version", shell::kVersion}};
}
nlohmann::json crashOfferStatus() { return nullptr; }
void logReaderRoutes(http::Mux&) {}
void crashRoutes(http::Mux&) {}
void crashClear() {}
bool selfUpdateBusy() { return false; }
}  // namespace ov::updates
