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
// First character upper-cased (also a multi-byte letter such as "é").
std::string upperFirst(std::string_view s);
// A double-quoted literal with Go-style escapes (\" \\ \n \t \xNN \u00NN), as %q prints.
std::string goQuote(std::string_view s);
// Tags to blanks, the common entities to characters (one pass), then oneLine.
std::string cleanText(std::string_view s);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string fixUTF8(std::string_view s);
bool validUTF8(std::string_view s);
// At most maxBytes bytes, never splitting a UTF-8 character.
std::string cutBytes(std::string_view s, size_t maxBytes);
// Locale-independent number texts: shortest form that reads back to the same double.
std::string formatNumber(double v);
std::string formatInt(int64_t v);
// Strict decimal integer parse of the whole text (optional leading '-').
bool parseInt(std::string_view s, int64_t& out);
bool parseDouble(std::string_view s, double& out);
}  // namespace ov
