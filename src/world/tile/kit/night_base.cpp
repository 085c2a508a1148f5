/*
 * Strips one "_gb" ending from a mesh name and accepts the rest only on an exact, case-sensitive
 * match with a fixed list.
 */
#include "world/tile/kit/night_base.h"

namespace ov::tile {

std::pair<std::string, bool> gbNightBase(std::string_view name) {
  static constexpr std::string_view kBases[] = {"windowsLit",    "lampsLit",      "homeLit",     "windowsLitC18",
                                                "windowsLitC20", "windowsLitC22", "xmasLit",     "pumpkinsLit",
                                                "xmasDeco",      "pumpkins",      "wetStreaks"};
  constexpr std::string_view kEnd = "_gb";
  // Using <= refuses a bare "_gb" and keeps the size subtraction from wrapping on shorter names.
  if (name.size() <= kEnd.size() || name.substr(name.size() - kEnd.size()) != kEnd) return {"", false};
  std::string_view base = name.substr(0, name.size() - kEnd.size());
  for (auto b : kBases)
    if (b == base) return {std::string(base), true};
  return {"", false};
}

}  // namespace ov::tile
