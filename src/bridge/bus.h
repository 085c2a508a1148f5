// The records of the file bus: a request file from the mod, the reply file, and
// the writers every feature uses for files the mod reads.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include "base/error.h"
#include "base/xml.h"
namespace ov::bridge {
namespace fs = std::filesystem;

struct Field {
  std::string name, value;
};
// Reply fields of a number written with two decimals (formatFixed), a whole number and a flag.
Field fF(std::string name, double v);
Field fI(std::string name, int64_t v);
Field fB(std::string name, bool v);

// <req id kind><f name="...">value</f>...</req>
struct Request {
  std::string ID, Kind;
  std::vector<Field> Fields;
  // The first field of that name, "" when missing.
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;
};

// One list item of a reply (archive-video search results).
struct Item {
  std::string id, title, year;
  int64_t minutes = 0;
  std::string thumb;
  int64_t size = 0;
};

// <res id kind ok error?><f .../>...<item .../>...</res>
struct Response {
  std::string ID, Kind;
  bool OK = false;
  std::string Error;
  std::vector<Field> Fields;
  std::vector<Item> Items;
  void add(std::string name, std::string value) { Fields.push_back({std::move(name), std::move(value)}); }
  void add(std::string name, int64_t value);
  void add(std::string name, int value) { add(std::move(name), int64_t(value)); }
  void add(std::string name, bool value) { add(std::move(name), std::string(value ? "true" : "false")); }
  void add(std::string name, const char* value) { add(std::move(name), std::string(value)); }
  XmlElem toXml() const;
};

// A handler's failure that the handler has put in the log in words of its own: the reply
// carries what() as for any other error, and the dispatcher writes no line of its own.
struct SaidError : Error {
  using Error::Error;
};

// A request text with more element starts (CDATA sections counted too) or attributes
// than these is refused unparsed: its tree would take many times its size. Requests that
// carry large bodies hold them as a field's text, which costs no nodes.
inline constexpr size_t kRequestMaxNodes = 65536;
inline constexpr size_t kRequestMaxAttributes = 131072;
// Parses a request file's text; throws ov::Error when it is not a <req> document.
Request parseRequest(std::string_view xml);
// The same on a text that is not needed afterwards: parsed where it lies (its bytes are
// changed), so a large request costs no second copy.
Request parseRequestInPlace(std::string& xml);

// The records the program keeps in a player's exchange folder and rewrites every few
// seconds: the status the game reads, and the radio's state the phone reads.
inline constexpr std::string_view kStatusFile = "status.xml";
inline constexpr std::string_view kNetRadioFile = "netradio.xml";

// Declaration line + the value's XML, written to a temporary file and renamed over
// path. Throws ov::Error on failure.
void writeXMLFile(const fs::path& path, const XmlElem& value, bool flush = true);
// The same through rewriteFileOften, for a record rewritten every few seconds.
void rewriteXMLFileOften(const fs::path& path, const XmlElem& value);
// Writes a document into a player's exchange folder and adds the reply field "file".
void writeDoc(const fs::path& folder, std::string_view fileName, const XmlElem& value, Response& reply);
}  // namespace ov::bridge
