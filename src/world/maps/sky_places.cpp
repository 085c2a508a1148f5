// worldSkyPlaces: the sky places near a World position, relayed from the Hub.
#include <string>
#include "base/error.h"
#include "base/text.h"
#include "world/bus_handlers.h"
#include "world/maps/relays.h"
#include "world/online/hub_call.h"
namespace ov::world {
namespace {
// Counts entries looked at, so places skipped for an empty kind use it up as well.
constexpr size_t kSkyPlacesLooked = 400;
}

void skyFields(const json& a, bridge::Response& reply) {
  reply.add("src", clip(wsF(a, "src"), 80));
  auto it = a.find("places");
  if (it == a.end() || !it->is_array()) return;
  size_t looked = 0;
  for (auto& p : *it) {
    // An entry that isn't an object ends the whole walk; the places already added stay in the
    // reply.
    if (looked++ >= kSkyPlacesLooked || !p.is_object()) return;
    // The cut comes before the bars are removed, so a kind with bars can end up shorter than 12.
    std::string kind = clip(wsF(p, "k"), 12), clean;
    for (char ch : kind)
      if (ch != '|') clean += ch;
    if (clean.empty()) continue;
    reply.add("p", clean + "|" + wsF(p, "lon") + "|" + wsF(p, "lat") + "|" + wsF(p, "r") + "|" + wsF(p, "h"));
  }
}

void handleWorldSkyPlaces(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  double u = 0, v = 0;
  if (!worldPosition(req.get("u"), u) || !worldPosition(req.get("v"), v)) throw Error("bad position");
  HubAnswer a = worldHubCall("GET", worldPositionPath("skyplaces", u, v), std::nullopt, settings);
  if (a.status == 404) throw Error("Online World needs the latest website");
  // worldHubRefused throws with the Hub's error text or the status number, so skyFields sees only
  // 200 answers.
  if (a.status != 200) worldHubRefused(a);
  skyFields(a.obj, reply);
}
}  // namespace ov::world
