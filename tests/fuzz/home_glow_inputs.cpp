// What the mod and the disk hand the home glow: the id of a "worldHomeGlow" request and
// the cached porch line. The id comes back as valid UTF-8 of at most 64 code points and
// is kept whole when it had at most 64; a porch line never throws, and a porch point
// is only known for a found home.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz_check.h"
#include "world/tile/driver/home/home_model.h"

namespace {
using namespace ov;
using namespace ov::tile;
using fuzz::check;

size_t homeFuzzPoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); n++) {
    uint32_t cp = 0;
    i += decodeUTF8(s, i, cp);
  }
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  const std::string id = wu3HomeId(text);
  check(validUTF8(id), "home id is valid UTF-8");
  const size_t n = homeFuzzPoints(fixUTF8(text));
  check(homeFuzzPoints(id) == (n > 64 ? 64 : n), "home id keeps at most 64 code points");
  if (n <= 64) check(id == fixUTF8(text), "a short id stays whole");
  // No home.i3d in a folder that does not exist: never found, never a porch point.
  const auto a = wu3HomeRead(std::filesystem::path("/nonexistent-home-fuzz"), text);
  check(!a.found && !a.has, "no porch point without a home model");
  return 0;
}
