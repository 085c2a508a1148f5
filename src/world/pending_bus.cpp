// Neutral behaviour of the bus operations of the World far view and online play until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "world/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::world {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handleWorldCreators(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
}  // namespace ov::world
