// Neutral behaviour of the social handlers the Hub dispatcher hands kinds to: none
// serves its kinds yet.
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
void handlePhotoTag(const fs::path&, bool, Response&, hub::IdRun&, const Config&, const Request& req) { unknownKind(req); }
void handlePostInsights(Response&, const Config&, const Request& req) { unknownKind(req); }
void handleSavedFolder(const fs::path&, bool, Response&, hub::IdRun&, const Config&, const Request& req) { unknownKind(req); }
void handlePetPage(const fs::path&, bool, Response&, hub::IdRun&, const PictureFn&, const Config&, const Request& req) {
  unknownKind(req);
}
void handleStoryHighlight(const fs::path&, bool, Response&, hub::IdRun&, const Config&, const Request& req) {
  unknownKind(req);
}
void handleStorySticker(const fs::path&, bool, Response&, hub::IdRun&, const PictureFn&, const Config&,
                        const Request& req) {
  unknownKind(req);
}
}  // namespace ov::phone
