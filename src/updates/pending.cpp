// Operations of the updaters that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "shell/version.h"
#include "updates/services.h"
namespace ov::updates {
void logReaderRoutes(http::Mux&) {}
}  // namespace ov::updates
