// Operations of shared game content that other parts already call; not built yet.
#include "base/http.h"
#include "content/services.h"
namespace ov::content {
void tuneWheelRoutes(http::Mux&) {}
}  // namespace ov::content
