// Neutral behaviour of the bus operations of the BeamNG bridge until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "games/beamng/bus_handlers.h"
#include "shell/config.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::beamng {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void beamPicOp(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
void handleBeamOps(bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
}  // namespace ov::beamng
