// The drawn-fields reader and the index-path lookup of i3D scenes: any document gives
// fields within their limits or the broken-corner message; any path a node or none.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz_check.h"
#include "saves/export/fields.h"
#include "saves/export/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using namespace ov::saves;
  std::string_view text = fuzz::asText(data, size);
  // The first line is an index path, the rest a document.
  size_t nl = text.find('\n');
  std::string_view path = nl == std::string_view::npos ? text : text.substr(0, nl);
  std::string_view doc = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  xnode root;
  try {
    root = parseXML(doc);
  } catch (const Error&) {
    return 0;
  }
  if (xnode* n = i3dIndex(root, path)) {
    fuzz::check(n != &root, "an index path never gives the node itself");
    fuzz::check(isSceneNode(n->Tag), "an index path gives a scene node");
  }
  try {
    auto fields = saveFieldsFrom(root);
    fuzz::check(fields.size() <= 100, "at most 100 fields");
    for (const auto& f : fields) {
      fuzz::check(f.Points.size() >= 3 && f.Points.size() <= 200, "3 to 200 corners");
      fuzz::check(f.Name.size() <= 40, "names of at most 40 bytes");
      for (auto [x, z] : f.Points) fuzz::check(std::fabs(x) <= 100000 && std::fabs(z) <= 100000, "corners in range");
    }
  } catch (const Error& e) {
    fuzz::checkEq(e.what(), "A drawn field has a broken corner point. Remove it in Map Builder and draw it again.",
                  "the one reading error");
  }
  return 0;
}
