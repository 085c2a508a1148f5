// Sending a chat photo: a picture from the game's user folder uploaded with the
// message's recipient and text.
#include <nlohmann/json.hpp>
#include "hub/hub_request.h"
#include "hub/social_records.h"
#include "phone/hub_handlers.h"
namespace ov::phone {
bool handleMsgPhoto(const PictureFn& picture, Response& reply, const Config& c, const Request& req) {
  if (req.Kind != "msgPhoto") return false;
  auto [path, crop] = picture("file");  // refuses guests before anything is read or sent
  hub::MultipartBody form =
      hub::uploadForm({{"to", req.get("to")}, {"text", req.get("text")}}, {{"image", {hub::UpPic{path, crop}}}});
  nlohmann::json r;
  hub::hubDo(c, "POST", "/api/messages/photo", form, &r);
  if (!r.is_null() && !r.is_object()) throw hub::BadReply("bad reply from the server: not an object");
  reply.add("id", r.is_object() ? hub::jText(r, "id") : std::string());
  return true;
}
}  // namespace ov::phone
