// The mod reader on any archive bytes: opening either fails with an error or lists
// entries; every read stays within its cap; a path read through the mod finds exactly
// the first plain entry of that name, and names that are not plain relative names
// (absolute, drive letters, climbing out) are never found. Path cleaning and the
// $moddir$ split on the same bytes as text: a cleaned path has no empty, "." or inner
// ".." steps, and cleaning it again changes nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fuzz_check.h"
#include "mods/mod_files.h"

namespace {
using namespace ov;
using fuzz::check;
namespace fs = std::filesystem;

const fs::path& modsDir() {
  static const fs::path dir = [] {
    fs::path d = fuzz::scratchPath("ov_fuzz_mods_");
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void checkClean(std::string_view text) {
  const std::string c = mods::modCleanPath(text);
  check(!c.empty(), "cleaning gives a path");
  if (c != "/" && c != ".") {
    check(c.back() != '/', "no trailing separator");
    check(c.find("//") == std::string::npos && c.find("/./") == std::string::npos && !c.ends_with("/."),
          "no empty or . steps");
    check(c.find("/../") == std::string::npos || c.starts_with("../"), "no inner climbing");
  }
  if (!c.starts_with("/")) fuzz::checkEq(mods::modCleanPath(c), c, "cleaning twice changes nothing");
  auto [mod, rel] = mods::modRel(text);
  if (mod.empty()) {
    check(rel.empty(), "no path without a mod");
  } else {
    check(mod.find('/') == std::string::npos && mod.find('\\') == std::string::npos, "mod name holds no separator");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::asText(data, size);
  checkClean(bytes);
  {
    std::ofstream f(modsDir() / "F.zip", std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  mods::modFS m;
  try {
    m = mods::openMod(modsDir(), "F");
  } catch (const Error&) {
    return 0;
  }
  check(m.zr != nullptr, "a zip mod");
  constexpr size_t kCap = 1 << 16;
  for (const auto& e : m.zr->entries()) {
    std::string direct;
    bool directOK = false;
    try {
      direct = m.zr->read(e, kCap);
      directOK = true;
      check(direct.size() <= kCap, "read within its cap");
    } catch (const Error&) {
    }
    if (e.name.empty()) continue;
    try {
      std::string viaMod = m.read(e.name, kCap);
      check(viaMod.size() <= kCap, "mod read within its cap");
      // the path found a plain entry; an unsafe name itself is never the one found
      const zip::Entry* first = nullptr;
      const std::string want = mods::foldCase(mods::modCleanPath(e.name));
      for (const auto& x : m.zr->entries())
        if (x.safe && !x.dir && mods::foldCase(x.name) == want) {
          first = &x;
          break;
        }
      check(first != nullptr, "a found path names a plain entry");
      if (first == &e && directOK) fuzz::checkEq(viaMod, direct, "same bytes both ways");
    } catch (const mods::ModFileMissing&) {
      check(!(e.safe && !e.dir), "a plain entry is found by its own name");
    } catch (const Error&) {
    }
  }
  m.Close();
  return 0;
}
