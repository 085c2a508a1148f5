// Operations of the phone controller that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "pad/services.h"
namespace ov::pad {
void shotShareRoutes(http::Mux&) {}
void clipRoutes(http::Mux&) {}
nlohmann::json ctReadAll() { return nlohmann::json::array(); }
}  // namespace ov::pad
