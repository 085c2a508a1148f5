// Operations the truck-game connector calls that are not built yet: the logbook, the
// phone apps, the phone-request dispatcher, the push watcher and the plugin installer.
#include "base/error.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
using nlohmann::json;

// Logbook: events and ticks do nothing, no drafts.
void atsOnEvent(const SessionPtr&, const std::string&, const std::string&, const std::string&,
                const std::optional<atsJob>&) {}
void atsAppsTick() {}
void atsXTick() {}
int64_t atsEventCount() { return 0; }
json atsDraftList() { return json::array(); }
std::pair<json, bool> atsTakeDraft(const std::string&) { return {json::object(), false}; }
std::string atsDraftPost(const std::string&, const std::string&, const std::string&) {
  throw Error("that draft isn't there any more");
}

// Phone apps: no screenshots, no music, ticks do nothing.
json atsShotsAll() { return json::array(); }
std::string atsShotPath(const std::string&) { throw Error("that screenshot isn't there any more"); }
void atsShotsTick() {}
std::vector<std::string> atsMusicFiles() { return {}; }
void atsXShareTick() {}
void atsXRadioTick() {}
void atsQueueTick() {}

// Phone requests and pushes.
std::pair<json, std::string> atsPhoneReq(const std::string&, const std::string&) {
  return {nullptr, "the truck phone isn't ready yet"};
}
json atsRunPhone(const std::string&, const json&) { throw Error("the truck phone isn't ready yet"); }
void atsPushTick() {}

// Plugin release and install.
json atsInstalledInfo(const std::vector<std::string>&, const atsSettings&) { return {{"installed", false}}; }
json atsUpdState() { return {{"state", "idle"}, {"latest", ""}, {"error", ""}, {"checked", 0}}; }
std::string atsFetchReleaseVersion() { throw Error("the plugin download isn't ready yet"); }
std::string atsInstallFromHub() { throw Error("the plugin download isn't ready yet"); }
void atsRemovePlugin() { throw Error("the plugin download isn't ready yet"); }
}  // namespace ov::ats
