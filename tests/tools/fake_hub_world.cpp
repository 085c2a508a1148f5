/*
 * Turns test data into JSON replies and registers them as scripts on a FakeHub, which does the
 * serving and recording. Calling a script function again replaces that route's answer.
 * ServerReports puts single queued orders in front of a standing reply and reads the reports back
 * from the hub's own record.
 */
#include "fake_hub_world.h"
namespace fakehub {
using nlohmann::json;
namespace {
constexpr const char* kReport = "/api/world/server/report";
}

void scriptWorldLive(FakeHub& hub, const WorldLive& live) {
  if (live.missing) return hub.on("GET", "/api/world/live", Reply::error(404, "not found"));
  json o = {{"open", live.open}, {"online", live.online}, {"cap", live.cap}};
  // Without a version the key is left out altogether, not sent as null.
  if (live.version) o["version"] = *live.version;
  if (!live.playMap.empty())
    o.update({{"playMap", live.playMap}, {"playMapTitle", live.playMapTitle}, {"playMapUrl", live.playMapUrl}});
  hub.on("GET", "/api/world/live", Reply::json(o));
}

void scriptWorldServers(FakeHub& hub, const json& servers) {
  hub.on("GET", "/api/world/servers", Reply::json({{"servers", servers}}));
}

// The explicit length 18 keeps the text after the embedded NUL; built from the literal alone, the
// string would end after 13 characters.
json awkwardServers() {
  return json::array({
      {{"id", "s1"}, {"name", "Tom \"&\" Jerry's <farm>\r\nline two"}, {"label", "Tab\there"}, {"map", "Riverbend"},
       {"version", "1.4"}, {"online", true}, {"players", 3}, {"capacity", 16},
       {"mods", {{{"name", "FS25_Plow"}, {"title", "Plow & <Co>"}, {"version", "1.0"}, {"author", "An\u0001na"}}}}},
      {{"id", "s2"}, {"name", std::string("Bell\x07 and NUL\0 end", 18)}, {"online", false}},
      {{"id", "s3"}, {"name", "Mods as text"}, {"mods", "none"}},
  });
}

void scriptWorldSlides(FakeHub& hub, const json& slides, int seconds, bool shuffle) {
  hub.on("GET", "/api/world/slides", Reply::json({{"slides", slides}, {"seconds", seconds}, {"shuffle", shuffle}}));
}

// Keeps a reference to the hub, which must outlive this object.
ServerReports::ServerReports(FakeHub& hub, std::string label) : hub_(hub), label_(std::move(label)) {
  hub_.on("POST", kReport, Reply::json(label_.empty() ? json::object() : json{{"label", label_}}));
}

void ServerReports::order(const std::string& cmd, const std::string& cmdId) {
  json o = {{"cmd", cmd}};
  // The queued reply stands in for the whole standing one, so the label is repeated here.
  if (!label_.empty()) o["label"] = label_;
  if (!cmdId.empty()) o["cmdId"] = cmdId;
  hub_.once("POST", kReport, Reply::json(o));
}

// Replaces only the standing reply; orders already queued are still answered first.
void ServerReports::redirectTo(const FakeHub& other) { hub_.on("POST", kReport, Reply::redirect(other.url() + kReport)); }

std::vector<Seen> ServerReports::seen() const { return hub_.requests("POST", kReport); }

std::vector<json> ServerReports::bodies(const std::string& field) const {
  std::vector<json> out;
  for (const auto& s : seen())
    if (field.empty() || s.json.contains(field)) out.push_back(s.json);
  return out;
}
}  // namespace fakehub
