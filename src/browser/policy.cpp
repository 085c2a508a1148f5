/*
 * Decides from text alone which addresses a browser view may load and what typed text turns into.
 * fwNormalize yields a page address, a search address or an empty refusal; it doesn't test for
 * this PC, so its result still has to pass fwURLAllowed. That function limits scheme and length,
 * lets through what fwLiveTVLocal accepts, then refuses hosts for which fwLoopback is true.
 * fwLoopback tries the host as a name, as a strict IP address and last, through fwInetAton, as a
 * short or non-decimal IPv4 form.
 */
#include "browser/policy.h"

#include <arpa/inet.h>
#include <cstring>

#include "base/text.h"
#include "base/url.h"
#include "browser/live_tv.h"
namespace ov::browser {
namespace {
// Empty digits succeed with 0, which is how fwInetAton comes to read "0x" as zero.
bool parseUnsigned(std::string_view digits, int base, uint64_t& v) {
  v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    if (d >= base) return false;
    v = v * uint64_t(base) + uint64_t(d);
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit arithmetic can't wrap however long the input is.
    if (v > 0xFFFFFFFFull) return false;
  }
  return true;
}

bool isASCIILetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters and digits of any script, "+", "-" and ".": a non-ASCII code point counts as a
// letter unless it is white space (the only texts this decides are scheme-looking prefixes).
bool schemeLike(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp == kBadRune) return false;
    if (cp < 0x80) {
      char c = char(cp);
      if (!isASCIILetterOrDigit(c) && c != '+' && c != '-' && c != '.') return false;
    } else if (isSpaceRune(cp)) {
      return false;
    }
    i += n;
  }
  return true;
}

std::string queryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, so a multi-byte UTF-8 character becomes several %XX groups. The unsigned type
  // keeps c >> 4 within 0 to 15 for bytes above 127.
  for (unsigned char c : s) {
    if (isASCIILetterOrDigit(char(c)) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
}  // namespace

bool fwInetAton(std::string_view s, std::array<uint8_t, 4>& out) {
  out = {0, 0, 0, 0};
  uint64_t parts[4];
  size_t n = 0;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view p = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The count is tested before parts[n] is written, so a fifth part is refused instead of
    // overrunning the array.
    if (n == 4 || p.empty()) return false;
    bool ok;
    if (p.size() >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ok = parseUnsigned(p.substr(2), 16, parts[n]);
    else if (p.size() >= 2 && p[0] == '0') ok = parseUnsigned(p.substr(1), 8, parts[n]);
    else ok = parseUnsigned(p, 10, parts[n]);
    if (!ok) return false;
    ++n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    if (parts[i] > 255) return false;
    out[i] = uint8_t(parts[i]);
  }
  // The last part fills all the bytes the earlier parts left over. For "1.2.772" n is 3 and
  // restBytes is 2, the limit is 65536, and 772 = 3 * 256 + 4 gives 1.2.3.4. A single part needs
  // no limit here because parseUnsigned already stops at 32 bits.
  const uint64_t last = parts[n - 1];
  const unsigned restBytes = unsigned(5 - n);
  if (restBytes < 4 && last >= (uint64_t(1) << (8 * restBytes))) return false;
  for (unsigned b = 0; b < restBytes; ++b) out[3 - b] = uint8_t((last >> (8 * b)) & 0xFF);
  return true;
}

bool fwLoopback(std::string_view hostIn) {
  std::string h = toLowerASCII(trimSpace(hostIn));
  if (!h.empty() && h.front() == '[') h.erase(0, 1);
  if (!h.empty() && h.back() == ']') h.pop_back();
  if (!h.empty() && h.back() == '.') h.pop_back();
  // An empty host counts as this PC, so fwURLAllowed refuses it too.
  if (h.empty() || h == "localhost" || h == "0") return true;
  if (h.size() > 10 && h.compare(h.size() - 10, 10, ".localhost") == 0) return true;
  // inet_pton reads a C string and would stop at an embedded NUL, judging only the front of the
  // host.
  if (h.find('\0') == std::string::npos) {
    unsigned char a4[4];
    if (inet_pton(AF_INET, h.c_str(), a4) == 1)
      return a4[0] == 127 || (a4[0] == 0 && a4[1] == 0 && a4[2] == 0 && a4[3] == 0);
    unsigned char a6[16];
    if (h.find('%') == std::string::npos && inet_pton(AF_INET6, h.c_str(), a6) == 1) {
      static const unsigned char zero[16] = {};
      bool firstTenZero = std::memcmp(a6, zero, 10) == 0;
      if (firstTenZero && a6[10] == 0xFF && a6[11] == 0xFF)  // IPv4-mapped
        return a6[12] == 127 || (a6[12] == 0 && a6[13] == 0 && a6[14] == 0 && a6[15] == 0);
      if (std::memcmp(a6, zero, 15) == 0) return a6[15] == 0 || a6[15] == 1;  // :: and ::1
      return false;
    }
  }
  // Reached by hosts the strict parser turned down, such as 127.1 or 2130706433, which still lead
  // to 127.0.0.1.
  std::array<uint8_t, 4> b;
  if (fwInetAton(h, b)) return b[0] == 127 || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0);
  return false;
}

bool fwURLAllowed(std::string_view uIn) {
  std::string u = trimSpace(uIn);
  if (toLowerASCII(u) == "about:blank") return true;
  if (u.size() > 4096) return false;
  URLParts p;
  if (!parseURL(u, p)) return false;
  if (p.scheme != "http" && p.scheme != "https") return false;
  if (p.host.empty() && p.port.empty()) return false;
  // Must come before the loopback test, since it exempts addresses that test could refuse.
  if (fwLiveTVLocal(u)) return true;
  return !fwLoopback(p.host);
}

std::string fwHost(std::string_view u) {
  URLParts p;
  if (!parseURL(trimSpace(u), p)) return "";
  return toLowerASCII(p.host);
}

std::string fwNormalize(std::string_view textIn) {
  std::string text = trimSpace(textIn);
  if (text.empty() || text.size() > 2000) return "";
  std::string low = toLowerASCII(text);
  // Text with an explicit web scheme is returned as typed, letter case included, or refused; it
  // never becomes a search.
  if (low.rfind("http://", 0) == 0 || low.rfind("https://", 0) == 0) {
    URLParts p;
    if (parseURL(text, p) && !p.host.empty()) return text;
    return "";
  }
  // Has to precede the colon test, which would refuse "about" as a scheme.
  if (low == "about:blank") return "about:blank";
  const bool blank = text.find_first_of(" \t") != std::string::npos;
  if (!blank) {
    size_t colon = low.find(':');
    if (colon != std::string::npos) {
      bool portNext = colon + 1 < low.size() && low[colon + 1] >= '0' && low[colon + 1] <= '9';
      if (schemeLike(low.substr(0, colon)) && !portNext) return "";
    }
    std::string host = low.substr(0, low.find_first_of("/?#"));
    // Without a dot or a leading "localhost" the text is a search, so "tractor" is searched for
    // and "example.com" is opened.
    if (!host.empty() && (host.find('.') != std::string::npos || host.rfind("localhost", 0) == 0) &&
        host.find("..") == std::string::npos && host.front() != '.' && host.back() != '.') {
      std::string out = "https://" + text;
      if (text.find_first_of("/?#") == std::string::npos) out += '/';
      return out;
    }
  }
  return std::string(kSearchURL) + "?q=" + queryEscape(text);
}
}  // namespace ov::browser
