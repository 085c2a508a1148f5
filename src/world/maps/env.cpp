// worldEnv: the Hub's facts of a World position, flattened for the mod.
#include <string>
#include <fmt/format.h>
#include "base/error.h"
#include "base/text.h"
#include "world/bus_handlers.h"
#include "world/maps/fuel_model.h"
#include "world/maps/relays.h"
#include "world/online/hub_call.h"
namespace ov::world {
namespace {
// "cut n" with every "|" first turned into a blank, so a part never adds a separator.
std::string envBarless(const json& obj, std::string_view key, size_t n) {
  // Bars are replaced before the cut, one character for one, so the limit applies to the text as
  // it is sent.
  std::string s = wsF(obj, key);
  for (char& ch : s)
    if (ch == '|') ch = ' ';
  return clip(s, n);
}
std::string envCut(const json& obj, std::string_view key, size_t n) { return clip(wsF(obj, key), n); }
// Gives null both for a missing key and for a value of another type, so callers drop that section
// with a plain if. The pointer leads into a and is good only while a lives unchanged.
const json* envObject(const json& a, std::string_view key) {
  auto it = a.find(key);
  return it != a.end() && it->is_object() ? &*it : nullptr;
}
const json* envList(const json& a, std::string_view key) {
  auto it = a.find(key);
  return it != a.end() && it->is_array() ? &*it : nullptr;
}
// A JSON null counts as absent, while 0, false and an empty string count as present.
bool envPresent(const json& obj, std::string_view key) {
  auto it = obj.find(key);
  return it != obj.end() && !it->is_null();
}
// Walks a list from its start: stops at the first element that is not an object or
// once `limit` elements were looked at.
template <class F>
void envEach(const json* list, size_t limit, F f) {
  // Null is what envList gives for a missing key or a value that is no array; it is walked like an
  // empty list.
  if (!list) return;
  size_t looked = 0;
  for (auto& e : *list) {
    if (looked++ >= limit || !e.is_object()) return;
    f(e);
  }
}
}  // namespace

// Empty parts keep their bar, because the reader can tell parts apart only by position: {"a", "",
// "c"} gives "a||c". The flag is needed instead of a test for empty output, since {"", "b"} must
// give "|b".
std::string barJoin(std::initializer_list<std::string> parts) {
  std::string out;
  bool first = true;
  for (auto& p : parts) {
    if (!first) out += '|';
    out += p;
    first = false;
  }
  return out;
}

// Zero and negative numbers are refused as well. The output may already be overwritten when this
// returns false: "-5" leaves -5 in it.
bool worldPosition(std::string_view text, double& out) {
  // parseDouble takes finite decimals only, so "inf", "NaN" and "1e400" are refused.
  return parseDouble(text, out) && out > 0;
}

// Fixed notation with three decimals never yields an exponent: 1234.5 becomes "1234.500". The
// first argument goes in unescaped, so it must be a plain path word.
std::string worldPositionPath(std::string_view what, double u, double v) {
  return fmt::format("/api/world/{}?u={:.3f}&v={:.3f}", what, u, v);
}

// Mode and price are added for every answer; the other sections appear only when their value has
// the expected type. List sections repeat one field name, once per element sent.
void envFields(const json& a, bridge::Response& reply) {
  reply.add("mode", envCut(a, "mode", 12));
  reply.add("price", wsF(a, "price"));
  // Only a JSON true adds this field; false, 1 or "true" leave it out.
  if (auto it = a.find("map"); it != a.end() && it->is_boolean() && it->get<bool>()) reply.add("map", "1");
  // The decoded object keeps its members sorted, so equal answers give equal replies.
  if (auto* sw = envObject(a, "sw"))
    for (auto& [k, v] : sw->items()) reply.add("sw_" + clip(k, 30), wsF(v));
  if (auto* w = envObject(a, "weather")) {
    reply.add("wx", barJoin({envBarless(*w, "kind", 10), envBarless(*w, "rain", 8), envBarless(*w, "snow", 8),
                             envBarless(*w, "tempC", 8), envBarless(*w, "cover", 8), envBarless(*w, "wet", 8),
                             envBarless(*w, "at", 14), envBarless(*w, "src", 60), envBarless(*w, "text", 60)}));
    // The wind direction alone does not bring this field, but its place is kept between the bars
    // once one of the other three is there.
    if (envPresent(*w, "vis") || envPresent(*w, "wind") || envPresent(*w, "aqi"))
      reply.add("wx2", barJoin({envBarless(*w, "vis", 10), envBarless(*w, "wind", 8), envBarless(*w, "windDir", 8),
                                envBarless(*w, "aqi", 6)}));
  }
  if (auto* r = envObject(a, "river")) reply.add("riv", barJoin({envCut(*r, "rise", 8), envBarless(*r, "name", 60)}));
  if (auto* work = envObject(a, "work")) {
    envEach(envList(*work, "spots"), 90, [&](const json& s) {
      std::string k = wsF(s, "k");
      // This return leaves only the lambda, so the walk goes on with the next spot. Skipped kinds
      // still use up the 90.
      if (k != "cone" && k != "bar") return;
      reply.add("wz", barJoin({k, envCut(s, "lon", 14), envCut(s, "lat", 14), envCut(s, "lon2", 14),
                               envCut(s, "lat2", 14)}));
    });
    std::string line = envBarless(*work, "line", 110);
    // A distance without a line of text is not sent.
    if (!line.empty()) reply.add("wzl", barJoin({line, envCut(*work, "dist", 8)}));
  }
  envEach(envList(a, "amtrak"), 8, [&](const json& t) {
    std::string out;
    // Every value is stripped of bars, so the ten parts are always divided by exactly nine.
    for (const char* k : {"num", "name", "lon", "lat", "lon2", "lat2", "v", "at", "hold", "vNext"})
      out += (std::string_view(k) == "num" ? "" : "|") + envBarless(t, k, 40);  // "num" leads
    reply.add("amtk", out);
  });
  envEach(envList(a, "peaks"), 12, [&](const json& p) {
    reply.add("pk", barJoin({envBarless(p, "name", 60), envCut(p, "ele", 8), envCut(p, "lon", 14), envCut(p, "lat", 14)}));
  });
  if (auto* l = envObject(a, "lake")) reply.add("lak", barJoin({envCut(*l, "drop", 8), envBarless(*l, "name", 60)}));
  if (auto* s = envObject(a, "snow")) reply.add("wx3", barJoin({envCut(*s, "depth", 8), envBarless(*s, "src", 6)}));
  envEach(envList(a, "fuel"), 16, [&](const json& f) {
    // Unlike "map", the canopy keeps its place in the field: anything but a JSON true is sent as
    // "0".
    auto c = f.find("canopy");
    bool canopy = c != f.end() && c->is_boolean() && c->get<bool>();
    reply.add("fuel", barJoin({wsF(f, "lon"), wsF(f, "lat"), wsF(f, "yaw"), canopy ? "1" : "0"}));
  });
}

void handleWorldEnv(const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                    const bridge::Request& req) {
  // Answered before any position is read, so this request needs neither u and v nor the Hub.
  if (req.Kind == "worldFuelModel") {
    fs::path p = wfModelReady(G);
    // The mod gets the path relative to the exchange folder with forward slashes,
    // "world/props/fuel2/fuel.i3d".
    reply.add("i3d", p.lexically_relative(shell::vornFolder(G)).generic_string());
    return;
  }
  if (req.Kind != "worldEnv") throw Error("unknown world request");
  double u = 0, v = 0;
  if (!worldPosition(req.get("u"), u) || !worldPosition(req.get("v"), v)) throw Error("bad position");
  HubAnswer a = worldHubCall("GET", worldPositionPath("env", u, v), std::nullopt, settings);
  // Tested ahead of the general refusal, so that a 404 gets its own message.
  if (a.status == 404) throw Error("Online World needs the latest website");
  if (a.status != 200) worldHubRefused(a);
  envFields(a.obj, reply);
}
}  // namespace ov::world
