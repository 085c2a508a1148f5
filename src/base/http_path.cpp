// Paths of requests: the clean form every route sees (no "." or ".." segments, no
// doubled slashes) and the percent-encoding of paths and query values.
#include "base/http_path.h"

#include <vector>

#include "base/http.h"

namespace ov::http {
namespace wire {
namespace {

// The bytes that both escapes below leave as they are.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

constexpr char kHex[] = "0123456789ABCDEF";

// c must be unsigned: as a negative char its shifted value would index before kHex. 0xE9 becomes
// "%E9".
void pctEncode(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

// Collects the segments that count, then joins them: "/a/./b//../c/" becomes "/a/c/". Cleaning a
// clean path must change nothing, or the redirect in Mux::serve would repeat forever.
std::string cleanPath(std::string_view p) {
  if (p.empty()) return "/";
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg == "..") {
      // At the root there is nothing to drop, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (auto s : parts) {
    out += '/';
    out += s;
  }
  if (out.empty()) return "/";
  // A final "." or ".." names a folder, so "/a/b/.." becomes "/a/".
  bool trailing = p.back() == '/' || p.ends_with("/.") || p.ends_with("/..");
  if (trailing) out += '/';
  return out;
}

std::string escapePathKeepSlash(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    out += pathEscape(s.substr(i, j - i));
    // The last segment has no slash after it, so none is added.
    if (j < s.size()) out += '/';
    i = j + 1;
  }
  return out;
}

}  // namespace wire

std::string queryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // A space becomes "+", so a real plus has to be encoded: "a b+c" gives "a+b%2Bc".
    if (wire::unreserved(c))
      out += char(c);
    else if (c == ' ')
      out += '+';
    else
      wire::pctEncode(out, c);
  }
  return out;
}

std::string pathEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9".
  for (unsigned char c : s) {
    // one path segment: these sub-delimiters may stay, "/", ";", "," and "?" may not
    if (wire::unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@')
      out += char(c);
    else
      wire::pctEncode(out, c);
  }
  return out;
}

}  // namespace ov::http
