/*
 * Runs Lua 5.1 states under a Budget that Lua carries as its allocator's user data. parseOnly
 * makes a state for one text and closes it again; Sandbox keeps one open for scripts. In both,
 * cappedAlloc charges memory to the budget. limitInstructions adds a count hook, which finds the
 * same budget through the allocator slot and raises an error once the steps are spent.
 */
#include "base/lua.h"

#include <lua5.1/lauxlib.h>
#include <lua5.1/lua.h>
#include <lua5.1/lualib.h>

#include <cstdlib>
#include <new>
#include <utility>
namespace ov::lua {

struct Sandbox::Budget {
  size_t used = 0;
  size_t cap = kParseMemory;
  uint64_t steps = 0, maxSteps = 0;  // 0: no instruction limit
  // Set by countHook and never cleared, so a state that ran out stays out.
  bool out = false;
  std::string message;
};

namespace {
// Instructions between two looks at the budget.
constexpr int kHookEvery = 1000;

void* cappedAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* b = static_cast<Sandbox::Budget*>(ud);
  if (nsize == 0) {
    b->used -= osize;
    std::free(ptr);
    return nullptr;
  }
  // Growth alone is tested, which also keeps the unsigned difference from wrapping: with 100 bytes
  // used, a block going from 40 to 60 needs room for 120. On refusal the old block stays valid, as
  // Lua expects.
  if (nsize > osize && b->used + (nsize - osize) > b->cap) return nullptr;
  void* p = std::realloc(ptr, nsize);
  if (p) b->used = b->used - osize + nsize;
  return p;
}

// Lua's panic handler would call abort(); parsing runs protected, so reaching it means
// the state could not even be set up. The caller treats it as a fault.
int panicked(lua_State*) { return 0; }

// The budget lives in the allocator's slot, which every coroutine of the state shares
// (they also inherit the hook).
void countHook(lua_State* L, lua_Debug*) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  auto* b = static_cast<Sandbox::Budget*>(ud);
  b->steps += kHookEvery;
  // Steps count in thousands: a limit of 2500 passes the looks at 1000 and 2000 and trips at 3000.
  if (b->maxSteps && b->steps > b->maxSteps) b->out = true;
  if (b->out) {
    // From here the hook fires at each instruction of this thread, so a pcall that catches the
    // error is interrupted again at once.
    lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
    lua_pushlstring(L, b->message.data(), b->message.size());
    lua_error(L);
  }
}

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
  // Skips the 7 characters of " near '" and drops the closing quote, hence 8 in the length.
  // "unexpected symbol near '+'" has 26 characters and near is 17, which leaves 1: the plus sign.
  const std::string_view token = rest.substr(near + 7, rest.size() - near - 8);
  if (token == "<eof>") return "at EOF: " + std::string(text);
  return "line:" + std::string(line) + "(column:0) near '" + std::string(token) + "': " + std::string(text);
}

ParseResult parseOnly(std::string_view code, std::string_view name) {
  if (!code.empty() && code[0] == '\x1b') return {ParseResult::Fault, {}};
  Sandbox::Budget budget;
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
    // The text belongs to the Lua state, so it is copied before lua_close frees it.
    r.message = s ? rewordSyntaxError(std::string_view(s, n), name) : std::string();
  } else if (rc != 0) {
    r.kind = ParseResult::Fault;
  }
  lua_close(L);
  return r;
}
Sandbox::Sandbox(size_t memoryCap) : budget_(std::make_unique<Budget>()) {
  budget_->cap = memoryCap;
  L_ = lua_newstate(cappedAlloc, budget_.get());
  if (!L_) throw std::bad_alloc();
  lua_atpanic(L_, panicked);
  const std::pair<const char*, lua_CFunction> libs[] = {
      {"", luaopen_base}, {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string},
      {LUA_MATHLIBNAME, luaopen_math}};
  for (const auto& [name, open] : libs) {
    lua_pushcfunction(L_, open);
    lua_pushstring(L_, name);
    // Opened under pcall, so running out of memory comes back as a code instead of reaching the
    // panic handler. The destructor does not run when a constructor throws, so the state is closed
    // here.
    if (lua_pcall(L_, 1, 0, 0) != 0) {
      lua_close(L_);
      throw std::bad_alloc();
    }
  }
  for (const char* g : {"os", "io", "package", "require", "dofile", "loadfile", "load", "loadstring", "debug",
                        "module", "collectgarbage", "getfenv", "setfenv", "newproxy", "_printregs"}) {
    lua_pushnil(L_);
    lua_setglobal(L_, g);
  }
}

Sandbox::~Sandbox() {
  // Must happen while budget_ still exists: closing frees blocks through cappedAlloc, which writes
  // to it.
  if (L_) lua_close(L_);
}

// Call it before scripts create coroutines, since a coroutine copies the hook at its creation.
// Steps already counted are kept, so a second call does not start from zero.
void Sandbox::limitInstructions(uint64_t budget, std::string message) {
  budget_->maxSteps = budget;
  budget_->message = std::move(message);
  lua_sethook(L_, countHook, LUA_MASKCOUNT, kHookEvery);
}

bool Sandbox::ranOut() const { return budget_->out; }

bool Sandbox::load(std::string_view code, std::string_view name, std::string& error) {
  if (!code.empty() && code[0] == '\x1b') {
    error = std::string(name) + ": precompiled chunks are not loaded";
    return false;
  }
  const std::string chunk = "=" + std::string(name);
  // Success leaves the function on the stack for the caller; a failure pops the message, so the
  // stack is as before.
  if (luaL_loadbuffer(L_, code.data(), code.size(), chunk.c_str()) == 0) return true;
  size_t n = 0;
  const char* s = lua_tolstring(L_, -1, &n);
  error = s ? std::string(s, n) : "load failed";
  lua_pop(L_, 1);
  return false;
}
}  // namespace ov::lua
