// Furniture styles of shop rooms by kind and sign text.
#include "world/tile/buildings/shops/shop_rooms.h"

#include <cmath>
#include <string>
namespace ov::tile {

int64_t w3FxOfText(std::string_view text) {
  static const std::initializer_list<const char*> kLists[3] = {
      {"BOOK", "BOOKS", "BOOKSTORE", "BOOKSHOP", "COMICS", "LIBRARY"},
      {"HARDWARE", "TOOL", "TOOLS", "LUMBER", "FEED", "SUPPLY", "PARTS", "TIRES", "SUPPLIES", "TRACTOR"},
      {"SHOES", "BOUTIQUE", "CLOTHING", "APPAREL", "OUTFITTERS", "WESTERN", "JEWELRY"}};
  const std::string padded = " " + std::string(text) + " ";
  for (int64_t k = 0; k < 3; k++)
    for (const char* w : kLists[k])
      if (padded.find(" " + std::string(w)) != std::string::npos) return 3 + k;
  return 0;
}

int64_t w3FxOf(std::string_view kind, std::string_view text, double r) {
  if (kind == "grocery") return 1;
  if (kind == "pharmacy") return 2;
  if (kind == "shop") return w3FxOfText(text);
  if (kind == "auto") return 4;
  if (kind == "clothes") return 5;
  if (kind == "bar") return 6;
  if (kind == "cafe") return 7;
  if (kind == "food") return 8;
  if (kind == "bank") return 9;
  if (kind == "service") return 10;
  if (!kind.empty()) return 0;
  if (r < 0.45) return 7.3 * r - std::floor(7.3 * r) < 0.5 ? 1 : 0;
  if (r < 0.7) return 7;
  if (r < 0.8) return 10;
  return 5;
}

}  // namespace ov::tile
