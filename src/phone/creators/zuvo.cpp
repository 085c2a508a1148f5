/*
 * Serves the zuvo game's requests by passing them to the Hub as the acting player and flattening
 * the answers into reply fields. handleZUVO chooses by Kind: most kinds have a fixed route and a
 * decoder that turns the answer into fields, zuvoStart and zuvoRound share zuvoPlay, and zuvoApi
 * forwards to an endpoint named in the request. Values are checked before they enter an address or
 * body, and decoded fields are gathered before the reply is touched.
 */
#include "phone/creators/zuvo.h"
#include <optional>
#include <string>
#include <vector>
#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creators_common.h"
#include "phone/creators/zuvo_json.h"
#include "phone/creators/zuvo_profile.h"
namespace ov::phone {
namespace creators {
namespace {
// The name becomes part of the Hub path unescaped, so only 1 to 20 letters a to z pass; a slash,
// dot or question mark could lead to another route.
bool isZuvoEndpoint(std::string_view ep) {
  if (ep.empty() || ep.size() > 20) return false;
  for (char c : ep)
    if (c < 'a' || c > 'z') return false;
  return true;
}

std::string zuvoQueryValue(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // What is left has to be a number: get throws on null, a list or an object, and a fraction is
  // cut off.
  return formatInt(v.get<int64_t>());
}

// The raw answer decoded as any JSON value; an empty answer is none.
json zuvoAnswer(const std::string& path, const std::string& body) {
  if (body.empty()) return nullptr;
  std::string err;
  json v = parseJSON(body, &err);
  if (v.is_discarded()) throw Error("decode reply of " + path + ": " + err);
  return v;
}
// The number rule of the game's request fields: a whole number from 0 to 10,000,000.
std::optional<int64_t> zuvoNum(std::string_view s) {
  auto v = commerce::wholeNumber(s);
  // No value stands for both "not a whole number" and "out of range", so -1 and 10000001 look the
  // same to callers; each decides whether that is an error or the field is left out.
  if (!v || *v < 0 || *v > 10000000) return std::nullopt;
  return v;
}

// A strictly decoded record's fields, its decoding error worded as the Hub client's.
template <class Fields>
void zuvoRecord(bridge::Response& reply, const std::string& path, const json& answer, Fields fields) {
  // Collected apart from the reply, so a decoding error halfway leaves no partial record in it.
  std::vector<bridge::Field> f;
  try {
    f = fields(answer);
  } catch (const ZuvoRefusal&) {
    // A refusal keeps its own words instead of being presented as a decoding error.
    throw;
  } catch (const Error& e) {
    throw Error("decode reply of " + path + ": " + e.what());
  }
  for (auto& one : f) reply.Fields.push_back(std::move(one));
}
// Both kinds allow digits, commas and semicolons; events add capital letters and a ghost adds the
// minus sign. So "12,A;" passes only as events and "-3,4" only as a ghost. An empty trace passes.
bool zuvoTraceOK(const std::string& s, size_t max, bool events) {
  if (s.size() > max) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || c == ',' || c == ';' || (events ? (c >= 'A' && c <= 'Z') : c == '-');
    if (!ok) return false;
  }
  return true;
}

json zuvoStartBody(const bridge::Request& req) {
  json body = json::object();
  body["daily"] = commerce::flagOn(req.get("daily"));
  zuvoExtras(body, req);
  // A bad level is left out, not refused. Being written after the extras, a good one replaces any
  // level already in the body.
  if (auto level = zuvoNum(req.get("level"))) body["level"] = *level;
  std::string ghost = req.get("ghost");
  if (!ghost.empty()) {
    if (!isZuvoID(ghost)) throw Error("bad ghost");
    body["ghost"] = ghost;
  }
  return body;
}

json zuvoRoundBody(const bridge::Request& req) {
  json body = json::object();
  zuvoExtras(body, req);
  // Two kinds of report: one with a round id carries both traces, a skin and two numbers, and one
  // without carries five numbers and no traces.
  std::string round = req.get("round");
  std::vector<const char*> numbers;
  if (!round.empty()) {
    if (!isZuvoID(round)) throw Error("bad round");
    std::string events = req.get("events"), ghost = req.get("ghost");
    if (!zuvoTraceOK(events, 60000, true) || !zuvoTraceOK(ghost, 12000, false)) throw Error("bad round");
    body["round"] = round;
    body["events"] = events;
    body["ghost"] = ghost;
    body["skin"] = clip(req.get("skin"), 12);
    numbers = {"ms", "score"};
  } else {
    numbers = {"loads", "full", "spills", "ms", "score"};
  }
  // Every number of the chosen list is required, so a missing one refuses the report, unlike level
  // below.
  for (const char* k : numbers) {
    auto v = zuvoNum(req.get(k));
    if (!v) throw Error("bad round");
    body[k] = *v;
  }
  if (auto level = zuvoNum(req.get("level"))) body["level"] = *level;
  return body;
}

// Starting or reporting a round: the record's fields, then the answer's other keys.
void zuvoPlay(bridge::Response& reply, const shell::Config& acting, const bridge::Request& req) {
  // Anything but "zuvoStart" is treated as a round report, so the caller must let just these two
  // kinds in.
  bool start = req.Kind == "zuvoStart";
  std::string path = start ? "/api/zuvo/start" : "/api/zuvo/round";
  json body = start ? zuvoStartBody(req) : zuvoRoundBody(req);
  std::string raw = hub::hubDoRaw(acting, "POST", path, body);
  json answer = zuvoAnswer(path, raw);
  std::vector<bridge::Field> f;
  try {
    f = start ? zuvoStartFields(answer) : zuvoRoundFields(answer);
  } catch (const Error&) {
    // Details of the decoding error are dropped here; the phone gets one fixed sentence, unlike in
    // zuvoRecord.
    throw Error("bad answer from the server");
  }
  for (auto& one : f) reply.Fields.push_back(std::move(one));
  // These keys are taken out so that the flattening below doesn't add them again in its own form.
  for (const char* k : start ? std::vector<const char*>{"up"} : std::vector<const char*>{"newSkins", "chDone"})
    answer.erase(k);
  // Has to be taken once the record's fields are in the reply, so that the flattening can tell
  // them from the answer's other keys.
  auto sent = zuvoSent(reply);
  zuvoFlatten("", answer, reply, &sent);
}
}  // namespace

void handleZUVOApi(bridge::Response& reply, const shell::Config& acting, const bridge::Request& req) {
  std::string ep = req.get("ep");
  if (!isZuvoEndpoint(ep)) throw Error("bad request");
  json extras = json::object();
  zuvoExtras(extras, req);
  std::string path = "/api/zuvo/" + ep, raw;
  // Only the exact text "GET" reads; a missing or lower-case m is sent as POST, with the extras as
  // the body instead of the query.
  if (req.get("m") == "GET") {
    std::string query;
    for (auto it = extras.begin(); it != extras.end(); ++it) {
      // The first pair gets "?" and later ones "&", so without extras the path stays bare.
      query += query.empty() ? "?" : "&";
      query += http::queryEscape(it.key()) + "=" + http::queryEscape(zuvoQueryValue(it.value()));
    }
    raw = hub::hubDoRaw(acting, "GET", path + query);
  } else {
    raw = hub::hubDoRaw(acting, "POST", path, extras);
  }
  zuvoFlatten("", zuvoAnswer(path, raw), reply);
}
}  // namespace creators

void handleZUVO(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  shell::Config acting = creators::actingPlayer(settings, req);
  using namespace creators;
  if (req.Kind == "zuvoApi") return handleZUVOApi(reply, acting, req);
  json answer;
  if (req.Kind == "zuvoMe") {
    hub::hubDo(acting, "GET", "/api/zuvo/me", hub::NoBody{}, &answer);
    return zuvoRecord(reply, "/api/zuvo/me", answer, zuvoMeFields);
  }
  if (req.Kind == "zuvoUpgrade") {
    std::string kind = req.get("kind");
    if (!isZuvoID(kind)) throw Error("bad upgrade");
    hub::hubDo(acting, "POST", "/api/zuvo/upgrade", json{{"kind", kind}}, &answer);
    return zuvoRecord(reply, "/api/zuvo/upgrade", answer, zuvoUpgradeFields);
  }
  if (req.Kind == "zuvoBoard") {
    std::string period = req.get("period");
    // Other periods become "all", so one of three known words goes into the query and no escaping
    // is needed.
    if (period != "day" && period != "week") period = "all";
    bool daily = commerce::flagOn(req.get("daily"));
    std::string query;
    if (daily) query += "daily=1&";
    if (commerce::flagOn(req.get("friends"))) query += "friends=1&";
    // Zero is a valid number but sets no level filter, so it is left out of the query.
    if (auto level = zuvoNum(req.get("level")); level && *level > 0) query += "level=" + formatInt(*level) + "&";
    // Optional parts end in "&" and period comes last, so the pieces always join up: daily with
    // level 3 gives "daily=1&level=3&period=day".
    query += "period=" + period;
    hub::hubDo(acting, "GET", "/api/zuvo/board?" + query, hub::NoBody{}, &answer);
    return zuvoRecord(reply, "/api/zuvo/board", answer,
                      [&](const json& a) { return zuvoBoardFields(period, daily, a); });
  }
  if (req.Kind == "zuvoGhost") {
    auto level = zuvoNum(req.get("level"));
    // The level is required here, and 0 is accepted, unlike on the board, where a bad or zero
    // level just drops out.
    if (!level) throw Error("bad round");
    std::string who = req.get("who");
    if (who.empty()) who = "me";
    // who goes into the query unescaped, so this check must stay ahead of the request.
    if (!isZuvoID(who)) throw Error("bad ghost");
    hub::hubDo(acting, "GET", "/api/zuvo/ghost?level=" + formatInt(*level) + "&who=" + who, hub::NoBody{}, &answer);
    return zuvoRecord(reply, "/api/zuvo/ghost", answer, zuvoGhostFields);
  }
  if (req.Kind == "zuvoChallenge") {
    json body{{"action", req.get("action")}, {"kind", req.get("kind")}, {"id", req.get("id")}};
    // A level or goal that is no valid number is left out of the body without an error.
    for (const char* k : {"level", "goal"})
      if (auto v = zuvoNum(req.get(k))) body[k] = *v;
    for (const char* k : {"action", "kind", "id"}) {
      // get_ref gives a reference into body and throws if the value is no string; the three keys
      // were filled from request texts just above. Empty ones are let through to the Hub.
      const std::string& v = body[k].get_ref<const std::string&>();
      if (!v.empty() && !isZuvoID(v)) throw Error("bad challenge");
    }
    hub::hubDo(acting, "POST", "/api/zuvo/challenge", body);
    return;
  }
  if (req.Kind == "zuvoStart" || req.Kind == "zuvoRound") return zuvoPlay(reply, acting, req);
  throw Error("unknown request");
}
}  // namespace ov::phone
