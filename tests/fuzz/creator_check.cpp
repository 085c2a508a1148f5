// The mod checker on any bytes: the input is cut at NUL bytes into modDesc.xml, an XML
// file, an i3D scene, a DDS texture and a Lua script of one mod; the check always runs,
// orders its findings by level and counts its bad and warn findings right.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "mods/creator_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  std::string_view text = fuzz::asText(data, size);
  static const char* const names[] = {"modDesc.xml", "xml/a.xml", "models/m.i3d", "textures/t.dds", "scripts/s.lua",
                                      "textures/p.png"};
  std::vector<mods::ccFile> files;
  for (const char* n : names) {
    const size_t cut = text.find('\0');
    std::string part(text.substr(0, cut));
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    files.push_back({n, int64_t(part.size()), [part](size_t cap) { return part.substr(0, cap); }});
  }
  const mods::ccReport r = mods::ccCheck("FS25_Fuzz.zip", "zip", files);
  fuzz::check(r.OK, "a check always runs");
  int bad = 0, warn = 0, last = 0;
  for (const auto& f : r.Findings) {
    const int level = f.Sev == "bad" ? 0 : f.Sev == "warn" ? 1 : f.Sev == "info" ? 2 : 3;
    fuzz::check(level >= last, "findings are ordered by level");
    last = level;
    bad += f.Sev == "bad";
    warn += f.Sev == "warn";
    fuzz::check(f.Files.size() <= 12, "at most 12 examples");
  }
  fuzz::check(bad == r.Bad && warn == r.Warn, "the counts match the findings");
  fuzz::check(r.Lua == 1, "the one script is counted");
  return 0;
}
