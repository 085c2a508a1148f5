// Desktop page routes that are not built yet: they register nothing.
#include "base/http.h"
#include "app/batch_routes.h"
namespace ov::app {
void b1Routes(http::Mux&) {}
void batch2Routes(http::Mux&) {}
void batch3Routes(http::Mux&) {}
}  // namespace ov::app
