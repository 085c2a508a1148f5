/*
 * Turns the truck phone's community kinds into Hub requests. The table in commKinds pairs a kind
 * with its call limit and a function that builds the path or body from the request fields, and
 * atsCommunityReg hands each entry to atsMoreReg. A request then runs through atsMoreAnswer into
 * that function, and on through commGet or commPost to the Hub. The follow view also mixes in a
 * local setting, and a few kinds go straight to functions declared in neighbouring headers.
 */
#include "games/ats/apps/community.h"
#include <functional>
#include <map>
#include <string>
#include "base/http.h"
#include "base/text.h"
#include "games/ats/apps/boards.h"
#include "games/ats/hub_call.h"
#include "games/ats/apps/photo_post.h"
#include "games/ats/apps/prefs.h"
#include "games/ats/apps/reports.h"
#include "games/ats/apps/sharing.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
namespace ov::ats {
using nlohmann::json;
namespace {
using CommFields = std::vector<bridge::Field>;

// The limit counts the ellipsis that marks a cut: with 12, "abcdefghij klmnopqrs" becomes
// "abcdefghij " plus the ellipsis.
std::string commArg(const CommFields& f, const char* name, size_t n) { return clip(atsArg(f, name), n); }
std::string commEsc(const CommFields& f, const char* name, size_t n) {
  // Clipping comes before escaping, so a cut can't land inside a percent sequence and the limit
  // applies to the text as typed.
  return http::queryEscape(commArg(f, name, n));
}
// path, or path + "?id=" + the id when one is given.
std::string commWithID(const std::string& path, const CommFields& f) {
  std::string id = commArg(f, "id", 40);
  return id.empty() ? path : path + "?id=" + http::queryEscape(id);
}
// The fields as a body of texts, every key present ("" when missing).
json commBody(const CommFields& f, std::initializer_list<const char*> keys, size_t n) {
  json b = json::object();
  // A key stays in the body even when its field is missing, so a bare "take" on a haul still sends
  // cargo, from, to, note and game as "".
  for (const char* k : keys) b[k] = commArg(f, k, n);
  return b;
}

json commGet(const std::string& path) { return atsXHubJSON("GET", path); }
json commPost(const std::string& path, const json& body) { return atsXHubJSON("POST", path, body); }

// Reads the switch when "on" is missing or empty and sets it otherwise. A word such as "no"
// therefore posts false, and is not taken as a request to read.
json commMentor(const CommFields& f) {
  std::string on = atsArg(f, "on");
  if (on.empty()) return commGet("/api/ats/mentor");
  return commPost("/api/ats/mentor", json{{"on", atsTruthy(on)}});
}

json commFollow() {
  json r = commGet("/api/ats/follow");
  // The Hub's reply doesn't carry this PC's own choice, so it is added from the local settings. A
  // failed Hub call throws before this line, and the answer is then the error alone.
  r["sharing"] = atsMoreCfgLoad().shareMap;
  return r;
}

// Kind name to calls per minute and builder. The map is static because the registered handlers
// keep references to its functions long after registration has returned.
const std::map<std::string, std::pair<int, std::function<json(const CommFields&)>>>& commKinds() {
  static const std::map<std::string, std::pair<int, std::function<json(const CommFields&)>>> kinds = {
      {"atsCb", {60, [](const CommFields& f) { return commGet("/api/ats/cb?room=" + commEsc(f, "room", 12)); }}},
      {"atsCbSay",
       {20,
        [](const CommFields& f) {
          return commPost("/api/ats/cb", json{{"room", commArg(f, "room", 12)}, {"text", commArg(f, "text", 200)}});
        }}},
      {"atsLeaders",
       {30,
        [](const CommFields& f) {
          // Empty values are left out of the query, and the final true keeps the "?" even when
          // nothing remains: no fields give "/api/ats/board?".
          return commGet(atsXQueryPath("/api/ats/board", {{"kind", commArg(f, "kind", 60)},
                                                          {"period", commArg(f, "period", 60)},
                                                          {"scope", commArg(f, "scope", 60)}},
                                       true));
        }}},
      {"atsStats", {30, [](const CommFields& f) { return commGet(commWithID("/api/ats/stats", f)); }}},
      {"atsHauls", {30, [](const CommFields& f) { return commGet("/api/ats/hauls?scope=" + commEsc(f, "scope", 10)); }}},
      {"atsHaulAct",
       {20,
        [](const CommFields& f) {
          return commPost("/api/ats/hauls", commBody(f, {"action", "id", "cargo", "from", "to", "note", "game"}, 300));
        }}},
      {"atsKudos", {30, [](const CommFields& f) { return commGet(commWithID("/api/ats/kudos", f)); }}},
      {"atsKudosGive",
       {10,
        [](const CommFields& f) {
          return commPost("/api/ats/kudos", json{{"to", commArg(f, "to", 40)}, {"why", commArg(f, "why", 120)}});
        }}},
      {"atsMentor", {20, commMentor}},
      {"atsRoad", {20, [](const CommFields&) { return commGet("/api/ats/road"); }}},
      {"atsFollow", {30, [](const CommFields&) { return commFollow(); }}},
      {"atsLists",
       {30,
        [](const CommFields& f) {
          return commGet(
              atsXQueryPath("/api/ats/lists", {{"id", commArg(f, "id", 40)}, {"list", commArg(f, "list", 40)}}, true));
        }}},
      {"atsListAct",
       {30,
        [](const CommFields& f) {
          return commPost("/api/ats/lists", commBody(f, {"action", "list", "name", "kind", "post"}, 60));
        }}},
  };
  return kinds;
}
}  // namespace

void atsCommunityReg() {
  for (const auto& [kind, entry] : commKinds()) {
    // Capturing this by reference is sound only because it points into the static map; a copy
    // local to the loop would dangle once the loop moved on.
    const auto& fn = entry.second;
    atsMoreReg(kind, entry.first, [&fn](const CommFields& f) { return atsMoreAnswer([&] { return fn(f); }); });
  }
  // These kinds aren't in the table because their work is done by functions from other headers;
  // they get the same atsMoreAnswer wrapping, which turns a thrown error into the answer's error
  // text.
  atsMoreReg("atsBoard", 60, [](const CommFields& f) { return atsMoreAnswer([&] { return atsXBoard(f); }); });
  atsMoreReg("atsBoardPost", 10, [](const CommFields& f) { return atsMoreAnswer([&] { return atsXBoardPost(f); }); });
  atsMoreReg("atsPhotoPost", 10, [](const CommFields& f) { return atsMoreAnswer([&] { return atsXPhotoPost(f); }); });
  atsMoreReg("atsSuggest", 4, [](const CommFields& f) { return atsMoreAnswer([&] { return atsXSuggest(f); }); });
  atsMoreReg("atsPrefs", 20, [](const CommFields& f) { return atsMoreAnswer([&] { return atsXPrefs(f); }); });
  atsMoreReg("atsMoreCfg", 30, [](const CommFields& f) { return atsMoreAnswer([&] { return atsXMoreCfg(f); }); });
}
}  // namespace ov::ats
