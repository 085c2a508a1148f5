/*
 * Sends the truck phone's requests to the Hub and reduces each reply to a JSON object or a thrown
 * text. atsXHubJSON goes through the replaceable atsXHubDo, whose default works on a changed copy
 * of the shared settings, and passes failures through atsXHubErr.
 */
#include "games/ats/hub_call.h"
#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr const char* kHubSignIn = "sign in to a Ostrevane Hub in Ostrevane Vorn first";

std::string xHubDoDefault(const std::string& method, const std::string& path, const hub::Body& body) {
  shell::Config c = shell::c0();
  if (hub::hubToken(c).empty()) throw Error(kHubSignIn);
  // Only this copy names the truck game: the shared settings keep the running game.
  c.ClientGame = "ats";
  // A level left from the running game would otherwise go out beside the truck game's name.
  c.ClientLevel.clear();
  return hub::hubDoRaw(c, method, path, body);
}
}  // namespace

atsXHubDoFn atsXHubDo = xHubDoDefault;
std::function<std::string()> atsXHubURL = [] { return hub::hubURL(shell::c0()); };

std::string atsXHubErr(const std::exception& e) {
  std::string msg = e.what();
  // Compares the whole message, so a 404 for which the Hub gave its own text keeps that text.
  if (msg == "server said 404" || msg == "server said 405") return kHubLacks;
  return msg;
}

std::string atsXQueryPath(const std::string& path, const std::map<std::string, std::string>& params, bool mark) {
  std::string q;
  for (const auto& [k, v] : params) {
    // For example, {a: "1", b: ""} gives "?a=1".
    if (v.empty()) continue;
    if (!q.empty()) q += '&';
    q += http::queryEscape(k) + "=" + http::queryEscape(v);
  }
  return q.empty() && !mark ? path : path + "?" + q;
}

json atsXHubJSON(const std::string& method, const std::string& path, const hub::Body& body) {
  std::string raw;
  try {
    raw = atsXHubDo(method, path, body);
  } catch (const std::exception& e) {
    throw Error(atsXHubErr(e));
  }
  // Must come before the parsing: empty text is not valid JSON, and null would end in kHubOdd
  // below.
  if (raw.empty() || raw == "null") return json::object();
  std::string err;
  json v = parseJSON(raw, &err);
  if (v.is_discarded()) throw Error(err);
  if (v.is_object()) return v;
  if (v.is_array()) return json{{"list", std::move(v)}};
  throw Error(kHubOdd);
}
}  // namespace ov::ats
