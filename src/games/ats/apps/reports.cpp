/*
 * Turns the phone's fields into a JSON report and posts it to the Hub's /api/report. The three
 * entry points check their input first and throw the phone's text before the Hub is contacted,
 * then build the body with reportBody, which limits the lengths. A bug report also uploads its
 * screenshots beforehand and sends the ids it got, so a failed upload ends the report before it is
 * posted.
 */
#include "games/ats/apps/reports.h"
#include <set>
#include <string>
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/hub_call.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "games/beamng/api.h"
#include "shell/state.h"
#include "shell/version.h"
#include "games/ats/apps/screenshots.h"
#include "games/ats/settings.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// The match is exact, so "Post" is refused. "bug" and "suggestion" are not in the set: those two
// go out only through their own functions below.
const std::set<std::string>& reportKinds() {
  static const std::set<std::string> k = {"post", "comment", "reel", "user", "message", "atscb", "atshaul", "story", "group"};
  return k;
}

json reportBody(const std::string& kind, const std::string& target, const std::string& reason, const std::string& extra,
                const std::string& category) {
  // The ellipsis that clip adds counts towards the limit: a reason of 250 letters becomes 199
  // letters and the mark.
  return {{"kind", kind},
          {"target", clip(target, 64)},
          {"reason", clip(reason, 200)},
          {"extra", clip(extra, 300)},
          {"category", clip(category, 24)}};
}

// The id the Hub gives an uploaded screenshot ("" when it gives none).
std::string reportShotUpload(const fs::path& exchange, const std::string& name) {
  // Staging stays outside the try because its errors already carry their own text; only failures
  // of the Hub call go through atsXHubErr.
  std::string path = atsStageShot(exchange, name);
  hub::MultipartBody body = hub::uploadForm({}, {{"image", {{path, ""}}}});
  std::string raw;
  try {
    raw = atsXHubDo("POST", "/api/report/shot", body);
  } catch (const std::exception& e) {
    throw Error(atsXHubErr(e));
  }
  json r = raw.empty() ? json::object() : parseJSON(raw);
  std::string id;
  if (r.is_object()) readJSON(r, "shot", id);
  return id;
}
}  // namespace

json atsXReport(const std::vector<bridge::Field>& f) {
  std::string kind = atsArg(f, "kind"), target = atsArg(f, "target");
  if (!reportKinds().count(kind) || target.empty()) throw Error("what are you reporting?");
  std::string reason = trimSpace(atsArg(f, "reason"));
  if (reason.empty()) reason = "reported from the ATS phone";
  atsXHubJSON("POST", "/api/report", reportBody(kind, target, reason, atsArg(f, "extra"), atsArg(f, "category")));
  return {{"ok", true}};
}

json atsXBugReport(const std::vector<bridge::Field>& f) {
  std::string text = trimSpace(atsArg(f, "text"));
  // Counted after trimming, so " oops " has 4 bytes and is refused.
  if (text.size() < 5) throw Error("say a little about what went wrong");
  fs::path exchange;
  json ids = json::array();
  for (const auto& x : f) {
    // The limit counts ids received, not uploads tried, so a screenshot that got no id doesn't use
    // up one of the three places.
    if (x.name != "shots" || x.value.empty() || ids.size() >= 3) continue;
    if (exchange.empty()) exchange = beamng::beamEnv().exchange;
    if (std::string id = reportShotUpload(exchange, x.value); !id.empty()) ids.push_back(id);
  }
  std::string plugin, game;
  {
    // The lock covers only the copying of two strings and is released before the Hub is called.
    // With no game connected both stay empty.
    std::scoped_lock l(atsMu());
    if (const auto& s = atsState().current) {
      plugin = s->hello.plugin;
      game = s->hello.gameVer;
    }
  }
  std::string line = std::string("Vorn ") + shell::kVersion + ", plugin " + plugin + ", ATS " + game;
  json body = reportBody("bug", "ats", text, line, "bug");
  // Without ids the field is sent as null, not as an empty list.
  body["shots"] = ids.empty() ? json() : ids;
  atsXHubJSON("POST", "/api/report", body);
  shell::logf("ATS: bug report sent to the team");
  return {{"ok", true}, {"shots", ids.size()}};
}

json atsXSuggest(const std::vector<bridge::Field>& f) {
  std::string text = trimSpace(atsArg(f, "text"));
  if (text.size() < 5) throw Error("write your idea first");
  atsXHubJSON("POST", "/api/report", reportBody("suggestion", "ats", text, text, "suggestion"));
  return {{"ok", true}};
}
}  // namespace ov::ats
