// Operations of the game bridge that are not built yet: the picture import and the
// archive-video kinds.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/dispatch.h"
#include "bridge/services.h"
namespace ov::bridge {
void importLoop() {}

// Until they land these fail like any kind without its handler.
void serveVideoSearch(const fs::path&, Response&, const shell::Config&, const Request& req) {
  throw Error("unknown request " + goQuote(req.Kind));
}
void serveVideoGet(const fs::path&, Response& reply, const shell::Config&, const Request& req) {
  reply.add("file", "");
  throw Error("unknown request " + goQuote(req.Kind));
}
}  // namespace ov::bridge
