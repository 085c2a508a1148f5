/*
 * Reads typed values out of phone requests and Hub replies, wraps the Hub calls and formats
 * numbers. The two sources are treated differently: a malformed request field falls back to zero
 * or false, while a reply of the wrong type throws BadReply. hubGet and hubPost pass replies
 * through replyObject, so their callers always get an object to search with the ci functions.
 */
#include "hub/kind_fields.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/social_records.h"
namespace ov::hub {
namespace {
char lowerASCII(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; }
}  // namespace

// Text that doesn't parse gives 0, so a caller can't tell it from a real 0.
int64_t fieldInt(const bridge::Request& req, std::string_view name) {
  int64_t v = 0;
  return parseInt(req.get(name), v) ? v : 0;
}

double fieldNum(const bridge::Request& req, std::string_view name) {
  double v = 0;
  // Infinity and NaN are dropped here so they don't reach later arithmetic.
  if (!parseDouble(req.get(name), v) || !std::isfinite(v)) return 0;
  return v;
}

// Only the exact text counts: "1" and "True" are false.
bool fieldFlag(const bridge::Request& req, std::string_view name) { return req.get(name) == "true"; }

std::vector<std::string> fieldAll(const bridge::Request& req, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& f : req.Fields)
    if (f.name == name) out.push_back(f.value);
  return out;
}

std::string qv(std::string_view value) { return http::queryEscape(value); }

// A null reply becomes an empty object. The result refers to the argument or to the static object,
// so it must not outlive the argument.
const json& replyObject(const json& reply) {
  static const json empty = json::object();
  if (reply.is_null()) return empty;
  if (!reply.is_object()) throw BadReply("bad reply from the server: not an object");
  return reply;
}

// An exact match wins over one that differs in case. The pointer leads into o, and a key holding
// null gives a pointer to that null, not nullptr.
const json* ciFind(const json& o, std::string_view key) {
  if (!o.is_object()) return nullptr;
  auto exact = o.find(std::string(key));
  if (exact != o.end()) return &*exact;
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it.key().size() == key.size() &&
        std::equal(key.begin(), key.end(), it.key().begin(), [](char a, char b) { return lowerASCII(a) == lowerASCII(b); }))
      return &*it;
  return nullptr;
}

std::string ciText(const json& o, std::string_view key) {
  const json* v = ciFind(o, key);
  if (!v || v->is_null()) return "";
  if (!v->is_string()) throw BadReply("bad reply from the server: \"" + std::string(key) + "\" is not a text");
  return v->get<std::string>();
}

bool ciTruth(const json& o, std::string_view key) {
  const json* v = ciFind(o, key);
  if (!v || v->is_null()) return false;
  if (!v->is_boolean()) throw BadReply("bad reply from the server: \"" + std::string(key) + "\" is not true or false");
  return v->get<bool>();
}

json hubGet(const HubCall& c, std::string_view path) {
  json r;
  hubDo(c.settings, "GET", path, NoBody{}, &r);
  return replyObject(r);
}

json hubPost(const HubCall& c, std::string_view path, const json& body) {
  json r;
  hubDo(c.settings, "POST", path, body, &r);
  return replyObject(r);
}

void hubSend(const HubCall& c, std::string_view path, const json& body) { hubDo(c.settings, "POST", path, body); }

bool infoFeature(const HubCall& c, std::string_view feature) {
  json info = hubGet(c, "/api/info");
  const json& f = jObj(info, "features");
  auto it = f.find(std::string(feature));
  // A missing flag, or one that isn't a boolean, counts as off.
  return it != f.end() && it->is_boolean() && it->get<bool>();
}

// Writes the shortest digits that read back as the same double, with an exponent when it is below
// -4 or at least 6: 100000 stays "100000", 1000000 becomes "1e+06" and 0.00001 becomes "1e-05".
std::string shortG(double v) {
  if (!std::isfinite(v) || v == 0) return "0";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, sci.ptr);
  size_t e = s.find('e');
  int exp = std::stoi(s.substr(e + 1));
  if (exp < -4 || exp >= 6) {
    std::string mant = s.substr(0, e);
    int a = exp < 0 ? -exp : exp;
    return mant + "e" + (exp < 0 ? "-" : "+") + (a < 10 ? "0" : "") + std::to_string(a);
  }
  auto fix = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, fix.ptr);
}

int64_t satSub(int64_t a, int64_t b) {
  int64_t d;
  // Subtracting a negative number can only overflow upwards, and a positive one only downwards.
  if (__builtin_sub_overflow(a, b, &d)) return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return d;
}

// Whole minutes, cut toward zero: 119999 ms gives 1 and -59999 ms gives 0.
int64_t msMinutes(int64_t a, int64_t b) { return satSub(a, b) / 60000; }
}  // namespace ov::hub
