// What the stages hold of the shared sheet set: the names stored upside down, the sheets
// they ask the set to encode, and the set itself through the hook its builder fills
// (driver/shared_sets.cpp).
#include "world/tile/kit/shared_sets.h"

#include <mutex>

namespace ov::tile {
namespace {
struct FlipState {
  std::mutex mu;
  std::set<std::string, std::less<>> flip{
      "bld3_surf",    "bld3_parts",   "bld3_signs",   "bld3_flat",   "walk3",        "street3",     "lamp_lit",
      "lm3_atlas",    "signs_atlas",  "hnum3",        "tower3txt",   "strip3_atlas", "strip3_lit",  "bld3_cityA",
      "bld3_cityB",   "bld3_cityG",   "bld3_cityA_g", "bld3_cityB_g", "bld3_cityG_g", "bld3_cityC", "bld3_cityC_g",
      "deco3",        "deco3_fall",   "deco3_winter", "deco3_snow",  "deco3_dust",
      "ra3_atlas",    "ra3_bed",      "ra3_lit",      "ra3_veh",     "ra3_vehlit",  "names3_atlas", "hwy3_atlas",
      "brd3_atlas",   "wa3_atlas",    "wa3_lit",      "wa3_mod",     "wa3_modlit",  "wa3_beam",
      "shopnames3",   "shopnames3p"};
  std::vector<std::string> extra;
};
FlipState& flipState() {
  static FlipState f;
  return f;
}
}  // namespace

const std::set<std::string, std::less<>>& wl3FlipSet() { return flipState().flip; }
void wl3FlipAdd(std::string name) {
  std::scoped_lock lk(flipState().mu);
  flipState().flip.insert(std::move(name));
}
void wl3ExtraSheetAdd(std::string name) {
  std::scoped_lock lk(flipState().mu);
  flipState().extra.push_back(std::move(name));
}
std::vector<std::string> wl3ExtraSheets() {
  std::scoped_lock lk(flipState().mu);
  return flipState().extra;
}

std::function<SharedSetPtr()>& wl3SharedSheetsHook() {
  static std::function<SharedSetPtr()> hook;
  return hook;
}

SharedSetPtr wl3SharedSheets() {
  const auto& hook = wl3SharedSheetsHook();
  return hook ? hook() : nullptr;
}

std::function<SharedSetPtr()>& wl3SharedSheetsMadeHook() {
  static std::function<SharedSetPtr()> hook;
  return hook;
}

SharedSetPtr wl3SharedSheetsMade() {
  const auto& hook = wl3SharedSheetsMadeHook();
  return hook ? hook() : nullptr;
}

bool wl3SetLends(const wl3SharedSet* set, const std::vector<std::string>& names) {
  if (!set) return false;
  for (const auto& n : names) {
    const auto it = set->src.find(n);
    if (it == set->src.end() || it->second.W <= 0 || !set->files.count(n)) return false;
  }
  return true;
}
}  // namespace ov::tile
