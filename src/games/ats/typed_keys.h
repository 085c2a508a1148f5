// Typed reads of a JSON object's keys, shared by the readers of the plugin's messages,
// the settings file, the settings route and the Hub's access answer: an absent or null
// key leaves the value as it was; a key of another type clears ok, and the caller says
// what an unclean read means.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>
namespace ov::ats {

struct TypedKeys {
  const nlohmann::json& j;
  bool ok = true;

  // V is the value or an optional of it.
  template <class V>
  void text(const char* k, V& v) {
    take<std::string>(k, v, &nlohmann::json::is_string);
  }
  template <class V>
  void flag(const char* k, V& v) {
    take<bool>(k, v, &nlohmann::json::is_boolean);
  }
  template <class V>
  void num(const char* k, V& v) {
    take<double>(k, v, &nlohmann::json::is_number);
  }
  // A whole number that fits a signed 64-bit value.
  void integer(const char* k, int64_t& v) {
    const nlohmann::json* x = find(k);
    if (!x) return;
    if (x->is_number_integer() && !(x->is_number_unsigned() && x->get<uint64_t>() > uint64_t(INT64_MAX)))
      v = x->get<int64_t>();
    else ok = false;
  }
  // A nested object read by fill into a fresh T; v is set only when it read cleanly.
  template <class T, class F>
  void object(const char* k, std::optional<T>& v, F fill) {
    const nlohmann::json* x = find(k);
    if (!x) return;
    if (!x->is_object()) {
      ok = false;
      return;
    }
    T t;
    TypedKeys in{*x};
    fill(in, t);
    if (!in.ok) ok = false;
    else v = std::move(t);
  }
  // The key's value, or nullptr when it is absent or null.
  const nlohmann::json* find(const char* k) const {
    auto it = j.find(k);
    return it == j.end() || it->is_null() ? nullptr : &*it;
  }

 private:
  template <class T, class V>
  void take(const char* k, V& v, bool (nlohmann::json::*is)() const noexcept) {
    const nlohmann::json* x = find(k);
    if (!x) return;
    if ((x->*is)()) v = x->get<T>();
    else ok = false;
  }
};
}  // namespace ov::ats
