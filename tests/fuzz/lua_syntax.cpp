// The mod checker's Lua check on any bytes: the pre-pass keeps every line feed and never
// grows the text, and the check answers "" or a line that starts with the file's name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "mods/creator_lua.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const std::string_view text = fuzz::asText(data, size);
  const std::string out = mods::ccLuauToLua(text);
  fuzz::check(out.size() <= text.size(), "the pre-pass never grows the text");
  fuzz::check(std::count(out.begin(), out.end(), '\n') == std::count(text.begin(), text.end(), '\n'),
              "the pre-pass keeps every line feed");
  const std::string r = mods::ccLuaSyntax(text, "scripts/x.lua");
  fuzz::check(r.empty() || r.starts_with("scripts/x.lua"), "a finding names the file");
  return 0;
}
