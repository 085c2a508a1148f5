// Neutral behaviour of the social handlers still to come: drawing and clip posts
// refuse their kinds.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "phone/hub_handlers.h"
namespace ov::phone {
namespace {
[[noreturn]] void unknownKind(const Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handlePaintPost(const fs::path&, bool, Response&, const Config&, const Request& req) { unknownKind(req); }
void clipPost(const fs::path&, bool, Response&, const Config&, const Request& req) { unknownKind(req); }
}  // namespace ov::phone
