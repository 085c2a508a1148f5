// A wheel pack's archive from any bytes: refused with a clear error, or unpacked with
// only safe, allowed names, every file inside the target folder and counted once.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "content/wheel_pack_files.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  using namespace ov;
  static const fs::path target = fuzz::scratchPath("ov-fuzz-gy-");
  fs::remove_all(target);
  fs::create_directories(target);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    size_t n = content::gyUnpack(bytes, target);
    size_t files = 0;
    bool described = false;
    for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
      fuzz::check(!it->is_symlink(), "no links made");
      if (!it->is_regular_file()) continue;
      ++files;
      std::string rel = fs::relative(it->path(), target).generic_string();
      fuzz::check(content::gySafePath(rel) == rel, "only safe names written");
      fuzz::check(content::gyAllowedExt(content::gyExt(rel)), "only allowed types written");
      described |= rel == "wheelpack.xml";
    }
    fuzz::check(files == n, "the count is the files written");
    fuzz::check(described, "an unpacked pack has its description");
  } catch (const Error&) {
  }
  fs::remove_all(target);
  return 0;
}
