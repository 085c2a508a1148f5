// The forgiving reader of careerSavegame.xml and farms.xml. It walks the bytes once with
// an explicit stack (no recursion, so deep nesting costs memory only) and hands the
// elements to a small visitor that keeps what the records name.
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "saves/slots.h"
namespace ov::saves {
namespace {

// The value is already unescaped when a visitor sees it.
struct XAttr {
  std::string name, value;
};
// Either callback may be left unset. The path is the walker's own stack, so a visitor must copy
// what it wants to keep beyond the call.
struct XEvents {
  // path: the names of the open elements, root first, the new one last.
  std::function<void(const std::vector<std::string>& path, const std::vector<XAttr>& attrs)> start;
  // Character data directly inside the innermost open element.
  std::function<void(const std::vector<std::string>& path, std::string_view text)> text;
};

// Bytes from 0x80 up count as letters, which lets UTF-8 names through undecoded. The parameter is
// unsigned because isalpha is undefined for negative values.
bool xmlNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; }
bool xmlNameChar(unsigned char c) { return xmlNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }
bool xmlBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

[[noreturn]] void xmlBad(const char* why) { throw Error(std::string("xml: ") + why); }

// The XML entities and character references; anything else stays as written.
std::string xmlUnescapeText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    size_t semi = s.find(';', i + 1);
    // A semicolon this far off can't belong to a reference, so the ampersand is plain text. The
    // longest usual form, "&#x10FFFF;", has its semicolon 9 places on.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += s[i++];
      continue;
    }
    std::string_view ent = s.substr(i + 1, semi - i - 1);
    std::string rep;
    if (ent == "amp") rep = "&";
    else if (ent == "lt") rep = "<";
    else if (ent == "gt") rep = ">";
    else if (ent == "quot") rep = "\"";
    else if (ent == "apos") rep = "'";
    else if (ent.size() > 1 && ent[0] == '#') {
      bool hex = ent[1] == 'x' || ent[1] == 'X';
      std::string_view digits = ent.substr(hex ? 2 : 1);
      uint32_t cp = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        // Hex letters count from 10, so "&#x41;" gives 4 * 16 + 1 = 65, the letter A. Anything
        // else gives -1 and spoils the reference.
        int d = std::isdigit((unsigned char)c) ? c - '0'
                : hex && std::isxdigit((unsigned char)c) ? (std::tolower((unsigned char)c) - 'a' + 10)
                                                          : -1;
        // Testing the value before it is multiplied keeps it far below the 32-bit limit, however
        // many digits follow.
        if (d < 0 || cp > 0x10FFFF) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + uint32_t(d);
      }
      // Zero, surrogates and values past the Unicode range have no valid UTF-8 form, so such
      // references stay as written.
      if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) appendUTF8(rep, cp);
      else ok = false;
      if (!ok) {
        // Only the ampersand is copied; the rest of the reference follows as ordinary characters
        // in the next rounds.
        out += s[i++];
        continue;
      }
    } else {
      out += s[i++];  // an undeclared entity is kept as text
      continue;
    }
    out += rep;
    // Continues behind the semicolon without reading the replacement again, so "&amp;lt;" becomes
    // "&lt;" and not "<".
    i = semi + 1;
  }
  return out;
}

// Returns as soon as the root element closes and ignores what follows; any other way out throws.
// Callbacks may have run before an error appears, so callers gather into a local record first.
void xmlWalk(std::string_view in, const XEvents& ev) {
  std::vector<std::string> path;
  bool sawRoot = false;
  size_t i = 0;
  const size_t n = in.size();
  // Searches from i and leaves i just behind the end marker. Callers move i past the opening
  // marker first, so that "<!-->" is not taken for a complete comment.
  auto skipTo = [&](std::string_view end, const char* why) {
    size_t at = in.find(end, i);
    if (at == std::string_view::npos) xmlBad(why);
    i = at + end.size();
  };
  while (i < n) {
    if (in[i] != '<') {
      size_t lt = in.find('<', i);
      if (lt == std::string_view::npos) lt = n;
      std::string_view t = in.substr(i, lt - i);
      if (t.find('\0') != std::string_view::npos) xmlBad("illegal character");
      // Text outside the root element is dropped.
      if (!path.empty() && ev.text) ev.text(path, xmlUnescapeText(t));
      i = lt;
      continue;
    }
    if (in.substr(i, 4) == "<!--") {
      i += 4;
      skipTo("-->", "unterminated comment");
      continue;
    }
    if (in.substr(i, 9) == "<![CDATA[") {
      size_t from = i + 9;
      i = from;
      skipTo("]]>", "unterminated CDATA section");
      // The position is already behind "]]>", so the content ends three bytes earlier: for
      // "<![CDATA[ab]]>" at 0, from is 9, i is 14 and the length is 2. The text is passed on
      // without unescaping.
      if (!path.empty() && ev.text) ev.text(path, in.substr(from, i - 3 - from));
      continue;
    }
    if (in.substr(i, 2) == "<?") {
      i += 2;
      skipTo("?>", "unterminated processing instruction");
      continue;
    }
    if (in.substr(i, 2) == "<!") {
      // A document type declaration, its internal subset in brackets.
      int depth = 0;
      // A ">" inside the brackets belongs to the inner declarations and must not end the outer
      // one.
      for (i += 2; i < n; ++i) {
        if (in[i] == '[') ++depth;
        else if (in[i] == ']') --depth;
        else if (in[i] == '>' && depth <= 0) break;
      }
      if (i >= n) xmlBad("unterminated declaration");
      ++i;
      continue;
    }
    if (in.substr(i, 2) == "</") {
      size_t j = i + 2, from = j;
      while (j < n && xmlNameChar((unsigned char)in[j])) ++j;
      std::string_view name = in.substr(from, j - from);
      while (j < n && xmlBlank((unsigned char)in[j])) ++j;
      if (j >= n || in[j] != '>') xmlBad("bad end tag");
      // Names must match exactly, letter case included, and close the innermost open element.
      if (path.empty() || path.back() != name) xmlBad("end tag does not match");
      path.pop_back();
      i = j + 1;
      if (path.empty()) return;  // the root element is complete
      continue;
    }
    // A start tag.
    size_t j = i + 1;
    if (j >= n || !xmlNameStart((unsigned char)in[j])) xmlBad("bad start tag");
    size_t from = j;
    while (j < n && xmlNameChar((unsigned char)in[j])) ++j;
    std::string name(in.substr(from, j - from));
    if (path.empty() && sawRoot) xmlBad("more than one root element");
    std::vector<XAttr> attrs;
    bool empty = false;
    for (;;) {
      while (j < n && xmlBlank((unsigned char)in[j])) ++j;
      if (j >= n) xmlBad("unterminated start tag");
      if (in[j] == '>') {
        ++j;
        break;
      }
      // A slash that isn't followed by ">" falls through to the name check and is reported as a
      // bad attribute.
      if (in[j] == '/' && j + 1 < n && in[j + 1] == '>') {
        empty = true;
        j += 2;
        break;
      }
      if (!xmlNameStart((unsigned char)in[j])) xmlBad("bad attribute");
      size_t an = j;
      while (j < n && xmlNameChar((unsigned char)in[j])) ++j;
      XAttr a{std::string(in.substr(an, j - an)), ""};
      // Looks ahead for "=" with its own index. Without one, j stays behind the name, so in "a
      // b='1'" the a stands alone and b is read next.
      size_t k = j;
      while (k < n && xmlBlank((unsigned char)in[k])) ++k;
      if (k < n && in[k] == '=') {
        ++k;
        while (k < n && xmlBlank((unsigned char)in[k])) ++k;
        if (k >= n) xmlBad("unterminated start tag");
        if (in[k] == '"' || in[k] == '\'') {
          // Only the same kind of quote ends the value, so the other kind and ">" may appear
          // inside it.
          size_t close = in.find(in[k], k + 1);
          if (close == std::string_view::npos) xmlBad("unterminated attribute value");
          a.value = xmlUnescapeText(in.substr(k + 1, close - k - 1));
          j = close + 1;
        } else {
          // Unquoted: up to a blank or the end of the tag.
          size_t v = k;
          // A slash ends the value only right before ">", so maps/a stays whole.
          while (k < n && !xmlBlank((unsigned char)in[k]) && in[k] != '>' && !(in[k] == '/' && k + 1 < n && in[k + 1] == '>'))
            ++k;
          a.value = xmlUnescapeText(in.substr(v, k - v));
          j = k;
        }
      } else {
        a.value = a.name;  // an attribute without a value stands for itself
      }
      if (a.value.find('\0') != std::string::npos) xmlBad("illegal character");
      attrs.push_back(std::move(a));
    }
    sawRoot = true;
    // Pushed before the callback, which expects the new element as the last name of the path.
    path.push_back(std::move(name));
    if (ev.start) ev.start(path, attrs);
    // A self-closing element gets its start event but no text; as the root, it completes the
    // document.
    if (empty) {
      path.pop_back();
      if (path.empty()) return;
    }
    i = j;
  }
  // The loop returns on success, so arriving here means the input ended too early.
  if (!sawRoot) xmlBad("no root element");
  xmlBad("unexpected end of the document");
}

// The first of several attributes with the same name wins; nullptr tells a missing one from an
// empty one.
const std::string* xmlAttr(const std::vector<XAttr>& attrs, std::string_view name) {
  for (const auto& a : attrs)
    if (a.name == name) return &a.value;
  return nullptr;
}
std::string xmlAttrOr(const std::vector<XAttr>& attrs, std::string_view name) {
  const std::string* v = xmlAttr(attrs, name);
  return v ? fixUTF8(*v) : std::string();
}
}  // namespace

void sgXMLDecode(std::string_view bytes, sgCareer& out) {
  // The first element of a path that maps to one field is the one that counts, the
  // same one the rename writes into.
  struct Field {
    const char* parent;
    const char* name;
    std::string* target;
    int element = -1;  // ordinal of the element that fills it (its text may come in pieces)
  };
  // Filled on the side and moved to out at the end, so out keeps its old content when the walk
  // throws. The field table points into it, so it must not move before then.
  sgCareer c;
  Field fields[] = {
      {"settings", "savegameName", &c.Settings.Name},        {"settings", "mapTitle", &c.Settings.MapTitle},
      {"settings", "mapId", &c.Settings.MapID},              {"settings", "saveDateFormatted", &c.Settings.SavedText},
      {"settings", "saveDate", &c.Settings.SaveDate},        {"statistics", "money", &c.Statistics.Money},
      {"statistics", "playTime", &c.Statistics.PlayTime},
  };
  int ordinal = 0;
  std::vector<int> open;  // ordinal of each open element
  XEvents ev;
  ev.start = [&](const std::vector<std::string>& path, const std::vector<XAttr>& attrs) {
    ++ordinal;
    // Cuts off the entries of elements closed since and makes room for the new one; the entries of
    // its parents stay.
    open.resize(path.size());
    open.back() = ordinal;
    // Mods count only directly below the root, whose own name isn't checked.
    if (path.size() == 2 && path[1] == "mod")
      c.Mods.push_back({xmlAttrOr(attrs, "modName"), xmlAttrOr(attrs, "title"), xmlAttrOr(attrs, "version")});
    // With the root as 1, settings as 2 and savegameName as 3, the field is claimed by element 3.
    // A second savegameName gets a higher number, so its text is passed over.
    if (path.size() == 3)
      for (auto& f : fields)
        if (f.element < 0 && path[1] == f.parent && path[2] == f.name) f.element = ordinal;
  };
  ev.text = [&](const std::vector<std::string>& path, std::string_view t) {
    // Text of elements nested inside a field is one level deeper and is left out.
    if (path.size() != 3 || open.size() < 3) return;
    // Appends, because "A<![CDATA[&]]>B" arrives in three calls and has to end up as "A&B".
    for (auto& f : fields)
      if (f.element == open[2] && path[1] == f.parent && path[2] == f.name) *f.target += t;
  };
  xmlWalk(bytes, ev);
  // Repaired only once the pieces are joined, so a character split between two of them isn't
  // damaged.
  for (auto& f : fields) *f.target = fixUTF8(*f.target);
  out = std::move(c);
}

// Farms keep their data in attributes, so no text callback is set. As with the career record, out
// changes only after a complete walk.
void sgXMLDecode(std::string_view bytes, sgFarms& out) {
  sgFarms f;
  XEvents ev;
  ev.start = [&](const std::vector<std::string>& path, const std::vector<XAttr>& attrs) {
    if (path.size() == 2 && path[1] == "farm")
      f.Farms.push_back({xmlAttrOr(attrs, "farmId"), xmlAttrOr(attrs, "name"), xmlAttrOr(attrs, "money")});
  };
  xmlWalk(bytes, ev);
  out = std::move(f);
}

std::string sgXMLEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t len = decodeUTF8(s, i, cp);
    std::string_view ch = s.substr(i, len);
    i += len;
    switch (cp) {
      case '"': out += "&#34;"; continue;
      case '\'': out += "&#39;"; continue;
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      // Written as references because XML readers turn a plain tab or line break inside an
      // attribute into a space.
      case '\t': out += "&#x9;"; continue;
      case '\n': out += "&#xA;"; continue;
      case '\r': out += "&#xD;"; continue;
      default: break;
    }
    // These are the characters XML 1.0 allows, apart from the three handled above. Others, such as
    // 0x01 or 0xFFFE, would make the file unreadable for a strict reader and become the
    // replacement character U+FFFD.
    bool allowed = cp != kBadRune && ((cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
                                      (cp >= 0x10000 && cp <= 0x10FFFF));
    if (allowed) out += ch;
    else out += "\xEF\xBF\xBD";
  }
  return out;
}
}  // namespace ov::saves
