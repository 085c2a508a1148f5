// The sign font blob from hostile bytes: the reader, then layout and coverage of a
// text with every face it answers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/tile/kit/vector_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string blob(reinterpret_cast<const char*>(data), size);
  auto faces = ov::tile::vfParse(blob);
  for (auto& [name, f] : faces) {
    const std::string text = "Hg\xe2\x80\x98" "A\xff" "V";
    double w = f.width(text, 20, 0.9, 0.02);
    if (!std::isfinite(w)) std::abort();  // every number of a face is a 16-bit one
    auto cov = f.raster(48, 32, text, 2, 24, 20, 0.9, 0.02);
    if (cov.size() != 48u * 32u) std::abort();
    for (float c : cov)
      if (!(c >= 0 && c <= 1)) std::abort();
  }
  return 0;
}
