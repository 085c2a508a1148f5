/*
 * Checks that wtInstallStages fills the street pass's rows and the ground and shared-sheet hooks,
 * and that a stage reaching an empty one throws an Error naming it. Both tests assign nullptr
 * through the accessors, which changes state shared by the whole process, so each must leave
 * everything installed for whatever runs next. The first compares wtStagesMissing before and after
 * installing; the second empties one entry at a time and runs the code that needs it.
 */
#include "world/tile/driver/build_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/ground/cover.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/seasons.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::GroundWorld;
using testutil::StreetWorld;

TEST(InstallStages, FillsEveryRowAndHookAndAsksForTheSheetsOnce) {
  // Emptied by hand because an earlier test in this process may already have installed them; the
  // list expected below holds only if these six, and no other row, are empty.
  w3StageRun("wildflowers") = nullptr;
  w3StageRun("deco") = nullptr;
  wg3LawnPatchesHook() = nullptr;
  wg3SeasonPartHook() = nullptr;
  wl3SharedSheetsHook() = nullptr;
  wl3SharedSheetsMadeHook() = nullptr;
  EXPECT_EQ(wtStagesMissing(), (std::vector<std::string>{"w3StageRun(\"wildflowers\")", "w3StageRun(\"deco\")",
                                                         "wg3LawnPatchesHook", "wg3SeasonPartHook",
                                                         "wl3SharedSheetsHook", "wl3SharedSheetsMadeHook"}));
  // Called twice on purpose: a second install must not add the sheet names again, which the exact
  // comparison with wl3ExtraSheets below would show as duplicates.
  wtInstallStages();
  wtInstallStages();
  for (const auto& s : w3Stages()) EXPECT_TRUE(s.run) << s.name;
  EXPECT_EQ(wtStagesMissing(), std::vector<std::string>());
  // Compared with the functions themselves, since a non-null check would still pass if the two
  // rows were swapped.
  EXPECT_EQ(w3StageRun("wildflowers"), &w3St::wildflowers);
  EXPECT_EQ(w3StageRun("deco"), &w3St::deco);
  EXPECT_TRUE(wg3LawnPatchesHook());
  EXPECT_TRUE(wg3SeasonPartHook());
  EXPECT_TRUE(wl3SharedSheetsHook());
  EXPECT_TRUE(wl3SharedSheetsMadeHook());
  // The city's eight sheets, then the interior sheet (stored upside down), each once.
  const std::vector<std::string> extra = wl3ExtraSheets();
  const std::vector<std::string> want = {"bld3_cityA", "bld3_cityA_g", "bld3_cityB", "bld3_cityB_g", "bld3_cityG",
                                         "bld3_cityG_g", "bld3_cityC", "bld3_cityC_g", "bld3_inter"};
  EXPECT_EQ(extra, want);
  EXPECT_TRUE(wl3FlipSet().count("bld3_inter"));
}

// A stage that reaches a row or hook nobody filled fails with its name; before, the
// street pass ran nothing for the row, the ground cut no lawn patches and wrote no
// decoration part, and the set was none.
TEST(InstallStages, AnUnfilledRowOrHookFailsWithItsName) {
  // One entry to clear, the smallest work that reaches it, and the whole message expected; `what`
  // labels a failure.
  struct Case {
    const char* what;
    std::function<void()> empty, run;
    std::string error;
  } cases[] = {
      {"the street pass's deco row", [] { w3StageRun("deco") = nullptr; },
       [] {
         StreetWorld w;
         w.road("residential", {{20, 128}, {236, 128}}, 6);
         w.run();
       },
       "tile build: the street pass's row deco is not filled (wtInstallStages)"},
      {"the street pass's wild-flower row", [] { w3StageRun("wildflowers") = nullptr; },
       [] {
         StreetWorld w;
         w.road("residential", {{20, 128}, {236, 128}}, 6);
         w.run();
       },
       "tile build: the street pass's row wildflowers is not filled (wtInstallStages)"},
      {"the ground's lawn patches", [] { wg3LawnPatchesHook() = nullptr; },
       [] {
         GroundWorld w(256);
         wg3Ground wg = testutil::classRaster(512, 256, 1);
         wg3Slots s;
         wg3Patches(w.t, wg, w.g, w.newMesh, w.out, s, 1);
       },
       "tile build: the ground's lawn-patch hook is not filled (wtInstallStages)"},
      {"the ground's season part", [] { wg3SeasonPartHook() = nullptr; },
       [] {
         GroundWorld w;
         w.t.NoShare = true;
         wg3Seasons(w.t, w.out, testutil::flatPicture(64, 64, 60, 110, 50), 0, nullptr);
       },
       "tile build: the ground's season-part hook is not filled (wtInstallStages)"},
      {"the shared set", [] { wl3SharedSheetsHook() = nullptr; }, [] { wl3SharedSheets(); },
       "tile build: no builder of the shared sheet set is set (wtInstallStages)"},
      {"the shared set once made", [] { wl3SharedSheetsMadeHook() = nullptr; }, [] { wl3SharedSheetsMade(); },
       "tile build: no builder of the shared sheet set is set (wtInstallStages)"},
  };
  for (const auto& c : cases) {
    // Refills what the previous case emptied. Without it the wild-flower case would run with deco
    // empty too, and the error could name the wrong row.
    wtInstallStages();
    c.empty();
    // Stays empty if nothing is thrown, so a stage that silently skips its missing entry fails the
    // comparison too.
    std::string error;
    try {
      c.run();
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.what;
  }
  // The last case leaves wl3SharedSheetsMadeHook empty, so it is filled again for later tests.
  wtInstallStages();
}
}  // namespace
}  // namespace ov::tile
