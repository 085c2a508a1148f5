// The height picture reader: any bytes give a 16-bit grey map of at least 2 by 2 and at
// most the side limit, or one of its messages; sampling never reads outside it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz_check.h"
#include "saves/export/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using namespace ov::saves;
  try {
    heightmap m = heightmapFromBytes(fuzz::asText(data, size), 2, 100);
    fuzz::check(m.w >= 2 && m.h >= 2 && m.w <= int(kMaxHeightmapSide) && m.h <= int(kMaxHeightmapSide),
                "sides within the limits");
    fuzz::check(m.img.size() == size_t(m.w) * size_t(m.h), "one sample per pixel");
    for (double x : {-1e9, -1.0, 0.0, 0.5, 3.25, 1e9})
      for (double z : {-1e9, 0.0, 2.75, 1e9}) {
        double v = m.sample(x, z);
        fuzz::check(v >= 0 && v <= 100.0000001, "heights between 0 and the scale");
      }
  } catch (const Error& e) {
    std::string w = e.what();
    fuzz::check(w.rfind("terrain.heightmap.png", 0) == 0, "messages name the height picture");
  }
  return 0;
}
