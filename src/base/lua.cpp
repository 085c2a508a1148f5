#include "base/lua.h"

#include <lua5.1/lauxlib.h>
#include <lua5.1/lua.h>

#include <cstdlib>
namespace ov::lua {
namespace {
struct Budget {
  size_t used = 0;
};

void* cappedAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* b = static_cast<Budget*>(ud);
  if (nsize == 0) {
    b->used -= osize;
    std::free(ptr);
    return nullptr;
  }
  if (nsize > osize && b->used + (nsize - osize) > kParseMemory) return nullptr;
  void* p = std::realloc(ptr, nsize);
  if (p) b->used = b->used - osize + nsize;
  return p;
}

// Lua's panic handler would call abort(); parsing runs protected, so reaching it means
// the state could not even be set up. The caller treats it as a fault.
int panicked(lua_State*) { return 0; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string rewordSyntaxError(std::string_view msg, std::string_view name) {
  // The longest prefix of the name after which ":<digits>: " follows.
  size_t at = std::string_view::npos;
  for (size_t n = std::min(name.size(), msg.size()) + 1; n-- > 0;) {
    if (msg.compare(0, n, name.substr(0, n)) != 0) continue;
    size_t i = n;
    if (i >= msg.size() || msg[i] != ':') continue;
    size_t j = i + 1;
    while (j < msg.size() && isDigit(msg[j])) ++j;
    if (j == i + 1 || msg.compare(j, 2, ": ") != 0) continue;
    at = n;
    break;
  }
  if (at == std::string_view::npos) return std::string(msg);
  const size_t digits = at + 1;
  size_t end = digits;
  while (isDigit(msg[end])) ++end;
  const std::string_view line = msg.substr(digits, end - digits);
  const std::string_view rest = msg.substr(end + 2);
  // Parser messages are fixed words; the token after " near '" may hold anything.
  const size_t near = rest.find(" near '");
  if (near == std::string_view::npos || rest.empty() || rest.back() != '\'') return std::string(line) + ": " + std::string(rest);
  const std::string_view text = rest.substr(0, near);
  const std::string_view token = rest.substr(near + 7, rest.size() - near - 8);
  if (token == "<eof>") return "at EOF: " + std::string(text);
  return "line:" + std::string(line) + "(column:0) near '" + std::string(token) + "': " + std::string(text);
}

ParseResult parseOnly(std::string_view code, std::string_view name) {
  if (!code.empty() && code[0] == '\x1b') return {ParseResult::Fault, {}};
  Budget budget;
  lua_State* L = lua_newstate(cappedAlloc, &budget);
  if (!L) return {ParseResult::Fault, {}};
  lua_atpanic(L, panicked);
  const std::string chunk = "=" + std::string(name);
  const int rc = luaL_loadbuffer(L, code.data(), code.size(), chunk.c_str());
  ParseResult r;
  if (rc == LUA_ERRSYNTAX) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    r.kind = ParseResult::Syntax;
    r.message = s ? rewordSyntaxError(std::string_view(s, n), name) : std::string();
  } else if (rc != 0) {
    r.kind = ParseResult::Fault;
  }
  lua_close(L);
  return r;
}
}  // namespace ov::lua
