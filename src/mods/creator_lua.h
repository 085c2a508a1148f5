// The Lua check of the mod checker: scripts for the game are Lua 5.1 plus `continue`,
// compound assignments and, from some makers, Luau type notes. A pre-pass rewrites those
// into Lua 5.1 without moving any line, then the parser alone judges the text.
#pragma once
#include <string>
#include <string_view>
namespace ov::mods {
// The text with `continue` statements as "do end", "x += 1" as "x = 1" (every compound
// form), and "x :: Type" notes dropped; strings, comments and line feeds untouched.
std::string ccLuauToLua(std::string_view data);
// "" when the file parses; else one line naming the file for the report.
std::string ccLuaSyntax(std::string_view data, std::string_view name);
}  // namespace ov::mods
