// The fallback game folder: where the BeamNG mod's files live when no game folder is set.
#include "games/beamng/requests.h"
#include "games/beamng/services.h"
namespace ov::beamng {
std::filesystem::path beamFallbackGame() { return shell::configDir() / "beamng-data"; }
bool isBeamFallback(const std::filesystem::path& gameFolder) {
  if (gameFolder.empty()) return false;
  // Normalising only drops parts of a path, so a folder that is the fallback has its
  // name in its text: most callers (the bus, every pass) stop here, before the
  // configuration folder is looked up.
  if (gameFolder.native().find("beamng-data") == std::string::npos) return false;
  return gameFolder.lexically_normal() == beamFallbackGame().lexically_normal();
}
}  // namespace ov::beamng
