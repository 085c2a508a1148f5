// The Hub's far answers: the far tile input and the far-building answer. A refusal is
// an ov::Error of one line; an accepted building answer places only drawable, finite
// meshes in at most the 64 cells of the tile; the version reader never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fuzz_check.h"
#include "world/tile/far/far_bld.h"
#include "world/tile/far/far_looks.h"
#include "world/tile/far/far_tile.h"
#include "world/tile/kit/mesh.h"

namespace {
using namespace ov;
using namespace ov::tile;
using fuzz::check;

bool refusedCleanly(const Error& e) {
  std::string_view why = e.what();
  return !why.empty() && why.find('\n') == std::string_view::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  (void)wfRevOf(text);
  try {
    auto in = wfDecodeTileIn(text);
    check(in.h.size() <= size, "far input is no larger than its text");
  } catch (const Error& e) {
    check(refusedCleanly(e), "far input error is one line");
  }
  try {
    auto a = wfbDecode(text);
    if (!(a.units > 0) || a.units > 1e12) return 0;
    auto placed = wfbPlace(a, 1);
    check(placed.groups.size() <= 64, "at most one group per cell");
    for (auto& g : placed.groups)
      for (auto* m : {g.m.get(), g.w.get(), g.h.get(), g.hw.get()}) {
        try {
          checkMesh(*m);
        } catch (const Error& e) {
          fuzz::fail("far building mesh is drawable", e.what());
        }
      }
  } catch (const Error& e) {
    check(refusedCleanly(e), "far buildings error is one line");
  }
  return 0;
}
