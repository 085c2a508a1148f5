#include "bridge/bus.h"

#include <iterator>
#include <system_error>
#include <pugixml.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"

namespace ov::bridge {

std::string Request::get(std::string_view name) const {
  for (const auto& f : Fields)
    if (f.name == name) return f.value;
  return {};
}

bool Request::has(std::string_view name) const {
  for (const auto& f : Fields)
    if (f.name == name) return true;
  return false;
}

Field fF(std::string name, double v) { return {std::move(name), formatFixed(v, 2)}; }
Field fI(std::string name, int64_t v) { return {std::move(name), formatInt(v)}; }
Field fB(std::string name, bool v) { return {std::move(name), v ? "true" : "false"}; }

void Response::add(std::string name, int64_t value) { Fields.push_back({std::move(name), std::to_string(value)}); }

XmlElem Response::toXml() const {
  XmlElem res("res");
  res.attr("id", ID).attr("kind", Kind).attr("ok", OK).attrOpt("error", Error);
  res.children.reserve(Fields.size() + Items.size());
  for (const auto& f : Fields) {
    XmlElem e("f");
    e.attr("name", f.name);
    e.text = f.value;
    res.children.push_back(std::move(e));
  }
  for (const auto& it : Items) {
    XmlElem e("item");
    e.attr("id", it.id).attr("title", it.title).attr("year", it.year).attr("minutes", it.minutes);
    e.attr("thumb", it.thumb).attr("size", it.size);
    res.children.push_back(std::move(e));
  }
  return res;
}

namespace {
// Counts the element starts (and CDATA sections) and the attributes of a request text
// without building it: the parsed tree of a text made of nothing but tags takes many
// times the text's size, so such a text is refused before parsing. Comments, processing
// instructions and end tags count nothing; an attribute needs its '=' inside a tag
// (quoted values may hold '>' and '=').
bool withinShape(std::string_view xml) {
  size_t nodes = 0, attrs = 0;
  const size_t n = xml.size();
  for (size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i)) {
    std::string_view rest = xml.substr(i);
    auto skipTo = [&](std::string_view end) {
      size_t at = xml.find(end, i + 1);
      i = at == std::string_view::npos ? n : at + end.size();
    };
    if (rest.starts_with("<!--")) {
      skipTo("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      if (++nodes > kRequestMaxNodes) return false;
      skipTo("]]>");
    } else if (rest.starts_with("<?")) {
      skipTo("?>");
    } else if (rest.starts_with("</") || rest.starts_with("<!")) {
      skipTo(">");
    } else {
      if (++nodes > kRequestMaxNodes) return false;
      char quote = 0;
      size_t j = i + 1;
      for (; j < n; ++j) {
        const char c = xml[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          if (++attrs > kRequestMaxAttributes) return false;
        } else if (c == '>' || c == '<') {
          break;
        }
      }
      i = j < n && xml[j] == '>' ? j + 1 : j;
    }
    if (i >= n) break;
  }
  return true;
}
}  // namespace

Request parseRequest(std::string_view xml) {
  std::string text(xml);  // the parser's own copy, as it would take one itself
  return parseRequestInPlace(text);
}

Request parseRequestInPlace(std::string& xml) {
  if (!withinShape(xml)) throw Error("bad request xml: too many elements");
  pugi::xml_document doc;
  // Default parse options: no DTD expansion, so entity tricks stay inert.
  // Blank-only text is kept: a field of blanks is what the mod wrote, not an empty one.
  auto r = doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                   pugi::encoding_utf8);
  if (!r) throw Error(std::string("bad request xml: ") + r.description());
  auto root = doc.document_element();
  if (std::string_view(root.name()) != "req") throw Error("bad request xml: root is not req");
  Request q;
  q.ID = root.attribute("id").value();
  q.Kind = root.attribute("kind").value();
  auto fields = root.children("f");
  q.Fields.reserve(size_t(std::distance(fields.begin(), fields.end())));
  for (auto f : fields) {
    // The field's own text, joined across comments and CDATA sections that split it;
    // text of nested elements is not part of it.
    std::string value;
    for (auto n : f.children())
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) value += n.value();
    q.Fields.push_back({f.attribute("name").value(), std::move(value)});
  }
  return q;
}

void writeXMLFile(const fs::path& path, const XmlElem& value, bool flush) {
  writeFileAtomic(path, xmlDocument(value), fs::perms(0644), flush);
}

void rewriteXMLFileOften(const fs::path& path, const XmlElem& value) { rewriteFileOften(path, xmlDocument(value)); }

void writeDoc(const fs::path& folder, std::string_view fileName, const XmlElem& value, Response& reply) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows up as the write's error
  writeXMLFile(folder / fs::path(std::string(fileName)), value);
  reply.add("file", std::string(fileName));
}

}  // namespace ov::bridge
