/*
 * Holds one record of operations for the whole process, built empty on first use.
 */
#include "games/ats/neighbours.h"

#include "base/error.h"
namespace ov::ats {
atsNeighbourHooks& atsNeighbours() {
  static atsNeighbourHooks h;
  return h;
}
}  // namespace ov::ats
