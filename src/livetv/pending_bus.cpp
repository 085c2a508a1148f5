// Neutral behaviour of the bus operations of Live TV until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "livetv/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::livetv {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handleLiveTV(bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
}  // namespace ov::livetv
