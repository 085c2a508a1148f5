// The World's navigation: home, saved place, places near a position and routes,
// relayed to the Hub.
#include <map>
#include <string>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "world/bus_handlers.h"
#include "world/maps/relays.h"
#include "world/online/hub_call.h"
namespace ov::world {
namespace {
// Route points per "pts" field; a longer route is spread over several fields of that name, in
// order.
constexpr size_t kNavPointsPerField = 150;

// A Hub name as one part: cut to 80 characters, bars turned into "/".
std::string wnText(const json& obj, std::string_view key) {
  // A bar inside a name would look like the border between two parts of the joined field and shift
  // the parts after it.
  std::string s = clip(wsF(obj, key), 80);
  for (char& ch : s)
    if (ch == '|') ch = '/';
  return s;
}
// The pointer leads into the given answer and is valid only as long as that lives. A missing key
// or a value of another type gives nullptr, and the callers then leave the field out.
const json* navObject(const json& a, std::string_view key) {
  auto it = a.find(key);
  return it != a.end() && it->is_object() ? &*it : nullptr;
}
const json* navList(const json& a, std::string_view key) {
  auto it = a.find(key);
  return it != a.end() && it->is_array() ? &*it : nullptr;
}
// A request number for a body: unparsable (or not finite) text counts as 0.
double navNumber(const bridge::Request& req, std::string_view name) {
  double v = 0;
  return parseDouble(req.get(name), v) ? v : 0;
}
void navHome(const json& a, bridge::Response& reply) {
  if (auto* h = navObject(a, "home")) reply.add("home", barJoin({wsF(*h, "lon"), wsF(*h, "lat"), wnText(*h, "name")}));
}
void navSave(const json& a, bridge::Response& reply) {
  if (auto* s = navObject(a, "save"))
    reply.add("save", barJoin({wsF(*s, "lon"), wsF(*s, "lat"), wnText(*s, "kind"), wnText(*s, "name")}));
}
// The shared body of the home and save requests. Only the exact text "1" sets clear; a missing lon
// or lat is sent as 0.
json navPlaceBody(const bridge::Request& req) {
  return {{"lon", navNumber(req, "lon")},
          {"lat", navNumber(req, "lat")},
          {"name", clip(req.get("name"), 60)},
          {"clear", req.get("clear") == "1"}};
}
}  // namespace

// Turns the Hub's answer into reply fields. The order of the parts in a joined field is fixed, and
// entries of the wrong shape are skipped while the others still go out. A kind not listed here
// adds nothing.
void navFields(std::string_view kind, const json& a, bridge::Response& reply) {
  if (kind == "worldNavMe") {
    reply.add("off", wsF(a, "off"));
    navHome(a, reply);
    navSave(a, reply);
  } else if (kind == "worldNavHome") {
    navHome(a, reply);
  } else if (kind == "worldNavSave") {
    navSave(a, reply);
  } else if (kind == "worldNavNear") {
    if (auto* places = navList(a, "places"))
      for (auto& p : *places) {
        if (!p.is_object()) continue;
        auto go = p.find("go");
        // Only a JSON true counts; 1 or "true" gives "0". The type is tested first because
        // get<bool> throws on other types.
        bool yes = go != p.end() && go->is_boolean() && go->get<bool>();
        reply.add("place", barJoin({wnText(p, "kind"), wsF(p, "lon"), wsF(p, "lat"), wsF(p, "dist"), yes ? "1" : "0",
                                    wnText(p, "sub"), wnText(p, "name")}));
      }
  } else if (kind == "worldNavRoute") {
    reply.add("dist", wsF(a, "dist"));
    reply.add("secs", wsF(a, "secs"));
    if (auto* pts = navList(a, "pts")) {
      // Collects points as "a,b;c,d" and sends a field whenever 150 are together. With 301 valid
      // points the fields hold 150, 150 and 1.
      std::string run;
      size_t n = 0;
      for (auto& p : *pts) {
        // Skipped points are not counted, so a full field always holds 150 usable pairs.
        if (!p.is_array() || p.size() != 2) continue;
        if (n) run += ';';
        run += wsF(p[0]) + "," + wsF(p[1]);
        if (++n == kNavPointsPerField) {
          reply.add("pts", std::move(run));
          // The string was moved from, so its content is unspecified until cleared. Setting n to 0
          // also keeps the next run from starting with ";".
          run.clear();
          n = 0;
        }
      }
      // Sends the rest; after exactly 300 points n is 0 and no empty third field follows.
      if (n) reply.add("pts", std::move(run));
    }
    if (auto* steps = navList(a, "steps"))
      for (auto& s : *steps) {
        if (!s.is_object()) continue;
        reply.add("step", barJoin({wsF(s, "i"), wnText(s, "t"), wnText(s, "m"), wsF(s, "d"), wnText(s, "exit"),
                                   wnText(s, "name"), wnText(s, "toward")}));
      }
  }
}

// Builds path and body by kind, asks the Hub, and passes any status but 200 to worldHubRefused
// before the fields are made. The body stays empty for the two GET kinds.
void handleWorldNav(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string method = "GET", path;
  std::optional<json> body;
  const std::string& k = req.Kind;
  if (k == "worldNavMe") {
    path = "/api/world/nav/me";
  } else if (k == "worldNavHome" || k == "worldNavSave") {
    method = "POST";
    path = k == "worldNavHome" ? "/api/world/nav/home" : "/api/world/nav/save";
    body = navPlaceBody(req);
  } else if (k == "worldNavNear") {
    // Form encoding: parameters sorted by name, blanks as "+".
    std::map<std::string, std::string> q{{"u", req.get("u")}, {"v", req.get("v")}};
    // u and v are sent even when empty, q and kind only when given. With u=1, v=2 and q "a b" the
    // map's order gives q=a+b&u=1&v=2.
    if (auto s = req.get("q"); !s.empty()) q["q"] = clip(s, 60);
    if (auto s = req.get("kind"); !s.empty()) q["kind"] = clip(s, 60);
    path = "/api/world/nav/near?";
    bool first = true;
    for (auto& [name, value] : q) {
      if (!first) path += '&';
      path += name + "=" + http::queryEscape(value);
      first = false;
    }
  } else if (k == "worldNavRoute") {
    method = "POST";
    path = "/api/world/nav/route";
    body = json{{"fu", navNumber(req, "fu")}, {"fv", navNumber(req, "fv")}, {"tu", navNumber(req, "tu")},
                {"tv", navNumber(req, "tv")}, {"name", clip(req.get("name"), 60)}};
  } else {
    // Thrown before any call, so an unknown kind never reaches the Hub.
    throw Error("unknown request " + k);
  }
  HubAnswer a = worldHubCall(method, path, body, settings);
  if (a.status != 200) worldHubRefused(a);
  navFields(k, a.obj, reply);
}
}  // namespace ov::world
