#include "base/xml_lenient.h"
#include <expat.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include "base/error.h"
#include "base/text.h"
namespace ov {
namespace {

// ASCII names only: expat refuses many other characters in names.
bool nameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool nameChar(unsigned char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; }

// Characters XML 1.0 forbids (most C0 controls) become U+FFFD.
void putChar(std::string& out, std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
    out += "\xEF\xBF\xBD";
    ++i;
    return;
  }
  out += char(c);
  ++i;
}

bool knownEntity(std::string_view body) {
  if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos") return true;
  if (body.size() < 2 || body[0] != '#') return false;
  uint64_t v = 0;
  if (body[1] == 'x' || body[1] == 'X') {
    if (body.size() < 3 || body.size() > 9) return false;
    for (char ch : body.substr(2)) {
      int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + unsigned(d);
    }
  } else {
    if (body.size() > 8) return false;
    for (char ch : body.substr(1)) {
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + unsigned(ch - '0');
    }
  }
  // Only characters XML allows.
  return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
         (v >= 0x10000 && v <= 0x10FFFF);
}

// Text (outside tags) with every '&' that does not start a known entity escaped,
// and every '<' that does not start markup escaped.
void putText(std::string& out, std::string_view s, size_t& i) {
  if (s[i] == '&') {
    size_t semi = s.find(';', i + 1);
    if (semi != std::string_view::npos && semi - i <= 10 && knownEntity(s.substr(i + 1, semi - i - 1))) {
      out.append(s.substr(i, semi - i + 1));
      i = semi + 1;
    } else {
      out += "&amp;";
      ++i;
    }
    return;
  }
  if (s[i] == '>') {
    out += "&gt;";
    ++i;
    return;
  }
  putChar(out, s, i);
}

struct Builder {
  std::vector<LxNode*> stack;
  std::unique_ptr<LxNode> root;
};

std::string localName(const char* n) {
  std::string_view s(n);
  auto c = s.rfind(':');
  return std::string(c == std::string_view::npos ? s : s.substr(c + 1));
}

void XMLCALL onStart(void* ud, const XML_Char* name, const XML_Char**) {
  auto* b = static_cast<Builder*>(ud);
  if (b->stack.empty()) {
    b->root = std::make_unique<LxNode>();
    b->root->name = localName(name);
    b->stack.push_back(b->root.get());
    return;
  }
  LxNode* top = b->stack.back();
  top->kids.push_back(LxNode{});
  top->kids.back().name = localName(name);
  // Pointers into kids stay valid: a node's kids only grow while it is the top.
  b->stack.push_back(&top->kids.back());
}

void XMLCALL onEnd(void* ud, const XML_Char*) {
  auto* b = static_cast<Builder*>(ud);
  if (b->stack.empty()) return;
  b->stack.pop_back();
}

void XMLCALL onText(void* ud, const XML_Char* s, int len) {
  auto* b = static_cast<Builder*>(ud);
  if (b->stack.empty()) return;
  LxNode* top = b->stack.back();
  // Text after a child element is kept as a text piece in its place.
  if (!top->kids.empty() && top->kids.back().name.empty()) top->kids.back().text.append(s, size_t(len));
  else if (top->kids.empty()) top->text.append(s, size_t(len));
  else {
    top->kids.push_back(LxNode{});
    top->kids.back().text.assign(s, size_t(len));
  }
}

void collect(const LxNode& n, std::string& out) {
  out += n.text;
  for (const auto& k : n.kids) collect(k, out);
}
}  // namespace

std::string LxNode::allText() const {
  std::string out;
  collect(*this, out);
  return out;
}

const LxNode* LxNode::child(std::string_view n) const {
  for (const auto& k : kids)
    if (k.name == n) return &k;
  return nullptr;
}

namespace {
// Bytes copied as they are: not markup, not a reference, not a control XML forbids.
struct ByteTable {
  bool text[256]{}, attr[256]{}, clean[256]{};
  constexpr ByteTable() {
    for (int c = 0x20; c < 0x80; ++c) clean[c] = text[c] = attr[c] = true;
    for (int c = 0x80; c < 0x100; ++c) text[c] = attr[c] = true;
    for (int c : {'\t', '\n', '\r'}) clean[c] = text[c] = attr[c] = true;
    for (int c : {'<', '&', '>'}) text[c] = attr[c] = false;
    attr[int('"')] = false;
  }
};
constexpr ByteTable kBytes;

size_t plainRun(const bool* table, std::string_view s, size_t i) {
  while (i < s.size() && table[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

// Whether all eight bytes are printable ASCII (0x20..0x7F).
bool printable8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  return ((w & highs) | ((w - ones * 0x20) & ~w & highs)) == 0;
}

// Appends raw with bytes that are not UTF-8 as U+FFFD, controls XML forbids as
// blanks and U+FFFE/U+FFFF as U+FFFD.
void appendClean(std::string& out, std::string_view raw) {
  size_t i = 0;
  while (i < raw.size()) {
    size_t run = i;
    while (run + 8 <= raw.size() && printable8(raw.data() + run)) run += 8;
    run = plainRun(kBytes.clean, raw, run);
    out.append(raw.data() + i, run - i);
    if (run >= raw.size()) break;
    if (static_cast<unsigned char>(raw[run]) < 0x80) {
      out += ' ';
      i = run + 1;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = decodeUTF8(raw, run, cp);
    if (cp == kBadRune || cp == 0xFFFE || cp == 0xFFFF) out += "\xEF\xBF\xBD";
    else out.append(raw.data() + run, n);
    i = run + n;
  }
}

// Where a piece may be cut without splitting a UTF-8 sequence.
size_t utf8Cut(std::string_view s) {
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(s[s.size() - back]);
    if (c < 0x80) return s.size();
    if (c >= 0xC0) {
      const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      return len > back ? s.size() - back : s.size();
    }
  }
  return s.size();
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view localOf(std::string_view n) {
  const auto c = n.rfind(':');
  return c == std::string_view::npos ? n : n.substr(c + 1);
}

// Attributes re-written as name="value": values quoted and escaped, a bare name gets
// an empty value, repeats and names XML can't hold are dropped. With `got`, each kept
// attribute as the parser will give it (local name, value) while the value needs no
// expansion; false when one does.
bool putAttrs(std::string& out, std::string_view a, std::vector<std::string_view>& seen, std::vector<LxAttr>* got) {
  seen.clear();
  if (got) got->clear();
  bool plain = true;
  size_t j = 0;
  while (j < a.size()) {
    if (!nameStart(static_cast<unsigned char>(a[j]))) {
      ++j;
      continue;
    }
    const size_t n0 = j;
    while (j < a.size() && nameChar(static_cast<unsigned char>(a[j]))) ++j;
    std::string_view name = a.substr(n0, j - n0);
    while (!name.empty() && name.back() == ':') name.remove_suffix(1);
    size_t k = j;
    while (k < a.size() && blank(a[k])) ++k;
    std::string_view value;
    if (k < a.size() && a[k] == '=') {
      ++k;
      while (k < a.size() && blank(a[k])) ++k;
      if (k < a.size() && (a[k] == '"' || a[k] == '\'')) {
        const size_t e = a.find(a[k], k + 1);
        value = a.substr(k + 1, e == std::string_view::npos ? std::string_view::npos : e - k - 1);
        j = e == std::string_view::npos ? a.size() : e + 1;
      } else {
        size_t e = k;
        while (e < a.size() && !blank(a[e])) ++e;
        value = a.substr(k, e - k);
        j = e;
      }
    }
    if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    out += ' ';
    out += name;
    out += "=\"";
    const size_t v0 = out.size();
    for (size_t v = 0; v < value.size();) {
      const size_t run = plainRun(kBytes.attr, value, v);
      out.append(value.data() + v, run - v);
      v = run;
      if (v >= value.size()) break;
      if (value[v] == '<') out += "&lt;", ++v;
      else if (value[v] == '"') out += "&quot;", ++v;
      else putText(out, value, v);
    }
    if (got && plain) {
      const std::string_view put(out.data() + v0, out.size() - v0);
      if (std::any_of(put.begin(), put.end(), [](char c) { return c == '&' || c == '\t' || c == '\n' || c == '\r'; }))
        plain = false;
      else got->push_back({std::string(localOf(name)), std::string(put)});
    }
    out += '"';
  }
  return plain;
}
}  // namespace

void LxRepair::leaveOut(std::string name, std::function<bool(const std::vector<LxAttr>&)> test) {
  outName_ = std::move(name);
  outTest_ = std::move(test);
}

void LxRepair::feed(std::string_view piece, std::string& out) {
  if (rootDone_) return;
  std::string_view in = piece;
  if (!raw_.empty()) {
    raw_.append(piece);
    in = raw_;
  }
  const size_t cut = utf8Cut(in);
  appendClean(buf_, in.substr(0, cut));
  std::string rest(in.substr(cut));
  raw_ = std::move(rest);
  out_ = &out;
  step(false);
}

void LxRepair::finish(std::string_view last, std::string& out) {
  if (!rootDone_) {
    raw_.append(last);
    appendClean(buf_, raw_);
    raw_.clear();
  }
  out_ = &out;
  step(true);
  while (!open_.empty()) closeTop();  // a held element ends here too, left out
}

void LxRepair::keepHeld() {
  *out_ += held_;
  held_.clear();
  holdDepth_ = 0;
}

void LxRepair::closeTop() {
  std::string& out = w();
  out += "</";
  out += open_.back();
  out += '>';
  if (!outName_.empty() && localOf(open_.back()) == outName_) --outOpen_;
  if (holdDepth_ == open_.size()) {
    held_.clear();  // the element held back has ended: left out
    holdDepth_ = 0;
  }
  open_.pop_back();
  if (open_.empty()) rootDone_ = true;
}

void LxRepair::startTag(std::string_view name, std::string_view attrs, bool selfClose) {
  const bool named = !outName_.empty() && localOf(name) == outName_;
  if (named && holdDepth_) keepHeld();  // the reader may want what is inside after all
  std::string& out = w();
  const bool ask = named && outTest_ && outOpen_ == 0 && !open_.empty();
  const size_t from = out.size();
  out += '<';
  out += name;
  const bool plain = putAttrs(out, attrs, seen_, ask ? &testAttrs_ : nullptr);
  const bool drop = ask && plain && outTest_(testAttrs_);
  if (selfClose) {
    if (drop) out.resize(from);
    else out += "/>";
    if (open_.empty()) rootDone_ = true;
    return;
  }
  out += '>';
  open_.emplace_back(name);
  if (named) ++outOpen_;
  if (drop) {
    held_.assign(out, from);
    out.resize(from);
    holdDepth_ = open_.size();
  }
}

void LxRepair::step(bool final) {
  if (!started_) {
    std::string& out = *out_;
    if (buf_.size() < 3 && !final) return;
    if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) buf_.erase(0, 3);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    started_ = true;
  }
  constexpr auto npos = std::string_view::npos;
  const std::string_view s = buf_;
  size_t i = 0;
  // A construct whose end is not in yet waits for the next piece, unless this is the last.
  auto endOf = [&](std::string_view mark, size_t from, size_t& next) {
    const size_t e = s.find(mark, from);
    if (e == npos && !final) return false;
    next = e == npos ? s.size() : e + mark.size();
    return true;
  };
  while (i < s.size() && !rootDone_) {
    if (holdDepth_ && held_.size() > kLenientMaxHeld) keepHeld();  // too big to hold: kept
    std::string& out = w();
    if (s[i] != '<') {
      if (const size_t run = plainRun(kBytes.text, s, i); run < s.size() && s[run] == '<' && !open_.empty()) {
        out.append(s.data() + i, run - i);  // the common case: plain text up to the next tag
        i = run;
        continue;
      }
      const size_t lt = s.find('<', i);
      size_t stop = lt == npos ? s.size() : lt;
      if (lt == npos && !final)
        if (const size_t amp = s.rfind('&'); amp != npos && amp >= i && s.size() - amp <= 10) stop = amp;
      if (stop == i) break;
      if (open_.empty()) {
        i = stop;  // text outside the root is dropped
        continue;
      }
      const std::string_view text = s.substr(0, stop);
      while (i < stop) {
        const size_t run = plainRun(kBytes.text, text, i);
        out.append(s.data() + i, run - i);
        i = run;
        if (i < stop) putText(out, text, i);
      }
      continue;
    }
    const std::string_view rest = s.substr(i);
    if (!final && rest.size() < 9) break;  // too short to tell what it is
    size_t next = 0;
    if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
      if (rest.substr(0, 4) == "<!--") {
        if (!endOf("-->", i + 4, next)) break;
        i = next;
        continue;
      }
      if (rest.substr(0, 9) == "<![CDATA[") {
        if (!endOf("]]>", i + 9, next)) break;
        const size_t bodyEnd = next == s.size() && s.substr(next - 3, 3) != "]]>" ? s.size() : next - 3;
        const std::string_view body = s.substr(i + 9, bodyEnd - (i + 9));
        if (!open_.empty()) {
          for (size_t k = 0; k < body.size();) {
            // Element text: the CDATA body as escaped text (expat needs no CDATA then).
            const size_t run = plainRun(kBytes.text, body, k);
            out.append(body.data() + k, run - k);
            k = run;
            if (k >= body.size()) break;
            const char ch = body[k];
            if (ch == '&') out += "&amp;", ++k;
            else if (ch == '<') out += "&lt;", ++k;
            else if (ch == '>') out += "&gt;", ++k;
            else putChar(out, body, k);
          }
        }
        i = next;
        continue;
      }
      if (rest[1] == '?') {
        if (!endOf("?>", i + 2, next)) break;
        i = next;
        continue;
      }
      // A declaration (DOCTYPE with any internal subset): skipped, never read.
      size_t k = i + 2;
      int depth = 0;
      for (; k < s.size(); ++k) {
        if (s[k] == '[') ++depth;
        else if (s[k] == ']') --depth;
        else if (s[k] == '>' && depth <= 0) break;
      }
      if (k >= s.size() && !final) break;
      i = k < s.size() ? k + 1 : s.size();
      continue;
    }
    const bool closing = rest.size() > 1 && rest[1] == '/';
    size_t n0 = i + (closing ? 2 : 1), n1 = n0;
    if (n0 >= s.size() || !nameStart(static_cast<unsigned char>(s[n0]))) {
      // Not markup: a '<' in text.
      if (!open_.empty()) out += "&lt;";
      ++i;
      continue;
    }
    while (n1 < s.size() && nameChar(static_cast<unsigned char>(s[n1]))) ++n1;
    // The end of the tag, past quoted attribute values.
    size_t k = n1;
    char quote = 0;
    for (; k < s.size(); ++k) {
      const char c = s[k];
      if (c == '<') break;  // never inside a value: an unclosed quote ends here
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (k >= s.size() && !final) break;
    std::string_view name = s.substr(n0, n1 - n0);
    const bool selfClose = !closing && k > n1 && s[k - 1] == '/';
    const std::string_view attrs = s.substr(n1, k - n1 - (selfClose ? 1 : 0));
    i = (k < s.size() && s[k] == '>') ? k + 1 : k;
    while (!name.empty() && name.back() == ':') name.remove_suffix(1);
    if (name.empty()) continue;
    if (closing) {
      size_t at = open_.size();
      while (at > 0 && open_[at - 1] != name) --at;
      if (at == 0) continue;  // an end tag nothing opened: dropped
      while (open_.size() >= at) closeTop();
      continue;
    }
    if (!selfClose && open_.size() >= kLenientMaxDepth) throw Error("the feed is nested too deeply");
    startTag(name, attrs, selfClose);
  }
  if (rootDone_) {
    buf_.clear();
    raw_.clear();
  } else {
    buf_.erase(0, i);
    if (buf_.size() > kLenientMaxPiece) throw Error("the feed has a piece too long to read");
  }
}

std::string repairXML(std::string_view raw) {
  // All at once: nothing waits for a next piece, so no construct is too long.
  LxRepair r;
  std::string out;
  r.finish(raw, out);
  return out;
}

// ---- the document read in pieces ----
struct LxStream::Impl {
  LxStream* self = nullptr;
  LxRepair repair;
  XML_Parser p = nullptr;
  std::vector<LxAttr> attrs;
  static void XMLCALL start(void* ud, const XML_Char* name, const XML_Char** a) {
    auto* m = static_cast<Impl*>(ud);
    m->attrs.clear();
    for (size_t k = 0; a && a[k] && a[k + 1]; k += 2) m->attrs.push_back({localName(a[k]), a[k + 1]});
    if (m->self->onStart) m->self->onStart(localName(name), m->attrs);
  }
  static void XMLCALL end(void* ud, const XML_Char* name) {
    auto* m = static_cast<Impl*>(ud);
    if (m->self->onEnd) m->self->onEnd(localName(name));
  }
  static void XMLCALL text(void* ud, const XML_Char* s, int len) {
    auto* m = static_cast<Impl*>(ud);
    if (m->self->onText) m->self->onText(std::string_view(s, size_t(len)));
  }
  std::string doc;  // the repaired XML of one step
  void parse(bool last) {
    if (XML_Parse(p, doc.data(), int(doc.size()), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR)
      throw Error(std::string("feed: ") + XML_ErrorString(XML_GetErrorCode(p)));
  }
};

LxStream::LxStream() : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->p = XML_ParserCreate("UTF-8");
  if (!impl_->p) throw Error("out of memory");
  XML_SetUserData(impl_->p, impl_.get());
  XML_SetElementHandler(impl_->p, Impl::start, Impl::end);
  XML_SetCharacterDataHandler(impl_->p, Impl::text);
  XML_SetParamEntityParsing(impl_->p, XML_PARAM_ENTITY_PARSING_NEVER);
}

LxStream::~LxStream() {
  if (impl_->p) XML_ParserFree(impl_->p);
}

void LxStream::feed(std::string_view piece) {
  // In steps of 64 KiB: a large piece in one step reads several times slower.
  constexpr size_t kStep = size_t(64) << 10;
  for (size_t at = 0; at < piece.size(); at += kStep) {
    impl_->doc.clear();
    impl_->repair.feed(piece.substr(at, kStep), impl_->doc);
    impl_->parse(false);
  }
}

void LxStream::finish() {
  impl_->doc.clear();
  impl_->repair.finish({}, impl_->doc);
  impl_->parse(true);
}

void LxStream::leaveOut(std::string name, std::function<bool(const std::vector<LxAttr>&)> test) {
  impl_->repair.leaveOut(std::move(name), std::move(test));
}

LxNode parseLenientXML(std::string_view in) {
  const std::string doc = repairXML(in);
  Builder b;
  XML_Parser p = XML_ParserCreate("UTF-8");
  if (!p) throw Error("out of memory");
  XML_SetUserData(p, &b);
  XML_SetElementHandler(p, onStart, onEnd);
  XML_SetCharacterDataHandler(p, onText);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  const XML_Status st = XML_Parse(p, doc.data(), int(doc.size()), XML_TRUE);
  std::string why = st == XML_STATUS_ERROR ? XML_ErrorString(XML_GetErrorCode(p)) : "";
  XML_ParserFree(p);
  if (!why.empty()) throw Error("feed: " + why);
  if (!b.root) throw Error("feed: no element found");
  return std::move(*b.root);
}
}  // namespace ov
