// Operations of the phone controller that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "pad/services.h"
namespace ov::pad {
void shotShareRoutes(http::Mux&) {}
void clipRoutes(http::Mux&) {}
}  // namespace ov::pad
