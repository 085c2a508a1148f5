/*
 * Runs the land-use pass on a small tile and checks the tile.xml lines, counters and texture names
 * it leaves in out. Each case builds a fresh LandPassWorld, sets its inputs, calls run once and
 * then reads out. The pass appends to xmlMore, so a second run on the same world would add its
 * lines again.
 */
#include "world/tile/land/landuse/land_pass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/land/landuse/crop_names.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// The shared set holds just a soil sheet. The pass looks only at that file's size, so any
// non-empty bytes will do.
struct LandPassWorld : testutil::GroundWorld {
  wg3Ground wg = wg3Ground::make(200, 200);
  wl3SharedSet set;
  LandPassWorld() : GroundWorld(200, 2, 0) {
    testutil::placeTile(t, -90, 40);
    set.name = "_s3_abc";
    set.files["lx3c_soil"] = "DDS bytes";
  }
  // Creates LX on first use, so one tile can take several fields.
  void field(const std::string& k, wtPts p) {
    if (!t.LX) t.LX.emplace();
    lx3Area a;
    a.K = k, a.P = std::move(p);
    t.LX->Crop.push_back(a);
  }
  void run(bool withSet) { lx3LandWith(t, g, wg, newMesh, out, 1, withSet ? &set : nullptr); }
};

TEST(LandPass, NoContentBeforeGenerationTwoDetailThree) {
  // Variant 0 lowers V to 1 and variant 1 lowers Detail to 2; either alone must stop the pass,
  // although a field and a shared set are present.
  for (int variant = 0; variant < 2; ++variant) {
    LandPassWorld w;
    (variant == 0 ? w.t.V : w.t.Detail) = variant == 0 ? 1 : 2;
    w.field("corn", testutil::GroundWorld::rect(20, 20, 60, 60));
    w.run(true);
    EXPECT_TRUE(w.out.xmlMore.empty()) << variant;
    EXPECT_TRUE(w.out.nodes.empty()) << variant;
    EXPECT_TRUE(w.out.street3.empty()) << variant;
  }
}

TEST(LandPass, LandAssetsLineTable) {
  struct Case {
    std::string name;
    bool withSet, noShare, soilEmpty;
    std::vector<std::string> lines;
  };
  const std::string shared = "  <landAssets dir=\"_s3_abc\" models=\"lx3_models.i3d\" litter=\"0\"/>";
  // With no land content, only a usable shared folder yields a line.
  const std::vector<Case> cases = {
      {"no land use, a shared set", true, false, false, {shared}},
      {"the same tile kept from the shared set", true, true, false, {}},
      {"no shared set", false, false, false, {}},
      {"a set without its soil sheet", true, false, true, {}},
  };
  for (const auto& c : cases) {
    LandPassWorld w;
    w.t.NoShare = c.noShare;
    // The key stays with an empty value, so this covers the size test and not a missing entry.
    if (c.soilEmpty) w.set.files["lx3c_soil"].clear();
    w.run(c.withSet);
    EXPECT_EQ(w.out.xmlMore, c.lines) << c.name;
    // at() throws on a missing key, so the zero must really have been written.
    EXPECT_EQ(w.out.street3.at("lx3_fields"), 0) << c.name;
  }
}

TEST(LandPass, FieldsWithAndWithoutTheSharedFolder) {
  for (const bool shared : {true, false}) {
    LandPassWorld w;
    auto st = std::make_shared<lx3TileState>();
    st->in = std::make_shared<lx3In>();
    st->sp = {"oak", "pine"};
    w.t.lx3 = st;
    // Sides from 20 to 60 give the centre 40 and r 20 expected in the field line.
    w.field("corn", testutil::GroundWorld::rect(20, 20, 60, 60));
    w.field("hay", testutil::GroundWorld::rect(100, 100, 140, 140));
    w.run(shared);
    const auto& x = w.out.xmlMore;
    ASSERT_EQ(x.size(), 5u) << shared;
    EXPECT_EQ(x[0], lx3TreeSpLine(st.get()));
    EXPECT_TRUE(x[1].starts_with("  <field k=\"corn\" typ=\"0\" x=\"40.0\" z=\"40.0\" r=\"20.0\""));
    EXPECT_TRUE(x[2].starts_with("  <field k=\"hay\" typ=\"0\""));
    EXPECT_EQ(x[3], shared ? "  <crops dir=\"../_s3_abc/\" kinds=\"corn,hay\" h=\"2.4,0.0\"/>"
                           : "  <crops dir=\"\" kinds=\"corn,hay\" h=\"2.4,0.0\"/>");
    // One tree of two drops its leaves.
    EXPECT_EQ(x[4], std::string("  <landAssets dir=\"") + (shared ? "_s3_abc" : "") +
                        "\" models=\"lx3_models.i3d\" litter=\"1\"/>");
    EXPECT_EQ(w.out.street3.at("lx3_fields"), 2);
    // The nodes show green; without the shared folder every stage travels with the tile.
    std::vector<std::string> want{"lx3c_corn_g_green", "lx3c_corn_s_green", "lx3c_corn_t_green", "lx3c_hay_g_green"};
    // These names come from the same function the pass uses, with stages shared by both crops
    // counted once. The fixed 11 below catches a change that would alter both sides alike.
    if (!shared) {
      want.clear();
      for (const char* crop : {"corn", "hay"})
        for (const auto& n : lx3CropStageNames(crop)) want.push_back(n);
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end()), want.end());
    }
    std::vector<std::string> got;
    for (const auto& [name, pic] : w.out.texs) got.push_back(name);
    EXPECT_EQ(got, want) << shared;
    EXPECT_EQ(got.size(), shared ? 4u : 11u);
  }
}

TEST(LandPass, EffectLinesInTheirOrder) {
  LandPassWorld w;
  w.t.LX.emplace();
  lx3Pt wind;
  wind.U = 50, wind.V = 50;
  w.t.LX->Wind = {wind};
  lx3Area cool;
  cool.P = {{100, 80}};
  w.t.LX->Cool = {cool};
  lx3Line lift;
  // The two end points lead to a third path point at x = 130, matching the counts of two terminals
  // and one tower. The lift also yields the ski place at its first point, and its name exercises
  // the escaping in both lines.
  lift.K = "chair_lift", lift.Nm = "A & \"B\"", lift.P = {{20, 150}, {170, 150}};
  w.t.LX->Lift = {lift};
  // Even without a shared set the landAssets line is expected, with an empty dir, because other
  // lines exist.
  w.run(false);
  const std::vector<std::string> want = {
      "  <wind x=\"50.00\" y=\"84.70\" z=\"50.00\" d=\"97.8\" i=\"0\"/>",
      "  <steam x=\"100.00\" y=\"130.35\" z=\"80.00\" r=\"27.9\"/>",
      "  <lift k=\"chair_lift\" name=\"A &amp; &quot;B&quot;\" p=\"20.00,4.20,150.00 130.00,8.50,150.00 "
      "170.00,4.20,150.00\"/>",
      "  <place k=\"ski\" name=\"A &amp; &quot;B&quot;\" x=\"20.0\" z=\"150.0\"/>",
      "  <landAssets dir=\"\" models=\"lx3_models.i3d\" litter=\"0\"/>",
  };
  EXPECT_EQ(w.out.xmlMore, want);
  EXPECT_EQ(w.out.street3.at("lx3_wind"), 1);
  EXPECT_EQ(w.out.street3.at("lx3_cooling"), 1);
  EXPECT_EQ(w.out.street3.at("lx3_liftTerminal"), 2);
  EXPECT_EQ(w.out.street3.at("lx3_liftTower"), 1);
}

}  // namespace
}  // namespace ov::tile
