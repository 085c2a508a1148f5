// Operations of the Hub client that the shell already calls; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "hub/services.h"
#include "shell/state.h"
namespace ov::hub {
void hubLoop() {}
void appCtlLoop() {}
void hubWake() {}
nlohmann::json hubStatus() {
  nlohmann::json players = nullptr;
  for (auto& [key, id] : shell::c0().Ids)
    players.push_back({{"name", id.Name}, {"code", id.Code}, {"active", false}, {"lastUse", 0}});
  return {{"info", nlohmann::json::object()}, {"error", ""}, {"lastSync", 0},
          {"aiLeft", 0},                      {"nameError", ""}, {"players", players}};
}
void switchHubAccount(Config&, const Config&) {}
nlohmann::json hubNameCheck(const Config&, const std::string&) {
  return {{"ok", false}, {"error", "no Hub address set"}};
}
// Until sign-in lands these routes stay unknown (404).
void hubDiscordAPI(http::Mux&) {}
void hubSignInAPI(http::Mux&) {}
void hubWebVornAPI(http::Mux&) {}
}  // namespace ov::hub
