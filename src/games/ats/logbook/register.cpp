// The logbook's extra phone kinds, registered at start with their calls per minute.
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
void atsLogbookReg() {}
}  // namespace ov::ats
