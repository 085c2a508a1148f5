// Tile input from the Hub: whatever the decoder accepts encodes to a text that
// decodes again without error and encodes to the same bytes; the decoder's caps
// hold on what it accepted, and what it refuses it refuses with an ov::Error of one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fuzz_check.h"
#include "world/tile/kit/tile_input.h"

namespace {
using namespace ov;
using namespace ov::tile;
using fuzz::check;
using fuzz::checkEq;

size_t points(const wtTileIn& t) {
  size_t n = 0;
  for (const auto& r : t.Roads) n += r.Pts.size();
  for (const auto& b : t.Bld) n += b.Pts.size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wtTileIn in;
  try {
    wtDecodeTileIn(fuzz::asText(data, size), in);
  } catch (const Error& e) {
    const std::string_view why = e.what();
    if (why.empty() || why.find('\n') != std::string_view::npos) fuzz::fail("decoder error is one line", why);
    return 0;
  }
  check(in.RSurf.empty() || in.RSurf.size() == in.Roads.size(), "one road surface per road");
  check(in.Roads.size() <= kMaxTileListLen && in.Bld.size() <= kMaxTileListLen, "list caps");
  check(points(in) <= kMaxTilePoints, "point cap");

  const std::string first = wtEncodeTileIn(in);
  wtTileIn again;
  try {
    wtDecodeTileIn(first, again);
  } catch (const Error& e) {
    fuzz::fail("encoded tile input does not decode", e.what(), first);
  }
  checkEq(wtEncodeTileIn(again), first, "encoded tile input reads back");

  // The build's first check gives the same answer for both.
  bool ok1 = true, ok2 = true;
  try {
    wtCheckTileIn(in);
  } catch (const Error&) {
    ok1 = false;
  }
  try {
    wtCheckTileIn(again);
  } catch (const Error&) {
    ok2 = false;
  }
  check(ok1 == ok2, "tile check of the read-back input");
  return 0;
}
