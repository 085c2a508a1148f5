// The twenty facade kinds of downtown walls and where each kind's band lies on the
// four city sheets: the painted storey height, bay width, window rectangles and base
// colour of every kind, the sheet and band rule, the v coordinate of a mapped floor
// line and the colour match.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>
namespace ov::tile {

// One window of a painted bay and floor, in metres of the kind: across the bay from its
// left edge and up from the floor line.
struct ctWin {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// One facade kind: painted storey height, bay width, a ground-floor kind (one floor
// per band) or an upper kind (four floors per band), the window-free strip at the bottom
// of a floor, the windows of one bay and floor, and the base colour (R, G, B).
struct ctKind {
  double fh = 0, bay = 0;
  bool ground = false;
  double plain = 0;
  std::vector<ctWin> wins;
  std::array<double, 3> base{};
};

inline constexpr int64_t kCtKinds = 20;
// City sheets: 2048 × 4096 pixels, 32 m of facade across.
inline constexpr int64_t kCtSheetW = 2048, kCtSheetH = 4096;
inline constexpr double kCtSheetMetres = 32;

// The kind table, indexed by kind number.
const std::array<ctKind, kCtKinds>& ctKinds();
// Kind k of the table; numbers outside 0..19 are clamped into it.
const ctKind& ctKindOf(int64_t k);

// Sheet of a kind: 0 "bld3_cityA" (kinds 0-3), 1 "bld3_cityB" (4-7), 2 "bld3_cityG"
// (8-15), 3 "bld3_cityC" (16-19).
int64_t ctSheetOf(int64_t kind);
// The sheet's name, "bld3_cityA" … "bld3_cityC", for sheet 0..3.
std::string_view ctSheetName(int64_t sheet);
// The kind's band on its sheet.
int64_t ctBandOf(int64_t kind);
// First pixel row (from the top) and row count of the kind's band: 1024 rows at 1024·band
// for upper kinds, 512 rows at 512·band for ground kinds.
int64_t ctBandRow0(int64_t kind);
int64_t ctBandRows(int64_t kind);
// Rows of one mapped floor: 248 for upper kinds, 480 for ground kinds; the mapped floors
// start 16 rows below the band's top.
int64_t ctFloorRows(int64_t kind);
// Floors of one band repeat: 1 for ground kinds, 4 otherwise.
int64_t ctFloorsPerBand(int64_t kind);

// The v coordinate of the line x floors above the band's bottom line (0..4 for upper
// kinds, 0..1 for ground kinds).
float ctV(int64_t kind, double x);

// The candidate whose base colour is nearest (squared distance, the earlier on ties) to
// a colour text "#RRGGBB"; −1 for any other text or no candidates. Characters that are
// not hexadecimal digits count as 0.
int64_t ctNear(std::string_view colour, const std::vector<int64_t>& candidates);

}  // namespace ov::tile
