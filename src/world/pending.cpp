// Operations of online play that other parts already call; not built yet.
#include "base/http.h"
#include "world/launcher/routes.h"
#include "world/services.h"
namespace ov::world {
// The hosting routes and the Hub's server list for the launcher: none yet.
void serverAPI(http::Mux&, JSONWriter, PostWrapper) {}
void serverLoop() {}
void voxRoutes(http::Mux&) {}
bool voxFast() { return false; }
bool worldMvFast() { return false; }
}  // namespace ov::world
