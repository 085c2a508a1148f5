/*
 * Reads XML text into a tree of xnode values, lets callers search and edit that tree, and writes
 * it back as indented UTF-8. parseXML drops a byte-order mark and hands the rest to a Tokenizer,
 * which converts the encoding, normalises line ends and checks every character before it gives out
 * the first token. The parser then pulls tokens one at a time and keeps the open elements on a
 * stack, so matching end tags, the single root and the depth limit are its concern, while the
 * syntax inside a tag is the tokenizer's. Bytes goes the other way through write and escapeInto.
 * Failures of syntax, encoding and file access are thrown as Error.
 */
#include "saves/export/xml_tree.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"

namespace ov::saves {
namespace {

// ---- the tokenizer: strict XML 1.0, names as written, end tags not matched here ----

bool isXMLChar(uint32_t c) {
  // Besides most control characters, the gaps leave out the surrogates U+D800 to U+DFFF and the
  // two code points U+FFFE and U+FFFF. The same test serves literal characters and numeric
  // references, so a reference cannot bring in what the text itself may not hold.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(uint32_t c) {
  // The colon counts as a name character, which is how a prefixed name such as "ns:item" comes
  // through as one unsplit string.
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(uint32_t c) {
  // Digits, "-" and "." may continue a name but not begin it, so "a1" is a name and "1a" is
  // refused.
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool allBlank(std::string_view s) {
  for (char c : s)
    if (!isBlank(c)) return false;
  return true;
}

// Lets text already in memory serve as the source for charsetReader. It holds only a view, so the
// bytes must outlive the reader.
class StringReader : public ByteReader {
 public:
  explicit StringReader(std::string_view s) : s_(s) {}
  size_t Read(char* buf, size_t n) override {
    // At the end the difference is 0, so the call copies nothing and returns 0, which is the end
    // signal of ByteReader.
    n = std::min(n, s_.size() - at_);
    std::memcpy(buf, s_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string_view s_;
  size_t at_ = 0;
};

struct Token {
  enum Kind { kStart, kEnd, kText, kEof } kind = kEof;
  std::string name;
  std::vector<xattr> attrs;
  std::string text;
};

// Works over one normalised buffer: at_ is the next unread byte and line_ the line reported in
// errors. Code that moves at_ past a line feed has to add to line_ as well, or later messages name
// the wrong line.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view data) {
    std::string_view rest = data;
    // The blank after "<?xml" is part of the test, so a processing instruction whose target merely
    // begins with those letters, such as "<?xml-stylesheet", is left for next().
    if (rest.starts_with("<?xml") && rest.size() > 5 && isBlank(rest[5])) rest = declaration(rest);
    // Line ends are normalised once, as XML asks, before anything is read.
    buf_.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\r') {
        buf_ += '\n';
        // Skips the second half of a CR LF pair, so "a\r\nb" becomes "a\nb" and a lone CR also
        // becomes one line feed. The rest of the class therefore looks for '\n' alone.
        if (i + 1 < rest.size() && rest[i + 1] == '\n') ++i;
      } else {
        buf_ += rest[i];
      }
    }
    // Runs before any token is read, so name() can decode from the buffer without testing for bad
    // UTF-8 again.
    checkChars();
  }

  // Returns the next token the parser needs; comments, processing instructions and the document
  // type are consumed in the loop and yield nothing. One run of text can therefore arrive as
  // several kText tokens, and the caller has to join them.
  Token next() {
    Token t;
    // "<a/>" is handed out as two tokens, kStart and then this kEnd, so the parser treats it
    // exactly like "<a></a>".
    if (pendingEnd_) {
      pendingEnd_ = false;
      t.kind = Token::kEnd;
      t.name = std::move(lastStart_);
      return t;
    }
    while (at_ < buf_.size()) {
      if (buf_[at_] != '<') {
        t.kind = Token::kText;
        charData(t.text);
        return t;
      }
      if (starts("</")) {
        at_ += 2;
        t.kind = Token::kEnd;
        t.name = name();
        skipBlanks();
        expect('>', "expected > after end tag name");
        return t;
      }
      // The longer openings are tested before the bare "<!" below, which would otherwise reject
      // comments, CDATA and the document type as invalid markup.
      if (starts("<!--")) {
        comment();
        continue;
      }
      if (starts("<![CDATA[")) {
        at_ += 9;
        size_t e = buf_.find("]]>", at_);
        if (e == std::string::npos) fail("unexpected end of input in CDATA section");
        t.kind = Token::kText;
        // Taken as it stands: "&" and "<" inside the section are plain characters, so reference()
        // is not called here.
        t.text = buf_.substr(at_, e - at_);
        countLines(at_, e + 3);
        at_ = e + 3;
        return t;
      }
      if (starts("<!DOCTYPE")) {
        if (seenElement_) fail("document type after the root element");
        doctype();
        continue;
      }
      if (starts("<!")) fail("invalid markup after <!");
      if (starts("<?")) {
        processingInstruction();
        continue;
      }
      startTag(t);
      return t;
    }
    t.kind = Token::kEof;
    return t;
  }

 private:
  std::string buf_;
  size_t at_ = 0;
  int line_ = 1;
  bool seenElement_ = false;
  bool pendingEnd_ = false;
  std::string lastStart_;

  [[noreturn]] void fail(std::string_view what) const {
    throw Error(fmt::format("XML syntax error on line {}: {}", line_, what));
  }
  bool starts(std::string_view s) const { return std::string_view(buf_).substr(at_).starts_with(s); }
  // For stretches skipped with find(), where no loop sees the single characters. The range is half
  // open, and its end may lie past the buffer.
  void countLines(size_t from, size_t to) {
    for (size_t i = from; i < to && i < buf_.size(); ++i)
      if (buf_[i] == '\n') ++line_;
  }
  void skipBlanks() {
    while (at_ < buf_.size() && isBlank(buf_[at_])) {
      if (buf_[at_] == '\n') ++line_;
      ++at_;
    }
  }
  void expect(char c, std::string_view what) {
    if (at_ >= buf_.size() || buf_[at_] != c) fail(what);
    ++at_;
  }

  // The declaration names the encoding of everything after it; the hook turns a
  // non-UTF-8 rest into UTF-8 before the tokens are read.
  std::string_view declaration(std::string_view data) {
    size_t e = data.find("?>");
    if (e == std::string_view::npos) fail("unterminated XML declaration");
    // The 5 skips "<?xml", leaving the fields with their leading blank, for instance `
    // version="1.0" encoding="latin1"`.
    std::string_view body = data.substr(5, e - 5);
    std::string_view rest = data.substr(e + 2);
    for (char c : body)
      if (c == '\n') ++line_;
    // Stays empty when no encoding is declared, which is then read as UTF-8.
    std::optional<std::string> enc;
    size_t i = 0;
    while (i < body.size()) {
      while (i < body.size() && isBlank(body[i])) ++i;
      if (i >= body.size()) break;
      size_t n = i;
      while (i < body.size() && body[i] != '=' && !isBlank(body[i])) ++i;
      std::string_view key = body.substr(n, i - n);
      while (i < body.size() && isBlank(body[i])) ++i;
      if (i >= body.size() || body[i] != '=') fail("malformed XML declaration");
      ++i;
      while (i < body.size() && isBlank(body[i])) ++i;
      if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) fail("malformed XML declaration");
      char q = body[i++];
      size_t v = i;
      while (i < body.size() && body[i] != q) ++i;
      if (i >= body.size()) fail("malformed XML declaration");
      std::string_view value = body.substr(v, i - v);
      ++i;
      if (key == "version") {
        // A prefix test, so "1.1" is accepted like "1.0" and "2.0" is refused.
        if (!value.starts_with("1.")) fail(fmt::format("unsupported version {}", goQuote(value)));
      } else if (key == "encoding") {
        enc = std::string(value);
      } else if (key != "standalone") {
        fail(fmt::format("unknown XML declaration field {}", goQuote(key)));
      }
    }
    // Both returns give a view, either into the caller's data or into converted_. The constructor
    // copies it into buf_ at once.
    if (!enc || toLowerASCII(*enc) == "utf-8") return rest;
    std::unique_ptr<ByteReader> r;
    try {
      r = charsetReader(*enc, std::make_unique<StringReader>(rest));
    } catch (const Error& err) {
      // Puts the declared name in front of the reason charsetReader gives, so the message shows
      // which declaration caused it.
      throw Error(fmt::format("XML: encoding {} declared but the reader fails: {}", goQuote(*enc), err.what()));
    }
    converted_.clear();
    char chunk[8192];
    for (size_t n; (n = r->Read(chunk, sizeof chunk)) > 0;) converted_.append(chunk, n);
    return converted_;
  }
  // A member rather than a local, because declaration() returns a view into it that must survive
  // the return.
  std::string converted_;

  void checkChars() {
    int line = 1;
    std::string_view s = buf_;
    // Advances by whole code points, with n the length of the one just decoded, so a multi-byte
    // character is judged once by its value and not byte by byte.
    for (size_t i = 0; i < s.size();) {
      uint32_t c;
      size_t n = decodeUTF8(s, i, c);
      if (c == kBadRune) throw Error(fmt::format("XML syntax error on line {}: invalid UTF-8", line));
      if (!isXMLChar(c))
        throw Error(fmt::format("XML syntax error on line {}: illegal character code U+{:04X}", line, c));
      if (c == '\n') ++line;
      i += n;
    }
  }

  // Reads the longest run of name characters at at_ and leaves at_ on the first character that
  // does not belong. It does not skip blanks, so "< a>" fails as an invalid name.
  std::string name() {
    size_t b = at_;
    uint32_t c;
    if (at_ >= buf_.size()) fail("expected a name");
    size_t n = decodeUTF8(buf_, at_, c);
    if (!isNameStart(c)) fail("invalid name");
    at_ += n;
    while (at_ < buf_.size()) {
      n = decodeUTF8(buf_, at_, c);
      if (!isNameChar(c)) break;
      at_ += n;
    }
    return buf_.substr(b, at_ - b);
  }

  // One reference after "&": the five predefined entities and character references
  // only; entity declarations in a document type are never honoured.
  void reference(std::string& out) {
    size_t semi = buf_.find(';', at_);
    // Stops a stray "&" from pairing with a semicolon far down the document. The distance includes
    // the "&", so at most 31 bytes fit between the two.
    if (semi == std::string::npos || semi - at_ > 32) fail("invalid entity reference: missing ;");
    std::string_view ref = std::string_view(buf_).substr(at_ + 1, semi - at_ - 1);
    if (ref.starts_with('#')) {
      uint64_t v = 0;
      // Only a lower-case "x" marks a hexadecimal reference. In "&#X41;" the "X" is taken for a
      // digit and refused.
      bool hex = ref.size() > 1 && ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) fail(fmt::format("invalid character entity &{};", ref));
      for (char d : digits) {
        int x;
        if (d >= '0' && d <= '9')
          x = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
          x = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
          x = d - 'A' + 10;
        else
          fail(fmt::format("invalid character entity &{};", ref));
        v = v * (hex ? 16 : 10) + x;
        // Checked after each digit, so v never grows beyond 0x10FFFF * 16 + 15 and cannot overflow
        // however many digits follow. "&#x41;" goes 4, then 4 * 16 + 1 = 65, which is "A".
        if (v > 0x10FFFF) fail(fmt::format("invalid character entity &{};", ref));
      }
      if (!isXMLChar(uint32_t(v))) fail(fmt::format("invalid character entity &{};", ref));
      appendUTF8(out, uint32_t(v));
    } else if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "amp") {
      out += '&';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref == "quot") {
      out += '"';
    } else {
      fail(fmt::format("undefined entity &{};", ref));
    }
    // Moves past the semicolon only after the value has been added. The decoded character lives in
    // out and is not scanned again, so "&lt;" gives a "<" that opens no tag.
    at_ = semi + 1;
  }

  // Stops at "<" or at the end of the buffer without consuming the "<", which next() then
  // examines.
  void charData(std::string& out) {
    while (at_ < buf_.size() && buf_[at_] != '<') {
      char c = buf_[at_];
      if (c == '&') {
        reference(out);
        continue;
      }
      if (c == ']' && starts("]]>")) fail("unescaped ]]> not in CDATA section");
      if (c == '\n') ++line_;
      out += c;
      ++at_;
    }
  }

  void comment() {
    size_t b = at_ + 4;
    // XML forbids "--" inside a comment, so the first one found must belong to the closing "-->".
    // The search starts after the opening, so the dashes of "<!--" cannot close it.
    size_t e = buf_.find("--", b);
    if (e == std::string::npos) fail("unexpected end of input in comment");
    if (e + 2 >= buf_.size() || buf_[e + 2] != '>') fail("invalid sequence \"--\" in comment");
    // Counted after the checks, so an error in a comment reports the line on which the comment
    // starts.
    countLines(at_, e);
    at_ = e + 3;
  }

  void processingInstruction() {
    at_ += 2;
    std::string target = name();
    if (toLowerASCII(target) == "xml") fail("XML declaration allowed only at the start of the document");
    size_t e = buf_.find("?>", at_);
    if (e == std::string::npos) fail("unexpected end of input in processing instruction");
    // With "<?t?>" e equals at_ and no blank is needed; with "<?t data?>" one must separate the
    // target from the data.
    if (e > at_ && !isBlank(buf_[at_])) fail("expected blank after processing instruction target");
    countLines(at_, e);
    at_ = e + 2;
  }

  // Skipped whole: quoted literals, comments and the internal subset's brackets are
  // stepped over so a ">" inside them does not end it.
  void doctype() {
    at_ += 9;
    // Counts open square brackets. In `<!DOCTYPE a [<!ENTITY e "x">]>` the first ">" is met at
    // depth 1 and passed over, and the last one at depth 0 ends the skip.
    int depth = 0;
    while (at_ < buf_.size()) {
      char c = buf_[at_];
      if (c == '"' || c == '\'') {
        size_t e = buf_.find(c, at_ + 1);
        if (e == std::string::npos) break;
        countLines(at_, e);
        at_ = e + 1;
        continue;
      }
      if (starts("<!--")) {
        comment();
        continue;
      }
      if (c == '[') ++depth;
      if (c == ']') --depth;
      if (c == '\n') ++line_;
      ++at_;
      if (c == '>' && depth <= 0) return;
    }
    fail("unexpected end of input in document type");
  }

  void startTag(Token& t) {
    ++at_;
    t.kind = Token::kStart;
    t.name = name();
    seenElement_ = true;
    for (;;) {
      // Remembered to tell whether skipBlanks() moved. In `<a y='1'x='2'/>` it does not move
      // before x, and the attribute is refused.
      size_t before = at_;
      skipBlanks();
      if (at_ >= buf_.size()) fail("unexpected end of input in start tag");
      if (buf_[at_] == '>') {
        ++at_;
        return;
      }
      if (starts("/>")) {
        at_ += 2;
        pendingEnd_ = true;
        // A copy, because t itself goes to the caller, which moves the name out of it before the
        // matching end is asked for.
        lastStart_ = t.name;
        return;
      }
      if (at_ == before) fail("expected blank before attribute");
      xattr a;
      a.Name = name();
      skipBlanks();
      expect('=', fmt::format("attribute name without = in element {}", t.name));
      skipBlanks();
      if (at_ >= buf_.size() || (buf_[at_] != '"' && buf_[at_] != '\'')) fail("unquoted or missing attribute value");
      char q = buf_[at_++];
      while (at_ < buf_.size() && buf_[at_] != q) {
        char c = buf_[at_];
        if (c == '<') fail("unescaped < inside quoted string");
        if (c == '&') {
          reference(a.Value);
          continue;
        }
        if (c == '\n') ++line_;
        // Literal blanks in a value are read as spaces; character references keep theirs.
        a.Value += (c == '\n' || c == '\t') ? ' ' : c;
        ++at_;
      }
      if (at_ >= buf_.size()) fail("unexpected end of input in attribute value");
      ++at_;
      // Names are compared as written, after the whole attribute has been read, so "a:x" and "b:x"
      // count as different.
      for (const auto& o : t.attrs)
        if (o.Name == a.Name) fail(fmt::format("attribute {} redefined", a.Name));
      t.attrs.push_back(std::move(a));
    }
  }
};

// Escapes one character at a time, so the "&" of an entity just written is not escaped again. With
// attr set, the double quote is escaped because write() puts values in double quotes, and line
// feed, carriage return and tab become references because a literal one would be read back as a
// space.
void escapeInto(std::string& out, std::string_view s, bool attr) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attr) out += "&quot;";
        else out += c;
        break;
      case '\n':
        if (attr) out += "&#10;";
        else out += c;
        break;
      case '\r':
        if (attr) out += "&#13;";
        else out += c;
        break;
      case '\t':
        if (attr) out += "&#09;";
        else out += c;
        break;
      default: out += c;
    }
  }
}


}  // namespace

// Keeps filling buf until it holds n bytes or the source returns 0, so a short read from the
// source is not taken for the end.
size_t latin1Reader::Read(char* buf, size_t n) {
  size_t copied = 0;
  while (copied < n) {
    if (at_ >= pending_.size()) {
      char raw[4096];
      size_t got = in_->Read(raw, sizeof raw);
      if (got == 0) break;
      // Reached only once every pending byte has been handed out, so clearing loses nothing.
      pending_.clear();
      at_ = 0;
      for (size_t i = 0; i < got; ++i) {
        auto b = uint8_t(raw[i]);
        if (b < 0x80) {
          pending_ += char(b);
        } else {
          // A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
          // When buf has room for just the first, the second waits in pending_ for the next call.
          pending_ += char(0xC0 | (b >> 6));
          pending_ += char(0x80 | (b & 0x3F));
        }
      }
    }
    size_t k = std::min(n - copied, pending_.size() - at_);
    std::memcpy(buf + copied, pending_.data() + at_, k);
    copied += k;
    at_ += k;
  }
  return copied;
}

std::unique_ptr<ByteReader> charsetReader(std::string_view declared, std::unique_ptr<ByteReader> in) {
  std::string name = toLowerASCII(trimSpace(declared));
  // The source is returned without a wrapper, so its bytes pass through untouched, even those
  // above 0x7F in a document declared as ASCII. The later UTF-8 check still covers them.
  if (name == "utf8" || name == "utf-8" || name == "ascii" || name == "us-ascii") return in;
  if (name == "latin1" || name == "latin-1" || name == "iso8859-1" || name == "iso-8859-1" || name == "cp1252" ||
      name == "windows-1252")
    return std::make_unique<latin1Reader>(std::move(in));
  throw Error(fmt::format("unsupported XML encoding {}", goQuote(declared)));
}

xnode parseXML(std::string_view data) {
  // Has to come off first, because the tokenizer recognises the declaration only at the very start
  // of its input.
  if (data.size() >= 3 && data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  Tokenizer tok(data);
  std::optional<xnode> root;
  // The open elements, outermost first, as pointers into the tree being built. They stay valid
  // because only the Children of the innermost open element grow, and none of those children is on
  // the stack at that moment.
  std::vector<xnode*> stack;
  for (;;) {
    Token t = tok.next();
    switch (t.kind) {
      case Token::kStart: {
        // Tested before the push: the 1000th nested element finds 999 entries and is accepted, the
        // 1001st finds 1000 and fails.
        if (stack.size() >= kMaxXMLDepth) throw Error("elements nested too deeply");
        xnode n;
        n.Tag = std::move(t.name);
        n.Attrs = std::move(t.attrs);
        if (!stack.empty()) {
          stack.back()->Children.push_back(std::move(n));
          stack.push_back(&stack.back()->Children.back());
        } else {
          // The stack is empty both before the root and after it has closed; root tells the two
          // apart.
          if (root) throw Error("more than one root element");
          root = std::move(n);
          stack.push_back(&*root);
        }
        break;
      }
      case Token::kText:
        if (stack.empty()) {
          if (!allBlank(t.text)) throw Error("text outside the root element");
        } else if (!stack.back()->Children.empty()) {
          // Text after a child belongs to that child's Tail. In "<r>one<a/>two</r>" the "one" goes
          // to r.Text and "two" to the Tail of a. Appending joins the pieces that a comment or
          // CDATA section split.
          stack.back()->Children.back().Tail += t.text;
        } else {
          stack.back()->Text += t.text;
        }
        break;
      case Token::kEnd:
        // The empty stack is tested first, since back() on it is undefined; it occurs for an end
        // tag with no element open.
        if (stack.empty() || stack.back()->Tag != t.name) throw Error(fmt::format("unexpected </{}>", t.name));
        stack.pop_back();
        break;
      case Token::kEof:
        if (!root) throw Error("no root element");
        if (!stack.empty()) throw Error(fmt::format("<{}> is not closed", stack.back()->Tag));
        return std::move(*root);
    }
  }
}

xnode readXMLFile(const std::filesystem::path& path) {
  std::string data;
  // Binary mode, so the bytes reach the parser unaltered and it does all line-end handling itself.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw Error(fmt::format("open {}: {}", path.string(), std::strerror(errno)));
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  bool bad = std::ferror(f);
  // Saved before fclose, which may set errno itself.
  int err = errno;
  std::fclose(f);
  if (bad) throw Error(fmt::format("read {}: {}", path.string(), std::strerror(err)));
  try {
    return parseXML(data);
  } catch (const Error& e) {
    throw Error(fmt::format("{}: {}", path.filename().string(), e.what()));
  }
}

void writeXTree(const xnode& root, const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) throw Error(fmt::format("mkdir {}: {}", path.parent_path().string(), ec.message()));
  }
  // The whole document is built before the file is opened, since "wb" empties an existing file at
  // once.
  std::string data = root.Bytes();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw Error(fmt::format("open {}: {}", path.string(), std::strerror(errno)));
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  int err = errno;
  // Output is buffered, so a full disk may show up only when fclose flushes it. The code of an
  // earlier failed write is kept in preference to this one.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) throw Error(fmt::format("write {}: {}", path.string(), std::strerror(err)));
}

xnode& xnode::Add(std::string_view tag, std::initializer_list<std::string_view> pairs) {
  xnode n;
  n.Tag = std::string(tag);
  const std::string_view* p = pairs.begin();
  // Needs both halves of a pair: with seven texts i takes 0, 2 and 4, and the seventh is left out.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    std::string_view name = p[i], value = p[i + 1];
    bool found = false;
    for (auto& a : n.Attrs)
      if (a.Name == name) {
        a.Value = std::string(value);
        found = true;
      }
    if (!found) n.Attrs.push_back({std::string(name), std::string(value)});
  }
  Children.push_back(std::move(n));
  return Children.back();
}

void xnode::Iter(const std::function<void(xnode&)>& visit) {
  // An explicit stack, so a deep tree cannot run the call stack out.
  std::vector<xnode*> todo{this};
  while (!todo.empty()) {
    xnode* n = todo.back();
    todo.pop_back();
    visit(*n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) todo.push_back(&*it);
  }
}

std::vector<xnode*> xnode::FindAll(std::string_view path) {
  if (path.starts_with("./")) path.remove_prefix(2);
  std::vector<xnode*> out;
  // The descendant form. The walk starts from the children, so this node is never in the result,
  // and all that follows the slash is compared as one tag: "/a/b" looks for a tag spelled "a/b".
  if (path.starts_with('/')) {
    std::string_view tag = path.substr(1);
    std::vector<xnode*> todo;
    for (auto it = Children.rbegin(); it != Children.rend(); ++it) todo.push_back(&*it);
    while (!todo.empty()) {
      xnode* n = todo.back();
      todo.pop_back();
      if (n->Tag == tag) out.push_back(n);
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) todo.push_back(&*it);
    }
    return out;
  }
  // The child form starts with this node and replaces the set at each step. For "a/b" the set
  // becomes the children tagged a, then their children tagged b.
  out.push_back(this);
  size_t b = 0;
  for (;;) {
    size_t e = path.find('/', b);
    std::string_view step = path.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
    std::vector<xnode*> next;
    // An empty step matches nothing, so "", "a//b" and "a/" all give an empty result.
    if (!step.empty())
      for (xnode* n : out)
        for (auto& c : n->Children)
          if (c.Tag == step) next.push_back(&c);
    out = std::move(next);
    if (e == std::string_view::npos || out.empty()) break;
    b = e + 1;
  }
  return out;
}

std::pair<std::string, bool> xnode::FindText(std::string_view path) {
  auto all = FindAll(path);
  // The flag separates an element that has no text from one that is absent; both give an empty
  // string. With several matches the first in document order counts.
  if (all.empty()) return {"", false};
  return {all.front()->Text, true};
}

// The pointer leads into Attrs, so adding or removing attributes may invalidate it.
const xattr* xnode::attr(std::string_view name) const {
  for (const auto& a : Attrs)
    if (a.Name == name) return &a;
  return nullptr;
}

std::string xnode::Bytes() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n";
  write(out, 0);
  return out;
}

// Writes this element and, by recursion, those below it, each ending in a line feed. Its own Tail
// is left to the caller's loop, so the Tail of the root is not written. Tags and attribute names
// go out unescaped and must already be valid names.
void xnode::write(std::string& out, size_t depth) const {
  const std::string indent(depth * 4, ' ');
  out += indent;
  out += '<';
  out += Tag;
  for (const auto& a : Attrs) {
    out += ' ';
    out += a.Name;
    out += "=\"";
    escapeInto(out, a.Value, true);
    out += '"';
  }
  std::string_view text = Text;
  // Blank text next to children is mere layout and is replaced by the indentation. In an element
  // without children it is content: three blanks come out as "<blank>   </blank>".
  if (!Children.empty() && trimSpace(text).empty()) text = {};
  if (Children.empty() && text.empty()) {
    out += "/>\n";
    return;
  }
  out += '>';
  escapeInto(out, text, false);
  if (!Children.empty()) {
    out += '\n';
    for (const auto& c : Children) {
      c.write(out, depth + 1);
      // Trimmed, because the tail gets a line of its own at the children's indentation, and a
      // blank one gets no line at all.
      std::string tail = trimSpace(c.Tail);
      if (!tail.empty()) {
        out += indent;
        out += "    ";
        escapeInto(out, tail, false);
        out += '\n';
      }
    }
    out += indent;
  }
  out += "</";
  out += Tag;
  out += ">\n";
}

// Returns a copy. A missing attribute and one with an empty value look the same here; attr() tells
// them apart.
std::string attrText(const xnode& n, std::string_view name) {
  const xattr* a = n.attr(name);
  return a ? a->Value : std::string();
}

void setAttr(xnode& n, std::string_view name, std::string value) {
  for (auto& a : n.Attrs)
    if (a.Name == name) {
      a.Value = std::move(value);
      return;
    }
  n.Attrs.push_back({std::string(name), std::move(value)});
}

}  // namespace ov::saves
