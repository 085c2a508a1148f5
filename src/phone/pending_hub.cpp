// Neutral behaviour of the phone and social handlers the Hub dispatcher offers
// requests to: none takes a kind yet, and the last one refuses it as unknown.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "phone/hub_handlers.h"
namespace ov::phone {
namespace {
[[noreturn]] void unknownKind(const Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void partyPollHook(const fs::path&, const nlohmann::json&, const Config&) {}

bool handlePhone2(const fs::path&, const fs::path&, Response&, const Config&, const Request&) { return false; }
bool handlePhone3(const fs::path&, bool, Response&, const Config&, const Request&) { return false; }
bool handleCalls9(bool, Response&, const Config&, const Request&) { return false; }
bool handleCalls2(bool, Response&, const Config&, const Request&) { return false; }
bool handleParty(bool, Response&, const Config&, const Request&) { return false; }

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
void handleSocial4(const fs::path&, bool, const PictureFn&, Response&, const Config&, const Request& req) {
  unknownKind(req);
}
}  // namespace ov::phone
