// UTF-8 text helpers. "Characters" are Unicode code points throughout.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
namespace ov {
// Number of code points (an invalid byte counts as one).
size_t charCount(std::string_view s);
// At most n characters: a longer text becomes its first n-1 characters and "…".
std::string clip(std::string_view s, size_t n);
// Every run of Unicode white space becomes one blank; both ends trimmed.
std::string oneLine(std::string_view s);
// Leading and trailing Unicode white space removed.
std::string trimSpace(std::string_view s);
// ASCII lower/upper case.
std::string toLowerASCII(std::string_view s);
// Simple Unicode lower/upper case per code point (as the C.UTF-8 locale maps it);
// invalid bytes are kept as they are.
std::string lowerText(std::string_view s);
std::string upperText(std::string_view s);
// The simple Unicode upper case of one code point; nothing above U+07FF changes.
uint32_t upperRune(uint32_t cp);
// First character upper-cased (also a multi-byte letter such as "é").
std::string upperFirst(std::string_view s);
// A double-quoted literal with Go-style escapes (\" \\ \n \t \xNN \u00NN), as %q prints.
std::string goQuote(std::string_view s);
// Tags to blanks, the common entities to characters (one pass), then oneLine.
std::string cleanText(std::string_view s);
// Every byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::string fixUTF8(std::string_view s);
bool validUTF8(std::string_view s);
// At most maxBytes bytes, never splitting a UTF-8 character.
std::string cutBytes(std::string_view s, size_t maxBytes);
// Locale-independent number texts: shortest form that reads back to the same double.
std::string formatNumber(double v);
std::string formatInt(int64_t v);
// Fixed point with exactly `decimals` digits after the point (0 to 30), rounded from the
// exact binary value with halves to even (2.675 → "2.67", 0.125 at two → "0.12"); a
// negative value keeps its "-" even when it rounds to zero ("-0.00"). "NaN", "+Inf", "-Inf".
std::string formatFixed(double v, int decimals);
// A game's play time: "—" for 0 minutes or less; "59 min"; "2 h 5 min".
std::string playTimeText(double minutes);
// A date and time of this PC's clock in Unix seconds; 0 when it is no real one (a
// 31 February, an hour 24) or the clock can't hold it.
int64_t localUnixTime(int year, int month, int day, int hour, int minute, int second);
// Strict decimal integer parse of the whole text (optional leading '-').
bool parseInt(std::string_view s, int64_t& out);
// Finite decimal numbers only ("1.5", "-2e3", ".5"); "inf", "nan", a '+' sign,
// blanks and hex forms are refused.
bool parseDouble(std::string_view s, double& out);

// One character of UTF-8: the code point at s[i] and its length in bytes. A byte
// that does not start a valid sequence (overlong forms, surrogates and values above
// U+10FFFF included) gives kBadRune and length 1. i must be below s.size().
inline constexpr uint32_t kBadRune = 0xFFFFFFFFu;
inline size_t decodeUTF8(std::string_view s, size_t i, uint32_t& cp) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  const size_t n = s.size() - i;
  const unsigned c = p[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c < 0xE0) {
    if (n >= 2 && (p[1] & 0xC0) == 0x80) {
      cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
      return 2;
    }
  } else if (c >= 0xE0 && c < 0xF0) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    if (n >= 3 && p[1] >= lo && p[1] <= hi && (p[2] & 0xC0) == 0x80) {
      cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      return 3;
    }
  } else if (c >= 0xF0 && c < 0xF5) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    if (n >= 4 && p[1] >= lo && p[1] <= hi && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) {
      cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      return 4;
    }
  }
  cp = kBadRune;
  return 1;
}
// Appends cp (a valid code point) as UTF-8.
void appendUTF8(std::string& out, uint32_t cp);
// Unicode white space: the ASCII blanks and controls \t\n\v\f\r, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isSpaceRune(uint32_t cp);
}  // namespace ov
