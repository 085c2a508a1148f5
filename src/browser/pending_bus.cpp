// Neutral behaviour of the bus operations of the in-game browser until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "browser/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::browser {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handleWebOp(bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
}  // namespace ov::browser
