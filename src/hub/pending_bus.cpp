// Neutral behaviour of the bus operations of the Hub client until the feature lands:
// a kind without its handler fails as an unknown request does.
#include "hub/bus_handlers.h"
#include "hub/hub_request.h"
#include "base/error.h"
#include "base/text.h"
namespace ov::hub {
namespace {
[[noreturn]] void unknownKind(const bridge::Request& req) { throw Error("unknown request " + goQuote(req.Kind)); }
}  // namespace

void handleAppCtlOp(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
void handleOpenHubPage(bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
void handleSupCredits(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
std::string hubURL(const shell::Config& c) {
  std::string s = trimSpace(c.HubURL);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}
HubStatus& hubStatusRecord() {
  static HubStatus s;
  return s;
}
bool hubFeature(std::string_view name) {
  auto& s = hubStatusRecord();
  std::scoped_lock l(s.mu);
  if (!s.error.empty() || s.lastSync == std::chrono::system_clock::time_point{}) return false;
  auto it = s.features.find(std::string(name));
  return it != s.features.end() && it->second;
}
bool hubFeatureRaw(std::string_view name) {
  auto& s = hubStatusRecord();
  std::scoped_lock l(s.mu);
  auto it = s.features.find(std::string(name));
  return it != s.features.end() && it->second;
}
void handleHub(const fs::path&, bridge::Response&, const shell::Config&, const bridge::Request& req) { unknownKind(req); }
void pokeRun(const std::string&) {}  // no Hub loop yet
void pokeOtherRuns(const std::string&) {}  // no runs yet
}  // namespace ov::hub
