// The UTF-8 and XML text helpers on any bytes: each keeps its promise (valid UTF-8
// out, no white space left where it says, never more than asked), the quoted form
// reads back to the bytes, numbers print and read back to the same value, and
// escaped text reads back through an XML parser.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "base/base64.h"
#include "base/text.h"
#include "base/xml.h"
#include "fuzz_check.h"

namespace {
using namespace ov;
using fuzz::asWritten;
using fuzz::check;
using fuzz::checkEq;

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a Go-style quoted literal back; false when it is not one.
bool unquote(std::string_view q, std::string& out) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
  q = q.substr(1, q.size() - 2);
  out.clear();
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i] != '\\') {
      if (q[i] == '"') return false;
      out.push_back(q[i]);
      continue;
    }
    if (++i >= q.size()) return false;
    int digits = 0;
    switch (q[i]) {
      case '"': out.push_back('"'); continue;
      case '\\': out.push_back('\\'); continue;
      case 'a': out.push_back('\a'); continue;
      case 'b': out.push_back('\b'); continue;
      case 'f': out.push_back('\f'); continue;
      case 'n': out.push_back('\n'); continue;
      case 'r': out.push_back('\r'); continue;
      case 't': out.push_back('\t'); continue;
      case 'v': out.push_back('\v'); continue;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: return false;
    }
    uint32_t v = 0;
    for (int k = 1; k <= digits; ++k) {
      if (i + k >= q.size()) return false;
      int h = hexVal(q[i + k]);
      if (h < 0) return false;
      v = v * 16 + uint32_t(h);
    }
    i += digits;
    if (digits == 2)
      out.push_back(char(v));
    else
      appendUTF8(out, v);
  }
  return true;
}

bool hasSpaceRune(std::string_view s, bool blankToo) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp != kBadRune && isSpaceRune(cp) && (blankToo || cp != ' ')) return true;
    i += n;
  }
  return false;
}

bool startsWithSpace(std::string_view s) {
  uint32_t cp;
  return !s.empty() && (decodeUTF8(s, 0, cp), cp != kBadRune && isSpaceRune(cp));
}

bool endsWithSpace(std::string_view s) {
  // The last character: walk from the start, since a bad byte is one character.
  uint32_t cp = kBadRune, last = kBadRune;
  for (size_t i = 0; i < s.size();) {
    i += decodeUTF8(s, i, cp);
    last = cp;
  }
  return !s.empty() && last != kBadRune && isSpaceRune(last);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t n = data[0];  // the size argument of the helpers that take one
  const std::string_view s = fuzz::asText(data + 1, size - 1);

  // UTF-8 repair and counting.
  const std::string fixed = fixUTF8(s);
  check(validUTF8(fixed), "fixUTF8 gives UTF-8");
  check(charCount(fixed) == charCount(s), "fixUTF8 keeps the character count");
  if (validUTF8(s)) checkEq(fixed, s, "fixUTF8 keeps valid text");
  checkEq(fixUTF8(fixed), fixed, "fixUTF8 twice");

  // Clipping by characters and cutting by bytes.
  const std::string c = clip(s, n);
  check(charCount(c) <= n, "clip length");
  if (charCount(s) <= n)
    checkEq(c, s, "clip of a short text");
  else if (n == 0)
    checkEq(c, "", "clip to nothing");
  else {
    check(c.size() >= 3 && c.compare(c.size() - 3, 3, "\xE2\x80\xA6") == 0, "clip ends with an ellipsis");
    check(s.substr(0, c.size() - 3) == std::string_view(c).substr(0, c.size() - 3), "clip keeps the start");
    check(charCount(c) == n, "clip uses the room");
  }
  const std::string cut = cutBytes(s, n);
  check(cut.size() <= n && s.substr(0, cut.size()) == cut, "cutBytes is a short prefix");
  if (validUTF8(s)) check(validUTF8(cut), "cutBytes splits no character");
  if (s.size() <= n) checkEq(cut, s, "cutBytes of a short text");

  // White space.
  const std::string one = oneLine(s);
  check(!hasSpaceRune(one, false), "oneLine leaves only blanks");
  check(one.find("  ") == std::string::npos && !startsWithSpace(one) && !endsWithSpace(one), "oneLine trims");
  checkEq(oneLine(one), one, "oneLine twice");
  const std::string trimmed = trimSpace(s);
  check(!startsWithSpace(trimmed) && !endsWithSpace(trimmed), "trimSpace trims");
  check(s.find(trimmed) != std::string_view::npos, "trimSpace is a part");
  checkEq(trimSpace(trimmed), trimmed, "trimSpace twice");
  checkEq(oneLine(trimmed), one, "oneLine after trimSpace");
  const std::string clean = cleanText(s);
  checkEq(oneLine(clean), clean, "cleanText is one line");

  // Case.
  const std::string lower = toLowerASCII(s);
  check(lower.size() == s.size(), "toLowerASCII keeps the size");
  for (size_t i = 0; i < s.size(); ++i)
    check(lower[i] == ((s[i] >= 'A' && s[i] <= 'Z') ? char(s[i] + 32) : s[i]), "toLowerASCII");
  const std::string up = upperFirst(s);
  if (!s.empty()) {
    uint32_t cp;
    size_t len = decodeUTF8(s, 0, cp);
    check(std::string_view(up).substr(up.size() - (s.size() - len)) == s.substr(len), "upperFirst keeps the rest");
  }

  // The quoted form reads back to the same bytes and is one line of ASCII or UTF-8.
  const std::string q = goQuote(s);
  std::string back;
  check(unquote(q, back), "goQuote gives a quoted literal");
  checkEq(back, s, "goQuote reads back");
  check(validUTF8(q) && q.find('\n') == std::string::npos, "goQuote is one line of UTF-8");

  // Numbers.
  int64_t iv;
  if (parseInt(s, iv)) {
    int64_t again;
    check(parseInt(formatInt(iv), again) && again == iv, "integer reads back");
  }
  double dv;
  if (parseDouble(s, dv)) {
    check(std::isfinite(dv), "parseDouble gives finite numbers");
    double again;
    const std::string printed = formatNumber(dv);
    check(parseDouble(printed, again), "printed number reads");
    check(std::memcmp(&again, &dv, sizeof dv) == 0 || (again == 0 && dv == 0), "number reads back");
  }
  if (size >= 9) {
    double raw;
    std::memcpy(&raw, data + 1, sizeof raw);
    if (std::isfinite(raw)) {
      double again;
      const std::string printed = formatNumber(raw);
      check(parseDouble(printed, again), "printed double reads");
      if (std::memcmp(&again, &raw, sizeof raw) != 0) fuzz::fail("double reads back", printed, formatNumber(again));
    }
  }

  // Base64: one spelling per value.
  std::string decoded;
  if (base64Decode(s, decoded)) checkEq(base64Encode(decoded), s, "base64 decode is canonical");
  check(base64Decode(base64Encode(s), decoded) && decoded == s, "base64 reads back");

  // XML escaping: an attribute and the text read back through a parser.
  XmlElem e("a");
  e.attr("v", s);
  e.text = std::string(s);
  const std::string doc = xmlDocument(e);
  pugi::xml_document d;
  if (!d.load_buffer(doc.data(), doc.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8))
    fuzz::fail("escaped text is not XML", doc);
  const std::string want = asWritten(s);
  checkEq(d.document_element().attribute("v").value(), want, "escaped attribute");
  checkEq(d.document_element().text().get(), want, "escaped text");
  checkEq(xmlEscape(s), xmlEscape(want), "escape of the written text");
  return 0;
}
