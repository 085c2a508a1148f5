// Operations of the updaters that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "shell/version.h"
#include "updates/services.h"
namespace ov::updates {
nlohmann::json crashOfferStatus() { return nullptr; }
void logReaderRoutes(http::Mux&) {}
void crashRoutes(http::Mux&) {}
void crashClear() {}
}  // namespace ov::updates
