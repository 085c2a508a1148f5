// Operations of the game bridge that are not built yet: the weather and news feed,
// the picture import, and the kinds the bridge will answer itself (AI, archive videos).
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/dispatch.h"
#include "bridge/services.h"
namespace ov::bridge {
void feedLoop() {}
void importLoop() {}
nlohmann::json wxFromStatus() { return nullptr; }
nlohmann::json liveJSON(const shell::Live*) { return nullptr; }
std::optional<RadarFrames> radarOf(const shell::Live*) { return std::nullopt; }
void clearPointCache() {}

// Until they land these fail like any kind without its handler.
void serveVideoSearch(const fs::path&, Response&, const shell::Config&, const Request& req) {
  throw Error("unknown request " + goQuote(req.Kind));
}
void serveVideoGet(const fs::path&, Response& reply, const shell::Config&, const Request& req) {
  reply.add("file", "");
  throw Error("unknown request " + goQuote(req.Kind));
}
}  // namespace ov::bridge
