/*
 * Reads Hub answers and request texts without throwing on bad shapes: the JSON readers check the
 * container, then the key, then the type, and fall back to an empty result. The text checks work
 * byte by byte on plain ASCII ranges, so the locale has no influence. Number readers report
 * failure as an empty optional or as 0, and callers decide whether that is an error.
 */
#include "phone/commerce/commerce_read.h"
#include <charconv>
#include <limits>
#include "base/text.h"
namespace ov::phone::commerce {

const json& jList(const json& o, std::string_view key) {
  // Static because a reference is returned: the fallback must outlive the call. Otherwise the
  // result points into o, which must stay alive while the list is used.
  static const json empty = json::array();
  if (!o.is_object()) return empty;
  auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : empty;
}

const json* jObj(const json& o, std::string_view key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it != o.end() && it->is_object() ? &*it : nullptr;
}

std::vector<std::string> jTexts(const json& o, std::string_view key) {
  std::vector<std::string> out;
  for (const auto& v : jList(o, key))
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

std::map<std::string, int64_t> jIntMap(const json& o, std::string_view key) {
  std::map<std::string, int64_t> out;
  const json* m = jObj(o, key);
  if (!m) return out;
  for (auto it = m->begin(); it != m->end(); ++it) {
    int64_t v = 0;
    // The library's integer test is true for unsigned values too, hence the second condition.
    // Unsigned values above the int64 maximum are skipped instead of wrapping to negative.
    if (it->is_number_integer() && !it->is_number_unsigned())
      v = it->get<int64_t>();
    else if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
      v = int64_t(it->get<uint64_t>());
    else
      continue;
    out.emplace(it.key(), v);
  }
  return out;
}

bool isMarketID(std::string_view s) {
  if (s.size() != 12) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// An empty text passes, unlike in isWordID.
bool isSpecText(std::string_view s) {
  if (s.size() > 120) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
              c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool isWordID(std::string_view s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {
std::string_view trimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::optional<int64_t> wholeNumber(std::string_view s) {
  s = trimBlanks(s);
  if (s.empty()) return std::nullopt;
  if (s[0] == '+') {  // a plus sign in front is allowed, as the decimal reading allows it
    s.remove_prefix(1);
    // Without the minus test, "+-5" would lose its plus and then read as -5.
    if (s.empty() || s[0] == '-') return std::nullopt;
  }
  int64_t v = 0;
  if (!parseInt(s, v)) return std::nullopt;
  return v;
}

double numberOr0(std::string_view s) {
  double v = 0;
  // Returns a literal 0, so the result does not depend on what a failed parse left in v.
  if (!parseDouble(s, v)) return 0;
  return v;
}

int64_t hubTimeMs(int64_t t) {
  // The upper bound also keeps the product in range: 99999999999 becomes 99999999999000, while
  // 100000000000 is taken as milliseconds and returned unchanged.
  if (t >= 1 && t <= 99999999999) return t * 1000;
  return t;
}
}  // namespace ov::phone::commerce
