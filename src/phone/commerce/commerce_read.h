// Shared reading of the commerce apps: the Hub's answers read tolerantly (a key of the
// wrong type or out of range reads as its zero value), the identifier forms the mod's
// ids must have, and whole numbers from request fields.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::commerce {

inline std::string jText(const json& o, std::string_view key) {
  std::string s;
  readJSON(o, key, s);
  return s;
}
inline int64_t jInt(const json& o, std::string_view key) {
  int64_t v = 0;
  readJSON(o, key, v);
  return v;
}
inline double jNum(const json& o, std::string_view key) {
  double v = 0;
  readJSON(o, key, v);
  return v;
}
inline bool jBool(const json& o, std::string_view key) {
  bool v = false;
  readJSON(o, key, v);
  return v;
}
// The list under key, or an empty list when it is missing or not a list.
const json& jList(const json& o, std::string_view key);
// The object under key, or null when it is missing or not an object.
const json* jObj(const json& o, std::string_view key);
// The texts of a list under key; entries that are not texts are left out.
std::vector<std::string> jTexts(const json& o, std::string_view key);
// An object of name → whole number; entries of another type are left out.
std::map<std::string, int64_t> jIntMap(const json& o, std::string_view key);

// ^[a-f0-9]{12}$: listings, deals and conversations.
bool isMarketID(std::string_view s);
// ^[A-Za-z0-9_:.\-]{0,120}$: the item detail values of a listing and configuration names.
bool isSpecText(std::string_view s);
// ^[A-Za-z0-9_-]{1,max}$
bool isWordID(std::string_view s, size_t max);

// A request field trimmed of blanks, as a decimal whole number that fits 64 bits.
std::optional<int64_t> wholeNumber(std::string_view s);
// A decimal number, or 0 when the text is not one.
double numberOr0(std::string_view s);
// Appends fields to a field list or to a reply.
inline void appendFields(std::vector<bridge::Field>& out, std::vector<bridge::Field>&& more) {
  for (auto& f : more) out.push_back(std::move(f));
}
inline void appendFields(bridge::Response& r, std::vector<bridge::Field>&& more) { appendFields(r.Fields, std::move(more)); }

// A flag of a request: on for exactly "1" or "true".
inline bool flagOn(std::string_view s) { return s == "1" || s == "true"; }

// Unix time of the Hub in milliseconds: seconds below 100,000,000,000 (from 1), else
// milliseconds already; 0 and below stay as they are. Saturates instead of overflowing.
int64_t hubTimeMs(int64_t t);
}  // namespace ov::phone::commerce
