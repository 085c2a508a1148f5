// The zip reader over any bytes: a clear error or a list of entries whose `safe` flag
// is the name check; reads stop at their cap whatever sizes the archive states; the
// zip's own version (a farm-game mod's and the BeamNG phone mod's) is read or refused
// with an error, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "base/zip.h"
#include "fuzz_check.h"
#include "games/beamng/updater.h"
#include "updates/download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  static const std::filesystem::path file = fuzz::scratchPath("ov-fuzz-zip-", ".zip");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  try {
    zip::Reader z(file);
    size_t n = 0;
    for (const auto& e : z.entries()) {
      fuzz::check(e.safe == zip::safeEntryName(e.name), "safe flag is the name check");
      if (++n > 8) break;
      try {
        bool cut = false;
        std::string body = z.read(e, 65536, &cut);
        fuzz::check(body.size() <= 65536, "a read stays within its cap");
      } catch (const Error&) {
      }
    }
  } catch (const Error&) {
  }
  try {
    std::string v = updates::zipVersion(file);
    fuzz::check(!v.empty(), "a zip's version is not empty");
  } catch (const Error&) {
  }
  try {
    std::string v = beamng::beamZipVersion(file);
    fuzz::check(!v.empty(), "a phone mod's version is not empty");
  } catch (const Error&) {
  }
  return 0;
}
