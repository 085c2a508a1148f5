/*
 * Turns bytes into base64 text and back by packing three bytes, or four characters, into one
 * 24-bit number. Decoding stops at the first group that breaks the form, and out then holds what
 * the earlier groups gave; a length that is not a multiple of four is refused before out is
 * touched.
 */
#include "base/base64.h"
namespace ov {
namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64Encode(std::string_view raw) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const size_t n = raw.size();
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    // For the lone byte 'f' (0x66) v is 0x660000: its top two six-bit parts are 25 and 32, "Zg",
    // and the two missing bytes become "==".
    unsigned v = p[i] << 16;
    if (i + 1 < n) v |= p[i + 1] << 8;
    if (i + 2 < n) v |= p[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < n ? kB64[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kB64[v & 63] : '=';
  }
  return out;
}

bool base64Decode(std::string_view s, std::string& out) {
  if (s.size() % 4 != 0) return false;
  out.clear();
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    bool last = i + 4 == s.size();
    int pad = 0;
    // Only the last group may be padded. An '=' anywhere else, like the second character of
    // "Z===", reaches b64Value, whose -1 refuses the text.
    if (last && s[i + 3] == '=') pad = s[i + 2] == '=' ? 2 : 1;
    unsigned v = 0;
    for (int j = 0; j < 4; ++j) {
      if (j >= 4 - pad) {
        v <<= 6;
        continue;
      }
      int d = b64Value(s[i + j]);
      if (d < 0) return false;
      v = v << 6 | static_cast<unsigned>(d);
    }
    // Bits beyond the last byte must be zero, so one value has one spelling.
    if ((pad == 1 && (v & 0xFF)) || (pad == 2 && (v & 0xFFFF))) return false;
    out.push_back(static_cast<char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<char>(v >> 8));
    if (pad < 1) out.push_back(static_cast<char>(v));
  }
  return true;
}
}  // namespace ov
