/*
 * Turns the online World's bus requests into Hub calls and the Hub's JSON answers into reply
 * fields. handleWorldOnline picks the helper by the request's kind; the helper builds the body,
 * checks the status and adds the fields, and other refusals leave as exceptions through
 * worldHubRefused. Joining, leaving and the position report share one join record: a join fills
 * it, a leave switches it off, and a report answered 410 uses it to join again and repeat itself.
 */
#include "world/online/online_kinds.h"
#include <chrono>
#include <mutex>
#include <optional>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "world/bus_handlers.h"
#include "world/maps/relays.h"
#include "world/online/hub_call.h"
#include "world/online/movement.h"
#include "world/online/online_hooks.h"
#include "world/online/vox_state.h"
#include "world/tile/driver/set_prewarm.h"
namespace ov::world {
namespace {
constexpr auto kWonRejoinHold = std::chrono::seconds(30);
constexpr size_t kWonRulesMax = 120;
constexpr size_t kWonStatsListMax = 50;
constexpr const char* kWonNeedsSite = "Online World needs the latest website";

// What a later rejoin needs: the map of the last accepted join, whether that join still stands,
// and when a rejoin was last tried. mu guards all three and is held only to read or write them,
// not during a Hub call.
struct WonJoinRecord {
  std::mutex mu;
  std::string map;
  bool joined = false;
  std::optional<std::chrono::steady_clock::time_point> lastRejoin;
};
WonJoinRecord& wonRecord() {
  static WonJoinRecord r;
  return r;
}

// Null when the key is missing or holds another type, so callers skip that part of the answer. The
// pointer leads into a and is valid only as long as a lives unchanged.
const json* wonList(const json& a, std::string_view key) {
  auto it = a.find(key);
  return it != a.end() && it->is_array() ? &*it : nullptr;
}
const json* wonObject(const json& a, std::string_view key) {
  auto it = a.find(key);
  return it != a.end() && it->is_object() ? &*it : nullptr;
}
// A key with a JSON null counts as missing.
bool wonHas(const json& a, std::string_view key) {
  auto it = a.find(key);
  return it != a.end() && !it->is_null();
}
// Adds a field for each key in the order given; a key the answer lacks still gives its field, with
// empty text.
void wonAddEach(bridge::Response& reply, const json& a, std::initializer_list<const char*> keys) {
  for (const char* k : keys) reply.add(k, wsF(a, k));
}
void wonOut(bridge::Response& reply, std::string message) {
  reply.add("state", "out");
  reply.add("message", std::move(message));
}

void wonJoin(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  // Comes ahead of the Hub call, so it also runs for a join that is then refused.
  tile::wl3Prewarm();
  // The clipped name is both sent and stored, so a rejoin asks for the same map. The limit
  // includes the ellipsis: 130 letters become 119 and "…".
  std::string map = clip(req.get("map"), 120);
  HubAnswer a = worldHubCall("POST", "/api/world/join", json{{"map", map}, {"auto", req.get("auto") == "1"}}, settings);
  // A full World is a normal reply with the queue's numbers, not an error. The join record is left
  // as it was.
  if (a.status == 409) {
    reply.add("state", "full");
    wonAddEach(reply, a.obj, {"queue", "online", "cap"});
    reply.add("message", wsF(a.obj, "error"));
    return;
  }
  if (a.status != 200) worldHubRefused(a);
  {
    // Written only after a 200, so a refused join never becomes the map to rejoin.
    auto& r = wonRecord();
    std::lock_guard lk(r.mu);
    r.map = map;
    r.joined = true;
  }
  reply.add("state", "in");
  wonAddEach(reply, a.obj, {"online", "cap"});
  reply.add("motd", clip(wsF(a.obj, "motd"), 200));
  wonAddEach(reply, a.obj, {"chatAfter", "timeMode", "fixedHour", "weather", "now"});
  reply.add("playMap", clip(wsF(a.obj, "playMap"), 120));
  reply.add("playMapTitle", clip(wsF(a.obj, "playMapTitle"), 60));
  // Switches are passed on under whatever names the Hub gives them: {"a":true} becomes sw_a with
  // "true".
  if (auto* sw = wonObject(a.obj, "switches"))
    for (auto& [k, v] : sw->items()) reply.add("sw_" + k, wsF(v));
  // Entries that are not objects are dropped here. The name stands last, so a bar inside it cannot
  // shift the coordinates: "1|2|X|Y" still starts with lon and lat.
  if (auto* spawns = wonList(a.obj, "spawns"))
    for (const json& s : *spawns)
      if (s.is_object()) reply.add("spawn", barJoin({wsF(s, "lon"), wsF(s, "lat"), clip(wsF(s, "name"), 60)}));
}

void wonLeave(const shell::Config& settings) {
  {
    // Cleared before the call, so a position report answered 410 from here on does not join again,
    // even if the leave itself fails.
    auto& r = wonRecord();
    std::lock_guard lk(r.mu);
    r.joined = false;
  }
  // The status is not looked at, so a refused leave still gives an empty reply; a failed
  // connection does throw.
  worldHubCall("POST", "/api/world/leave", json::object(), settings);
}

void wonLive(bridge::Response& reply, const shell::Config& settings) {
  HubAnswer a = worldHubCall("GET", "/api/world/live", std::nullopt, settings);
  // Tested ahead of the general refusal: an answer without a version gives this message whatever
  // its status, and a 503 that has one gives the Hub's own error.
  if (a.status == 404 || !wonHas(a.obj, "version")) throw Error(kWonNeedsSite);
  if (a.status != 200) worldHubRefused(a);
  wonAddEach(reply, a.obj, {"open", "online", "cap", "queue", "full"});
}

json wonPosBody(const bridge::Request& req) {
  // While loading, only the flag and the chat position "after" go out; coordinates, vehicle, ts
  // and sus are left off even if the request has them.
  if (req.get("loading") == "1") return {{"loading", true}, {"after", onlineInteger(req.get("after"))}};
  json b = {{"u", onlineNumber(req.get("u"))},
            {"v", onlineNumber(req.get("v"))},
            {"y", onlineNumber(req.get("y"))},
            {"yaw", onlineNumber(req.get("yaw"))},
            {"spd", onlineNumber(req.get("spd"))},
            {"veh", clip(req.get("veh"), 48)},
            {"kind", clip(req.get("kind"), 16)},
            {"after", onlineInteger(req.get("after"))},
            {"nc", req.get("nc") == "1"},
            {"day", clip(req.get("day"), 10)}};
  // Limited in bytes, not characters, and without an ellipsis. 599 letters and a two-byte "é" make
  // 601 bytes; the cut splits the "é", and the 599 letters are sent.
  if (std::string vcfg = req.get("vcfg"); !vcfg.empty()) b["vcfg"] = wonCutBytesValid(vcfg, 600);
  if (std::string need = req.get("need"); !need.empty()) b["need"] = clip(need, 200);
  peerMvPosBody(b, req);
  return b;
}

// Writes the fields of an accepted report in a fixed order. Each list or object is optional, and
// one of the wrong type adds nothing, but the fields from wonAddEach are always there.
void wonPosFields(bridge::Response& reply, const json& a, const bridge::Request& req) {
  auto add = [&reply](std::string name, std::string value) { reply.add(std::move(name), std::move(value)); };
  reply.add("state", "in");
  wonAddEach(reply, a, {"online", "cap", "chatSeq", "muted"});
  if (auto* l = wonList(a, "notices"))
    for (const json& n : *l) reply.add("notice", clip(wsF(n), 240));
  if (auto* l = wonList(a, "players"))
    for (const json& p : *l) {
      // Kind and vehicle lose their bars because more parts follow them; the name is last and may
      // keep its own. An entry that is not an object gives a line of empty parts.
      reply.add("pl", barJoin({wsF(p, "id"), wsF(p, "u"), wsF(p, "v"), wsF(p, "y"), wsF(p, "yaw"), wsF(p, "spd"),
                               clip(wsFNoBars(p, "kind"), 16), clip(wsFNoBars(p, "veh"), 48),
                               clip(wsF(p, "name"), 40)}));
      // The player's "pv" and "pt" come straight after its "pl". A vr of "0" or none gives no
      // "pv".
      if (std::string vr = wsF(p, "vr"); !vr.empty() && vr != "0") reply.add("pv", wsF(p, "id") + "|" + vr);
      peerMvPosField(p, add);
    }
  if (auto* l = wonList(a, "cfgs"))
    for (const json& c : *l)
      reply.add("pc", barJoin({wsF(c, "id"), wsF(c, "vr"), wonCutBytesValid(wsF(c, "vcfg"), 600)}));
  if (auto* l = wonList(a, "all"))
    for (const json& p : *l)
      reply.add("all", barJoin({wsF(p, "id"), wsF(p, "u"), wsF(p, "v"), clip(wsF(p, "name"), 40)}));
  if (auto* o = wonObject(a, "odo"))
    reply.add("odo", barJoin({wsF(*o, "trip"), wsF(*o, "today"), wsF(*o, "life"), wsF(*o, "towns"), wsF(*o, "states")}));
  if (auto* w = wonObject(a, "where")) reply.add("where", worldWhereField(*w));
  // Gets the whole answer, and is called even when nothing in it concerns voice.
  voxOnPos(a, add, req);
  if (auto* rules = wonObject(a, "rules")) {
    reply.add("rrkey", clip(wsF(*rules, "key"), 80));
    reply.add("rrfee", clip(wsF(*rules, "fee"), 12));
    // At most the first 120 rules are passed on; of 130, the last ten are dropped.
    if (auto* l = wonList(*rules, "list"))
      for (size_t i = 0; i < l->size() && i < kWonRulesMax; i++) reply.add("rr", clip(wsF((*l)[i]), 2400));
  }
  if (auto* l = wonList(a, "chat"))
    for (const json& c : *l)
      reply.add("chat", barJoin({wsF(c, "id"), wsF(c, "ch"), wsF(c, "from"), wsF(c, "system"),
                                 clip(wsFNoBars(c, "name"), 40), clip(wsF(c, "text"), 240)}));
}

void wonPos(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  json body = wonPosBody(req);
  HubAnswer a = worldHubCall("POST", "/api/world/pos", body, settings);
  // The same body is sent again after a successful rejoin. There is one repeat at most: a second
  // 410 falls through to the switch and ends as "out".
  if (a.status == 410 && wonRejoinTry(settings)) a = worldHubCall("POST", "/api/world/pos", body, settings);
  switch (a.status) {
    case 200:
      wonPosFields(reply, a.obj, req);
      return;
    case 401:
      wonOut(reply, "Sign in to Ostrevane Vorn again");
      return;
    case 403:
    // Both statuses reply "out" with the Hub's own words. A 410 gets here when the rejoin was held
    // back, refused or not due, or when the repeated report got 410 again.
    case 410:
      wonOut(reply, wsF(a.obj, "error"));
      return;
    default:
      worldHubRefused(a);
  }
}

void wonRadio(bridge::Response& reply, const shell::Config& settings) {
  HubAnswer a = worldHubCall("GET", "/api/world/radio", std::nullopt, settings);
  if (a.status != 200) worldHubRefused(a);
  reply.add("on", wsF(a.obj, "on"));
  if (auto* l = wonList(a.obj, "stations"))
    for (const json& s : *l) {
      std::string stream;
      // Bars in the address become %7C, their percent-encoded form, because a space in their place
      // would change the address.
      for (char ch : wsF(s, "stream")) stream += ch == '|' ? std::string("%7C") : std::string(1, ch);
      reply.add("station", barJoin({wsF(s, "id"), wsF(s, "live"), wsF(s, "at"), wsF(s, "seconds"), stream,
                                    wsFNoBars(s, "genre"), wsFNoBars(s, "name"), wsFNoBars(s, "artist"),
                                    wsF(s, "title")}));
    }
}

void wonStats(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  // The day is clipped before it is escaped, so the limit counts characters and the escape
  // sequences stay whole.
  HubAnswer a =
      worldHubCall("GET", "/api/world/stats?day=" + http::queryEscape(clip(req.get("day"), 10)), std::nullopt, settings);
  if (a.status == 404) throw Error(kWonNeedsSite);
  if (a.status != 200) worldHubRefused(a);
  wonAddEach(reply, a.obj, {"lifeM", "dayM", "tripM", "townCount", "stateCount", "minutes"});
  for (const char* key : {"towns", "states"})
    if (auto* l = wonList(a.obj, key))
      for (size_t i = 0; i < l->size() && i < kWonStatsListMax; i++)
        reply.add(key == std::string_view("towns") ? "town" : "state", clip(wsF((*l)[i]), 120));
  if (auto* w = wonObject(a.obj, "where")) reply.add("where", worldWhereField(*w));
}

void wonPlaces(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string path = "/api/world/places?q=" + http::queryEscape(req.get("q"));
  std::string lon = req.get("lon"), lat = req.get("lat");
  // Sent only as a pair; a lon without a lat is left off the query.
  if (!lon.empty() && !lat.empty()) path += "&lon=" + http::queryEscape(lon) + "&lat=" + http::queryEscape(lat);
  HubAnswer a = worldHubCall("GET", path, std::nullopt, settings);
  if (a.status != 200) worldHubRefused(a);
  if (auto* l = wonList(a.obj, "places"))
    for (const json& p : *l)
      reply.add("place", barJoin({wsF(p, "kind"), wsF(p, "lon"), wsF(p, "lat"), clip(wsF(p, "name"), 60)}));
}
}  // namespace

std::string wonCutBytesValid(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  std::string_view head = s.substr(0, maxBytes);
  std::string out;
  out.reserve(head.size());
  for (size_t i = 0; i < head.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(head, i, cp);
    // A character split by the cut no longer decodes and is dropped with the other invalid bytes,
    // so the result can be shorter than maxBytes.
    if (cp != kBadRune) out.append(head.substr(i, n));
    i += n;
  }
  return out;
}

bool wonRejoinTry(const shell::Config& settings) {
  std::string map;
  {
    auto& r = wonRecord();
    std::lock_guard lk(r.mu);
    // Without a standing join there is nothing to repeat, and the hold time is not touched.
    if (!r.joined) return false;
    auto now = onlineHooks().now();
    if (r.lastRejoin && now - *r.lastRejoin < kWonRejoinHold) return false;
    // Stamped under the lock before the call, so failed tries count and two reports at once cannot
    // both rejoin. A try exactly 30 s after the last one is allowed.
    r.lastRejoin = now;
    map = r.map;
  }
  try {
    // Uses the copied map, so the lock is free during the call. Any failure becomes false, and the
    // caller then answers with the 410 it already has.
    return worldHubCall("POST", "/api/world/join", json{{"map", map}, {"auto", false}}, settings).status == 200;
  } catch (const std::exception&) {
    return false;
  }
}

void resetWorldJoin() {
  auto& r = wonRecord();
  std::lock_guard lk(r.mu);
  r.map.clear();
  r.joined = false;
  r.lastRejoin.reset();
}

// Throws for a kind it does not know, before any Hub call. Chat and leave add no fields, so their
// success is an empty reply.
void handleWorldOnline(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  const std::string& k = req.Kind;
  if (k == "worldPos") {
    wonPos(reply, settings, req);
  } else if (k == "worldJoin") {
    wonJoin(reply, settings, req);
  } else if (k == "worldLeave") {
    wonLeave(settings);
  } else if (k == "worldLive") {
    wonLive(reply, settings);
  } else if (k == "worldChat") {
    HubAnswer a =
        worldHubCall("POST", "/api/world/chat", json{{"ch", req.get("ch")}, {"text", clip(req.get("text"), 240)}}, settings);
    if (a.status != 200) worldHubRefused(a);
  } else if (k == "worldRadio") {
    wonRadio(reply, settings);
  } else if (k == "worldStats") {
    wonStats(reply, settings, req);
  } else if (k == "worldPlaces") {
    wonPlaces(reply, settings, req);
  } else if (k == "worldReport") {
    HubAnswer a = worldHubCall("POST", "/api/world/report",
                               json{{"who", req.get("who")}, {"note", clip(req.get("note"), 300)}}, settings);
    if (a.status != 200) worldHubRefused(a);
    reply.add("message", wsF(a.obj, "msg"));
  } else {
    throw Error("unknown world request");
  }
}
}  // namespace ov::world
