#include "mods/creator_xml.h"

#include <expat.h>

#include <climits>

#include "base/error.h"
#include "base/regex.h"
#include "mods/log_helpers.h"
#include "mods/set_aside.h"
namespace ov::mods {
namespace {
// A character set expat does not know is read one byte per character, so the bytes of
// a mod that declares "windows-1252" or a made-up name still get their form checked.
int bytewise(void*, const XML_Char*, XML_Encoding* info) {
  for (int i = 0; i < 256; ++i) info->map[i] = i;
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

class Reader {
 public:
  Reader() : p_(XML_ParserCreate(nullptr)) {
    if (!p_) throw Error("out of memory");
    XML_SetUnknownEncodingHandler(p_, bytewise, nullptr);
  }
  ~Reader() { XML_ParserFree(p_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  XML_Parser get() const { return p_; }

  // The whole input; "" or the reader's error text. A handler may stop the reader with
  // its own text in `stopped`.
  std::string parse(std::string_view data) {
    constexpr size_t kPiece = size_t(1) << 30;  // XML_Parse takes an int length
    size_t at = 0;
    do {
      const size_t n = std::min(kPiece, data.size() - at);
      const bool last = at + n == data.size();
      if (XML_Parse(p_, data.data() + at, int(n), last) != XML_STATUS_OK) {
        if (!stopped.empty()) return stopped;
        return "XML syntax error on line " + std::to_string(XML_GetCurrentLineNumber(p_)) + ": " +
               XML_ErrorString(XML_GetErrorCode(p_));
      }
      at += n;
    } while (at < data.size());
    return "";
  }
  std::string stopped;

 private:
  XML_Parser p_;
};

bool allSpace(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

const RE2& byteRE(const char* pattern) {
  RE2::Options o = quietRE2();
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_dot_nl(false);
  return *new RE2(pattern, o);  // compiled once per pattern (callers keep it static)
}

struct DescState {
  Reader* r = nullptr;
  std::string_view data;
  ccDesc d;
  int depth = 0;
  std::string open1;            // name of the open child of the root
  size_t innerStart = 0;        // where the open child's content begins
  bool inSources = false;
  bool seen[6] = {};            // first of each child only
};

std::string attr(const XML_Char** atts, std::string_view name) {
  for (int i = 0; atts[i]; i += 2)
    if (name == atts[i]) return atts[i + 1];
  return "";
}

void XMLCALL descStart(void* ud, const XML_Char* name, const XML_Char** atts) {
  auto* s = static_cast<DescState*>(ud);
  const std::string_view n(name);
  XML_Parser p = s->r->get();
  if (s->depth == 0) {
    if (n != "modDesc") {
      s->r->stopped = "expected element type <modDesc> but have <" + std::string(n) + ">";
      XML_StopParser(p, XML_FALSE);
      return;
    }
    s->d.DescVersion = attr(atts, "descVersion");
  } else if (s->depth == 1) {
    s->open1 = n;
    s->innerStart = size_t(XML_GetCurrentByteIndex(p) + XML_GetCurrentByteCount(p));
    if (n == "multiplayer" && !s->seen[5]) {
      s->seen[5] = true;
      s->d.Multiplayer = attr(atts, "supported");
    }
    s->inSources = n == "extraSourceFiles";
  } else if (s->depth == 2 && s->inSources && n == "sourceFile") {
    s->d.Sources.push_back(attr(atts, "filename"));
  }
  ++s->depth;
}

void XMLCALL descEnd(void* ud, const XML_Char*) {
  auto* s = static_cast<DescState*>(ud);
  --s->depth;
  if (s->depth != 1) return;
  XML_Parser p = s->r->get();
  std::string_view inner;
  const size_t end = size_t(XML_GetCurrentByteIndex(p));
  // An empty-element tag has no end tag of its own (no bytes for this event).
  if (XML_GetCurrentByteCount(p) > 0 && end >= s->innerStart && end <= s->data.size())
    inner = s->data.substr(s->innerStart, end - s->innerStart);
  static const char* const names[] = {"author", "version", "title", "description", "iconFilename"};
  std::string* fields[] = {&s->d.Author, &s->d.Version, &s->d.Title, &s->d.Description, &s->d.Icon};
  for (int i = 0; i < 5; ++i) {
    if (s->open1 != names[i] || s->seen[i]) continue;
    s->seen[i] = true;
    *fields[i] = (i == 2 || i == 3) ? std::string(inner) : mdText(inner);
  }
  s->inSources = false;
}
}  // namespace

std::string ccXMLErr(std::string_view e) {
  constexpr std::string_view kPrefix = "XML syntax error on ";
  if (e.starts_with(kPrefix)) e.remove_prefix(kPrefix.size());
  return std::string(e.substr(0, 160));
}

std::string ccXMLWellFormed(std::string_view data) {
  if (allSpace(data)) return "";
  Reader r;
  const std::string err = r.parse(data);
  return err.empty() ? "" : ccXMLErr(err);
}

ccDesc ccParseDesc(std::string_view data) {
  Reader r;
  DescState s;
  s.r = &r;
  s.data = data;
  XML_SetUserData(r.get(), &s);
  XML_SetElementHandler(r.get(), descStart, descEnd);
  const std::string err = r.parse(data);
  if (!err.empty()) throw Error(err);
  return std::move(s.d);
}

std::string ccTitle(std::string_view inner) {
  static const RE2& en = byteRE(R"((?s)<en>(.*?)</en>)");
  static const RE2& two = byteRE(R"((?s)<[a-zA-Z]{2}>\s*(?:<!\[CDATA\[)?(.*?)(?:\]\]>)?\s*</[a-zA-Z]{2}>)");
  std::string_view text = inner;
  re2::StringPiece got;
  if (RE2::PartialMatch(inner, en, &got) || RE2::PartialMatch(inner, two, &got)) text = std::string_view(got.data(), got.size());
  return mdClean(text, 80);
}
}  // namespace ov::mods
