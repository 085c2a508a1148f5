#include "base/xml.h"

#include <array>
#include <cmath>
#include <tuple>

#include "base/byte_scan.h"
#include "base/text.h"

namespace ov {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Which ASCII bytes need more than a plain copy: the five markup characters and
// every control byte (tab, LF and CR as references, the rest are not allowed).
constexpr auto kAsciiSpecial = [] {
  std::array<bool, 128> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = true;
  return t;
}();

void appendEscaped(std::string& out, std::string_view s) {
  const size_t n = s.size();
  size_t run = 0;  // start of the bytes still to copy as they are
  size_t i = 0;
  // Most values are plain throughout: their plain start is passed in whole blocks.
  OV_SKIP_PLAIN(s, i, [](ByteBlock x) {
    return eitherOf(eitherOf(eitherOf(notPrintable(x), bytesEqual(x, '&')), eitherOf(bytesEqual(x, '<'), bytesEqual(x, '>'))),
                    eitherOf(bytesEqual(x, '"'), bytesEqual(x, '\'')));
  });
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (!kAsciiSpecial[c]) {
        ++i;
        continue;
      }
      out.append(s.data() + run, i - run);
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        case '\t': out += "&#x9;"; break;
        case '\n': out += "&#xA;"; break;
        case '\r': out += "&#xD;"; break;
        default: out += kReplacement; break;
      }
      run = ++i;
      continue;
    }
    uint32_t cp;
    size_t len = decodeUTF8(s, i, cp);
    if (cp == kBadRune || cp == 0xFFFE || cp == 0xFFFF) {
      out.append(s.data() + run, i - run);
      out += kReplacement;
      run = i + len;
    }
    i += len;
  }
  out.append(s.data() + run, n - run);
}

void appendElem(std::string& out, const XmlElem& e, size_t depth) {
  out.append(2 * depth, ' ');
  out.push_back('<');
  out += e.name;
  for (const auto& [k, v] : e.attrs) {
    out.push_back(' ');
    out += k;
    out += "=\"";
    appendEscaped(out, v);
    out.push_back('"');
  }
  out.push_back('>');
  appendEscaped(out, e.text);
  if (!e.children.empty()) {
    for (const auto& c : e.children) {
      out.push_back('\n');
      appendElem(out, c, depth + 1);
    }
    out.push_back('\n');
    out.append(2 * depth, ' ');
  }
  out += "</";
  out += e.name;
  out.push_back('>');
}

// Room for the plain text of the tree, so that most documents are built in one buffer.
size_t sizeHint(const XmlElem& e, size_t depth) {
  size_t n = 2 * e.name.size() + 5 + e.text.size() + 2 * depth + 2;
  for (const auto& [k, v] : e.attrs) n += k.size() + v.size() + 4;
  for (const auto& c : e.children) n += sizeHint(c, depth + 1) + 1;
  return n;
}

}  // namespace

const std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

namespace {
// Most elements take several attributes: one allocation for the first eight instead
// of four as the list doubles from one.
void roomForOneMore(std::vector<std::pair<std::string, std::string>>& attrs) {
  if (attrs.capacity() == 0) attrs.reserve(8);
}
}  // namespace

XmlElem& XmlElem::attr(std::string_view key, std::string_view value) {
  roomForOneMore(attrs);
  attrs.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(value));
  return *this;
}

XmlElem& XmlElem::attr(std::string_view key, bool value) {
  return attr(key, std::string_view(value ? "true" : "false"));
}

XmlElem& XmlElem::attr(std::string_view key, int64_t value) {
  roomForOneMore(attrs);
  attrs.emplace_back(std::string(key), formatInt(value));
  return *this;
}

XmlElem& XmlElem::attr(std::string_view key, double value) {
  roomForOneMore(attrs);
  attrs.emplace_back(std::string(key), std::isfinite(value) ? formatNumber(value) : std::string("0"));
  return *this;
}

XmlElem& XmlElem::attrOpt(std::string_view key, std::string_view value) {
  if (!value.empty()) attr(key, value);
  return *this;
}

XmlElem& XmlElem::add(XmlElem child) {
  children.push_back(std::move(child));
  return children.back();
}

XmlElem& XmlElem::add(std::string_view n) { return add(XmlElem(std::string(n))); }

std::string xmlMarshal(const XmlElem& e) {
  std::string out;
  out.reserve(sizeHint(e, 0) + 64);
  appendElem(out, e, 0);
  return out;
}

std::string xmlDocument(const XmlElem& e) {
  std::string out;
  out.reserve(kXmlDecl.size() + sizeHint(e, 0) + 64);
  out += kXmlDecl;
  appendElem(out, e, 0);
  return out;
}

std::string xmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  appendEscaped(out, s);
  return out;
}

}  // namespace ov
