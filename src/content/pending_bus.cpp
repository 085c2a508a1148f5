// Neutral behaviour of the bus operations of shared game content until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "content/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::content {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handleCharEdit(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
}  // namespace ov::content
