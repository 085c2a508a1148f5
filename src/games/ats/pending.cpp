// Operations the truck-game connector calls that are not built yet: the logbook and
// the phone apps.
#include "base/error.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
using nlohmann::json;

// Phone apps: no music.
std::vector<std::string> atsMusicFiles() { return {}; }
}  // namespace ov::ats
