// The detail-3 street fixture through the whole tile build: what the street pass leaves
// in the core's output, the state still answering after the build moved the output,
// and the same bytes on every run and with any number of workers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

wtTileIn fixture() { return fixtureTile("streets_d3"); }

TEST(StreetsFixture, CoreOutputCarriesTheStreetNodesAndCounters) {
  bool seen = false;
  StageHook hook("wl2Build", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    ASSERT_TRUE(c.out && c.out->st3);
    seen = true;
    const wl2Out& o = *c.out;
    auto& st = *o.st3;
    EXPECT_EQ(st.out, &*c.out);  // followed the output to its place in the context
    EXPECT_EQ(st.n, &c.out->street3);
    struct N {
      const char* name;
      const char* tex;
      const char* spec;
      bool isStatic, shadows;
      int64_t clip;
    } want[] = {
        {"walks3", "walk3.dds", "0.15 1 0", true, false, 700},
        {"walks3v", "walk3.dds", "0.15 1 0", false, false, 500},
        {"street3s", "street3.dds", "0.35 1 0", true, true, 700},
        {"street3", "street3.dds", "0.35 1 0", false, true, 600},
        {"roads_asphalt3", "asphalt3.dds", "0.25 1 0", true, false, 800},
    };
    for (auto& w : want) {
      const wl2Node* n = nullptr;
      for (auto& x : o.nodes)
        if (x.mesh && x.mesh->Name == w.name) n = &x;
      ASSERT_TRUE(n) << w.name;
      EXPECT_EQ(n->tex, w.tex) << w.name;
      EXPECT_EQ(n->spec, w.spec) << w.name;
      EXPECT_EQ(n->isStatic, w.isStatic) << w.name;
      EXPECT_EQ(n->shadows, w.shadows) << w.name;
      EXPECT_EQ(n->clip, w.clip) << w.name;
      const auto& m = *n->mesh;
      for (size_t t = 0; t + 2 < m.Idx.size(); t += 3) {
        const auto &a = m.P[m.Idx[t]], &b = m.P[m.Idx[t + 1]], &cc = m.P[m.Idx[t + 2]];
        double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2], vx = cc[0] - a[0], vy = cc[1] - a[1],
               vz = cc[2] - a[2];
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        double l = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Undersides of street furniture (lenses, housings, box bottoms) face down on
        // purpose, as their vertex normals say: those face along their normals.
        std::array<double, 3> sn{0, 0, 0};
        for (int k = 0; k < 3; k++)
          for (int q = 0; q < 3; q++) sn[size_t(q)] += m.N[m.Idx[t + size_t(k)]][size_t(q)];
        if (!(l > 1e-9 && std::fabs(ny) / l > 0.7)) continue;
        if (sn[1] < 0) ASSERT_GE(nx * sn[0] + ny * sn[1] + nz * sn[2], 0) << w.name << " triangle " << t / 3;
        else ASSERT_GT(ny, 0) << w.name << " triangle " << t / 3;
      }
    }
    for (const char* k : {"signal junctions", "corner ramps", "shop aprons", "drives (beside house)", "mapped drives"})
      EXPECT_GT(o.street3.count(k) ? o.street3.at(k) : 0, 0) << k;
    EXPECT_TRUE(o.texs.count("walk3") && o.texs.count("street3") && o.texs.count("lamp_lit"));
    EXPECT_EQ(o.texs.at("lamp_lit").W, 64);
    // Heights of the walks stay near the ground and the roads (the tile's ground is
    // within 2 m of the base, roads at 0.5 m); street3s also carries the light and
    // signal poles, the tallest 8.9 m over its foot, and a garage's roof lamps, 6 m
    // poles on a roof 6.52 m up.
    const float poleTop = o.garages ? 19.0f : 12.0f;
    for (const char* name : {"walks3", "street3s"})
      for (auto& x : o.nodes)
        if (x.mesh && x.mesh->Name == name)
          for (auto& p : x.mesh->P) {
            ASSERT_GT(p[1], -1.0f) << name;
            ASSERT_LT(p[1], std::string(name) == "walks3" ? 3.0f : poleTop) << name;
          }
  });
  // After every later stage the state still answers about roads and buildings.
  StageHook late("wl3SpotsOffRoads", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    ASSERT_TRUE(c.out && c.out->st3);
    w3St& st = *c.out->st3;
    for (double x = 5; x < 256; x += 17)
      for (double z = 3; z < 256; z += 13) {
        wl2P p{x, z};
        st.onRoad(0.5, p);
        st.offRoadsOK(1, p);
        st.underDeck(3, p);
        st.inFill(0.3, p);
        st.lampFree(2, p);
        st.builtUp(p, 30);
        st.driveRoad(p, {0, 1});
      }
    for (auto& r : st.rds) r->hasWalk(st, r->length / 2);
    auto m = st.asphalt();
    EXPECT_EQ(m->Name, "roads_asphalt3");
  });
  TempDir d;
  auto t = fixture();
  buildTileFiles(t, d / "t", t.MPU);
  EXPECT_TRUE(seen);
}

// The fixture built into folder d.
void buildFixture(const fs::path& d) {
  auto t = fixture();
  buildTileFiles(t, d, t.MPU);
}

TEST(StreetsFixture, SameBytesOnEveryRunAndWithAnyWorkers) {
  expectSameFilesOnWorkers(buildFixture, {1, 4, 1});
}

constexpr const char* kStreetsChild = "OV_TEST_STREETS_CHILD_DIR";

TEST(StreetsFixture, ChildBuild) {
  childBuild(kStreetsChild, buildFixture);
}

TEST(StreetsFixture, SameBytesFromASecondProcess) {
  auto files = expectSameFilesFromASecondProcess(kStreetsChild, "StreetsFixture.ChildBuild", buildFixture);
  EXPECT_GT(files.size(), 5u);
}

}  // namespace
}  // namespace ov::tile
