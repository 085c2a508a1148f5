/*
 * Reduces a look name to the form the settings store: trimmed, lower case, and empty for the
 * default or for names not in the table.
 */
#include <algorithm>
#include <array>
#include "mods/services.h"
namespace ov::mods {
std::string normLook(std::string_view look) {
  static constexpr std::array<std::string_view, 6> kLooks = {"golden", "glacier", "meadow",
                                                             "dusk",   "mono",    "classic"};
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!look.empty() && isBlank(look.front())) look.remove_prefix(1);
  while (!look.empty() && isBlank(look.back())) look.remove_suffix(1);
  std::string s(look);
  // Only A to Z change, so the result does not depend on the locale: "  Dusk\t" becomes "dusk".
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  // "ovblue" is the default, so it normalises to "" like an unknown look.
  return std::find(kLooks.begin(), kLooks.end(), s) != kLooks.end() ? s : std::string();
}
}  // namespace ov::mods
