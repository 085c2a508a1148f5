// nowPlaying: the song the player hears in the game, posted to the player's Hub profile.
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "media/bus_handlers.h"
namespace ov::media {

void handleNowPlaying(bridge::Response&, const shell::Config& settings, const bridge::Request& req) {
  std::string who = req.get("as");
  if (who.empty()) who = "host";
  const shell::Config c = hub::identCfg(who, req.get("asName"), req.get("asFarm"), settings);
  const nlohmann::json body{{"title", clip(trimSpace(req.get("title")), 80)},
                            {"artist", clip(trimSpace(req.get("artist")), 60)}};
  nlohmann::json ignored;
  hub::hubDo(c, "POST", "/api/me/nowplaying", body, &ignored);
}
}  // namespace ov::media
