// The icon-file reader on any bytes: one of its own errors, or entries whose bytes
// all lie inside the input and whose sizes agree with what the reader checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fuzz_check.h"
#include "services/vorn_icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  std::string_view in = fuzz::asText(data, size);
  std::vector<bridge::icoEntry> list;
  try {
    list = bridge::parseICO(in);
  } catch (const Error& e) {
    const std::string_view why = e.what();
    fuzz::check(why == "not an icon file" || why == "icon file cut short" || why == "icon image outside the file" ||
                    why == "icon image is neither PNG nor BMP" || why == "icon image size doesn't match its directory" ||
                    why == "icon image cut short" || why == "broken PNG header",
                "reader errors are its own");
    return 0;
  }
  fuzz::check(!list.empty(), "a read icon has an image");
  for (const auto& e : list) {
    fuzz::check(e.Data.data() >= in.data() && e.Data.data() + e.Data.size() <= in.data() + in.size(),
                "image bytes lie inside the file");
    fuzz::check(e.W > 0 && e.H > 0, "image sizes are positive");
    if (!e.PNG) {
      fuzz::check(e.W <= 256 && e.H <= 256, "bitmap sizes come from the directory");
      uint64_t need = 40 + uint64_t(e.W) * uint64_t(e.H) * 4 + uint64_t(e.H) * ((uint64_t(e.W) + 31) / 32 * 4);
      fuzz::check(e.Data.size() >= need, "a bitmap holds its pixels and mask");
    }
  }
  return 0;
}
