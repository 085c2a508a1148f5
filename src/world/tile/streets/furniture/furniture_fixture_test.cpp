// The street-furniture fixture tile through the whole detail-3 build: the extras'
// lines in tile.xml, one light per lamp, valid XML, hostile extras, and the same bytes
// with any number of workers and from a second process.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <limits>
#include <regex>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

size_t countOf(const std::string& s, const std::regex& re) {
  return size_t(std::distance(std::sregex_iterator(s.begin(), s.end(), re), std::sregex_iterator()));
}
std::string linesWith(const std::string& text, const std::string& part) {
  std::string out;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    const size_t from = text.rfind('\n', at) + 1, to = text.find('\n', at);
    out += text.substr(from, to - from) + "\n";
  }
  return out;
}
void expectWellFormed(const std::map<std::string, std::string>& files) {
  if (!haveTool("/usr/bin/xmllint")) return;
  TempDir d;
  for (const char* f : {"tile.xml", "tile.i3d"}) {
    writeBytes(d / f, files.at(f));
    auto res = runCmd("/usr/bin/xmllint --noout '" + (d / f).string() + "'");
    EXPECT_EQ(res.status, 0) << f << ": " << res.out;
  }
}

void buildFurniture(const fs::path& d) { fixtureBuildFresh("d3_furniture", 3, d); }

// The fixture's lines, on one worker and on four with the same bytes.
TEST(FurnitureFixture, ExtrasLinesOneLightPerLampOnAnyWorkers) {
  auto files = expectSameFilesOnWorkers(buildFurniture, {1, 4});
  const auto &xml = files["tile.xml"], &i3d = files["tile.i3d"];
  EXPECT_NE(xml.find("  <marker x=\"120.50\" y=\"0.00\" z=\"33.25\" nm=\"Bob&apos;s &apos;Place&apos;\" tx=\"a&lt;b\"/>"),
            std::string::npos);
  EXPECT_EQ(xml.find("nm=\"edge\""), std::string::npos);  // 0.9 m from the tile's edge
  // The shop's back yard is taken by its surface lot on this tile, so no dumpster may
  // stand there (the exact line of a free back is BuildingExtras.DumpsterLines').
  EXPECT_EQ(xml.find("<bp k=\"dumpster\" v=\"2\" x=\"50.00\""), std::string::npos)
      << "dumpster lines written:\n" << linesWith(xml, "<bp k=\"dumpster\"");
  EXPECT_NE(xml.find("<bp k=\"stopper\""), std::string::npos);
  // The convex farmyard's light: its lamp 1.2 m beside the pole and 6.6 m above the
  // flat ground, its light 0.15 m lower; the concave yard gets none.
  EXPECT_NE(xml.find("  <lamp x=\"166.20\" y=\"6.60\" z=\"235.00\"/>"), std::string::npos)
      << linesWith(xml, "z=\"235.00\"");
  EXPECT_NE(xml.find("  <light x=\"166.20\" y=\"6.45\" z=\"235.00\" r=\"18\" c=\"0\"/>"), std::string::npos);
  EXPECT_EQ(countOf(xml, std::regex("r=\"18\"")), 1u);
  EXPECT_EQ(countOf(xml, std::regex("<lamp ")), countOf(xml, std::regex("<light [^\n]* c=\"0\"/>")));
  // The mod's junction lines: the signalled junction with its plan, four signal
  // approaches (the left-turn lane on one), the stop junction's minor arms, and one
  // crosswalk line for the mapped crossing 25 m from the junction.
  for (const char* want : {
           "  <junction j=\"0\" x=\"128.00\" z=\"90.00\" sig=\"true\" cy=\"l\"/>",
           "  <junction j=\"1\" x=\"200.00\" z=\"200.00\" sig=\"false\"/>",
           "  <walk j=\"-1\" x0=\"153.00\" z0=\"82.50\" x1=\"153.00\" z1=\"97.50\" g=\"0\" sig=\"false\"/>",
       })
    EXPECT_NE(xml.find(want), std::string::npos) << want;
  EXPECT_EQ(countOf(xml, std::regex("<approach j=\"0\"[^\n]* ctl=\"signal\"")), 4u);
  EXPECT_EQ(countOf(xml, std::regex(" lt=\"1\"")), 1u);
  EXPECT_EQ(countOf(xml, std::regex("<approach j=\"0\" x=\"118.10\" z=\"93.60\"[^\n]* g=\"0\" w=\"7.20\" ctl=\"signal\" lt=\"1\"/>")), 1u);
  EXPECT_EQ(countOf(xml, std::regex("<approach j=\"1\"[^\n]* g=\"1\"[^\n]* ctl=\"stop\"")), 2u);
  EXPECT_EQ(countOf(xml, std::regex("<approach j=\"1\"[^\n]* g=\"1\"[^\n]* ctl=\"none\"")), 2u);
  EXPECT_EQ(countOf(xml, std::regex("<walk j=\"-1\"")), 1u);
  EXPECT_EQ(countOf(xml, std::regex("<walk j=\"0\"[^\n]* sig=\"true\"")), 4u);
  for (const char* s : {"_G0", "_Y0", "_R", "_G1", "_Y1", "_L0", "_A0"}) {
    const size_t at = i3d.find("name=\"ovwSig_l" + std::string(s) + "\"");
    ASSERT_NE(at, std::string::npos) << s;
    // The mod starts on the first green: only that state is shown.
    const size_t from = i3d.rfind('<', at), to = i3d.find('>', at);
    const bool hidden = i3d.substr(from, to - from).find("visibility=\"false\"") != std::string::npos;
    EXPECT_EQ(hidden, std::string(s) != "_G0") << s;
  }
  for (const char* node : {"street3s", "street3", "lampsLit", "lampPools"})
    EXPECT_NE(i3d.find("name=\"" + std::string(node) + "\""), std::string::npos) << node;
  expectWellFormed(files);
}

// Every lamp line has its light 0.15 m lower at its x and z; right after the signal
// luminaires come the mapped lamps by code (1, 4, 7, -2, 2, 3: code 4 writes nothing) at
// their heights above the flat ground: cobra heads 8.45 m with a flat lens or 8.38 m with
// a drop lens, then 6.57, 4.15 and 3.95 m.
TEST(FurnitureFixture, LightsFollowTheirLampsInOrder) {
  TempDir d;
  fixtureBuild("d3_furniture", 3, d / "t");
  const std::string xml = folderFiles(d / "t").at("tile.xml");
  struct Pt {
    double x, y, z;
    int r;
  };
  std::vector<Pt> lamps, lights;
  const std::regex lampRe("<lamp x=\"(-?[0-9.]+)\" y=\"(-?[0-9.]+)\" z=\"(-?[0-9.]+)\"/>");
  const std::regex lightRe("<light x=\"(-?[0-9.]+)\" y=\"(-?[0-9.]+)\" z=\"(-?[0-9.]+)\" r=\"([0-9]+)\" c=\"0\"/>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), lampRe); it != std::sregex_iterator(); ++it)
    lamps.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), 0});
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), lightRe); it != std::sregex_iterator(); ++it)
    lights.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stoi((*it)[4])});
  ASSERT_EQ(lamps.size(), lights.size());
  ASSERT_GT(lamps.size(), 10u);
  for (size_t i = 0; i < lamps.size(); i++) {
    EXPECT_EQ(lamps[i].x, lights[i].x) << i;
    EXPECT_EQ(lamps[i].z, lights[i].z) << i;
    EXPECT_NEAR(lamps[i].y - lights[i].y, 0.15, 0.0051) << i;
  }
  size_t at = 0;
  while (at < lights.size() && lights[at].r != 24) at++;
  ASSERT_LT(at, lights.size()) << "no signal luminaire";
  while (at < lights.size() && lights[at].r == 24) at++;
  ASSERT_LE(at + 5, lights.size());
  const int wantR[] = {22, 22, 17, 11, 13};
  const double wantY[] = {8.45, 8.45, 6.57, 4.15, 3.95};
  for (size_t k = 0; k < 5; k++) {
    EXPECT_EQ(lights[at + k].r, wantR[k]) << k;
    const Pt& L = lamps[at + k];
    // A cobra head's lens (flat or drop) goes by the hash of its pole's 3 m square.
    if (wantR[k] == 22 && std::fabs(L.y - 8.38) < 0.0051) continue;
    EXPECT_NEAR(L.y, wantY[k], 0.0051) << k << " at " << L.x << ", " << L.z;
  }
}

TEST(FurnitureFixture, HostileExtras) {
  auto t = fixtureTile("d3_furniture");
  std::string big(1 << 20, 'a');
  for (size_t i = 0; i < big.size(); i += 997) big[i] = char(0xFF), big[i + 1] = '\x01', big[i + 2] = '"';
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto fx = [&](const char* k, double x, double z, std::string nm) {
    wtFxIn f;
    f.K = k, f.P = {x, z}, f.Nm = nm, f.Tx = nm;
    t.Fx.push_back(f);
  };
  fx("marker", 400, 400, big);
  fx("marker", nan, 400, "x");
  fx("hydrant", 400, nan, "");
  fx("hump", 1e308, -1e308, "");
  wtGreenIn huge;
  huge.K = "substation";
  for (int i = 0; i < 1000000; ++i) huge.Pts.push_back({400 + 100 * std::cos(i * 1e-5), 400 + 100 * std::sin(i * 1e-5)});
  t.Green.push_back(huge);
  wtGreenIn bow;
  bow.K = "farmyard", bow.Pts = {{200, 200}, {360, 360}, {360, 200}, {200, 360}};
  t.Green.push_back(bow);
  wtGreenIn two;
  two.K = "substation", two.Pts = {{200, 200}, {360, 360}};
  t.Green.push_back(two);
  auto bld = [&](const char* k, wtPts p, double h, int64_t lv, int64_t yr) {
    wtBldIn b;
    b.Kind = k, b.Pts = std::move(p), b.Height = h, b.Levels = lv, b.Yr = yr;
    t.Bld.push_back(b);
  };
  bld("retail", {{600, 600}, {680, 600}}, 6, 1, 0);
  bld("retail", {{600, 600}, {680, 600}, {680, 600}, {680, 680}, {600, 680}}, 12, 4, 0);
  bld("warehouse", {{700, 700}, {1000, 700}, {1000, 820}, {700, 820}}, nan, 1, 0);
  bld("apartments", {{100, 700}, {180, 700}, {180, 748}, {100, 748}}, 20, int64_t(1) << 62, -5);
  TempDir d;
  buildTileFiles(t, d / "a", t.MPU);
  const auto files = folderFiles(d / "a");
  const auto& xml = files.at("tile.xml");
  EXPECT_EQ(xml.find('\x01'), std::string::npos);
  EXPECT_EQ(countOf(xml, std::regex("<marker ")), 2u);
  expectWellFormed(files);
}

constexpr const char* kChild = "OV_TEST_FURNITURE_CHILD_DIR";

TEST(FurnitureFixture, ChildBuild) { childBuild(kChild, buildFurniture); }

TEST(FurnitureFixture, SameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kChild, "FurnitureFixture.ChildBuild", buildFurniture);
}

}  // namespace
}  // namespace ov::tile
