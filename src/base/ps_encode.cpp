#include <cstdint>
#include "base/base64.h"
#include "base/text.h"
#include "base/ps_encode.h"
namespace ov {
std::string psEncode(std::string_view script) {
  std::string units;
  units.reserve(script.size() * 2);
  auto put = [&](uint32_t u) {
    units.push_back(char(u & 0xff));
    units.push_back(char(u >> 8));
  };
  for (size_t i = 0; i < script.size();) {
    uint32_t cp = 0;
    size_t n = decodeUTF8(script, i, cp);
    if (cp == kBadRune) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 | (cp >> 10));
      put(0xDC00 | (cp & 0x3FF));
    } else {
      put(cp);
    }
    i += n;
  }
  return base64Encode(units);
}
}  // namespace ov
