// What wtInstallStages has not filled, beside the rows and hooks it fills.
#include <string>
#include <vector>

#include "base/hooks.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/ground/cover.h"
#include "world/tile/ground/seasons.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
// Lists empty rows first, in w3Stages order, then empty hooks; an empty result means nothing is
// missing. A row without a function named deco is reported as w3StageRun("deco"), the expression
// that would fill it.
std::vector<std::string> wtStagesMissing() {
  std::vector<std::string> out;
  for (const auto& s : w3Stages())
    if (!s.run) out.push_back("w3StageRun(\"" + std::string(s.name) + "\")");
  // Each name must stand directly before its own hook.
  for (auto& name : hooksMissing("wg3LawnPatchesHook", wg3LawnPatchesHook(), "wg3SeasonPartHook", wg3SeasonPartHook(),
                                 "wl3SharedSheetsHook", wl3SharedSheetsHook(), "wl3SharedSheetsMadeHook",
                                 wl3SharedSheetsMadeHook()))
    out.push_back(std::move(name));
  return out;
}
}  // namespace ov::tile
