// Operations of Live TV that other parts already call; not built yet.
#include "base/http.h"
#include "livetv/services.h"
namespace ov::livetv {
void liveTVRoutes(http::Mux&) {}
}  // namespace ov::livetv
