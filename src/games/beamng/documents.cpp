/*
 * Parses XML text in a single pass and answers HTTP requests with the result. The walker calls a
 * handler with start, then attr for each attribute, then placed; text and end follow for an
 * element that stays open. One handler builds nested JSON and the other a flat numbered list, and
 * both count elements in the same order, so a number from the list can select elements for the
 * JSON. serveData puts the parser behind a file name check and maps its failures to a status. The
 * remaining functions vet relative paths, choose a content type and send a regular file.
 */
#include "games/beamng/documents.h"

#include <sys/stat.h>
#include <regex>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "games/beamng/api.h"
namespace ov::beamng {
namespace {
using nlohmann::json;
constexpr size_t kDocCap = 32u << 20;

bool blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

std::string_view localName(std::string_view n) {
  size_t c = n.rfind(':');
  return c == std::string_view::npos ? n : n.substr(c + 1);
}

void putRune(std::string& out, uint32_t v) {
  // v must already be a valid code point, which decodeInto checks. Every trailing byte holds six
  // bits and the lead byte the rest: 0x20AC takes the three-byte branch and becomes E2 82 AC.
  if (v < 0x80) {
    out += char(v);
  } else if (v < 0x800) {
    out += char(0xC0 | (v >> 6)), out += char(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    out += char(0xE0 | (v >> 12)), out += char(0x80 | ((v >> 6) & 0x3F)), out += char(0x80 | (v & 0x3F));
  } else {
    out += char(0xF0 | (v >> 18)), out += char(0x80 | ((v >> 12) & 0x3F));
    out += char(0x80 | ((v >> 6) & 0x3F)), out += char(0x80 | (v & 0x3F));
  }
}

// Entities decoded; an unknown or malformed one stays as written.
void decodeInto(std::string& out, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      return;
    }
    out.append(s.substr(i, amp - i));
    size_t semi = s.find(';', amp + 1);
    // semi - amp is one more than the body's length, so at most 11 characters count as an entity.
    // Without a near enough semicolon, body is empty and fails both tests below.
    std::string_view body = semi == std::string_view::npos || semi - amp > 12 ? "" : s.substr(amp + 1, semi - amp - 1);
    const char* named = body == "amp" ? "&" : body == "lt" ? "<" : body == "gt" ? ">" : body == "quot" ? "\"" : body == "apos" ? "'" : nullptr;
    if (named) {
      out += named;
      i = semi + 1;
      continue;
    }
    uint32_t v = 0;
    bool ok = body.size() >= 2 && body[0] == '#';
    if (ok) {
      bool hex = body[1] == 'x';
      std::string_view digits = body.substr(hex ? 2 : 1);
      ok = !digits.empty();
      for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Testing v before the multiplication keeps it from wrapping: 0x10FFFF times 16 plus 15
        // still fits 32 bits. A last digit that goes over the limit is caught after the loop.
        if (d < 0 || v > 0x10FFFF) {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + uint32_t(d);
      }
      ok = ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
    }
    if (ok) {
      putRune(out, v);
      i = semi + 1;
    } else {
      out += '&';
      // Only the ampersand is consumed, so scanning resumes inside the rejected text: "&&lt;"
      // gives "&<".
      i = amp + 1;
    }
  }
}

[[noreturn]] void broken(std::string_view why) { throw Error("XML syntax error: " + std::string(why)); }

// Anything but whitespace and markup delimiters passes, including colons and the bytes of
// multi-byte characters; XML's own name rules are not applied.
bool nameChar(char c) {
  return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/' || c == '=' || c == '<' ||
           c == '"' || c == '\'');
}
}  // namespace

namespace {
// The reader behind xmlToJSON and xmlOutline: checks the document and tells the handler
// about elements, attributes (raw values) and non-blank texts inside elements, in order.
// A mismatched end tag closes the open element; text outside every element is ignored.
template <class H>
void xmlWalk(std::string_view s, H& h) {
  if (!validUTF8(s)) broken("invalid UTF-8");
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  size_t open = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      size_t lt = s.find('<', i);
      std::string_view text = s.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i);
      i = lt == std::string_view::npos ? s.size() : lt;
      if (open == 0 || blank(text)) continue;
      h.text(text, false);
      continue;
    }
    std::string_view rest = s.substr(i);
    auto skipTo = [&](std::string_view end, size_t from, const char* what) {
      size_t e = s.find(end, from);
      if (e == std::string_view::npos) broken(what);
      i = e + end.size();
    };
    // Comments and CDATA must be tested before the general "<!" case, which would match them too
    // and look for a different end.
    if (rest.substr(0, 4) == "<!--") {
      skipTo("-->", i + 4, "unexpected EOF in comment");
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      size_t e = s.find("]]>", i + 9);
      if (e == std::string_view::npos) broken("unexpected EOF in CDATA section");
      std::string_view text = s.substr(i + 9, e - i - 9);
      i = e + 3;
      if (open != 0 && !blank(text)) h.text(text, true);
      continue;
    }
    if (rest.substr(0, 2) == "<?") {
      skipTo("?>", i + 2, "unexpected EOF");
      continue;
    }
    if (rest.substr(0, 2) == "<!") {
      // Brackets are counted so that a > inside an internal subset does not end the declaration:
      // <!DOCTYPE a [<!ELEMENT a ANY>]> runs to its last >.
      size_t k = i + 2;
      int depth = 0;
      for (; k < s.size(); ++k) {
        if (s[k] == '[') ++depth;
        else if (s[k] == ']') --depth;
        else if (s[k] == '>' && depth <= 0) break;
      }
      if (k >= s.size()) broken("unexpected EOF");
      i = k + 1;
      continue;
    }
    bool closing = rest.size() > 1 && rest[1] == '/';
    size_t n0 = i + (closing ? 2 : 1), n1 = n0;
    while (n1 < s.size() && nameChar(s[n1])) ++n1;
    if (n1 >= s.size()) broken("unexpected EOF");
    if (n1 == n0) broken("expected element name after <");
    std::string_view name = s.substr(n0, n1 - n0);
    size_t k = n1;
    auto skipSpace = [&] {
      while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\n' || s[k] == '\r')) ++k;
    };
    if (closing) {
      skipSpace();
      if (k >= s.size()) broken("unexpected EOF");
      if (s[k] != '>') broken("invalid characters between </" + std::string(name) + " and >");
      i = k + 1;
      // An end tag with nothing open is skipped; calling end here would pop an empty handler
      // stack.
      if (open != 0) {
        --open;
        h.end();
      }
      continue;
    }
    // open does not count the element about to start, so the test passes with exactly kXmlMaxOpen
    // elements around it.
    if (open > kXmlMaxOpen) throw Error("too deep");
    h.start(localName(name));
    bool selfClose = false;
    for (;;) {
      skipSpace();
      if (k >= s.size()) broken("unexpected EOF");
      if (s[k] == '>') {
        ++k;
        break;
      }
      if (s[k] == '/') {
        if (k + 1 >= s.size()) broken("unexpected EOF");
        if (s[k + 1] != '>') broken("expected /> in element");
        selfClose = true;
        k += 2;
        break;
      }
      size_t a0 = k;
      while (k < s.size() && nameChar(s[k])) ++k;
      if (k == a0) broken("expected attribute name in element");
      std::string_view an = s.substr(a0, k - a0);
      skipSpace();
      if (k >= s.size()) broken("unexpected EOF");
      if (s[k] != '=') broken("attribute name without = in element");
      ++k;
      skipSpace();
      if (k >= s.size()) broken("unexpected EOF");
      char q = s[k];
      if (q != '"' && q != '\'') broken("unquoted or missing attribute value in element");
      size_t e = s.find(q, k + 1);
      if (e == std::string_view::npos) broken("unexpected EOF");
      h.attr(localName(an), s.substr(k + 1, e - k - 1));
      k = e + 1;
    }
    i = k;
    // A handler must push to its stack exactly when selfClose is false: open grows under the same
    // condition, and later text and end calls rely on the two staying equal.
    h.placed(selfClose);
    if (!selfClose) ++open;
  }
  if (open != 0) broken("unexpected EOF");
}

// Builds the objects; elements that keep refuses (and all inside them) are left out.
struct JSONBuilder {
  const std::function<bool(size_t)>* keep = nullptr;
  json result;
  bool have = false;
  // Below the root, each pointer leads into its parent's list. Adding a sibling may move that
  // list's storage, but the earlier sibling has been popped by then, so no pointer on the stack
  // goes stale.
  std::vector<json*> stack;  // nullptr inside a left-out element
  json el;
  bool skip = false;  // the element being read is left out
  size_t next = 0;    // the number of the next element in document order

  void text(std::string_view text, bool cdata) {
    json* top = stack.back();
    if (!top) return;
    auto it = top->find("_text");
    // A child element named _text may have put a list under this key, which gives way to a string
    // here. Otherwise the new piece is appended to the text so far.
    if (it == top->end() || !it->is_string()) (*top)["_text"] = "";
    std::string& t = (*top)["_text"].get_ref<std::string&>();
    if (cdata) t.append(text);
    else decodeInto(t, text);
  }
  void end() { stack.pop_back(); }
  void start(std::string_view name) {
    const size_t n = next++;
    // Descendants of a refused element are skipped without asking keep, yet next has already
    // advanced for them. That keeps the numbers equal to positions in XmlOutline::elements.
    skip = (!stack.empty() && !stack.back()) || (keep && !(*keep)(n));
    if (skip) return;
    el = json::object();
    el["_tag"] = std::string(name);
  }
  void attr(std::string_view name, std::string_view raw) {
    if (skip) return;
    std::string v;
    decodeInto(v, raw);
    el[std::string(name)] = std::move(v);
  }
  void placed(bool selfClose) {
    json* at = nullptr;
    if (skip) {
    } else if (stack.empty()) {
      // The last kept root wins. If keep refuses every root, have stays false and buildJSON throws
      // "empty file".
      result = std::move(el);
      have = true;
      at = &result;
    } else {
      json& top = *stack.back();
      std::string key = el["_tag"].get<std::string>();
      auto it = top.find(key);
      if (it == top.end() || !it->is_array()) top[key] = json::array();
      json& list = top[key];
      list.push_back(std::move(el));
      at = &list.back();
    }
    // A skipped element pushes nullptr, so its end tag pops that entry and not its parent's.
    if (!selfClose) stack.push_back(at);
  }
};

struct OutlineBuilder {
  std::string_view attrName;
  XmlOutline out;
  std::vector<int32_t> stack;
  void text(std::string_view, bool) {}
  void end() { stack.pop_back(); }
  void start(std::string_view name) {
    if (stack.empty() && !out.elements.empty()) out.plain = false;  // a second root replaces the first
    // JSONBuilder keeps its own _tag and _text beside the document's names, so an underscore name
    // could collide with them. The empty test is needed because localName turns "a:" into "".
    if (!name.empty() && name[0] == '_') out.plain = false;
    out.elements.push_back({stack.empty() ? -1 : stack.back(), name, {}});
  }
  void attr(std::string_view name, std::string_view raw) {
    if (!name.empty() && name[0] == '_') out.plain = false;
    if (name != attrName) return;
    std::string& v = out.elements.back().value;
    // A repeated attribute keeps its last value, as in JSONBuilder. Prefixes are already gone, so
    // p:id and q:id both count as id.
    v.clear();
    decodeInto(v, raw);
  }
  void placed(bool selfClose) {
    if (!selfClose) stack.push_back(int32_t(out.elements.size() - 1));
  }
};
}  // namespace

namespace {
json buildJSON(std::string_view s, const std::function<bool(size_t)>* keep) {
  JSONBuilder b;
  b.keep = keep;
  xmlWalk(s, b);
  if (!b.have) throw Error("empty file");
  // b.result is a member, so without std::move the return would copy the whole tree.
  return std::move(b.result);
}
}  // namespace

json xmlToJSON(std::string_view s) { return buildJSON(s, nullptr); }
json xmlToJSON(std::string_view s, const std::function<bool(size_t)>& keep) { return buildJSON(s, &keep); }

XmlOutline xmlOutline(std::string_view s, std::string_view attrName) {
  OutlineBuilder b;
  b.attrName = attrName;
  xmlWalk(s, b);
  if (b.out.elements.empty()) throw Error("empty file");
  return std::move(b.out);
}

void serveData(http::Response& res, const fs::path& exchange, std::string_view name) {
  // The match covers the whole name. With no slash and no dot before the suffix, the joined path
  // names an entry directly in exchange, and the last four characters cut off below are certain to
  // be ".xml".
  static const std::regex re(R"(^[A-Za-z0-9_-]{1,60}\.xml$)");
  if (!std::regex_match(name.begin(), name.end(), re)) {
    beamFail(res, 400, "bad file name");
    return;
  }
  fs::path p = exchange / std::string(name);
  std::string tag(name.substr(0, name.size() - 4));
  auto r = readRegularPrefix(p, kDocCap);
  if (!r) {
    beamJSON(res, 200, {{"_tag", tag}, {"_missing", true}});
    return;
  }
  json doc;
  try {
    doc = xmlToJSON(*r);
  } catch (const std::exception&) {
    beamFail(res, 503, "the file is being written - try again");
    return;
  }
  struct stat sb{};
  // Milliseconds since the epoch: 12 s and 345678901 ns give 12345. If stat fails, the key is not
  // set here.
  if (::stat(p.c_str(), &sb) == 0)
    doc["_mtime"] = int64_t(sb.st_mtim.tv_sec) * 1000 + int64_t(sb.st_mtim.tv_nsec) / 1000000;
  beamJSON(res, 200, doc);
}

bool cleanRel(std::string_view rel) {
  if (rel.empty() || rel.find('\\') != std::string_view::npos || rel.find(':') != std::string_view::npos ||
      rel.find('\0') != std::string_view::npos || rel[0] == '/')
    return false;
  // Segments are tested one by one, so "a..b" passes but "a/../b" does not. A trailing slash
  // leaves an empty last segment and is refused.
  size_t pos = 0;
  for (;;) {
    size_t s = rel.find('/', pos);
    std::string_view seg = rel.substr(pos, s == std::string_view::npos ? std::string_view::npos : s - pos);
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (s == std::string_view::npos) break;
    pos = s + 1;
  }
  // Seven characters cover the longest prefix, "outbox/". Lowercasing refuses "P/x" as well, while
  // "p" alone and "pp/x" do not start with "p/" and pass.
  std::string low = toLowerASCII(rel.substr(0, 7));
  return low.rfind("p/", 0) != 0 && low.rfind("outbox/", 0) != 0 && low.rfind("inbox/", 0) != 0;
}

std::string beamFileType(std::string_view path) {
  // Cutting to the last component first keeps a dot in a folder name from counting as the
  // extension.
  size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext = toLowerASCII(base.substr(dot));
  static const std::pair<const char*, const char*> kTypes[] = {
      {".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},   {".webp", "image/webp"}, {".ogg", "audio/ogg"},
      {".ogv", "video/ogg"},   {".mp3", "audio/mpeg"}, {".wav", "audio/wav"},
      {".xml", "application/xml"}, {".json", "application/json"}, {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [e, t] : kTypes)
    if (ext == e) return t;
  return "";
}

void serveFileTyped(http::Response& res, const http::Request& req, const fs::path& path, const std::string& type) {
  struct stat sb{};
  // lstat looks at the entry itself, so a symbolic link is not a regular file here, even when its
  // target is one.
  if (::lstat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    beamFail(res, 404, "not found");
    return;
  }
  res.file(req, path.string());
  if (res.status == 404) {
    beamFail(res, 404, "not found");
    return;
  }
  // A 304 has no body to describe. The 404 cases have returned by now, so the ten-minute cache
  // header is not added to them.
  if (res.status != 304) res.setHeader("Content-Type", type);
  res.setHeader("Cache-Control", "private, max-age=600");
}
}  // namespace ov::beamng
