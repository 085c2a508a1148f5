#include "base/xml_lenient.h"
#include <expat.h>
#include <algorithm>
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
// Bytes that are not UTF-8, controls XML forbids and U+FFFE/U+FFFF are mended first.
std::string cleanBytes(std::string_view raw) {
  std::string fixed = fixUTF8(raw);
  for (char& ch : fixed)
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') ch = ' ';
  for (size_t at = 0; (at = fixed.find("\xEF\xBF", at)) != std::string::npos; at += 3)
    if (at + 2 < fixed.size() && (fixed[at + 2] == '\xBE' || fixed[at + 2] == '\xBF')) fixed[at + 2] = '\xBD';
  return fixed;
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

// Attributes re-written as name="value": values quoted and escaped, a bare name gets
// an empty value, repeats and names XML can't hold are dropped.
void putAttrs(std::string& out, std::string_view a) {
  std::vector<std::string> seen;
  size_t j = 0;
  while (j < a.size()) {
    if (!nameStart(static_cast<unsigned char>(a[j]))) {
      ++j;
      continue;
    }
    const size_t n0 = j;
    while (j < a.size() && nameChar(static_cast<unsigned char>(a[j]))) ++j;
    std::string name(a.substr(n0, j - n0));
    while (!name.empty() && name.back() == ':') name.pop_back();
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
    for (size_t v = 0; v < value.size();) {
      if (value[v] == '<') out += "&lt;", ++v;
      else if (value[v] == '"') out += "&quot;", ++v;
      else putText(out, value, v);
    }
    out += '"';
  }
}
}  // namespace

std::string LxRepair::feed(std::string_view piece) {
  if (rootDone_) return "";
  raw_.append(piece);
  const size_t cut = utf8Cut(raw_);
  buf_ += cleanBytes(std::string_view(raw_).substr(0, cut));
  raw_.erase(0, cut);
  return step(false);
}

std::string LxRepair::finish(std::string_view last) {
  if (!rootDone_) {
    raw_.append(last);
    buf_ += cleanBytes(raw_);
    raw_.clear();
  }
  std::string out = step(true);
  while (!open_.empty()) {
    out += "</" + open_.back() + ">";
    open_.pop_back();
  }
  return out;
}

std::string LxRepair::step(bool final) {
  std::string out;
  if (!started_) {
    if (buf_.size() < 3 && !final) return out;
    if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) buf_.erase(0, 3);
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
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
    if (s[i] != '<') {
      const size_t lt = s.find('<', i);
      size_t stop = lt == npos ? s.size() : lt;
      if (lt == npos && !final)
        if (const size_t amp = s.rfind('&'); amp != npos && amp >= i && s.size() - amp <= 10) stop = amp;
      if (stop == i) break;
      if (open_.empty()) i = stop;  // text outside the root is dropped
      else
        while (i < stop) putText(out, s.substr(0, stop), i);
      continue;
    }
    const std::string_view rest = s.substr(i);
    if (!final && rest.size() < 9) break;  // too short to tell what it is
    size_t next = 0;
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
    if (rest.substr(0, 2) == "<?") {
      if (!endOf("?>", i + 2, next)) break;
      i = next;
      continue;
    }
    if (rest.substr(0, 2) == "<!") {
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
      if (s[k] == '<') break;  // never inside a value: an unclosed quote ends here
      if (quote) {
        if (s[k] == quote) quote = 0;
      } else if (s[k] == '"' || s[k] == '\'') {
        quote = s[k];
      } else if (s[k] == '>') {
        break;
      }
    }
    if (k >= s.size() && !final) break;
    std::string name(s.substr(n0, n1 - n0));
    const bool selfClose = !closing && k > n1 && s[k - 1] == '/';
    const std::string_view attrs = s.substr(n1, k - n1 - (selfClose ? 1 : 0));
    i = (k < s.size() && s[k] == '>') ? k + 1 : k;
    while (!name.empty() && name.back() == ':') name.pop_back();
    if (name.empty()) continue;
    if (closing) {
      size_t at = open_.size();
      while (at > 0 && open_[at - 1] != name) --at;
      if (at == 0) continue;  // an end tag nothing opened: dropped
      while (open_.size() >= at) {
        out += "</" + open_.back() + ">";
        open_.pop_back();
      }
      if (open_.empty()) rootDone_ = true;
      continue;
    }
    if (!selfClose && open_.size() >= kLenientMaxDepth) throw Error("the feed is nested too deeply");
    out += "<" + name;
    putAttrs(out, attrs);
    if (selfClose) {
      out += "/>";
      if (open_.empty()) rootDone_ = true;
      continue;
    }
    out += ">";
    open_.push_back(std::move(name));
  }
  if (rootDone_) {
    buf_.clear();
    raw_.clear();
  } else {
    buf_.erase(0, i);
    if (buf_.size() > kLenientMaxPiece) throw Error("the feed has a piece too long to read");
  }
  return out;
}

std::string repairXML(std::string_view raw) {
  // All at once: nothing waits for a next piece, so no construct is too long.
  LxRepair r;
  return r.finish(raw);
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
  void parse(const std::string& doc, bool last) {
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
  for (size_t at = 0; at < piece.size(); at += kStep) impl_->parse(impl_->repair.feed(piece.substr(at, kStep)), false);
}

void LxStream::finish() { impl_->parse(impl_->repair.finish(), true); }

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
