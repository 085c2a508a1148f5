// Painters of the shops' cells on the shared building sheets: the shop-interior cells of
// the parts sheet and the jobs of the sign sheet (fascia boards, blades, air-conditioner
// and neon cells), the awning fabrics and the wall ads.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "world/tile/kit/image_kit.h"
namespace ov::tile {
void w3DrawShopCell(w3Img& img, int64_t k);
// Rows r0 <= r < r1 of shop cell k alone.
void w3DrawShopCellRows(w3Img& img, int64_t k, int64_t r0, int64_t r1);
// The jobs of the shop cells (26 to 47), each a band of 16 rows of one cell; each writes
// only its own rows, so they may run at once.
std::vector<std::function<void()>> w3ShopCellJobs(w3Img& img);
// The book of the book-shelf cell (26) under pixel column c of shelf row q: its number
// along the row and its columns left <= c < right; not found past the 40th book.
struct w3ShelfBook {
  int64_t i = 0, left = 0, right = 0;
  bool found = true;
};
w3ShelfBook w3ShelfBookAt(int64_t q, int64_t c);
// The sheet's painter jobs, each its own cells: the twelve fascia boards, the eight
// blades, then the air-conditioner and the neon-tube cells; the fabrics and adverts are
// painted apart (w3DrawFabrics, w3DrawAds).
std::vector<std::function<void()>> w3DrawSignSheet(w3Img& sheet);
// The whole sheet (fabrics and adverts included) in smaller jobs of about even cost, the
// costliest first, for painting it on several workers; the sheet gets its alpha plane first.
std::vector<std::function<void()>> w3SignSheetJobs(w3Img& sheet);
void w3DrawFabrics(w3Img& sheet);
void w3DrawAds(w3Img& sheet);
// Awning fabric i (0..5) and wall advert i (0..3) of the sheet.
void w3DrawFabric(w3Img& sheet, int64_t i);
void w3DrawAd(w3Img& sheet, int64_t i);

// The sheet's single painters, each within its own cell.
void w3BoardPaint(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t seed, w3RGB board, w3RGB trim,
                  w3RGB inlay);
// The colours, lettering face and letter box (x, y, w, h from the cell's corner) of
// fascia board i in a w × h cell.
struct w3FasciaLook {
  w3RGB board, trim, ink, inlay, outline;
  const char* face = "";
  std::array<int64_t, 4> box{};
};
w3FasciaLook w3FasciaLookOf(int64_t i, int64_t w, int64_t h);
void w3DrawFascia(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text, int64_t i);
void w3DrawBlade(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text, int64_t i);
// The height of one letter line of a blade of that size and text.
double w3BladeStep(int64_t w, int64_t h, const std::string& text);
void w3DrawAC(w3Img& img);
// One piece of the air-conditioner cells: 0 the outdoor unit, 1 the fan box, 2 to 7 the six swatches.
void w3DrawACPart(w3Img& img, int64_t part);
void w3DrawTubes(w3Img& img);
}  // namespace ov::tile
