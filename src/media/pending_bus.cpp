// Neutral behaviour of the bus operations of music, radio and media until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "media/bus_handlers.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::media {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void pcMediaCommand(const bridge::Request& req) { unknownKind(req); }
void pcMediaTick(const fs::path&) {}  // nothing to tick yet
}  // namespace ov::media
