// Operations of online play that other parts already call; not built yet.
#include "base/http.h"
#include "world/launcher/routes.h"
#include "world/services.h"
namespace ov::world {
void voxRoutes(http::Mux&) {}
}  // namespace ov::world
