// What the tile input hands the shops: the "|"-separated shop kinds and names of one
// building. The pairs are at most four, their board texts valid UTF-8 of 1 to 24 code
// points, and painting a name into the tile's atlas never fails in a way that leaves
// a slot outside the picture.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz_check.h"
#include "world/tile/buildings/building_input.h"
#include "world/tile/buildings/shops/shop_kinds.h"

namespace {
using namespace ov;
using namespace ov::tile;
using fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  const size_t cut = text.find('\n');
  const std::string_view kinds = cut == std::string_view::npos ? std::string_view() : text.substr(0, cut);
  const std::string_view names = cut == std::string_view::npos ? text : text.substr(cut + 1);
  const auto pairs = w3ShopsOf(kinds, names);
  check(pairs.size() <= 4, "at most four shops");
  w3ShopNames atlas;
  atlas.tex = "shopnames3";
  atlas.at = std::make_shared<w3Blades>(newW3Blades());
  for (const auto& p : pairs) {
    check(validUTF8(p.text), "board text is valid UTF-8");
    const int64_t n = w3Runes(p.text);
    check(n >= 1 && n <= 24, "board text of 1 to 24 characters");
    if (n < 24) check(w3BoardText(p.text) == p.text, "a short board text is its own board text");
    for (int64_t s = 0; s < 4; s++) {
      w3SignSt st;
      st.style = s, st.face = s == 1 ? "cond" : "hwyb";
      std::array<int, 4> box{};
      if (atlas.slotSt(p.kind, p.text, st, box))
        check(box[0] >= 0 && box[2] <= 2048 && box[1] >= 0 && box[3] <= 1024 && box[0] < box[2], "slot inside the atlas");
    }
  }
  return 0;
}
