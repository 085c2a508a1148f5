/*
 * Reads single fields of a JSON object through one shared lookup. wjMember folds missing, null and
 * non-object input into a null pointer, which the typed readers turn into zero or empty text. A
 * value of another type ends in an Error that names the key.
 */
#include "world/tile/far/far_json.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"

namespace ov::tile {
namespace {
[[noreturn]] void wjWrongType(const nlohmann::json& m, std::string_view key, std::string_view want) {
  throw Error("json: cannot unmarshal " + std::string(m.type_name()) + " into field " + std::string(key) + " of type " +
              std::string(want));
}
}  // namespace

const nlohmann::json* wjMember(const nlohmann::json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  // An exact key that holds null ends the search, even if another spelling of the key has a value.
  if (auto it = v.find(key); it != v.end()) return it->is_null() ? nullptr : &*it;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (toLowerASCII(it.key()) == toLowerASCII(key)) return it->is_null() ? nullptr : &*it;
  return nullptr;
}

int64_t wjInt(const nlohmann::json& v, std::string_view key) {
  auto m = wjMember(v, key);
  if (!m) return 0;
  // get would wrap such a value into a negative number, so 9223372036854775808 is refused here.
  if (m->is_number_unsigned() && m->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
    wjWrongType(*m, key, "int64");
  // A number parsed as floating point is refused even when it is whole, such as 3.0.
  if (!m->is_number_integer()) wjWrongType(*m, key, "int64");
  return m->get<int64_t>();
}

double wjNum(const nlohmann::json& v, std::string_view key) {
  auto m = wjMember(v, key);
  if (!m) return 0;
  if (!m->is_number()) wjWrongType(*m, key, "float64");
  return m->get<double>();
}

std::string wjText(const nlohmann::json& v, std::string_view key) {
  auto m = wjMember(v, key);
  if (!m) return "";
  if (!m->is_string()) wjWrongType(*m, key, "string");
  return m->get<std::string>();
}
}  // namespace ov::tile
