// Operations of the BeamNG integration that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "games/beamng/services.h"
namespace ov::beamng {
void beamServe() {}
bool beamActive() { return false; }
bool beamProcessRunning() { return false; }
nlohmann::json beamStatus(const shell::Config& c) {
  int64_t port = c.BeamPort >= 1 && c.BeamPort <= 65535 ? c.BeamPort : 47820;
  return {{"on", !c.BeamOff}, {"port", port},   {"listening", false}, {"error", ""},
          {"dirs", nullptr},  {"token", nullptr}, {"seen", 0},         {"active", false},
          {"level", ""},      {"vehicle", ""},   {"reqs", 0},          {"lastKind", ""},
          {"loadScreens", 0}};
}
nlohmann::json beamUpdateState() {
  return {{"state", ""}, {"installed", ""}, {"latest", ""}, {"error", ""}};
}
void beamTestAPI(const http::Request&, http::Response& res) { res.text(404, "404 page not found"); }
void beamNewTokenAPI(const http::Request&, http::Response& res) { res.text(404, "404 page not found"); }
std::filesystem::path beamFallbackGame() { return shell::configDir() / "beamng-data"; }
bool isBeamFallback(const std::filesystem::path& gameFolder) {
  if (gameFolder.empty()) return false;
  return gameFolder.lexically_normal() == beamFallbackGame().lexically_normal();
}
std::vector<std::filesystem::path> beamDirs(const shell::Config&) { return {}; }
}  // namespace ov::beamng
