// Operations the truck-game connector calls that are not built yet: the logbook and
// the phone apps.
#include "base/error.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
using nlohmann::json;

// Phone apps: no music, no dating chat, the radio tick does nothing.
void atsMediaAppsReg() {}
std::vector<std::string> atsMusicFiles() { return {}; }
void atsXRadioTick() {}
json atsBrambReq(const std::vector<bridge::Field>&) { throw Error("unknown kind"); }
std::string atsBrambPhoto(const std::string&) { throw Error("bad picture"); }
}  // namespace ov::ats
