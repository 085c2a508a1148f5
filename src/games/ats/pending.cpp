// Operations the truck-game connector calls that are not built yet (none at present:
// the logbook and the phone apps are built).
#include "games/ats/neighbours.h"
namespace ov::ats {}  // namespace ov::ats
