// Desktop page routes that are not built yet: they register nothing.
#include "base/http.h"
#include "shell/batch_routes.h"
namespace ov::shell {
void b1Routes(http::Mux&) {}
void batch2Routes(http::Mux&) {}
void batch3Routes(http::Mux&) {}
}  // namespace ov::shell
