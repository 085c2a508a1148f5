/*
 * Small text helpers without shared state: two deal with control characters (below 32, and 127),
 * one groups digits with commas.
 */
#include "phone/commerce/text_rules.h"
#include "base/text.h"
namespace ov::phone::commerce {

std::string oneLineVorn(std::string_view s) {
  std::string t(s);
  for (char& c : t)
    if ((unsigned char)c < 32 || c == 127) c = ' ';
  return oneLine(t);
}

std::string dropControlChars(std::string_view s) {
  std::string t;
  t.reserve(s.size());
  for (char c : s)
    if (!((unsigned char)c < 32 || c == 127)) t.push_back(c);
  return trimSpace(t);
}

std::string groupedInt(int64_t v) {
  std::string digits = formatInt(v), out;
  size_t start = digits[0] == '-' ? 1 : 0;
  out.append(digits, 0, start);
  size_t n = digits.size() - start;
  for (size_t i = 0; i < n; ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one before i = 1
    // and i = 4.
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[start + i]);
  }
  return out;
}
}  // namespace ov::phone::commerce
