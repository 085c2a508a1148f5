// Lua 5.1 source checked by the parser alone: nothing of it ever runs. Each call makes a
// fresh state with no library opened and a capped allocator, loads the text and closes
// the state again; the loaded function is never called.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
namespace ov::lua {

// Memory one parse may take; past it the parse ends as a fault.
inline constexpr size_t kParseMemory = 256u << 20;

struct ParseResult {
  enum Kind { Ok, Syntax, Fault } kind = Ok;
  // For Syntax, the parser's first error in one of three forms:
  //   "line:12(column:0) near '+': unexpected symbol"       (a token was named)
  //   "at EOF: 'end' expected (to close 'function' at line 1)"  (the text ran out)
  //   "12: chunk has too many syntax levels"                (no token: Lua's own words)
  // Lua 5.1 keeps no columns, so the column is always 0.
  std::string message;
};

// Parses `code` as a chunk named "=" + name. A precompiled chunk (first byte 0x1B) is
// never handed to the loader: it is a Fault, like running out of memory.
ParseResult parseOnly(std::string_view code, std::string_view name);

// The form above made from Lua's own message "<chunk id>:<line>: <text>[ near '<tok>']".
// The chunk id is a prefix of `name` (Lua cuts long names), so only that much is assumed.
std::string rewordSyntaxError(std::string_view luaMessage, std::string_view name);
}  // namespace ov::lua
