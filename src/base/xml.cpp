/*
 * Writes XML in one fixed layout and reads that same layout back. A document is either built as a
 * tree of XmlElem and written by appendElem, or written straight into a string through XmlStream,
 * which keeps only the open elements. Both ways share appendEscaped and numberText, so they give
 * the same text for the same content. ElemReader depends on that layout down to the blanks and
 * references, so a change to the writers must be matched there.
 */
#include "base/xml.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "base/byte_scan.h"
#include "base/error.h"
#include "base/text.h"

namespace ov {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Which ASCII bytes need more than a plain copy: the five markup characters and
// every control byte (tab, LF and CR as references, the rest are not allowed).
constexpr auto kAsciiSpecial = [] {
  // Has entries for ASCII only, so a byte must be known to be below 0x80 before it is looked up.
  // 0x7F is not marked and is copied as it is.
  std::array<bool, 128> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = true;
  return t;
}();

// Bytes that need no change pile up between run and i and are copied in one go when something has
// to be replaced. For "a<b" the loop stops at i = 1, appends "a" and "&lt;", sets run to 2, and
// the last append writes "b".
void appendEscaped(std::string& out, std::string_view s) {
  const size_t n = s.size();
  size_t run = 0;  // start of the bytes still to copy as they are
  size_t i = 0;
  // Most values are plain throughout: their plain start is passed in whole blocks.
  OV_SKIP_PLAIN(s, i, [](ByteBlock x) {
    // This test must cover each ASCII byte that kAsciiSpecial marks: one missing here could be
    // passed over and land in the output unescaped.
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
    // U+FFFE and U+FFFF are valid UTF-8, but XML does not allow them, so they are replaced like
    // bad bytes.
    if (cp == kBadRune || cp == 0xFFFE || cp == 0xFFFF) {
      out.append(s.data() + run, i - run);
      out += kReplacement;
      run = i + len;
    }
    i += len;
  }
  out.append(s.data() + run, n - run);
}

// The text comes right after the start tag, then each child on a line of its own, two blanks
// deeper. An element a with an empty child b gives "<a>", "  <b></b>" and "</a>" on three lines;
// without children the end tag stays on the first line. The function calls itself once for each
// level of the tree.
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
  // The 5 stands for the characters <, >, </ and > around the two names. Escapes are not counted,
  // so this is an estimate and the string may still grow.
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

// Numbers as every writer here writes them: shortest round trip, non-finite as 0.
std::string numberText(double value) { return std::isfinite(value) ? formatNumber(value) : std::string("0"); }
}  // namespace

XmlElem& XmlElem::attr(std::string_view key, std::string_view value) {
  roomForOneMore(attrs);
  // Builds both strings inside the new pair directly from the views, without temporary strings.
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
  attrs.emplace_back(std::string(key), numberText(value));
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

// Attributes go straight into the output, so they fit only while the start tag is the last thing
// written. That holds when no child has been opened and this element is the last in open_: at
// level 0, open_ must hold exactly one.
XmlStream::Elem& XmlStream::Elem::attr(std::string_view key, std::string_view value) {
  // A start tag already ended cannot take more: the element would come out different.
  if (!tagOpen_ || w_->open_.size() != level_ + 1) throw std::logic_error("xml stream: attribute after a child");
  std::string& out = w_->out_;
  out.push_back(' ');
  out += key;
  out += "=\"";
  appendEscaped(out, value);
  out.push_back('"');
  return *this;
}

// The temporary string lives until the call has returned, so the view of it stays good while it is
// copied out.
XmlStream::Elem& XmlStream::Elem::attr(std::string_view key, int64_t value) { return attr(key, std::string_view(formatInt(value))); }

XmlStream::Elem& XmlStream::Elem::attr(std::string_view key, double value) {
  return attr(key, std::string_view(numberText(value)));
}

// Closes everything at this level or deeper, so that the last open element is the parent. With
// levels 0, 1 and 2 open, opening at level 1 ends 2, then 1, and leaves 0 as the parent.
XmlStream::Elem& XmlStream::open(size_t level, std::string_view name) {
  while (open_.size() > level) closeLast();
  // The first child ends its parent's start tag, which was left open for attributes. At level 0
  // open_ is empty here and has no back().
  if (level > 0 && open_.back().tagOpen_) {
    out_.push_back('>');
    open_.back().tagOpen_ = false;
  }
  out_.push_back('\n');
  out_.append(2 * (depth_ + level), ' ');
  out_.push_back('<');
  out_ += name;
  // open_ must stay a deque or something like it: adding and removing at its end leaves references
  // to the other elements valid, and callers hold such references to the ancestors. A vector could
  // move them.
  return open_.emplace_back(*this, level, name);
}

void XmlStream::closeLast() {
  const Elem& e = open_.back();
  // A start tag still open means there was no child, so the end tag follows on the same line.
  // Otherwise it gets its own line, indented like the start tag.
  if (e.tagOpen_) {
    out_.push_back('>');
  } else {
    out_.push_back('\n');
    out_.append(2 * (depth_ + e.level_), ' ');
  }
  out_ += "</";
  out_ += e.name_;
  out_.push_back('>');
  // Comes last, because e refers to the entry removed here.
  open_.pop_back();
}

// Calling it twice does no harm, as open_ is then empty. The destructor calls it too, so the
// output string must outlive the stream.
void XmlStream::finish() {
  while (!open_.empty()) closeLast();
}

namespace {
// The inverse of appendElem: raw text holds no '<', no line break and (in values) no
// quote, so each piece ends at the first of them.
struct ElemReader {
  std::string_view s;
  size_t i = 0;

  [[noreturn]] void bad() const { throw Error("xml: unexpected text at byte " + std::to_string(i)); }
  // i never passes the end of s, which substr would answer with an exception; at the end itself
  // the piece is empty and matches nothing.
  bool at(std::string_view t) const { return s.substr(i, t.size()) == t; }
  void expect(std::string_view t) {
    if (!at(t)) bad();
    i += t.size();
  }
  // Leaves i on the stop character, for the caller to check or skip. Text that ends before one is
  // cut off and throws.
  std::string_view upTo(std::string_view stops) {
    const size_t end = s.find_first_of(stops, i);
    if (end == std::string_view::npos) bad();
    std::string_view piece = s.substr(i, end - i);
    i = end;
    return piece;
  }
  void skipBlanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n')) ++i;
  }
  // Knows just the eight references that appendEscaped writes. Decoded characters are not looked
  // at again, so "&amp;lt;" gives "&lt;" and not "<".
  std::string unescaped(std::string_view raw) const {
    static constexpr std::pair<std::string_view, char> kRefs[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                                                  {"&#34;", '"'},  {"&#39;", '\''}, {"&#x9;", '\t'},
                                                                  {"&#xA;", '\n'}, {"&#xD;", '\r'}};
    std::string out;
    out.reserve(raw.size());
    for (size_t k = 0; k < raw.size();) {
      const size_t amp = raw.find('&', k);
      // Without a further '&' the length is far too large, and substr cuts it to the rest of the
      // text.
      out.append(raw.substr(k, amp - k));
      if (amp == std::string_view::npos) break;
      k = amp;
      for (const auto& [ref, ch] : kRefs)
        if (raw.substr(k, ref.size()) == ref) {
          out.push_back(ch);
          k += ref.size();
          break;
        }
      // k has not moved, so no reference matched; going on would loop here forever.
      if (k == amp) throw Error("xml: unknown reference in " + goQuote(raw));
    }
    return out;
  }
  XmlElem elem() {
    expect("<");
    XmlElem e{std::string(upTo(" >"))};
    while (at(" ")) {
      ++i;
      std::string key(upTo("="));
      expect("=\"");
      e.attrs.emplace_back(std::move(key), unescaped(upTo("\"")));
      ++i;
    }
    expect(">");
    // A line break within the text was written as a reference, so a raw one can only be layout
    // before a child. Blanks in front of it belong to the text and are kept.
    e.text = unescaped(upTo("<\n"));
    // If the input ends here, elem() is called once more and its first expect throws, so a missing
    // end tag can't loop.
    for (skipBlanks(); !at("</"); skipBlanks()) e.children.push_back(elem());
    expect("</");
    expect(e.name);
    expect(">");
    return e;
  }
};
}  // namespace

// Text with nothing but blanks and line breaks gives an empty list. Output of xmlDocument can't be
// read this way: its declaration is taken for an element, and the '?' before its '>' throws.
std::vector<XmlElem> xmlReadElems(std::string_view text) {
  ElemReader r{text};
  std::vector<XmlElem> out;
  for (r.skipBlanks(); r.i < text.size(); r.skipBlanks()) out.push_back(r.elem());
  return out;
}

}  // namespace ov
