#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/land/stages.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/dds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/base64.h"
#include "base/jpeg_writer.h"

#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/shapes_test_util.h"
#include "world/tile/kit/tile_files.h"
#include "world/tile/tile_build_test_util.h"

namespace ov::tile {
namespace {
using testutil::makeTile;
using testutil::readBytes;
using testutil::TempDir;

// One upward triangle in the mesh, enough for a node.
void oneTriangle(wsMesh& m) {
  m.addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  m.addVert({1, 0, 0}, {0, 1, 0}, {1, 0});
  m.addVert({0, 0, 1}, {0, 1, 0}, {0, 1});
  m.Idx = {0, 1, 2};
}

struct StagesReset {
  ~StagesReset() { wtResetBuildStages(); }
};

// Keeps the nodes and materials of the last build as the materials step left them.
struct MatsNodesSeen {
  StagesReset reset;
  std::vector<wsNode> nodes;
  std::vector<wsMaterial> mats;
  MatsNodesSeen() {
    auto& after = wtBuildStage("matsNodes");
    after = [this, inner = after](wtBuildCtx& c) {
      inner(c);
      nodes = c.nodes;
      mats = c.mats;
    };
  }
  MatsNodesSeen(const MatsNodesSeen&) = delete;
};

TEST(BuildDriver, RefusesWhatIsNotATile) {
  struct Case {
    const char* what;
    void (*edit)(wtTileIn&);
    double mpu;
  } cases[] = {
      {"V 3", [](wtTileIn& t) { t.V = 3; }, 0.25},
      {"V 0", [](wtTileIn& t) { t.V = 0; }, 0.25},
      {"N 1", [](wtTileIn& t) { t.N = 1; }, 0.25},
      {"N 1026", [](wtTileIn& t) { t.N = 1026; }, 0.25},
      {"Units 0", [](wtTileIn& t) { t.Units = 0; }, 0.25},
      {"mpu 0", [](wtTileIn&) {}, 0},
      {"mpu over 10", [](wtTileIn&) {}, 10.000001},
  };
  for (auto& c : cases) {
    TempDir d;
    auto t = makeTile(1, 3, 4);
    c.edit(t);
    try {
      buildTileFiles(t, d / "b", c.mpu);
      ADD_FAILURE() << c.what;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "not a tile this Vorn understands") << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(d / "b")) << c.what;
  }
}

TEST(BuildDriver, ShortHeightDataCreatesNothing) {
  TempDir d;
  auto t = makeTile(1, 3, 4, 2);
  t.H = testutil::base64(std::string(2 * 2 * 2 - 1, '\x01'));
  EXPECT_THROW(
      {
        try {
          buildTileFiles(t, d / "b", 0.25);
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "bad height data");
          throw;
        }
      },
      std::exception);
  EXPECT_FALSE(std::filesystem::exists(d / "b"));
}

TEST(BuildDriver, SmallestGridAndLargestScaleAreTiles) {
  TempDir d;
  auto b = buildTileFiles(makeTile(1, 3, 4, 2), d / "b", 10);
  EXPECT_DOUBLE_EQ(b.Size, 2560);
}

TEST(BuildDriver, GenerationOneWritesEveryFile) {
  TempDir d;
  auto t = makeTile(1, 17602, 11203);
  wtRoadIn road;
  road.Kind = "residential";
  road.Name = "Mill & Lane";
  road.Width = 6.5;
  road.Lanes = 2;
  road.Pts = {{0, 10}, {128, 10}};
  t.Roads.push_back(road);
  wtBldIn house;
  house.Kind = "house";
  house.Height = 7.5;
  house.Pts = {{40, 40}, {60, 40}, {60, 60}, {40, 60}};
  t.Bld.push_back(house);
  auto b = buildTileFiles(t, d / "b", 0.25);
  for (const char* f : {"tile.xml", "tile.i3d", "tile.i3d.shapes", "ground_17602_11203.dds", "road2.dds", "wall.dds",
                        "tree.dds"})
    EXPECT_TRUE(std::filesystem::exists(d / "b" / f)) << f;
  EXPECT_FALSE(std::filesystem::exists(d / "b" / "far_g.dds"));
  EXPECT_GE(wsShapesFileParts(d / "b" / "tile.i3d.shapes"), 1);
  auto xml = readBytes(d / "b" / "tile.xml");
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tile x=\"17602\" y=\"11203\" z=\"15\" size=\"64.000\" "
                      "mpu=\"0.250000\" hmin=\"102.50\" synthetic=\"false\" build=\"5\" attribution=\"Data \u00a9 Map &amp; "
                      "Co's contributors\">\n  <road kind=\"residential\" name=\"Mill &amp; Lane\"",
                      0),
            0u)
      << xml.substr(0, 300);
  EXPECT_NE(xml.find("\n  <ground "), std::string::npos);
  EXPECT_NE(xml.find("  <crossing x=\"2.50\" z=\"5.00\"/>"), std::string::npos);
  EXPECT_EQ(xml.find(" aer="), std::string::npos);
  EXPECT_EQ(xml.find(" l3="), std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 8), "</tile>\n");
  auto i3d = readBytes(d / "b" / "tile.i3d");
  EXPECT_EQ(i3d.find("groundSkirt"), std::string::npos);
  for (const char* n : {"roads_road2", "buildingWalls", "buildingRoofs", "\"trees\""})
    EXPECT_NE(i3d.find(n), std::string::npos) << n;
  EXPECT_EQ(b.Look, 1);
  EXPECT_EQ(b.Trees, 2);
  EXPECT_EQ(b.Roads, 1);
  EXPECT_EQ(b.Bld, 1);
  EXPECT_DOUBLE_EQ(b.HMin, 102.5);
  EXPECT_EQ(b.Shapes, 6);  // ground, road, walls, roofs, trees, the cell of the four-value tree
  EXPECT_GT(b.Verts, 0);
  EXPECT_GT(b.Bytes, int64_t(xml.size()));
}

TEST(BuildDriver, StaticShapesCarryCollisionBlocks) {
  TempDir d;
  auto t = makeTile(1, 5, 6);
  wtBldIn house;
  house.Kind = "house";
  house.Height = 7.5;
  house.Pts = {{40, 40}, {60, 40}, {60, 60}, {40, 60}};
  t.Bld.push_back(house);
  buildTileFiles(t, d / "b", 0.25);
  auto bytes = readBytes(d / "b" / "tile.i3d.shapes");
  auto u = testutil::unscramble(bytes);
  int withBlock = 0;
  for (auto& r : u.records) {
    auto at = r.rfind(std::string("tm\x03\x00", 4));
    if (at == std::string::npos) continue;
    ++withBlock;
    EXPECT_EQ(testutil::u32at(r, at + 4), r.size() - at) << "the block closes the record";
  }
  EXPECT_GE(withBlock, 1);
  EXPECT_EQ(wsShapesFileParts(d / "b" / "tile.i3d.shapes"), u.parts);
}

TEST(BuildDriver, SameInputSameBytes) {
  TempDir d;
  auto t = makeTile(2, 9, 9, 17);
  buildTileFiles(t, d / "a", 0.25);
  buildTileFiles(t, d / "b", 0.25);
  for (const char* f : {"tile.xml", "tile.i3d", "tile.i3d.shapes", "ground_9_9.dds"})
    EXPECT_EQ(readBytes(d / "a" / f), readBytes(d / "b" / f)) << f;
}

TEST(BuildDriver, RepeatedTexturesKeepTheirBytes) {
  TempDir d;
  auto t = makeTile(1, 2, 3);
  buildTileFiles(t, d / "a", 0.25);
  buildTileFiles(t, d / "b", 0.25);  // the generated textures come from the memo now
  std::map<std::string, ddsImage> gen;
  wtGen1Textures(gen);
  for (auto& [name, pic] : gen) {
    writeDDS(d / (name + ".ref"), pic);
    EXPECT_EQ(readBytes(d / "b" / (name + ".dds")), readBytes(d / (name + ".ref"))) << name;
  }
  EXPECT_EQ(readBytes(d / "b" / "ground_2_3.dds"), readBytes(d / "a" / "ground_2_3.dds"));
}

TEST(BuildDriver, GenerationTwoGetsTheSkirt) {
  TempDir d;
  auto b = buildTileFiles(makeTile(2, 5, 6), d / "b", 0.25);
  auto i3d = readBytes(d / "b" / "tile.i3d");
  EXPECT_NE(i3d.find("groundSkirt"), std::string::npos);
  EXPECT_NE(i3d.find("\"trees\""), std::string::npos);
  EXPECT_EQ(b.Shapes, 4);  // ground, trees, the cell of the four-value tree, skirt
  EXPECT_EQ(b.Bld, 0);     // the generation-1 buildings loop does not draw here
  auto xml = readBytes(d / "b" / "tile.xml");
  EXPECT_EQ(xml.find(" l3="), std::string::npos);
  EXPECT_EQ(xml.find(" aer="), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(d / "b" / "far_g.dds"));
}

TEST(BuildDriver, SkirtNodeFacesItsGroundPhoto) {
  const MatsNodesSeen seen;
  const std::vector<wsNode>& nodes = seen.nodes;
  const std::vector<wsMaterial>& mats = seen.mats;
  TempDir d;
  buildTileFiles(makeTile(2, 5, 6), d / "b", 0.25);
  auto it = std::find_if(nodes.begin(), nodes.end(), [](const wsNode& n) { return n.Mesh->Name == "groundSkirt"; });
  ASSERT_NE(it, nodes.end());
  EXPECT_EQ(it->ClipDist, 3000);
  EXPECT_FALSE(it->Static);
  EXPECT_FALSE(it->Shadows);
  EXPECT_EQ(mats.at(size_t(it->Material)).Texture, "ground_5_6.dds");
  EXPECT_EQ(mats.at(size_t(it->Material)).Name, "wt2_ground_5_6");
  // Its walls read that picture half a texel inside its border.
  const ddsImage pic = decodeDDS(readBytes(d / "b" / "ground_5_6.dds"));
  ASSERT_GT(pic.W, 0);
  for (const auto& [u, v] : it->Mesh->UV) {
    EXPECT_GE(u, 0.5f / float(pic.W));
    EXPECT_LE(u, 1 - 0.5f / float(pic.W));
    EXPECT_GE(v, 0.5f / float(pic.H));
    EXPECT_LE(v, 1 - 0.5f / float(pic.H));
  }
  // The ground itself is node 0 with material 0.
  EXPECT_EQ(nodes[0].Mesh->Name, "ground");
  EXPECT_EQ(mats[0].Name, "wtGround");
  EXPECT_TRUE(nodes[0].Static);
}

// Level k of a DXT1 or DXT5 file as written, decoded: its blocks behind a header of its own.
ddsImage ddsLevel(const std::string& file, int k) {
  const auto le32 = [&](size_t o) {
    return uint32_t(uint8_t(file[o])) | uint32_t(uint8_t(file[o + 1])) << 8 | uint32_t(uint8_t(file[o + 2])) << 16 |
           uint32_t(uint8_t(file[o + 3])) << 24;
  };
  const std::string code = file.substr(84, 4);
  const size_t block = code == "DXT1" ? 8 : 16;
  int w = int(le32(16)), h = int(le32(12));
  const auto bytes = [&] { return size_t(std::max(1, (w + 3) / 4)) * size_t(std::max(1, (h + 3) / 4)) * block; };
  size_t at = 128;
  for (int i = 0; i < k; ++i) at += bytes(), w = std::max(1, w / 2), h = std::max(1, h / 2);
  std::string one;
  ddsHeader(one, w, h, 1, code.c_str(), int(block));
  one += file.substr(at, bytes());
  return decodeDDS(one);
}

// What a bilinear sampler reads at (u, v) of a level, v up from its last stored row as the
// game counts it: wrapping as the game samples, or clamped to the picture.
std::array<double, 3> sampled(const ddsImage& lv, double u, double v, bool wrap) {
  const double x = u * lv.W - 0.5, y = (1 - v) * lv.H - 0.5;
  const double x0 = std::floor(x), y0 = std::floor(y);
  const auto at = [&](double i, int n) {
    const int k = int(i);
    return wrap ? ((k % n) + n) % n : std::clamp(k, 0, n - 1);
  };
  std::array<double, 3> out{};
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const double w = (dx ? x - x0 : 1 - (x - x0)) * (dy ? y - y0 : 1 - (y - y0));
      const uint8_t* p = lv.at(at(x0 + dx, lv.W), at(y0 + dy, lv.H));
      for (int c = 0; c < 3; ++c) out[size_t(c)] += w * p[c];
    }
  return out;
}

// A photo of four colours, one in each quarter: whatever a sampler mixes in from the
// opposite edge shows.
std::string quarteredPhoto() {
  ddsImage p(1024, 1024);
  for (int y = 0; y < p.H; ++y)
    for (int x = 0; x < p.W; ++x) {
      static const uint8_t q[4][3] = {{220, 30, 30}, {30, 30, 220}, {30, 200, 30}, {220, 200, 40}};
      const uint8_t* c = q[(x < 512 ? 0 : 1) + (y < 512 ? 0 : 2)];
      uint8_t* o = p.at(x, y);
      o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
    }
  return base64Encode(encodeJPEG(p.W, p.H, p.Pix, 95));
}

// The ground picture and each look of it are written framed in a border of their edge's
// own texels, and the ground's edge reads within it: a wrapping sampler there reads what a
// clamped one does, the tile's own edge and nothing of the opposite one, at every level of
// the written files down to 32 texels across (before, a quarter of the opposite edge came
// in at the second level, nearly half at the fourth).
TEST(BuildDriver, GroundEdgeReadsNoTexelOfTheOppositeEdge) {
  for (const int detail : {0, 3}) {
    const MatsNodesSeen seen;
    TempDir d;
    auto t = makeTile(2, 5, 6);
    t.Img = quarteredPhoto();
    t.Detail = detail, t.DetailSet = detail > 0;
    buildTileFiles(t, d / "b", 0.25);
    // The coordinates of the ground's edge and of the skirt's walls under it.
    std::vector<std::array<float, 2>> edge;
    for (const auto& n : seen.nodes)
      for (size_t k = 0; k < n.Mesh->P.size(); ++k) {
        const auto& p = n.Mesh->P[k];
        if ((n.Mesh->Name == "ground" && (p[0] == 0 || p[2] == 0 || p[0] == 64 || p[2] == 64)) ||
            n.Mesh->Name == "groundSkirt")
          edge.push_back(n.Mesh->UV[k]);
      }
    ASSERT_GE(edge.size(), 32u) << detail;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(d / "b")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("ground_5_6", 0) != 0) continue;
      ++files;
      const std::string bytes = readBytes(e.path());
      for (int k = 0;; ++k) {
        const ddsImage lv = ddsLevel(bytes, k);
        if (lv.W < 32) break;
        for (const auto& [u, v] : edge) {
          const auto wrap = sampled(lv, u, v, true), clamp = sampled(lv, u, v, false);
          for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(wrap[size_t(c)], clamp[size_t(c)], 0.5)
                << "detail " << detail << ", " << name << ", level " << k << " (" << lv.W << " texels) at " << u << ", "
                << v << ", channel " << c;
        }
      }
    }
    EXPECT_EQ(files, detail ? 6u : 1u) << detail;
  }
}

TEST(BuildDriver, DetailThreeMarksLookAndPhotoState) {
  TempDir d;
  auto t = makeTile(2, 5, 6);
  t.Detail = 3;
  t.DetailSet = true;
  buildTileFiles(t, d / "g3" / "b", 0.25);
  auto xml = readBytes(d / "g3" / "b" / "tile.xml");
  // A decorated tile names the shared set of its decoration sheets between the two.
  EXPECT_NE(xml.find(" build=\"5\" "), std::string::npos) << xml.substr(0, 300);
  EXPECT_NE(xml.find(" l3=\"28\" aer=\"0\" attribution="), std::string::npos) << xml.substr(0, 300);
  EXPECT_EQ(readBytes(d / "g3" / "b" / "far_g.dds"), wfGlossDDS());
  auto gloss = decodeDDS(readBytes(d / "g3" / "b" / "far_g.dds"));
  ASSERT_EQ(gloss.W, 4);
  EXPECT_NEAR(gloss.Pix[0], 34, 4);
  EXPECT_NEAR(gloss.Pix[1], 240, 4);
  EXPECT_NEAR(gloss.Pix[2], 0, 4);
  // It is the gloss map of the ground material.
  auto i3d = readBytes(d / "g3" / "b" / "tile.i3d");
  auto file = i3d.find("filename=\"far_g.dds\"");
  ASSERT_NE(file, std::string::npos);
  auto idAt = i3d.rfind("fileId=\"", file) + 8;
  std::string id = i3d.substr(idAt, i3d.find('"', idAt) - idAt);
  auto ground = i3d.find("<Material name=\"wtGround\"");
  ASSERT_NE(ground, std::string::npos);
  EXPECT_EQ(i3d.substr(ground, i3d.find("</Material>", ground) - ground).find("<Glossmap fileId=\"" + id + "\"/>") ==
                std::string::npos,
            false);
  // Detail without DetailSet is no detail at all.
  t.DetailSet = false;
  buildTileFiles(t, d / "g3" / "c", 0.25);
  EXPECT_EQ(readBytes(d / "g3" / "c" / "tile.xml").find(" l3="), std::string::npos);
}

TEST(BuildDriver, EnvironmentOptionAddsHiddenPuddles) {
  TempDir d;
  auto t = makeTile(2, 5, 6);
  t.Detail = 3;
  t.DetailSet = true;
  wtRoadIn r;
  r.Width = 8;
  r.Pts = {{20, 128}, {236, 128}};
  r.Y = {105, 105};
  t.Roads = {r};
  buildTileFiles(t, d / "plain", 0.25);
  EXPECT_EQ(readBytes(d / "plain" / "tile.i3d").find("wt3_puddle"), std::string::npos);
  t.BaseTex["_env"] = "1";
  buildTileFiles(t, d / "env", 0.25);
  auto i3d = readBytes(d / "env" / "tile.i3d");
  EXPECT_NE(i3d.find("wt3_puddle"), std::string::npos);
  auto at = i3d.find("name=\"ovwPuddles");
  ASSERT_NE(at, std::string::npos);
  auto line = i3d.substr(i3d.rfind('<', at), i3d.find('>', at) - i3d.rfind('<', at));
  EXPECT_NE(line.find("visibility=\"false\""), std::string::npos) << line;
}

TEST(BuildDriver, MissingPhotoFailsTheBuild) {
  TempDir d;
  auto t = makeTile(1, 1, 1);
  t.Img.clear();
  try {
    buildTileFiles(t, d / "b", 0.25);
    ADD_FAILURE() << "built without a ground photo";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "the tile input has no ground photo");
  }
  EXPECT_FALSE(std::filesystem::exists(d / "b" / "tile.xml"));
}

TEST(BuildDriver, StepsRunInTheirFixedOrderAndGenerationGates) {
  StagesReset reset;
  std::vector<std::string> order;
  for (auto& s : wtBuildStages()) {
    auto inner = s.run;
    s.run = [&order, name = s.name, inner](wtBuildCtx& c) {
      order.push_back(name);
      inner(c);
    };
  }
  // The whole order, one entry per step; the gated steps are listed too (they run and
  // decide themselves whether they act).
  const std::vector<std::string> want{
      "check", "heights", "dir", "holdShared", "prepare", "grid",          // input, heights, folder, set, grid
      "wl3FitGround", "wl3UnderDecks", "wl3AirPrep", "wl3WaterPrep", "wl3ClearUnder",
      "groundMesh", "refineGround",
      "wl2Build", "wl3Extras", "wl3Strips", "wl3RailAir", "wl3HwySigns", "wl2Green",  // generation 2
      "wl3WalkFix", "wl3RoadFold", "wl3RoadGaps", "wl3Grass", "wl3BorderSigns", "wl3LampPools",
      "wu3Night", "wa3Draw", "wl3Barriers", "wl3MiniMap", "wl3RoadLife", "wl3SpotsOffRoads", "groundSkirt",
      "gen1Roads", "gen1Buildings", "trees", "gen1Water",                  // the driver's own content
      "photo", "texTable", "shared", "texFiles", "matsNodes", "matPasses", "waterNodes", "wl3EnvLook",
      "roadLifeFlags", "wu3Finish", "wl3Dedupe", "wl3Diet", "wl3LitMerge", "wl3DropUnusedMats", "wl3AtlasPack",
      "wl3Clips", "wl3SplitBig", "tangents", "shapes", "i3d", "wm3Prune", "tileXml", "sharedCheck", "bytes"};
  ASSERT_EQ(want.size(), 60u);
  std::vector<std::string> table;
  for (auto& s : wtBuildStages()) table.push_back(s.name);
  EXPECT_EQ(table, want);
  TempDir d;
  for (int v : {1, 2}) {
    order.clear();
    buildTileFiles(makeTile(v, 1, 1), d / ("b" + std::to_string(v)), 0.25);
    EXPECT_EQ(order, want) << "generation " << v;
  }
}

TEST(BuildDriver, GenerationTwoStagesSeeTheOutputOnlyOnGenerationTwo) {
  StagesReset reset;
  int seen = 0;
  bool hadOut = false;
  auto& grass = wtBuildStage("wl3Grass");
  auto inner = grass;
  grass = [&](wtBuildCtx& c) {
    ++seen;
    hadOut = c.out.has_value();
    inner(c);
  };
  TempDir d;
  buildTileFiles(makeTile(1, 1, 1), d / "a", 0.25);
  EXPECT_FALSE(hadOut);
  buildTileFiles(makeTile(2, 1, 1), d / "b", 0.25);
  EXPECT_TRUE(hadOut);
  EXPECT_EQ(seen, 2);
}

TEST(BuildDriver, MeshIdsFollowCreationAndStayUnique) {
  StagesReset reset;
  std::vector<int64_t> ids;
  auto& after = wtBuildStage("tangents");
  auto inner = after;
  after = [&](wtBuildCtx& c) {
    inner(c);
    for (auto& m : c.distinct) ids.push_back(m->ID);
  };
  TempDir d;
  buildTileFiles(makeTile(2, 1, 1), d / "b", 0.25);
  ASSERT_EQ(ids.size(), 4u);  // ground, trees, one tree cell, skirt
  EXPECT_EQ(ids[0], 1);  // the ground comes first
  EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(BuildDriver, NodesOfOneTextureKeepTheirOwnWishes) {
  const MatsNodesSeen seen;
  const std::vector<wsNode>& nodes = seen.nodes;
  const std::vector<wsMaterial>& mats = seen.mats;
  // Three nodes on one atlas: two agree and share a material, the ice asks for another shine.
  wtBuildStage("wl2Green") = [](wtBuildCtx& c) {
    for (const auto& [name, spec] : {std::pair{"solidA", "0.3 1 0"}, {"solidB", "0.3 1 0"}, {"iceC", "0.6 1 0"}}) {
      wl2Node n;
      n.mesh = c.newMesh(name);
      n.mesh->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
      n.mesh->addVert({1, 0, 0}, {0, 1, 0}, {1, 0});
      n.mesh->addVert({0, 0, 1}, {0, 1, 0}, {0, 1});
      n.mesh->Idx = {0, 1, 2};
      n.tex = "wa3_atlas.dds", n.spec = spec;
      c.out->nodes.push_back(n);
    }
  };
  TempDir d;
  buildTileFiles(makeTile(2, 1, 1), d / "b", 0.25);
  const auto mat = [&](const char* mesh) {
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](const wsNode& n) { return n.Mesh->Name == mesh; });
    return it == nodes.end() ? wsMaterial{} : mats.at(size_t(it->Material));
  };
  EXPECT_EQ(mat("solidA").Name, "wt2_wa3_atlas");
  EXPECT_EQ(mat("solidB").Name, "wt2_wa3_atlas");
  EXPECT_EQ(mat("solidA").Spec, "0.3 1 0");
  EXPECT_EQ(mat("iceC").Name, "wt2_wa3_atlas_2");
  EXPECT_EQ(mat("iceC").Spec, "0.6 1 0");
  EXPECT_EQ(mat("iceC").Texture, "wa3_atlas.dds");
}

TEST(BuildDriver, StageNodesReachTheScene) {
  StagesReset reset;
  // A stage that lands later only has to ask the getter; the driver turns it into a node.
  wtBuildStage("wl2Green") = [](wtBuildCtx& c) {
    auto m = c.out->wl2Get("lawnPatch", "lawn.dds", "0.1 1 0", true, false, 300);
    oneTriangle(*m);
    EXPECT_EQ(c.out->wl2Get("lawnPatch", "other.dds", "", false, true, 900), m);
    c.out->xmlMore.push_back("  <lawn n=\"1\"/>");
    c.out->xmlRoads.push_back("  <road k=\"test\"/>");
  };
  TempDir d;
  auto t = makeTile(2, 1, 1);
  t.BaseTex["grass"] = "$data/foliage/grass.dds";
  auto b = buildTileFiles(t, d / "b", 0.25);
  auto i3d = readBytes(d / "b" / "tile.i3d");
  EXPECT_NE(i3d.find("lawnPatch"), std::string::npos);
  EXPECT_NE(i3d.find("wt2_lawn_game"), std::string::npos);
  EXPECT_NE(i3d.find("$data/foliage/grass.dds"), std::string::npos);
  auto xml = readBytes(d / "b" / "tile.xml");
  EXPECT_NE(xml.find("\">\n  <road k=\"test\"/>\n  <ground "), std::string::npos);
  EXPECT_NE(xml.find("  <lawn n=\"1\"/>\n</tile>"), std::string::npos);
  EXPECT_EQ(b.Roads, 1);
}
}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
// Hub texts (names, attribution) with characters XML 1.0 forbids: tile.xml and
// tile.i3d stay well-formed for an outside parser.
TEST(BuildDriver, HubTextsKeepTheFilesWellFormed) {
  if (!testutil::haveTool("/usr/bin/xmllint")) GTEST_SKIP() << "no xmllint";
  const std::string hostile = "Hub \xEF\xBF\xBE name \xEF\xBF\xBF, \xED\xA0\x80 bad \xFF\x01 & <\"x\">";
  StagesReset reset;
  wtBuildStage("wl2Green") = [&](wtBuildCtx& c) {
    if (!c.out) return;
    auto m = c.out->wl2Get("lawn" + hostile, "lawn.dds", "0.1 1 0", true, false, 300);
    oneTriangle(*m);
  };
  TempDir d;
  for (int v : {1, 2}) {
    auto t = makeTile(v, 1, 1);
    t.Attr = hostile;
    wtRoadIn r;
    r.Kind = "residential";
    r.Name = hostile;
    r.Width = 6;
    r.Lanes = 2;
    r.Pts = {{10, 10}, {200, 10}};
    t.Roads = {r};
    auto dir = d / ("v" + std::to_string(v));
    buildTileFiles(t, dir, 0.25);
    auto xml = readBytes(dir / "tile.xml");
    EXPECT_NE(xml.find("attribution=\"Hub &#xFFFD; name &#xFFFD;,"), std::string::npos) << xml.substr(0, 400);
    for (const char* f : {"tile.xml", "tile.i3d"}) {
      auto res = testutil::runCmd("/usr/bin/xmllint --noout '" + (dir / f).string() + "' 2>&1");
      EXPECT_EQ(res.status, 0) << v << " " << f << ": " << res.out;
    }
    if (v == 1) EXPECT_NE(xml.find("<road "), std::string::npos);
    if (v == 2) EXPECT_NE(readBytes(dir / "tile.i3d").find("lawnHub &#xFFFD; name"), std::string::npos);
  }
}
}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
ddsImage sheet(int w, int h, int seed) {
  ddsImage p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* px = p.at(x, y);
      px[0] = uint8_t(x * 13 + seed), px[1] = uint8_t(y * 7 + seed), px[2] = uint8_t(x ^ y), px[3] = 255;
    }
  return p;
}

// A stage hands the tile a copy of the shared set's own picture: the tile names the
// set's file without encoding the picture again (here the set's bytes are not even
// an encoding of it, so an encode-and-compare could never match). A picture that
// differs in one byte is the tile's own and is written into its folder.
TEST(BuildDriver, TheSetsOwnPictureIsSharedWithoutEncoding) {
  StagesReset reset;
  auto set = std::make_shared<wl3SharedSet>();
  set->name = "_s3_fixed";
  set->src["walk3"] = sheet(64, 64, 1);
  set->src["street3"] = sheet(64, 64, 2);
  set->files["walk3"] = "the set's walk3 bytes";
  set->files["street3"] = "the set's street3 bytes";
  wtBuildStage("shared") = [&](wtBuildCtx& c) { c.shared = set; };
  wtBuildStage("wl2Green") = [&](wtBuildCtx& c) {
    if (!c.out) return;
    c.out->texs["walk3"] = set->src.at("walk3");  // a copy, as stages take it
    auto other = set->src.at("street3");
    other.Pix[5] ^= 1;
    c.out->texs["street3"] = other;
    auto m = c.out->wl2Get("walkway", "walk3.dds", "0.1 1 0", true, false, 300);
    oneTriangle(*m);
    // A node on the tile's own street3, so the prune after writing keeps that file.
    auto p = c.out->wl2Get("marks", "street3.dds", "0.1 1 0", false, false, 300);
    oneTriangle(*p);
  };
  TempDir d;
  auto t = makeTile(2, 1, 1);
  t.Detail = 3;
  t.DetailSet = true;
  auto dir = d / "g3" / "15_1_1";
  buildTileFiles(t, dir, 0.25);
  EXPECT_FALSE(std::filesystem::exists(dir / "walk3.dds"));
  EXPECT_TRUE(std::filesystem::exists(dir / "street3.dds"));
  EXPECT_NE(readBytes(dir / "street3.dds"), set->files.at("street3"));
  EXPECT_NE(readBytes(dir / "tile.xml").find(" shared=\"_s3_fixed\""), std::string::npos);
  EXPECT_NE(readBytes(dir / "tile.i3d").find("filename=\"../_s3_fixed/walk3.dds\""), std::string::npos);
}

// A detail-3 stage borrows a sheet from the process's set (a mark in place of the
// picture). With a set folder the tile names the set's file, under the folder name the
// tile was given (the Ultra one here); without one it writes the set's picture itself,
// to the set's own bytes; a mark of a sheet the set lacks fails the build.
TEST(BuildDriver, SheetsBorrowedFromTheSet) {
  StagesReset reset;
  const auto sources = wl3SheetSources();
  const auto adders = wl3SheetAdders();
  wl3SharedResetForTest();
  wl3SheetSources() = {[](wtPictures& d) { d["walk3"] = sheet(64, 64, 3); }};
  wl3SheetAdders() = {};
  const SharedSetPtr set = wl3SharedSheets();
  ASSERT_TRUE(set && set->files.count("walk3"));
  ASSERT_EQ(wl3SharedSheetsMade(), set);
  // Taken now: a detail-3 build lets the set's bytes go to the folder beside it, and each
  // case's folder goes with the case.
  const std::string walk3 = set->files.bytes("walk3");
  struct Case {
    const char* sheet;
    bool folder;
    const char* error;
  } cases[] = {{"walk3", true, nullptr}, {"walk3", false, nullptr}, {"street3", false, "the shared sheet street3 is missing"}};
  for (const Case& k : cases) {
    wtBuildStage("shared") = [&](wtBuildCtx& c) {
      c.shared = k.folder ? set : nullptr;
      c.sharedAs = k.folder ? "_s3u_borrowedr3" : "";
    };
    wtBuildStage("wl2Green") = [&](wtBuildCtx& c) {
      if (!c.out) return;
      c.out->texs[k.sheet] = wl3FromSet();
      auto m = c.out->wl2Get("walkway", std::string(k.sheet) + ".dds", "0.1 1 0", true, false, 300);
      oneTriangle(*m);
    };
    TempDir d;
    auto t = makeTile(2, 1, 1);
    t.Detail = 3;
    t.DetailSet = true;
    auto dir = d / "g3" / "15_1_1";
    if (k.error) {
      try {
        buildTileFiles(t, dir, 0.25);
        ADD_FAILURE() << k.sheet << ": built";
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), k.error);
      }
      continue;
    }
    buildTileFiles(t, dir, 0.25);
    const std::string i3d = readBytes(dir / "tile.i3d"), xml = readBytes(dir / "tile.xml");
    if (k.folder) {
      EXPECT_FALSE(std::filesystem::exists(dir / "walk3.dds"));
      EXPECT_NE(xml.find(" shared=\"_s3u_borrowedr3\""), std::string::npos);
      EXPECT_NE(i3d.find("filename=\"../_s3u_borrowedr3/walk3.dds\""), std::string::npos);
    } else {
      ASSERT_TRUE(std::filesystem::exists(dir / "walk3.dds"));
      EXPECT_EQ(readBytes(dir / "walk3.dds"), walk3);
      EXPECT_EQ(xml.find(" shared="), std::string::npos);
      EXPECT_NE(i3d.find("filename=\"walk3.dds\""), std::string::npos);
    }
  }
  wl3SharedResetForTest();
  wl3SheetSources() = sources;
  wl3SheetAdders() = adders;
}

// The first detail-3 build of a process writes the set's folder beside the tile before its
// own stages run, so the set's encoded files are no longer held in memory under them (they
// are read from the folder from then on); a build below detail 3 leaves the set alone.
// The set is painted where no folder takes its groups as they are painted (no cache
// folder, the temporary folder missing), so it holds its files when the build begins.
TEST(BuildDriver, TheSetsFilesGoToTheirFolderBeforeTheStages) {
  StagesReset reset;
  const auto sources = wl3SheetSources();
  const auto adders = wl3SheetAdders();
  struct Case {
    int64_t detail;
    bool heldInStages;
  } cases[] = {{3, false}, {2, true}};
  for (const Case& k : cases) {
    wl3SharedResetForTest();
    wl3SheetSources() = {[](wtPictures& d) { d["walk3"] = sheet(64, 64, 3); }};
    wl3SheetAdders() = {};
    TempDir d;
    const char* tmp = std::getenv("TMPDIR");
    const std::string tmpWas = tmp ? tmp : "";
    ::setenv("TMPDIR", (d / "missing").c_str(), 1);
    const SharedSetPtr set = wl3SharedSheets();
    if (tmp) ::setenv("TMPDIR", tmpWas.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ASSERT_TRUE(set && set->files.count("walk3") && set->files.held());
    wtResetBuildStages();
    std::map<std::string, bool> held;  // per stage, before it runs
    for (const char* name : {"prepare", "wl2Build", "wl3Grass", "trees"}) {
      auto& run = wtBuildStage(name);
      run = [&held, name, inner = run, set](wtBuildCtx& c) {
        held[name] = set->files.held();
        inner(c);
      };
    }
    auto t = makeTile(2, 1, 1);
    t.Detail = k.detail;
    t.DetailSet = true;
    buildTileFiles(t, d / "g3" / "15_1_1", 0.25);
    for (const auto& [name, was] : held) EXPECT_EQ(was, k.heldInStages) << "detail " << k.detail << ", " << name;
    EXPECT_EQ(held.size(), 4u);
    if (!k.heldInStages) {
      EXPECT_TRUE(std::filesystem::exists(d / "g3" / set->name / "walk3.dds"));
      EXPECT_FALSE(set->files.bytes("walk3").empty());  // read back from the folder
    }
  }
  wl3SharedResetForTest();
  wl3SheetSources() = sources;
  wl3SheetAdders() = adders;
}
}  // namespace
}  // namespace ov::tile
