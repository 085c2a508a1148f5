// The Hub's answer on a user name, asked while the user types it.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "hub/hub_request.h"
#include "hub/services.h"
#include "shell/reply.h"
namespace ov::hub {
nlohmann::json hubNameCheck(const Config& c, const std::string& name) {
  Config bare = shell::emptyConfig();  // no token: the check names nobody
  bare.HubURL = c.HubURL;
  try {
    nlohmann::json rep;
    hubDo(bare, "GET", "/api/name?name=" + http::queryEscape(name) + "&for=" + http::queryEscape(c.HubID), NoBody{},
          &rep);
    if (!rep.is_object()) return {{"ok", false}, {"error", "the server didn't answer right"}};
    return rep;
  } catch (const AwayErr& e) {
    return shell::sgErr(e);
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", e.what()}};
  }
}
}  // namespace ov::hub
