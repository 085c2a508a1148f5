// The live map's picture decoder over any bytes: a picture it accepts has sides within
// the pixel cap and samples for every pixel, and its crop and scale is never larger than
// 2048 on a side and always opaque.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz_check.h"
#include "phone/commerce/live_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using namespace ov::phone::commerce;
  Picture p;
  try {
    p = liveDecode(fuzz::asText(data, size));
  } catch (const Error&) {
    return 0;
  }
  fuzz::check(p.width > 0 && p.height > 0 && int64_t(p.width) * p.height <= 4096LL * 4096LL, "decoded size");
  fuzz::check(p.rgba.size() == size_t(p.width) * size_t(p.height) * 4, "decoded samples");
  const double scale = 0.05 + double(size % 20) / 20, off = double(size % 7) / 10;
  Picture out = liveCropScale(p, scale > 1 ? 1 : scale, off, off);
  fuzz::check(out.width >= 1 && out.width <= 2048 && out.height >= 1 && out.height <= 2048, "scaled size");
  fuzz::check(out.rgba.size() == size_t(out.width) * size_t(out.height) * 4, "scaled samples");
  for (size_t i = 3; i < out.rgba.size(); i += 4) fuzz::check(out.rgba[i] == 255, "scaled picture is opaque");
  return 0;
}
