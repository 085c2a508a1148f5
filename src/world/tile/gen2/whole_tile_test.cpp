// A whole generation-2 tile through the real build: the files are well-formed and the
// same bytes come out of two builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "base/crypto.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/tile_build_test_util.h"

namespace ov::tile {
namespace {
using namespace testutil;

// 64 m tile (256 units at 0.25 m): a town street, a bridge, a fast rural road, a
// crossing, lamp points, a power line, signs of the four kinds and trees.
wtTileIn streetTile(int64_t detail) {
  auto t = makeTile(2, 17294, 11390);  // a temperate lowland (lon 10, lat 48): trees stand, no snow
  t.Detail = detail;
  t.DetailSet = true;
  auto rd = [](std::string k, wtPts p, double w, double y) { return road(std::move(k), std::move(p), w, y); };
  t.Roads = {rd("residential", {{10, 40}, {120, 40}, {200, 60}}, 7, 103), rd("primary", {{0, 140}, {256, 140}}, 12, 104),
             rd("secondary", {{40, 200}, {220, 220}}, 8, 112), rd("service", {{120, 40}, {120, 130}}, 4, 103)};
  t.Roads[0].Town = 1;
  t.Roads[0].Name = "Rue \"d'Été\" & <Co>";
  t.Roads[1].Speed = 80;
  t.Roads[2].Bridge = 1;
  t.Lamps = {{30, 100}, {60, 100}};
  t.Cross = {{60, 41}};
  t.Power = {wtKindPts{"line", {{0, 250}, {128, 250}, {256, 240}}}};
  t.Signs = {wtSignIn{"place", 30, 60, 0, 1, 0, "Ostrevane", "", 0, 0}, wtSignIn{"speed", 40, 60, 0, 0, 1, "50 KM/H", "", 0, 0},
             wtSignIn{"bridge", 50, 190, 0, 1, 1, "Old Bridge", "", 0, 0},
             wtSignIn{"street", 60, 30, 0, 1, 0, "Main St", "Side St", 0, 1}};
  for (int i = 0; i < 40; i++) t.Trees.push_back({5.0 + 6 * i, 245 - 3.0 * i, 6.0 + i % 9, double(i % 4)});
  return t;
}

std::map<std::string, std::string> filesOf(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = readBytes(e.path());
  return out;
}

TEST(Gen2WholeTile, WellFormedAndTheSameBytesTwice) {
  for (int64_t detail : {0, 2, 3}) {
    TempDir d;
    auto t = streetTile(detail);
    buildTileFiles(t, d / "a", 0.25);
    buildTileFiles(t, d / "b", 0.25);
    auto a = filesOf(d / "a"), b = filesOf(d / "b");
    ASSERT_EQ(a.size(), b.size()) << detail;
    for (const auto& [name, bytes] : a) EXPECT_TRUE(b[name] == bytes) << detail << " " << name;
    const std::string xml = a["tile.xml"], i3d = a["tile.i3d"];
    EXPECT_EQ(std::count(xml.begin(), xml.end(), '\n') > 0, true);
    size_t roads = 0;
    for (size_t p = xml.find("<road "); p != std::string::npos; p = xml.find("<road ", p + 1)) roads++;
    EXPECT_EQ(roads, 4u) << detail;
    EXPECT_NE(xml.find("name=\"Rue &quot;d'Été&quot; &amp; &lt;Co&gt;\""), std::string::npos);
    EXPECT_NE(xml.find("<tree "), std::string::npos);
    if (detail < 3) {
      EXPECT_NE(xml.find("<lamp "), std::string::npos) << detail;
      for (const char* n : {"roads_road_res", "roads_road2d", "bridges", "guardrails", "sidewalks", "streetLamps",
                            "lampsLit", "powerPoles", "powerWires", "roadMarks", "signs", "signPosts"})
        EXPECT_NE(i3d.find(std::string("name=\"") + n + "\""), std::string::npos) << detail << " " << n;
      for (const char* f : {"road_res.dds", "signs_atlas.dds", "steel.dds", "sidewalk.dds", "lamp_lit.dds"})
        EXPECT_TRUE(a.count(f)) << detail << " " << f;
    } else {
      // The street lights stand in for the lamp builder: one light line per lamp line.
      auto countOf = [&](const char* what) {
        size_t k = 0;
        for (size_t p = xml.find(what); p != std::string::npos; p = xml.find(what, p + 1)) k++;
        return k;
      };
      EXPECT_EQ(countOf("<lamp "), countOf("<light "));
      EXPECT_EQ(i3d.find("name=\"streetLamps\""), std::string::npos);
      // The material pass splits the asphalt into the older and the fresher surface.
      EXPECT_TRUE(i3d.find("name=\"roads_asphalt3\"") != std::string::npos ||
                  i3d.find("name=\"roads_asphalt3n\"") != std::string::npos);
      EXPECT_EQ(i3d.find("name=\"sidewalks\""), std::string::npos);
      EXPECT_EQ(i3d.find("name=\"roadMarks\""), std::string::npos);
    }
    if (haveTool("/usr/bin/xmllint"))
      for (const char* f : {"tile.xml", "tile.i3d"}) {
        auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "a" / f).string() + "'");
        EXPECT_EQ(res.status, 0) << detail << " " << f << ": " << res.out;
      }
  }
}

// Everything the core stage hands on, as one string of bytes.
std::string outBytes(const wl2Out& o) {
  std::string b;
  auto put = [&](const void* p, size_t n) { b.append(static_cast<const char*>(p), n); };
  for (const auto& n : o.nodes) {
    const auto& m = *n.mesh;
    b += m.Name + "|" + std::to_string(m.ID) + "|" + n.tex + "|" + n.spec + "|" + n.glow + "|" + n.gloss + "\n";
    put(m.P.data(), m.P.size() * 12);
    put(m.N.data(), m.N.size() * 12);
    put(m.UV.data(), m.UV.size() * 8);
    put(m.Idx.data(), m.Idx.size() * 4);
  }
  for (const auto& [name, pic] : o.texs) b += name, put(pic.Pix.data(), pic.Pix.size());
  for (const auto& l : o.xmlRoads) b += l;
  for (const auto& l : o.xmlMore) b += l;
  return b;
}

TEST(Gen2WholeTile, DenseTileTheSameBytesTwice) {
  for (int64_t detail : {0, 3}) {
    auto t = denseTile(detail);
    auto g1 = denseGround(), g2 = denseGround();
    auto mk = [] {
      auto n = std::make_shared<int64_t>(0);
      return NewMeshFn([n](const std::string& name) { return std::make_shared<wsMesh>(name, ++*n); });
    };
    auto a = wl2Build(t, g1, mk(), 1), b = wl2Build(t, g2, mk(), 1);
    EXPECT_GT(a.xmlRoads.size(), 500u);
    EXPECT_GT(a.nodes.size(), 3u);
    EXPECT_TRUE(outBytes(a) == outBytes(b)) << detail;
  }
}

// The dense tile with its samples and photo, through the whole build: every road,
// sign and power line, but a 129-sample grid and a quarter of the buildings and
// trees, so that the four whole builds stay within the time a sanitizer run allows.
wtTileIn denseFilesTile() {
  auto t = denseTile(2);
  denseHeights(t, 129);
  t.Bld.resize(t.Bld.size() / 4);
  t.Trees.resize(t.Trees.size() / 4);
  t.Img = photoB64();
  return t;
}

std::map<std::string, std::string> sha256Of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : filesOf(dir)) out[name] = hexLower(sha256(bytes));
  return out;
}

constexpr const char* kChildDir = "OV_TEST_GEN2_CHILD_DIR";

// The second process of TheSameFilesFromASecondProcess: that test starts this binary
// again with the folder to build into.
TEST(Gen2Determinism, ChildBuild) {
  const char* dir = std::getenv(kChildDir);
  if (!dir) GTEST_SKIP() << "run as a child of TheSameFilesFromASecondProcess";
  buildTileFiles(denseFilesTile(), dir, 1);
}

void expectSameFolders(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto x = sha256Of(a), y = sha256Of(b);
  EXPECT_GT(x.size(), 10u);
  EXPECT_TRUE(x.count("tile.i3d") && x.count("tile.xml") && x.count("tile.i3d.shapes") && x.count("walls_atlas.dds"));
  EXPECT_EQ(x, y);
}

TEST(Gen2Determinism, TheSameFilesOnOneAndFourWorkers) {
  TempDir d;
  const auto t = denseFilesTile();
  wtSetWorkers(1);
  buildTileFiles(t, d / "one", 1);
  wtSetWorkers(4);
  buildTileFiles(t, d / "four", 1);
  wtSetWorkers(0);
  expectSameFolders(d / "one", d / "four");
}

TEST(Gen2Determinism, TheSameFilesFromASecondProcess) {
  TempDir d;
  buildTileFiles(denseFilesTile(), d / "here", 1);
  const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto res = runCmd(std::string(testutil::kPaintAfresh) + kChildDir + "='" + (d / "child").string() + "' '" + self +
                    "' --gtest_filter=Gen2Determinism.ChildBuild");
  ASSERT_EQ(res.status, 0) << res.out;
  expectSameFolders(d / "here", d / "child");
}


// The detail-3 chain through the driver with what the content stages would add: a
// static mesh over the 4000-triangle split, both glow kinds (a sign's visible glow and
// a window glow shown only at night), the sign atlas, light lines, a shared-set road
// surface with a wet look and a seasonal decor part. The tile itself carries roads
// with heights, buildings, water, greens and trees for the minimap.
struct ContentStages {
  ContentStages() {
    set->name = "_s3_fixed";
    wtBuildStage("shared") = [set = set](wtBuildCtx& c) { c.shared = set; };
    wtBuildStage("wl2Green") = [](wtBuildCtx& c) {
      if (!c.out) return;
      auto& o = *c.out;
      // A bumpy grid, so that no pass may fold it flat.
      auto quads = [](wsMesh& m, int n, float y) {
        for (int r = 0; r <= n; ++r)
          for (int q = 0; q <= n; ++q)
            m.addVert({float(q), y + float((q * 7 + r * 3) % 5) * 0.3f, float(r)}, {0, 1, 0}, {float(q) / n, float(r) / n});
        for (int r = 0; r < n; ++r)
          for (int q = 0; q < n; ++q) {
            uint32_t a = uint32_t(r * (n + 1) + q), b = a + 1, d = a + uint32_t(n + 1), e = d + 1;
            m.Idx.insert(m.Idx.end(), {a, d, b, b, d, e});
          }
      };
      quads(*o.wl2Get("bigWall", "walls_atlas.dds", "0.1 1 0", true, true, 800), 48, 1);  // 4608 triangles
      auto sign = o.wl2Get("ovwSig1_G0", "signs_atlas.dds", "0.2 1 0", true, false, 300);
      quads(*sign, 2, 3);
      auto win = o.wl2Get("winGlassLit", "win_day.dds", "0.3 1 0", true, false, 500);
      quads(*win, 2, 4);
      auto deco = o.wl2Get("xmasDeco", "deco.dds", "0.1 1 0", false, false, 200);
      quads(*deco, 1, 5);
      for (auto& n : o.nodes) {
        if (n.mesh == sign) n.glow = "signs_glow.dds";
        if (n.mesh == win) n.glow = "win_glow.dds";
      }
      for (const char* name : {"walls_atlas", "signs_atlas", "signs_glow", "win_day", "win_glow", "deco"})
        o.texs[name] = ddsImage(8, 8);
      o.xmlMore.push_back("  <light x=\"50.00\" y=\"5.00\" z=\"55.00\" r=\"8\" c=\"0\"/>");
      o.xmlMore.push_back("  <light x=\"20.00\" y=\"5.00\" z=\"10.00\" r=\"6\" c=\"1\"/>");
    };
    // The streets' shared-set pass would hand the asphalt over to the set's sheet.
    auto& mats = wtBuildStage("matPasses");
    mats = [inner = mats](wtBuildCtx& c) {
      inner(c);
      if (!c.shared) return;
      auto m = c.newMesh("asphShared");
      m->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
      m->addVert({1, 0, 0}, {0, 1, 0}, {1, 0});
      m->addVert({0, 0, 1}, {0, 1, 0}, {0, 1});
      m->Idx = {0, 1, 2};
      wsMaterial mat;
      mat.Name = "wm3_m3_asph_a";
      mat.Texture = "../" + c.shared->name + "/m3_asph_a.dds";
      c.mats.push_back(mat);
      wsNode n;
      n.Mesh = m;
      n.Material = int64_t(c.mats.size()) - 1;
      n.Static = true;
      c.nodes.push_back(n);
      c.sharedName = c.shared->name;
    };
    auto& after = wtBuildStage("tangents");
    after = [inner = after, pieces = pieces](wtBuildCtx& c) {
      inner(c);
      pieces->clear();
      for (auto& n : c.nodes)
        if (n.Mesh && n.Mesh->Name.rfind("bigWall", 0) == 0) pieces->push_back(int64_t(n.Mesh->Idx.size() / 3));
    };
  }
  ~ContentStages() { wtResetBuildStages(); }
  std::shared_ptr<wl3SharedSet> set = std::make_shared<wl3SharedSet>();
  std::shared_ptr<std::vector<int64_t>> pieces = std::make_shared<std::vector<int64_t>>();  // of the last build
};

wtTileIn chainTile() {
  auto t = streetTile(3);
  denseHeights(t, 33);
  auto box = [](double u, double v, double w, double h) { return wtPts{{u, v}, {u + w, v}, {u + w, v + h}, {u, v + h}}; };
  t.Bld = {wtBldIn{"house", 8, box(150, 60, 40, 40)}, wtBldIn{"apartments", 15, box(30, 160, 60, 30)}};
  t.Water = {wtPtsIn{box(200, 170, 40, 30)}};
  t.Green = {wtGreenIn{"park", box(60, 60, 50, 50), "", "", ""}, wtGreenIn{"flowerbed", box(10, 10, 40, 40), "", "", ""}};
  return t;
}

size_t lineOf(const std::vector<std::string>& lines, std::string_view start) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) return i;
  return std::string::npos;
}

TEST(Gen2WholeTile, DetailThreeChainInTheDriversOrderAndTheSameBytes) {
  ContentStages stages;
  TempDir d;
  const auto t = chainTile();
  auto built = buildTileFiles(t, d / "g3" / "a", 0.25);
  buildTileFiles(t, d / "g3" / "b", 0.25);
  wtSetWorkers(1);
  buildTileFiles(t, d / "g3" / "one", 0.25);
  wtSetWorkers(4);
  buildTileFiles(t, d / "g3" / "four", 0.25);
  wtSetWorkers(0);
  const auto a = filesOf(d / "g3" / "a");
  EXPECT_EQ(a, filesOf(d / "g3" / "b"));
  EXPECT_EQ(sha256Of(d / "g3" / "one"), sha256Of(d / "g3" / "four"));
  EXPECT_EQ(sha256Of(d / "g3" / "a"), sha256Of(d / "g3" / "one"));

  std::vector<std::string> lines;
  std::istringstream in(a.at("tile.xml"));
  for (std::string l; std::getline(in, l);) lines.push_back(l.erase(0, std::min(l.size(), l.find_first_not_of(' '))));
  // The driver's order: ground, crossings, the stages' lines (trees, lights, then the
  // minimap), then the wet look and the decor parts.
  const size_t ground = lineOf(lines, "<ground "), light = lineOf(lines, "<light "), mw = lineOf(lines, "<mw"),
               mg = lineOf(lines, "<mg"), mb = lineOf(lines, "<mb"), wet = lineOf(lines, "<wet>"),
               decor = lineOf(lines, "<decor ");
  for (size_t at : {ground, light, mw, mg, mb, wet, decor}) ASSERT_NE(at, std::string::npos) << a.at("tile.xml");
  EXPECT_LT(ground, light);
  EXPECT_LT(light, mw);
  EXPECT_LT(mw, mg);
  EXPECT_LT(mg, mb);
  EXPECT_LT(mb, wet);
  EXPECT_LT(wet, decor);
  EXPECT_EQ(lines[wet], "<wet><part n=\"asphShared\" d=\"../_s3_fixed/m3_asph_a_wd.dds\" g=\"../_s3_fixed/m3_asph_a_wg.dds\"/></wet>");
  EXPECT_EQ(lines[decor], "<decor parts=\"wetStreaks xmasDeco\"/>");
  EXPECT_NE(a.at("tile.xml").find(" shared=\"_s3_fixed\""), std::string::npos);

  const std::string& i3d = a.at("tile.i3d");
  // The big static mesh is cut into pieces of at most 4000 triangles, none lost.
  ASSERT_GE(stages.pieces->size(), 2u);
  int64_t sum = 0;
  for (int64_t n : *stages.pieces) {
    EXPECT_LE(n, 4000);
    sum += n;
  }
  EXPECT_EQ(sum, 48 * 48 * 2);
  for (const char* f : {"signs_glow.dds", "win_glow.dds", "signs_atlas.dds"})
    EXPECT_NE(i3d.find(f), std::string::npos) << f;
  auto nodeLine = [&](const std::string& name) {
    auto at = i3d.find("name=\"" + name + "\"");
    if (at == std::string::npos) return std::string();
    auto from = i3d.rfind('<', at);
    return i3d.substr(from, i3d.find('>', at) - from);
  };
  EXPECT_EQ(nodeLine("ovwSig1_G0").find("visibility=\"false\""), std::string::npos) << "a sign's glow shows by day";
  EXPECT_NE(nodeLine("winGlassLit").find("visibility=\"false\""), std::string::npos) << "window glow waits for night";
  EXPECT_NE(nodeLine("xmasDeco").find("visibility=\"false\""), std::string::npos);
  EXPECT_GT(built.Tris, 4608);
  if (haveTool("/usr/bin/xmllint"))
    for (const char* f : {"tile.xml", "tile.i3d"}) {
      auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "g3" / "a" / f).string() + "' 2>&1");
      EXPECT_EQ(res.status, 0) << f << ": " << res.out;
    }
}

}  // namespace
}  // namespace ov::tile
