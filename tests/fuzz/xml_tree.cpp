// parseXML: any bytes give a tree or a clear error, never a crash; a tree written out
// reads back to the same bytes when no element mixes text with children.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "saves/export/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using namespace ov::saves;
  xnode root;
  try {
    root = parseXML(fuzz::asText(data, size));
  } catch (const Error& e) {
    fuzz::check(*e.what() != 0, "errors say something");
    return 0;
  }
  std::string once = root.Bytes();
  xnode again;
  try {
    again = parseXML(once);
  } catch (const Error& e) {
    fuzz::fail("written output reads back", e.what(), once);
  }
  bool plain = true;
  root.Iter([&](xnode& n) {
    if ((!n.Children.empty() && !trimSpace(n.Text).empty()) || n.Text.find('\r') != std::string::npos ||
        n.Tail.find('\r') != std::string::npos)
      plain = false;
  });
  if (plain) fuzz::checkEq(again.Bytes(), once, "a second write gives the same bytes");
  return 0;
}
