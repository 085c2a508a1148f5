// Operations of the World launcher and online play that other parts already call; not built yet.
#include <thread>
#include "base/error.h"
#include "base/http.h"
#include "world/services.h"
namespace ov::world {
void worldAPI(http::Mux&) {}
void openWorldWindow(const std::string&) { throw Error("the World launcher is not available in this version"); }
// Nothing serves the World status yet, so the caller simply waits its limit.
void waitForVorn(const std::string&, std::chrono::milliseconds limit) { std::this_thread::sleep_for(limit); }
void serverLoop() {}
void serversFileLoop() {}
void voxRoutes(http::Mux&) {}
bool voxFast() { return false; }
bool worldMvFast() { return false; }
}  // namespace ov::world
