// Lua 5.1 source checked by the parser alone: nothing of it ever runs. Each call makes a
// fresh state with no library opened and a capped allocator, loads the text and closes
// the state again; the loaded function is never called.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
struct lua_State;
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
// A state for running outside scripts: base (with coroutines), table, string and math
// only, and none of the globals through which a script reaches files, loads code, or
// changes environments or the collector. Memory is capped; past the cap allocations fail
// as Lua's "not enough memory". Closed when the object goes.
class Sandbox {
 public:
  explicit Sandbox(size_t memoryCap = kParseMemory);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  lua_State* state() const { return L_; }
  // Every script running in the state, coroutines included, shares one budget of VM
  // instructions; once it is spent each further instruction raises `message`, so no
  // pcall inside the script can keep it running.
  void limitInstructions(uint64_t budget, std::string message);
  bool ranOut() const;
  // Loads a text chunk named "=" + name onto the stack. A precompiled chunk is refused
  // before Lua sees it. Returns false with the reason.
  bool load(std::string_view code, std::string_view name, std::string& error);

  struct Budget;

 private:
  std::unique_ptr<Budget> budget_;
  lua_State* L_ = nullptr;
};
}  // namespace ov::lua
