// The shared vocabulary of shops: the ten kind words and their looks, the kinds of the
// generic fascia words, the cleaning of shop names into board text and a building's
// list of shops.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
namespace ov::tile {

struct w3ShopLook {
  std::array<uint8_t, 4> bg{}, fg{};  // board and letter colours
  int64_t pane = 0;                   // shop-window style
  int64_t awning = 0;                 // 0 never, 1 when r < 0.6, 2 always
  bool black = false;                 // dark shop front, gold trim on name boards
};
// The look of a kind; kinds outside the ten words take the row of "shop".
const w3ShopLook& w3LookOf(std::string_view kind);

struct w3WordKindRow {
  const char* word;
  const char* kind;
};
// The twelve generic fascia words of the sign sheet (word i is fascia row i) and their kinds.
extern const std::array<w3WordKindRow, 12> w3WordKind;

// A shop name cleaned into board text: trimmed, upper case, characters the sign face
// lacks dropped, blanks collapsed, more than 24 characters cut to 23 and "…". Names are
// read as UTF-8; an invalid byte is dropped.
std::string w3BoardText(std::string_view name);

struct w3ShopPair {
  std::string kind, text;
};
// At most four (kind, board text) pairs in the order of the "|"-separated names; a
// name whose board text is empty is skipped, the kind goes by the name's position.
std::vector<w3ShopPair> w3ShopsOf(std::string_view kinds, std::string_view names);

// Number of code points of UTF-8 text (an invalid byte counts as one).
int64_t w3Runes(std::string_view s);

}  // namespace ov::tile
