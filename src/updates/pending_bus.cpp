// Neutral behaviour of the bus operations of updates and diagnostics until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "updates/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::updates {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handleBugReport(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
}  // namespace ov::updates
