#include "base/xml_comments.h"
#include <cstring>
#include <string_view>
namespace ov {
namespace {
constexpr size_t kNoPlace = size_t(-1);

// memchr for the first byte, then a compare: several times faster than memmem over
// long runs without that byte, which is what comment and text bodies mostly are.
size_t xcFind(const char* d, size_t n, size_t from, std::string_view what) {
  while (from + what.size() <= n) {
    const char* p = static_cast<const char*>(std::memchr(d + from, what[0], n - from - what.size() + 1));
    if (!p) return kNoPlace;
    const size_t at = size_t(p - d);
    if (std::memcmp(p + 1, what.data() + 1, what.size() - 1) == 0) return at;
    from = at + 1;
  }
  return kNoPlace;
}

// The first byte of an element name as the parser takes it (letters, '_', ':' and
// every byte of a multi-byte character).
bool xcNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// The end of the tag that starts at `at` ('<'), quoted attribute values stepped over:
// the place just after its '>', or kNoPlace.
size_t xcTagEnd(const char* d, size_t n, size_t at) {
  for (size_t i = at + 1; i < n;) {
    const char* p = static_cast<const char*>(std::memchr(d + i, '>', n - i));
    const size_t gt = p ? size_t(p - d) : n;
    // a quote before the '>' opens a value that may hold '>' itself
    size_t q = kNoPlace;
    for (size_t k = i; k < gt; ++k)
      if (d[k] == '"' || d[k] == '\'') {
        q = k;
        break;
      }
    if (q == kNoPlace) return p ? gt + 1 : kNoPlace;
    const char* close = static_cast<const char*>(std::memchr(d + q + 1, d[q], n - q - 1));
    if (!close) return kNoPlace;
    i = size_t(close - d) + 1;
  }
  return kNoPlace;
}
}  // namespace

size_t xmlDropCommentBodies(char* d, size_t n) {
  if (n == 0 || std::memchr(d, 0, n)) return n;
  size_t out = 0, kept = 0;  // d[0, out) is final; d[kept, i) still to be moved down
  auto drop = [&](size_t from, size_t to) {
    if (from > kept) {
      if (out != kept) std::memmove(d + out, d + kept, from - kept);
      out += from - kept;
    }
    kept = to;
  };
  for (size_t i = 0;;) {
    const char* lt = static_cast<const char*>(std::memchr(d + i, '<', n - i));
    if (!lt) break;
    i = size_t(lt - d);
    const std::string_view rest(d + i, n - i);
    size_t next = kNoPlace;
    if (rest.starts_with("<!--")) {
      const size_t close = xcFind(d, n, i + 4, "-->");
      if (close != kNoPlace) {
        if (close > i + 4) drop(i + 4, close);
        next = close + 3;
      }
    } else if (rest.starts_with("<![CDATA[")) {
      const size_t close = xcFind(d, n, i + 9, "]]>");
      if (close != kNoPlace) next = close + 3;
    } else if (rest.starts_with("<?")) {
      const size_t close = xcFind(d, n, i + 2, "?>");
      if (close != kNoPlace) next = close + 2;
    } else if (rest.size() > 1 && (rest[1] == '/' || xcNameStart(static_cast<unsigned char>(rest[1])))) {
      next = xcTagEnd(d, n, i);
    }
    if (next == kNoPlace) break;  // unfinished or unknown: the parser takes it from here as it is
    i = next;
  }
  if (n > kept) {
    if (out != kept) std::memmove(d + out, d + kept, n - kept);
    out += n - kept;
  }
  return out;
}
}  // namespace ov
