// The files and answers others write for custom wear and the character editor, from any
// bytes. The first byte picks the reader: 0 want.xml (at most 32 valid, distinct ids);
// 1 community.xml (a list once written reads back unchanged); 2 a Hub
// look and the path scrubbing (items keep to their forms; scrubbing never lengthens).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "content/char_editor.h"
#include "content/community_designs.h"
#include "content/custom_wear.h"
#include "fuzz_check.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;

bool sameEntries(const content::cwCommList& a, const content::cwCommList& b) {
  if (a.entries.size() != b.entries.size() || a.page != b.page || a.sort != b.sort || a.err != b.err) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const auto &x = a.entries[i], &y = b.entries[i];
    if (x.tag != y.tag || x.id != y.id || x.name != y.name || x.ver != y.ver || x.teeM != y.teeM || x.icon != y.icon)
      return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = fuzz::scratchPath("ov-fuzz-cw-");
  if (size == 0) return 0;
  fs::create_directories(dir);
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::ofstream(dir / "want.xml", std::ios::binary | std::ios::trunc) << body;
      const auto ids = content::cwWanted(dir);
      fuzz::check(ids.size() <= 32, "at most 32 ids");
      std::set<std::string> seen;
      for (const auto& id : ids) {
        fuzz::check(content::cwIdOk(id), "only valid ids");
        fuzz::check(seen.insert(id).second, "each id once");
      }
      break;
    }
    case 1: {
      fs::remove(dir / "community.bak.xml");
      std::ofstream(dir / "community.xml", std::ios::binary | std::ios::trunc) << body;
      // The writer mends what XML forbids, so the list is stable from its first write on.
      try {
        content::cwCommWrite(dir, content::cwCommRead(dir));
        const content::cwCommList written = content::cwCommRead(dir);
        content::cwCommWrite(dir, written);
        fuzz::check(sameEntries(written, content::cwCommRead(dir)), "a written list reads back unchanged");
      } catch (const Error&) {
      }
      break;
    }
    default: {
      fuzz::check(content::ceScrubPaths(body).size() <= body.size(), "scrubbing never lengthens");
      const json look = parseJSON(body);
      if (look.is_discarded()) break;
      const XmlElem e = content::ceLookXML(look, "look");
      for (const auto& c : e.children) {
        if (c.name != "item") continue;
        for (const auto& [k, v] : c.attrs)
          if (k == "color") fuzz::check(!v.empty() && v.size() <= 3, "colours are 0 to 255");
      }
    }
  }
  return 0;
}
