// Text rules of the commerce apps' replies.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
namespace ov::phone::commerce {
// Control characters (below 32 and 127) as blanks, runs of white space as one blank, trimmed.
std::string oneLineVorn(std::string_view s);
// Control characters (U+0000 to U+001F, U+007F) removed, then trimmed.
std::string dropControlChars(std::string_view s);
// The digits of a whole number with a comma between groups of three ("-1,234").
std::string groupedInt(int64_t v);
}  // namespace ov::phone::commerce
