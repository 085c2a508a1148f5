/*
 * Holds the table of facade kinds and turns a kind number into its place on the painted sheets.
 * The sheet follows from the number, the band from the position within the sheet, and the pixel
 * rows and v coordinates from the band. Kind numbers are clamped before they index the table, so
 * the order of the entries must stay in step with the sheet ranges.
 */
#include "world/tile/buildings/city/facade_kinds.h"

#include <algorithm>
namespace ov::tile {
namespace {
std::array<ctKind, kCtKinds> makeKinds() {
  using W = std::vector<ctWin>;
  // An entry's position is its kind number, and ground kinds must fill 8 to 15, because ctSheetOf
  // goes by number while the row functions go by the ground flag. Every bay width divides the 32 m
  // sheet evenly, such as 6.4 m five times.
  return {{
      {3.9, 1.6, false, 0.9, W{{0.05, 1.55, 1.0, 3.75}}, {70, 92, 112}},
      {3.8, 1.6, false, 1.1, W{{0.05, 1.55, 1.2, 3.4}}, {42, 50, 56}},
      {3.2, 1.6, false, 0.3, W{{0.05, 1.55, 0.35, 3.1}}, {128, 142, 152}},
      {3.7, 2.0, false, 1.0, W{{0.3, 1.7, 1.0, 2.9}}, {170, 164, 150}},
      {3.4, 1.6, false, 0.95, W{{0.25, 1.35, 0.95, 2.85}}, {184, 174, 152}},
      {3.1, 2.0, false, 0.9, W{{0.55, 1.45, 0.9, 2.55}}, {128, 60, 46}},
      {2.9, 3.2, false, 0.85, W{{0.7, 2.5, 0.85, 2.35}}, {196, 174, 134}},
      {3.3, 2.0, false, 0.95, W{{0.5, 1.5, 0.95, 2.8}}, {96, 64, 50}},
      {4.6, 6.4, true, 0, W{}, {60, 60, 62}},
      {4.6, 8.0, true, 0, W{}, {90, 86, 82}},
      {6.0, 8.0, true, 0, W{}, {58, 56, 56}},
      {3.4, 4.0, true, 0, W{}, {128, 60, 46}},
      {2.8, 4.0, true, 0.7, W{{1.55, 2.45, 0.8, 2.15}}, {188, 184, 172}},
      {2.8, 4.0, true, 0.7, W{{1.55, 2.45, 0.8, 2.15}}, {140, 70, 52}},
      {4.0, 4.0, true, 4.0, W{}, {140, 92, 74}},
      {4.0, 4.0, true, 4.0, W{}, {66, 64, 62}},
      {3.2, 3.2, false, 0.3, W{{0.95, 2.25, 0.3, 2.85}}, {222, 208, 178}},
      {3.0, 3.2, false, 0.9, W{{1.1, 2.1, 0.9, 2.4}}, {214, 186, 136}},
      {2.9, 3.2, false, 1.1, W{{0.5, 3.1, 1.15, 2.65}}, {206, 192, 166}},
      {3.6, 1.6, false, 1.0, W{{0.06, 1.57, 1.0, 2.9}}, {196, 198, 196}},
  }};
}
int64_t clampKind(int64_t k) { return std::clamp<int64_t>(k, 0, kCtKinds - 1); }
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
}  // namespace

const std::array<ctKind, kCtKinds>& ctKinds() {
  // Built on the first call and kept until the program ends, so references to its entries stay
  // valid.
  static const std::array<ctKind, kCtKinds> table = makeKinds();
  return table;
}
const ctKind& ctKindOf(int64_t k) { return ctKinds()[size_t(clampKind(k))]; }

int64_t ctSheetOf(int64_t kind) {
  kind = clampKind(kind);
  if (kind < 4) return 0;
  if (kind < 8) return 1;
  if (kind < 16) return 2;
  return 3;
}
std::string_view ctSheetName(int64_t sheet) {
  static constexpr std::string_view names[4] = {"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC"};
  return names[size_t(std::clamp<int64_t>(sheet, 0, 3))];
}
int64_t ctBandOf(int64_t kind) {
  static constexpr int64_t first[4] = {0, 4, 8, 16};
  kind = clampKind(kind);
  return kind - first[size_t(ctSheetOf(kind))];
}
// Kind 13 is band 5 of its sheet and starts at row 2560; kind 17 is band 1 and starts at row 1024.
int64_t ctBandRow0(int64_t kind) { return ctBandRows(kind) * ctBandOf(kind); }
int64_t ctBandRows(int64_t kind) { return ctKindOf(kind).ground ? 512 : 1024; }
// 16 rows stay free at both ends of a band: 16 + 480 + 16 = 512 and 16 + 4 * 248 + 16 = 1024.
int64_t ctFloorRows(int64_t kind) { return ctKindOf(kind).ground ? 480 : 248; }
int64_t ctFloorsPerBand(int64_t kind) { return ctKindOf(kind).ground ? 1 : 4; }

// v grows downwards, so a higher x gives a smaller v: kind 13 goes from 3056 / 4096 at x = 0 to
// 2576 / 4096 at x = 1.
float ctV(int64_t kind, double x) {
  const double a = double(ctBandOf(kind));
  if (ctKindOf(kind).ground) return float((480 * (1 - x) + 512 * a + 16) / 4096);
  return float((248 * (4 - x) + 1024 * a + 16) / 4096);
}

int64_t ctNear(std::string_view colour, const std::vector<int64_t>& candidates) {
  if (colour.size() != 7 || colour[0] != '#' || candidates.empty()) return -1;
  double rgb[3];
  for (int c = 0; c < 3; ++c) rgb[c] = hexDigit(colour[size_t(1 + 2 * c)]) * 16 + hexDigit(colour[size_t(2 + 2 * c)]);
  int64_t best = -1;
  double bestD = 0;
  for (int64_t k : candidates) {
    const auto& b = ctKindOf(k).base;
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (b[size_t(c)] - rgb[c]) * (b[size_t(c)] - rgb[c]);
    // "#804030" is (128, 64, 48), at distance 20 from kind 5 and 1028 from kind 7, so 5 wins. The
    // candidate is returned as passed in, even if ctKindOf clamped it for the comparison.
    if (best < 0 || d < bestD) best = k, bestD = d;
  }
  return best;
}
}  // namespace ov::tile
