// Neutral behaviour of the bus operations of the World tile framework until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "world/tile/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::tile {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handleWorldBus(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
std::pair<std::string, std::string> oneDriveNote(const fs::path&) { return {}; }  // no tile cache yet
}  // namespace ov::tile
