// Neutral behaviour of the bus operations of the phone controller until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "pad/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::pad {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void qrPublicLookup(bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
}  // namespace ov::pad
