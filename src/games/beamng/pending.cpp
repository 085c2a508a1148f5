// Operations of the BeamNG integration that other parts already call; not built yet.
#include "games/beamng/requests.h"
#include "games/beamng/services.h"
namespace ov::beamng {
std::filesystem::path beamFallbackGame() { return shell::configDir() / "beamng-data"; }
bool isBeamFallback(const std::filesystem::path& gameFolder) {
  if (gameFolder.empty()) return false;
  return gameFolder.lexically_normal() == beamFallbackGame().lexically_normal();
}
}  // namespace ov::beamng
