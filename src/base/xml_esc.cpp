/*
 * Decodes one code point at a time and appends an entity, a blank, U+FFFD or the original bytes,
 * so valid multi-byte characters pass through unchanged.
 */
#include "base/xml_esc.h"

#include <cstdint>

#include "base/text.h"
namespace ov {

std::string xmlEsc(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = decodeUTF8(s, i, cp);
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t':
      case '\n':
      case '\r': out += ' '; break;
      default:
        // Tab, LF and CR were matched above, so the range below 0x20 catches just the other
        // controls.
        if (cp == kBadRune || cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF)
          out += "\xEF\xBF\xBD";
        else
          out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace ov
