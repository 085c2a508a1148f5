#include "bridge/bus.h"

#include <system_error>
#include <pugixml.hpp>

#include "base/error.h"
#include "base/files.h"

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

Request parseRequest(std::string_view xml) {
  pugi::xml_document doc;
  // Default parse options: no DTD expansion, so entity tricks stay inert.
  // Blank-only text is kept: a field of blanks is what the mod wrote, not an empty one.
  auto r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!r) throw Error(std::string("bad request xml: ") + r.description());
  auto root = doc.document_element();
  if (std::string_view(root.name()) != "req") throw Error("bad request xml: root is not req");
  Request q;
  q.ID = root.attribute("id").value();
  q.Kind = root.attribute("kind").value();
  for (auto f : root.children("f")) {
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

void writeDoc(const fs::path& folder, std::string_view fileName, const XmlElem& value, Response& reply) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows up as the write's error
  writeXMLFile(folder / fs::path(std::string(fileName)), value);
  reply.add("file", std::string(fileName));
}

}  // namespace ov::bridge
