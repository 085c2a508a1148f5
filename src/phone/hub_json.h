// Reading the Hub's answers the way the phone's kinds do: keys matched without regard
// to letter case, a missing or null value as empty, any other type a bad reply.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>
#include "hub/kind_fields.h"
#include "hub/social_records.h"
namespace ov::phone {
[[noreturn]] inline void badHubValue(std::string_view key, const char* what) {
  throw hub::BadReply("bad reply from the server: \"" + std::string(key) + "\" is not " + what);
}
inline int64_t hubInt(const nlohmann::json& o, std::string_view key) {
  const nlohmann::json* v = hub::ciFind(o, key);
  if (!v || v->is_null()) return 0;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned() && v->get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(v->get<uint64_t>());
  badHubValue(key, "a whole number");
}
inline const nlohmann::json& hubList(const nlohmann::json& o, std::string_view key) {
  static const nlohmann::json empty = nlohmann::json::array();
  const nlohmann::json* v = hub::ciFind(o, key);
  if (!v || v->is_null()) return empty;
  if (!v->is_array()) badHubValue(key, "a list");
  return *v;
}
// One element of a list of objects (null reads as {}).
inline const nlohmann::json& hubRec(const nlohmann::json& v, std::string_view key) {
  static const nlohmann::json empty = nlohmann::json::object();
  if (v.is_null()) return empty;
  if (!v.is_object()) badHubValue(key, "a list of objects");
  return v;
}
}  // namespace ov::phone
