// The style table of barrier records: kind first, then the fence or wall material.
#include <algorithm>
#include <cctype>

#include "world/tile/structures/barriers/barriers.h"
namespace ov::tile {
namespace {
std::string bsLower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool bsHas(const std::string& s, const char* w) { return s.find(w) != std::string::npos; }

// Brick is tested first, so a text naming both brick and stone gives row 0. Unknown or empty
// materials fall to row 2, concrete.
int bsWallRow(const std::string& t) {
  if (bsHas(t, "brick")) return 0;
  if (bsHas(t, "stone") || bsHas(t, "flint") || t == "dry_stone" || t == "rock") return 1;
  return 2;
}
}  // namespace

bwStyle bwStyleOf(const wl3BarIn& r) {
  const std::string k = bsLower(r.K), t = bsLower(r.T), kd = bsLower(r.Kd);
  // The more specific kd decides when present, but only for the three names below; with any other
  // value the kind stays k.
  const std::string& key = kd.empty() ? k : kd;
  std::string kind = k;
  if (key == "cable_barrier") kind = "hw_cable";
  else if (key == "noise_barrier") kind = "hw_sound";
  else if (key == "jersey_barrier") kind = "hw_jersey";
  // The values are style name, sheet row as numbered in bwPx, height and width in metres.
  bwStyle s;
  // Order matters: a wall of noise_barrier material must be caught before the plain wall. From
  // "chain" on only the material counts, and whatever matches nothing becomes boards.
  if (kind == "hedge") s = {"hedge", 4, 1.4, 0.8};
  else if (kind == "hw_cable") s = {"cable", 5, 0.8, 0.1};
  else if (kind == "hw_sound") s = {"sound", 2, 4.5, 0.25};
  else if (kind == "city_wall") s = {"wall", 1, 6.0, 1.5};
  else if (kind == "hw_jersey") s = {"jersey", 2, 0.81, 0.6};
  else if (kind == "guard_rail") s = {"guard", 7, 0.75, 0.3};
  else if (kind == "wall" && t == "noise_barrier") s = {"sound", 2, 4.5, 0.25};
  else if (kind == "wall") s = {"wall", bsWallRow(t), 1.5, 0.3};
  else if (kind == "retaining_wall") s = {"wall", bsWallRow(t), 1.0, 0.4};
  else if (bsHas(t, "chain")) s = {"chain", 5, 1.8, 0.06};
  else if (bsHas(t, "picket")) s = {"picket", 6, 1.0, 0.08};
  else if (t == "railing") s = {"metal", 5, 1.0, 0.06};
  else if (bsHas(t, "metal") || bsHas(t, "bars") || bsHas(t, "iron")) s = {"metal", 5, 1.5, 0.06};
  else s = {"boards", 3, 1.8, 0.1};
  // Zero, negative and NaN heights keep the style's default. A height of 6 stays 6 for a wall but
  // becomes 4 for a fence.
  if (r.H > 0) {
    const double hi = s.style == "wall" || s.style == "sound" ? 15 : 4;
    s.h = std::clamp(r.H, 0.3, hi);
  }
  // These three have fixed heights, set last so that they override a height given in the record.
  if (s.style == "guard") s.h = 0.75;
  else if (s.style == "jersey") s.h = 0.81;
  else if (s.style == "cable") s.h = 0.8;
  return s;
}
}  // namespace ov::tile
