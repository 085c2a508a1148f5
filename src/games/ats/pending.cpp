// Operations of the truck-game connector that other parts already call; not built yet.
#include "base/http.h"
#include "games/ats/services.h"
namespace ov::ats {
void atsStart() {}
bool atsActive() { return false; }
void atsAPI(http::Mux&) {}
}  // namespace ov::ats
