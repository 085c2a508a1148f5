// Operations the truck-game connector calls that are not built yet: the logbook and
// the phone apps.
#include "base/error.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
using nlohmann::json;

// Phone apps: no screenshots, no music, ticks do nothing.
void atsMediaAppsReg() {}
json atsShotsAll() { return json::array(); }
std::string atsShotPath(const std::string&) { throw Error("that screenshot isn't there any more"); }
void atsShotsTick() {}
std::vector<std::string> atsMusicFiles() { return {}; }
void atsXRadioTick() {}
json atsBrambReq(const std::vector<bridge::Field>&) { throw Error("unknown kind"); }
json atsShotsForPhone(int) { return json::array(); }
std::string atsStageShot(const fs::path&, const std::string&) { throw Error("that screenshot isn't there any more"); }
std::string atsBrambPhoto(const std::string&) { throw Error("bad picture"); }
}  // namespace ov::ats
