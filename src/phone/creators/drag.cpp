/*
 * Serves the drag leaderboards: a list request becomes a Hub query whose runs are flattened into
 * numbered rows, and a submit request becomes a checked JSON body whose answer gives rank and
 * best. The distance is checked before either branch, since both need it. Input is checked before
 * the Hub is called, and reply fields are added only after the call returns.
 */
#include "phone/creators/drag.h"
#include <optional>
#include <string>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creators_common.h"
namespace ov::phone {
namespace creators {
namespace {
constexpr size_t kDragRuns = 50, kDragNameChars = 40, kDragVehicleChars = 60, kDragCodeChars = 1500;
constexpr size_t kDragCodeBytes = 1400;

// A time or speed of a run: empty is 0, anything else must be a finite number.
std::optional<double> dragRunNumber(std::string_view s) {
  std::string t = trimSpace(s);
  double v = 0;
  // Blank input skips the parser and leaves v at 0, while text that doesn't parse gives nullopt,
  // so callers can tell "not given" from "not a number".
  if (!t.empty() && !parseDouble(t, v)) return std::nullopt;
  return v;
}

json dragSubmitBody(const std::string& dist, const bridge::Request& req) {
  json body{{"dist", dist}};
  for (const char* k : {"et", "trap", "rt", "ft60"}) {
    auto v = dragRunNumber(req.get(k));
    if (!v) throw Error("bad run");
    body[k] = *v;
  }
  // A blank et has become 0 by now and is refused here, whereas trap, rt and ft60 may stay 0. The
  // negated test would refuse a NaN as well.
  if (!(body["et"].get<double>() > 0)) throw Error("bad run");
  std::string code = req.get("code");
  body["vehicle"] = clip(req.get("vehicle"), kDragVehicleChars);
  // Only "1" counts as yes; "true" is sent as false.
  body["pro"] = req.get("pro") == "1";
  // A malformed setup code doesn't cost the player the run, which is sent with an empty code
  // instead.
  body["code"] = isDragSetupCode(code) ? code : std::string();
  return body;
}
}  // namespace

bool isDragDistance(std::string_view s) {
  return s == "eighth" || s == "ft1000" || s == "quarter" || s == "half" || s == "mile";
}

bool isDragSetupCode(std::string_view s) {
  constexpr std::string_view head = "UT1:";
  // A bare "UT1:" is refused by the <= test. The byte limit includes the head, leaving 1396
  // characters after it.
  if (s.size() > kDragCodeBytes || s.size() <= head.size() || s.substr(0, head.size()) != head) return false;
  for (char c : s.substr(head.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
      return false;
  return true;
}

std::vector<bridge::Field> dragRunFields(const json& answer) {
  using namespace commerce;
  std::vector<bridge::Field> f;
  size_t n = 0;
  for (const auto& r : jList(answer, "runs")) {
    if (n >= kDragRuns) break;
    std::string p = "r" + std::to_string(n++) + "_";
    f.push_back({p + "name", clip(jText(r, "name"), kDragNameChars)});
    f.push_back({p + "vehicle", clip(jText(r, "vehicle"), kDragVehicleChars)});
    // Numbers go out as fixed-point text: an et of 9.87654 becomes "9.877", and a trap of 150.26
    // becomes "150.3".
    f.push_back({p + "et", formatFixed(jNum(r, "et"), 3)});
    f.push_back({p + "trap", formatFixed(jNum(r, "trap"), 1)});
    f.push_back({p + "rt", formatFixed(jNum(r, "rt"), 3)});
    f.push_back(bridge::fB(p + "pro", jBool(r, "pro")));
    // This limit lies above the 1400 bytes allowed on submit, so a code that passed that check is
    // never shortened, which would spoil it.
    f.push_back({p + "code", clip(jText(r, "code"), kDragCodeChars)});
    f.push_back(bridge::fB(p + "mine", jBool(r, "mine")));
  }
  f.push_back(bridge::fI("n", int64_t(n)));
  return f;
}
}  // namespace creators

void handleDrag(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace creators;
  shell::Config acting = actingPlayer(settings, req);
  const std::string dist = req.get("dist");
  if (!isDragDistance(dist)) throw Error("unknown distance");
  const std::string act = req.get("act");
  json answer;
  if (act == "list") {
    std::string query = "dist=" + http::queryEscape(dist);
    // The name is clipped before it is escaped, so the cut can't fall inside an escape sequence.
    std::string vehicle = clip(req.get("vehicle"), kDragVehicleChars);
    if (!vehicle.empty()) query += "&vehicle=" + http::queryEscape(vehicle);
    hub::hubDo(acting, "GET", "/api/drag?" + query, hub::NoBody{}, &answer);
    commerce::appendFields(reply, dragRunFields(answer));
  } else if (act == "submit") {
    // The body is built first, so a bad run throws before the Hub is called.
    json body = dragSubmitBody(dist, req);
    hub::hubDo(acting, "POST", "/api/drag", body, &answer);
    reply.Fields.push_back(bridge::fI("rank", commerce::jInt(answer, "rank")));
    reply.Fields.push_back(bridge::fB("best", commerce::jBool(answer, "best")));
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::phone
