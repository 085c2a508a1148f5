// Escaping for the hand-written XML files (the servers list, the tile lines), whose
// form differs from the XML writer's: named entities, blanks for tabs and line breaks.
#pragma once
#include <string>
#include <string_view>
namespace ov {
// Safe inside a double-quoted XML attribute: the five specials as entities, tab/LF/CR
// as a blank, bad UTF-8 and characters outside XML as U+FFFD.
std::string xmlEsc(std::string_view s);
}  // namespace ov
