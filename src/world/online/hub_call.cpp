/*
 * Sends a relay's request to the Hub and turns decoded JSON into bus text. Whatever the HTTP
 * status, worldHubCall returns a HubAnswer; a caller that finds a refusal in it hands it to
 * worldHubRefused, which throws. On the text side wsF does the conversion, with plainNumber for
 * numbers, and worldWhereField joins clipped fields into one line.
 */
#include "world/online/hub_call.h"
#include <charconv>
#include <chrono>
#include <cmath>
#include "base/error.h"
#include "base/http_client.h"
#include "base/text.h"
#include "hub/hub_request.h"
namespace ov::world {

// Swapped by plain assignment with no lock, so replace it before other threads make calls.
WorldHubCallFn worldHubCall = worldHubCallHTTP;

HubAnswer worldHubCallHTTP(std::string_view method, std::string_view path, const std::optional<json>& body,
                           const shell::Config& c) {
  std::string base = hub::hubURL(c);
  if (base.empty()) throw Error("not connected to a Ostrevane Hub server");
  http::FetchOptions opt;
  opt.method = std::string(method);
  opt.timeout = std::chrono::seconds(45);
  opt.maxBody = kWorldHubBody;  // the rest is not read; a cut body decodes to nothing
  if (body) {
    // An encoding failure is not possible with replace: invalid UTF-8 becomes U+FFFD.
    opt.body = body->dump(-1, ' ', false, json::error_handler_t::replace);
    opt.headers.emplace_back("Content-Type", "application/json");
  }
  // An empty token means the request goes out without the header; it doesn't fail.
  if (auto tok = hub::hubToken(c); !tok.empty()) opt.headers.emplace_back("Authorization", "Bearer " + tok);
  auto res = http::fetch(base + std::string(path), opt);
  HubAnswer a;
  a.status = int(res.status);
  if (!res.truncated) {
    auto v = parseJSON(res.body);
    // A list or bare value leaves obj the empty object it began as, so callers can look up keys
    // without a type check.
    if (v.is_object()) a.obj = std::move(v);
  }
  return a;
}

// Takes the shortest digits from the scientific form and places the point itself. For 1.5e-7 the
// digits are 15 and dp is -6, giving 0. then six zeros then 15; for 1e21 dp is 22, so 21 zeros
// follow the 1.
std::string plainNumber(double v) {
  if (!std::isfinite(v)) return "0";  // JSON carries no such number
  // Also catches negative zero, which would otherwise keep its sign.
  if (v == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, size_t(r.ptr - buf));
  bool neg = s.front() == '-';
  if (neg) s.remove_prefix(1);
  size_t e = s.find('e');
  std::string digs;
  for (char ch : s.substr(0, e))
    if (ch != '.') digs += ch;
  int exp10 = 0;
  std::string_view es = s.substr(e + 1);
  bool eneg = es.front() == '-';
  // Skips the sign, which the scientific form always writes, because from_chars rejects a plus.
  std::from_chars(es.data() + 1, es.data() + es.size(), exp10);
  if (eneg) exp10 = -exp10;
  while (digs.size() > 1 && digs.back() == '0') digs.pop_back();
  std::string out = neg ? "-" : "";
  int dp = exp10 + 1;  // digits before the point
  if (dp <= 0) {
    out += "0.";
    out.append(size_t(-dp), '0');
    out += digs;
  } else if (size_t(dp) >= digs.size()) {
    out += digs;
    out.append(size_t(dp) - digs.size(), '0');
  } else {
    out += digs.substr(0, size_t(dp));
    out += '.';
    out += digs.substr(size_t(dp));
  }
  return out;
}

std::string wsF(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return "";
    case json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case json::value_t::string: {
      std::string s = v.get<std::string>();
      for (char& ch : s)
        if (ch == '\n' || ch == '\r') ch = ' ';
      return s;
    }
    case json::value_t::number_float:
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return plainNumber(v.get<double>());
    default:
      return v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

std::string wsF(const json& obj, std::string_view key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  return it == obj.end() ? std::string() : wsF(*it);
}

std::string wsFNoBars(const json& obj, std::string_view key) {
  std::string s = wsF(obj, key);
  for (char& ch : s)
    if (ch == '|') ch = ' ';
  return s;
}

std::string worldWhereField(const json& where) {
  auto t = where.is_object() ? where.find("test") : where.end();
  // Only a JSON true sets the last field; 1 or a text leaves it empty. When where is no object,
  // the result is six bare bars.
  bool test = where.is_object() && t != where.end() && t->is_boolean() && t->get<bool>();
  return clip(wsFNoBars(where, "road"), 60) + "|" + clip(wsFNoBars(where, "limit"), 12) + "|" +
         clip(wsFNoBars(where, "town"), 60) + "|" + clip(wsFNoBars(where, "county"), 60) + "|" +
         clip(wsFNoBars(where, "state"), 60) + "|" + clip(wsFNoBars(where, "country"), 60) + "|" + (test ? "1" : "");
}

void worldHubRefused(const HubAnswer& a) {
  auto it = a.obj.find("error");
  // An error that is empty or no text falls through to the status.
  if (it != a.obj.end() && it->is_string() && !it->get<std::string>().empty()) throw Error(it->get<std::string>());
  throw Error("server said " + std::to_string(a.status));
}
}  // namespace ov::world
