// The exchange folder's documents as JSON and its files with a fixed content type, for
// the game phones that cannot read the folder themselves.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/http.h"
namespace ov::beamng {
namespace fs = std::filesystem;

inline constexpr size_t kXmlMaxOpen = 64;  // elements open when one more may start
// The root element as an object: "_tag", the attributes, each child name with the list
// of its elements, "_text" (non-blank text joined). Throws ov::Error ("too deep",
// "empty file", a cut or broken document).
nlohmann::json xmlToJSON(std::string_view doc);
// The same with the elements numbered in document order (the root is 0): an element
// that keep refuses is left out with everything inside it.
nlohmann::json xmlToJSON(std::string_view doc, const std::function<bool(size_t)>& keep);
// The elements of a document in the same order, read as xmlToJSON reads them (and
// failing as it fails) without building any object: each with its parent's number (-1
// for the root), its local name (a view into doc) and the decoded value of the attribute
// attrName ("" without one). plain is false when some element or attribute name starts
// with "_" or a second root follows the first, where the objects' keys are not simply
// the names.
struct XmlOutline {
  struct Element {
    int32_t parent;
    std::string_view name;
    std::string value;
  };
  std::vector<Element> elements;
  bool plain = true;
};
XmlOutline xmlOutline(std::string_view doc, std::string_view attrName);
// One document request: 400 for a bad name, the "_missing" object, 503 while the file
// cannot be read whole, else the object with "_mtime".
void serveData(http::Response& res, const fs::path& exchange, std::string_view name);
// A relative path the phone may read inside the exchange folder.
bool cleanRel(std::string_view rel);
// The content type of the file route by the path's extension; "" when not served.
std::string beamFileType(std::string_view path);
// A regular file with this type, ranges and conditional requests; 404 JSON otherwise.
void serveFileTyped(http::Response& res, const http::Request& req, const fs::path& path, const std::string& type);
}  // namespace ov::beamng
