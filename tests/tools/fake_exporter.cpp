/*
 * Builds the request XML by hand as text and reads the answer files with pugixml. Everything goes
 * through the one folder path held by the object; nothing is cached, so a read shows the files as
 * they are at that moment.
 */
#include "fake_exporter.h"

#include <fstream>
#include <pugixml.hpp>
#include <stdexcept>

namespace fakeexporter {
namespace {
// Escapes text for a double-quoted attribute, where > and ' may stand as they are. One pass over
// the input keeps inserted entities from being escaped again: a"&b gives a&quot;&amp;b.
std::string esc(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '"') o += "&quot;";
    else o += c;
  }
  return o;
}

std::optional<pugi::xml_document> load(const fs::path& p) {
  pugi::xml_document d;
  // A missing file and one that is no well-formed XML end the same way, as nullopt.
  if (!d.load_file(p.c_str())) return std::nullopt;
  return d;
}
}  // namespace

void FakeExporter::createFolder() const { fs::create_directories(dir_); }

void FakeExporter::request(const std::string& id, const std::string& save, const std::string& title) const {
  fs::create_directories(dir_ / "requests");
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<exportRequest id=\"" + esc(id) + "\"";
  if (!save.empty()) x += " savegameDirectory=\"" + esc(save) + "\"";
  if (!title.empty()) x += " mapTitle=\"" + esc(title) + "\"";
  x += "/>\n";
  const fs::path tmp = dir_ / "requests" / (id + ".part");
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << x;
    if (!f) throw std::runtime_error("cannot write " + tmp.string());
  }
  // The stream was closed at the end of the block above, so the .xml name appears with its whole
  // content. An earlier request with the same id is replaced.
  fs::rename(tmp, dir_ / "requests" / (id + ".xml"));
}

std::optional<std::map<std::string, std::string>> FakeExporter::companion() const {
  auto d = load(dir_ / "companion.xml");
  if (!d) return std::nullopt;
  std::map<std::string, std::string> m;
  for (auto a : d->child("companion").attributes()) m[a.name()] = a.value();
  return m;
}

std::optional<std::pair<std::string, std::string>> FakeExporter::status(const std::string& id) const {
  auto d = load(dir_ / "status" / (id + ".xml"));
  if (!d) return std::nullopt;
  // A file that parses but has no status element gives a pair of empty strings, not nullopt,
  // because pugixml's null nodes read as empty.
  auto s = d->child("status");
  return std::make_pair(std::string(s.attribute("state").value()), std::string(s.attribute("message").value()));
}
}  // namespace fakeexporter
