/*
 * Holds the small steps the Hub-backed apps share: asking for feature switches, checking request
 * values, writing documents under a lock and reading Hub answers. The JSON readers find keys
 * through ciFind and turn a missing key or a wrong type into an empty string, nullopt, false or
 * null, so callers test a result, not a shape.
 */
#include "phone/social/app_pattern.h"
#include <mutex>
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/kind_fields.h"
namespace ov::phone::social {

json hubFeatures(const shell::Config& c) {
  json r;
  hub::hubDo(c, "GET", "/api/info", hub::NoBody{}, &r);
  const json* f = hub::ciFind(r, "features");
  return f && f->is_object() ? *f : json::object();
}

bool featureOn(const json& features, std::string_view name) {
  const json* v = hub::ciFind(features, name);
  return v && v->is_boolean() && v->get<bool>();
}

void infoReply(bridge::Response& reply, const shell::Config& c, std::string_view feature) {
  // A feature that is off adds no field at all, rather than a "0".
  if (featureOn(hubFeatures(c), feature)) reply.add(std::string(feature), "1");
}

std::string nonceOf(const bridge::Request& req) {
  std::string n = req.get("nonce");
  if (n.size() > 48) return "";
  for (char ch : n)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) return "";
  return n;
}

void writeLocked(const fs::path& D, hub::IdRun& run, std::string_view name, const XmlElem& doc,
                 bridge::Response& reply) {
  std::scoped_lock l(run.mu);
  bridge::writeDoc(D, name, doc, reply);
}

std::string jStr(const json& o, std::string_view key) {
  const json* v = hub::ciFind(o, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<int64_t> jOptInt(const json& o, std::string_view key) {
  const json* v = hub::ciFind(o, key);
  if (!v) return std::nullopt;
  // is_number_integer is true for unsigned values as well, so those are left to the next line,
  // where one above INT64_MAX gives nullopt instead of wrapping to a negative. A fraction such as
  // 5.0 counts as missing.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned() && v->get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(v->get<uint64_t>());
  return std::nullopt;
}

bool jTrue(const json& o, std::string_view key) {
  const json* v = hub::ciFind(o, key);
  return v && v->is_boolean() && v->get<bool>();
}

bool jHasBool(const json& o, std::string_view key) {
  const json* v = hub::ciFind(o, key);
  return v && v->is_boolean();
}

const json* jArray(const json& o, std::string_view key) {
  const json* v = hub::ciFind(o, key);
  return v && v->is_array() ? v : nullptr;
}

std::optional<int64_t> fieldInt64(const bridge::Request& req, std::string_view name) {
  int64_t v = 0;
  if (!parseInt(req.get(name), v)) return std::nullopt;
  return v;
}

bool photoFits(const std::string& path) {
  // The error code keeps a missing file from throwing; it simply doesn't fit. Exactly 8 MiB still
  // does.
  std::error_code ec;
  const auto st = fs::status(path, ec);
  if (ec || st.type() != fs::file_type::regular) return false;
  const uintmax_t n = fs::file_size(path, ec);
  return !ec && n <= kAppPhotoBytes;
}
}  // namespace ov::phone::social
