#include "base/xml_lenient.h"
#include <expat.h>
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

std::string repairXML(std::string_view raw) {
  // Bytes of a declared charset are taken as they are; controls XML forbids go first.
  std::string fixed = fixUTF8(raw);
  for (char& ch : fixed)
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') ch = ' ';
  // U+FFFE and U+FFFF are not XML characters either.
  for (size_t at = 0; (at = fixed.find("\xEF\xBF", at)) != std::string::npos; at += 3)
    if (at + 2 < fixed.size() && (fixed[at + 2] == '\xBE' || fixed[at + 2] == '\xBF')) fixed[at + 2] = '\xBD';
  std::string_view s = fixed;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out.reserve(s.size() + 64);
  std::vector<std::string> open;
  bool rootDone = false;
  size_t i = 0;
  while (i < s.size() && !rootDone) {
    if (s[i] != '<') {
      if (open.empty()) {
        ++i;  // text outside the root is dropped
      } else {
        putText(out, s, i);
      }
      continue;
    }
    std::string_view rest = s.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      size_t e = s.find("-->", i + 4);
      i = e == std::string_view::npos ? s.size() : e + 3;
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      size_t e = s.find("]]>", i + 9);
      std::string_view body = s.substr(i + 9, e == std::string_view::npos ? std::string_view::npos : e - i - 9);
      if (!open.empty()) {
        for (size_t k = 0; k < body.size();) {
          // Element text: the CDATA body as escaped text (expat needs no CDATA then).
          const char ch = body[k];
          if (ch == '&') out += "&amp;", ++k;
          else if (ch == '<') out += "&lt;", ++k;
          else if (ch == '>') out += "&gt;", ++k;
          else putChar(out, body, k);
        }
      }
      i = e == std::string_view::npos ? s.size() : e + 3;
      continue;
    }
    if (rest.substr(0, 2) == "<?") {
      size_t e = s.find("?>", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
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
      i = k < s.size() ? k + 1 : s.size();
      continue;
    }
    const bool closing = rest.size() > 1 && rest[1] == '/';
    size_t n0 = i + (closing ? 2 : 1), n1 = n0;
    if (n0 >= s.size() || !nameStart(static_cast<unsigned char>(s[n0]))) {
      // Not markup: a '<' in text.
      if (!open.empty()) out += "&lt;";
      ++i;
      continue;
    }
    while (n1 < s.size() && nameChar(static_cast<unsigned char>(s[n1]))) ++n1;
    std::string name(s.substr(n0, n1 - n0));
    // The end of the tag, past quoted attribute values; attributes are not kept.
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
    const bool selfClose = !closing && k > n1 && k <= s.size() && s[k - 1] == '/';
    i = (k < s.size() && s[k] == '>') ? k + 1 : k;
    while (!name.empty() && name.back() == ':') name.pop_back();
    if (name.empty()) continue;
    if (closing) {
      size_t at = open.size();
      while (at > 0 && open[at - 1] != name) --at;
      if (at == 0) continue;  // an end tag nothing opened: dropped
      while (open.size() >= at) {
        out += "</" + open.back() + ">";
        open.pop_back();
      }
      if (open.empty()) rootDone = true;
      continue;
    }
    if (selfClose) {
      out += "<" + name + "/>";
      if (open.empty()) rootDone = true;
      continue;
    }
    if (open.size() >= kLenientMaxDepth) throw Error("the feed is nested too deeply");
    out += "<" + name + ">";
    open.push_back(std::move(name));
  }
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out;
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
