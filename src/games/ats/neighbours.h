// Operations of the truck-game logbook and phone apps that the connector calls, and
// the connector's own units that answer phone requests, pushes and the plugin install.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "games/ats/session.h"
#include "games/ats/settings.h"
namespace ov::ats {
// What an owner of phone kinds answers: handled false leaves the kind to others. The
// record's keys go to the phone in the order it holds them (sorted for one made as json).
struct atsKindAnswer {
  nlohmann::ordered_json data;
  std::string error;
  bool handled = false;
};

// Logbook.
void atsOnEvent(const SessionPtr& s, const std::string& game, const std::string& kind, const std::string& data,
                const std::optional<atsJob>& job);
void atsAppsTick();
void atsXTick();
int64_t atsEventCount();
nlohmann::json atsDraftList();
std::pair<nlohmann::json, bool> atsTakeDraft(const std::string& id);
std::string atsDraftPost(const std::string& id, const std::string& text, const std::string& audience);  // throws
nlohmann::json atsTripCard(const atsTele& t, const atsGame& row, Steady::time_point now);
std::string atsCommas(int64_t n);
atsKindAnswer atsAppsReq(const std::string& kind, const std::vector<bridge::Field>& fields);
// Offered each new incoming chat message; decides by itself and returns at once, true
// when it started a reply.
bool atsAutoReply(const std::string& senderID, const std::string& chatID);
// Registration of the extra phone kinds, in this order, before the pipe server runs.
void atsLogbookReg();
void atsPhoneAppsReg();
void atsMediaAppsReg();

// Phone apps.
// The truck phone's Hub call: the accepted reply as one object (a list under "list",
// nothing as {}); throws the phone's text.
nlohmann::json atsXHubJSON(const std::string& method, const std::string& path, const hub::Body& body = hub::NoBody{});
nlohmann::json atsShotsAll();
std::string atsShotPath(const std::string& name);  // throws with the phone's text
void atsShotsTick();
// The game music folder and its audio files (sorted full paths).
std::pair<std::string, std::vector<std::string>> atsMusicFiles();
const std::string& atsMusicToken();
void atsXShareTick();
void atsXRadioTick();
void atsQueueTick();
nlohmann::json atsBrambReq(const std::vector<bridge::Field>& fields);  // throws
nlohmann::json atsShotsForPhone(int n);
std::string atsStageShot(const fs::path& exchange, const std::string& name);  // throws
// The dating-chat app's embedded profile photo (JPEG bytes); throws "bad picture" for a
// name with a slash, backslash, dot or colon, else the reading error.
std::string atsBrambPhoto(const std::string& name);

// Bus files, pictures and media for the phone (each throws with the phone's text).
nlohmann::json atsPic(const fs::path& exchange, const std::string& rel, int width);
nlohmann::json atsData(const fs::path& exchange, const std::string& name);
nlohmann::json atsMedia(const fs::path& exchange);

// Extra kinds registered by other units.
atsKindAnswer atsMoreReq(const std::string& kind, const std::vector<bridge::Field>& fields);
std::vector<std::string> atsMoreKinds();

// Phone requests of the plugin: (data, error); atsRunPhone throws the error.
std::pair<nlohmann::ordered_json, std::string> atsPhoneReq(const std::string& kind, const std::string& args);
nlohmann::json atsRunPhone(const std::string& kind, const nlohmann::json& fields);  // throws
void atsPushTick();

// Plugin release and install.
nlohmann::json atsInstalledInfo(const std::vector<std::string>& dirs, const atsSettings& s);
nlohmann::json atsUpdState();
std::string atsFetchReleaseVersion();  // throws with the check's text
std::string atsInstallFromHub();       // throws with the install's text
void atsRemovePlugin();                // throws
}  // namespace ov::ats
