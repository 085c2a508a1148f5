// The furniture style of a shop room from the shop's kind, its sign text and the
// opening's random value.
#pragma once
#include <cstdint>
#include <string_view>
namespace ov::tile {

// 0 general store, 1 grocery, 2 pharmacy, 3 books, 4 hardware and auto, 5 clothes,
// 6 bar, 7 cafe, 8 diner, 9 bank, 10 service.
int64_t w3FxOf(std::string_view kind, std::string_view text, double r);
// 3, 4 or 5 from a word of the sign text (or the start of one), else 0.
int64_t w3FxOfText(std::string_view text);

}  // namespace ov::tile
