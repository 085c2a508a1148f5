// Operations of the BeamNG integration that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "games/beamng/requests.h"
#include "games/beamng/services.h"
namespace ov::beamng {
nlohmann::json beamUpdateState() {
  return {{"state", ""}, {"installed", ""}, {"latest", ""}, {"error", ""}};
}
// Picture looks and stickers are not built yet: a request that asks for one fails
// rather than sending the picture without it.
void beamEditShot(const std::filesystem::path&, const std::string&, const std::string&) {
  throw Error("picture looks aren't available yet");
}
std::filesystem::path beamFallbackGame() { return shell::configDir() / "beamng-data"; }
bool isBeamFallback(const std::filesystem::path& gameFolder) {
  if (gameFolder.empty()) return false;
  return gameFolder.lexically_normal() == beamFallbackGame().lexically_normal();
}
}  // namespace ov::beamng
