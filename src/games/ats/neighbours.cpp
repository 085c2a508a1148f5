#include "games/ats/neighbours.h"

#include "base/error.h"
namespace ov::ats {
atsNeighbourHooks& atsNeighbours() {
  static atsNeighbourHooks h;
  return h;
}

void atsNotRegistered(const char* registration) {
  throw Error(std::string("truck game: ") + registration + " has not run");
}
}  // namespace ov::ats
