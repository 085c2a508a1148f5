// Neutral behaviour of the bus operations of the phone apps until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "phone/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::phone {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handleDiscordFeedOp(bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
void handleItch(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
void handleShowcase(bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
}  // namespace ov::phone
