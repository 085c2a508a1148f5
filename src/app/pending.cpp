// Desktop page routes that are not built yet: they register nothing.
#include "base/http.h"
#include "app/batch_routes.h"
#include "updates/services.h"
namespace ov::app {
// Of the first batch only the game-log reader is built so far.
void b1Routes(http::Mux& mux) { updates::logReaderRoutes(mux); }
void batch2Routes(http::Mux&) {}
void batch3Routes(http::Mux&) {}
}  // namespace ov::app
