/*
 * Answers the game mod's and the page's requests about shared tunes by checking them, passing them
 * to the Hub and flattening the JSON answer into named reply fields. handleTunes settles who is
 * asking, then picks the operation by "act"; input that fails a check throws before any Hub call.
 * A failure leaves the reply without fields, because fields are added only after the Hub's answer
 * has been read.
 */
#include "content/shared_tunes.h"
#include <cstddef>
#include <string>
#include <string_view>
#include <re2/re2.h>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "content/bus_handlers.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/social_records.h"
namespace ov::content {
namespace {
// Between 6 and 16 lowercase hex digits. Such an id has no character that needs escaping, which
// lets it go straight into a query.
bool tuneIdOk(std::string_view id) {
  static const RE2 re("^[0-9a-f]{6,16}$");
  return RE2::FullMatch(id, re);
}
bool tuneCodeOk(std::string_view code) {
  static const RE2 re("^UT1:[A-Za-z0-9_-]+$");
  // Length is tested first, in bytes and with the prefix included. The full match also refuses a
  // trailing newline.
  return code.size() <= kTuneCodeMax && RE2::FullMatch(code, re);
}
// An empty word stays empty and is sent as "sort="; an unknown one such as "best" becomes "new".
std::string tuneSortWord(const std::string& s) {
  return s.empty() || s == "new" || s == "top" || s == "mine" ? s : "new";
}
// Checked before the Hub is asked, so a bad id makes no call.
std::string tuneIdOf(const bridge::Request& req) {
  std::string id = req.get("id");
  if (!tuneIdOk(id)) throw Error("bad tune");
  return id;
}
}  // namespace

// Row 3 yields "t3_id", "t3_name" and so on, in this order. A field of the wrong kind throws
// midway with earlier fields already added, so callers pass a scratch reply.
void tuneFields(bridge::Response& reply, size_t index, const nlohmann::json& tune) {
  const nlohmann::json& t = hub::jRec(tune, "tunes");
  const std::string p = "t" + std::to_string(index) + "_";
  reply.add(p + "id", hub::jText(t, "id"));
  reply.add(p + "name", clip(hub::jText(t, "name"), 40));
  reply.add(p + "vehicle", clip(hub::jText(t, "vehicle"), 60));
  reply.add(p + "code", clip(hub::jText(t, "code"), 1500));
  reply.add(p + "author", clip(hub::jText(t, "authorName"), 40));
  reply.add(p + "likes", hub::jInt(t, "likes"));
  reply.add(p + "liked", hub::jTruth(t, "liked"));
  reply.add(p + "mine", hub::jTruth(t, "mine"));
}

void handleTunes(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string who = req.get("as");
  if (who.empty()) who = "host";
  // Runs before "act" is looked at, so a bad player key is reported first whatever the operation.
  const shell::Config c = hub::identCfg(who, req.get("asName"), req.get("asFarm"), settings);
  const std::string act = req.get("act");
  nlohmann::json r;
  if (act == "list") {
    // Clipped before escaping, so the cut can't split a percent sequence.
    const std::string vehicle = clip(req.get("vehicle"), 60);
    std::string q = "sort=" + http::queryEscape(tuneSortWord(req.get("sort")));
    if (!vehicle.empty()) q += "&vehicle=" + http::queryEscape(vehicle);
    hub::hubDo(c, "GET", "/api/tunes?" + q, hub::NoBody{}, &r);
    const nlohmann::json& list = hub::jList(r, "tunes");
    // Rows go into a scratch reply first, so a bad record adds no fields.
    bridge::Response rows;
    size_t n = 0;
    for (const auto& t : list) {
      // Records after the sixtieth are not read, so a bad one there does no harm.
      if (n == kTuneRows) break;
      tuneFields(rows, n++, t);
    }
    for (auto& f : rows.Fields) reply.Fields.push_back(std::move(f));
    reply.add("n", int64_t(n));
  } else if (act == "get") {
    const std::string id = tuneIdOf(req);
    hub::hubDo(c, "GET", "/api/tunes?id=" + id, hub::NoBody{}, &r);
    bridge::Response row;
    tuneFields(row, 0, hub::jObj(r, "tune"));
    for (auto& f : row.Fields) reply.Fields.push_back(std::move(f));
    reply.add("n", "1");
  } else if (act == "share") {
    const std::string code = req.get("code");
    if (!tuneCodeOk(code)) throw Error("that's not a tune code");
    nlohmann::json body = {{"name", clip(req.get("name"), 40)}, {"vehicle", clip(req.get("vehicle"), 60)}, {"code", code}};
    hub::hubDo(c, "POST", "/api/tunes", body, &r);
    reply.add("id", hub::jText(r, "id"));
  } else if (act == "like" || act == "delete" || act == "report") {
    const std::string id = tuneIdOf(req);
    // act is one of the three words tested above, so it can be part of the path.
    hub::hubDo(c, "POST", "/api/tunes/" + act, nlohmann::json{{"id", id}}, &r);
    reply.add("likes", hub::jInt(r, "likes"));
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::content
