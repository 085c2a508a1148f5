// Neutral behaviour of the phone and social handlers the Hub dispatcher offers
// requests to: none takes a kind yet; the last one hands mail and chat photos on
// and refuses the rest as unknown.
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
void handleSocial4(const fs::path&, bool, const PictureFn& pic, Response& reply, const Config& c, const Request& req) {
  if (handleMail(reply, c, req)) return;
  if (handleMsgPhoto(pic, reply, c, req)) return;
  unknownKind(req);
}
}  // namespace ov::phone
