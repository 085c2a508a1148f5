// The tile viewer on the generation-2 street fixture, built by the real tile build: in
// the top view the fixture's road lines are road-coloured and the ground away from them
// is terrain-coloured, and roads moved aside or under the ground by a wrong translation,
// road meshes with their axes swapped or a missing road texture each break that. Then the viewer against bad
// tile folders: the first problem on stderr with its file, a non-zero exit, no picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "render.h"
#include "tile_scene.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/kit/dds.h"
#include "world/tile/land/landuse/land_atlas.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/structures/barriers/sheets.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/kit/tile_input.h"

namespace {
using namespace ov::tile;
using namespace ov::tile::testutil;
namespace fs = std::filesystem;

// The viewer's tests build tiles as the program does: with the rows and hooks it fills at start.
struct InstallStages : ::testing::Environment {
  void SetUp() override { wtInstallStages(); }
};
const auto* const kInstallStages = ::testing::AddGlobalTestEnvironment(new InstallStages);

constexpr int kSize = 512;

wtTileIn streetFixture(int64_t detail) {
  auto t = wtDecodeTileIn(readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen2_streets.json"));
  t.Detail = detail;
  t.DetailSet = true;
  // The fixture's 600 trees are meshes that hide most of the ground from above; the
  // checks are about roads and ground.
  t.Trees.clear();
  return t;
}

// A built tile in its own temporary folder: the tile in "t", shared sheets beside it.
struct Built {
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  wtTileIn in;
  fs::path tile() const { return *dir / "t"; }
};

// Built through the tests' memo (fixture_memo_test_util.h): the first process that needs a
// detail builds it, the others read its files.
Built build(int64_t detail) {
  Built b;
  b.in = streetFixture(detail);
  const std::string recipe = "street top view 1\n" + std::to_string(detail) + "\nno trees\n" +
                             readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen2_streets.json");
  memoBuildIn(memo_detail::memoFolder(), b.in, recipe, b.tile());
  return b;
}

// A copy to spoil: the tile folder copied, the shared set folders beside it (a few
// hundred MB, which no test changes) linked file by file, as copying them for every case
// was most of these tests' time.
Built copyOf(const Built& b) {
  Built c;
  c.in = b.in;
  for (const auto& e : fs::directory_iterator(b.dir->path)) {
    const bool set = e.path().filename().string().rfind("_s3", 0) == 0;
    fs::copy(e.path(), c.dir->path / e.path().filename(),
             set ? fs::copy_options::recursive | fs::copy_options::create_hard_links : fs::copy_options::recursive);
  }
  return c;
}

using RGB = std::array<double, 3>;
double dist(const RGB& a, const RGB& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
RGB meanOf(const tileview::Texture& t, float light) {
  const auto& last = t.levels.back();  // the 1 × 1 level: the mean
  return {last.Pix[0] * light, last.Pix[1] * light, last.Pix[2] * light};
}

// What the top view shows where the fixture says roads and bare ground are; one line per
// point that does not look the way it should.
std::vector<std::string> streetProblems(const Built& b) {
  auto scene = tileview::loadTile(b.tile());
  tileview::RenderOptions opt;
  opt.view = tileview::View::top;
  opt.size = kSize;
  const auto img = tileview::renderTile(scene, opt);
  const float light = tileview::upLight();
  // Road colours: the mean of every road texture (ribbons, and the paint on them).
  std::vector<RGB> roadRefs, coverRefs;
  const tileview::Texture* ground = nullptr;
  for (const auto& n : scene.nodes) {
    const auto& m = scene.mats[n.material];
    if (n.name.rfind("road", 0) == 0 && m.tex) roadRefs.push_back(meanOf(*m.tex, light));
    // The shared surface sheet holds the eight surface kinds side by side, each a column
    // of its level eight pixels wide: every kind's mean is a road colour of its own.
    if (n.name.rfind("roads_surf3", 0) == 0 && m.tex)
      for (const auto& l : m.tex->levels) {
        if (l.W != 8) continue;
        for (int c = 0; c < l.W; ++c) {
          RGB sum{0, 0, 0};
          for (int r = 0; r < l.H; ++r)
            for (int k = 0; k < 3; ++k) sum[k] += l.at(c, r)[k];
          roadRefs.push_back({sum[0] / l.H * light, sum[1] / l.H * light, sum[2] / l.H * light});
        }
        break;
      }
    // The ground's cover meshes of a detail-3 tile (lawns, soil, gravel) lie on it.
    if (tileview::coverPiece(n.name) && m.tex) coverRefs.push_back(meanOf(*m.tex, light));
    if (n.name == "ground" && m.tex) ground = m.tex.get();
  }
  std::vector<std::string> out;
  if (roadRefs.empty()) out.push_back("no road is drawn with a texture");
  if (!ground) out.push_back("the ground has no texture");
  if (!out.empty()) return out;
  // The ground's own picture where (x, z) lies, as a flat face shows it.
  auto terrain = [&](double x, double z) {
    const auto& l0 = ground->levels[0];
    int c = std::clamp(int((x - scene.x0) / (scene.x1 - scene.x0) * l0.W), 0, l0.W - 1);
    int r = std::clamp(int((z - scene.z0) / (scene.z1 - scene.z0) * l0.H), 0, l0.H - 1);
    const uint8_t* p = l0.at(c, r);
    return RGB{p[0] * light, p[1] * light, p[2] * light};
  };
  // Of the 5 × 5 pixels around (x, z), how many are nearer a road colour, how many
  // nearer the ground's colour there.
  auto look = [&](double x, double z, int& road, int& bare) {
    auto px = tileview::topPixel(scene, kSize, x, z);
    road = bare = 0;
    const RGB t = terrain(x, z);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        int cx = std::clamp(int(px[0]) + dx, 0, img.W - 1), cy = std::clamp(int(px[1]) + dy, 0, img.H - 1);
        const uint8_t* p = img.at(cx, cy);
        RGB c{double(p[0]), double(p[1]), double(p[2])};
        double dr = 1e9;
        for (const auto& r : roadRefs) dr = std::min(dr, dist(c, r));
        double dt = dist(c, t);
        for (const auto& g : coverRefs) dt = std::min(dt, dist(c, g));
        if (dr < dt && dr < 60) ++road;
        if (dt < dr && dt < 40) ++bare;
      }
  };
  // The street surfaces of a detail-3 tile (sidewalks, curbs, street pieces) lie beside
  // the roads and may cover a track that runs along a street: seen from above, a point
  // under one of them is neither a road point to check nor bare ground.
  struct Tri {
    double ax, az, bx, bz, cx, cz;
  };
  std::vector<Tri> streetTris;
  for (const auto& n : scene.nodes) {
    if (!n.mesh || n.hidden || !(n.name.rfind("walks", 0) == 0 || n.name.rfind("street", 0) == 0)) continue;
    const auto& P = n.mesh->P;
    for (size_t k = 0; k + 2 < n.mesh->Idx.size(); k += 3) {
      const auto &a = P[n.mesh->Idx[k]], &bb = P[n.mesh->Idx[k + 1]], &c = P[n.mesh->Idx[k + 2]];
      streetTris.push_back({a[0] + n.at[0], a[2] + n.at[2], bb[0] + n.at[0], bb[2] + n.at[2], c[0] + n.at[0], c[2] + n.at[2]});
    }
  }
  auto covers = [&](double x, double z) {
    for (const auto& t : streetTris) {
      double d1 = (x - t.bx) * (t.az - t.bz) - (t.ax - t.bx) * (z - t.bz);
      double d2 = (x - t.cx) * (t.bz - t.cz) - (t.bx - t.cx) * (z - t.cz);
      double d3 = (x - t.ax) * (t.cz - t.az) - (t.cx - t.ax) * (z - t.az);
      bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
      if (!(neg && pos)) return true;
    }
    return false;
  };
  // Any of the point and the corners of the 5 x 5 pixels looked at around it.
  const double r = 2.5 * (scene.x1 - scene.x0) / kSize;
  auto underStreet = [&](double x, double z) {
    return covers(x, z) || covers(x - r, z - r) || covers(x + r, z - r) || covers(x - r, z + r) || covers(x + r, z + r);
  };
  const double mpu = b.in.MPU;
  for (size_t i = 0; i < b.in.Roads.size(); ++i) {
    const auto& rd = b.in.Roads[i];
    double len = 0;
    for (size_t k = 1; k < rd.Pts.size(); ++k)
      len += std::hypot(rd.Pts[k][0] - rd.Pts[k - 1][0], rd.Pts[k][1] - rd.Pts[k - 1][1]);
    int misses = 0;
    std::string first;
    for (int s = 0; s < 20; ++s) {  // 20 points spread along the line, none at its ends
      double want = (s + 0.5) / 20 * len, at = 0;
      for (size_t k = 1; k < rd.Pts.size(); ++k) {
        double seg = std::hypot(rd.Pts[k][0] - rd.Pts[k - 1][0], rd.Pts[k][1] - rd.Pts[k - 1][1]);
        if (at + seg >= want || k + 1 == rd.Pts.size()) {
          double f = seg > 0 ? std::min(1.0, (want - at) / seg) : 0;
          double x = (rd.Pts[k - 1][0] + (rd.Pts[k][0] - rd.Pts[k - 1][0]) * f) * mpu;
          double z = (rd.Pts[k - 1][1] + (rd.Pts[k][1] - rd.Pts[k - 1][1]) * f) * mpu;
          if (underStreet(x, z)) break;
          int road, bare;
          look(x, z, road, bare);
          if (road < 13 && !misses++)
            first = fmt::format("first at {:.1f}, {:.1f} m: {} of 25 pixels road-coloured", x, z, road);
          break;
        }
        at += seg;
      }
    }
    // A few points may lie under something else the fixture puts there (a sidewalk
    // across a track's end); a wrong place, a swapped mesh or a missing texture misses most.
    if (misses > 3) out.push_back(fmt::format("road {} ({}): {} of 20 points not road-coloured, {}", i, rd.Kind, misses, first));
  }
  // Bare ground: grid points well away from every road line and from the lamps and signs.
  auto segDist = [](double px, double pz, double ax, double az, double bx, double bz) {
    double vx = bx - ax, vz = bz - az, l2 = vx * vx + vz * vz;
    double f = l2 > 0 ? std::clamp(((px - ax) * vx + (pz - az) * vz) / l2, 0.0, 1.0) : 0;
    return std::hypot(px - ax - vx * f, pz - az - vz * f);
  };
  int bareChecked = 0;
  // (Not at the tile's edges: the ground texture wraps there, as the game samples it.)
  for (int gz = 2; gz < 30; ++gz)
    for (int gx = 2; gx < 30; ++gx) {
      double x = (gx + 0.5) / 32 * (scene.x1 - scene.x0) + scene.x0, z = (gz + 0.5) / 32 * (scene.z1 - scene.z0) + scene.z0;
      bool near = false;
      for (const auto& rd : b.in.Roads)
        for (size_t k = 1; k < rd.Pts.size() && !near; ++k)
          near = segDist(x, z, rd.Pts[k - 1][0] * mpu, rd.Pts[k - 1][1] * mpu, rd.Pts[k][0] * mpu, rd.Pts[k][1] * mpu) <
                 rd.Width / 2 + 3;
      for (const auto& l : b.in.Lamps) near = near || std::hypot(x - l[0] * mpu, z - l[1] * mpu) < 3;
      for (const auto& s : b.in.Signs) near = near || std::hypot(x - s.U * mpu, z - s.V * mpu) < 3;
      if (near || underStreet(x, z)) continue;
      ++bareChecked;
      int road, bare;
      look(x, z, road, bare);
      if (bare < 13) out.push_back(fmt::format("ground at {:.1f}, {:.1f} m: {} of 25 pixels terrain-coloured", x, z, bare));
    }
  if (bareChecked < 10) out.push_back(fmt::format("only {} ground points away from the roads", bareChecked));
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

// Rewrites the shapes file with the road meshes changed by f, through the program's writer.
void changeRoadMeshes(const Built& b, const std::function<void(wsMesh&)>& f) {
  const fs::path file = b.tile() / "tile.i3d.shapes";
  const std::string bytes = readBytes(file);
  std::vector<std::shared_ptr<wsMesh>> meshes;
  for (auto& s : tileview::readShapes(bytes)) {
    auto m = std::make_shared<wsMesh>(s.name, s.id);
    m->P = s.P, m->N = s.N, m->UV = s.UV, m->Idx = s.Idx;
    if (s.name.rfind("roads_", 0) == 0) f(*m);
    meshes.push_back(m);
  }
  writeBytes(file, writeI3DShapesBytes(meshes, uint8_t(bytes.at(2))));
}

class StreetTopView : public ::testing::TestWithParam<int64_t> {
 protected:
  // Built once per detail and process (ctest runs one test per process).
  static void TearDownTestSuite() { built().clear(); }
  static std::map<int64_t, Built>& built() {
    static std::map<int64_t, Built> m;
    return m;
  }
  const Built& tile() {
    auto it = built().find(GetParam());
    if (it == built().end()) it = built().emplace(GetParam(), build(GetParam())).first;
    return it->second;
  }
};

TEST_P(StreetTopView, RoadsOnTheirLinesAndGroundElsewhere) {
  auto p = streetProblems(tile());
  EXPECT_TRUE(p.empty()) << joined(p);
}

// Detail-3 sheets of the flip list are stored upside down and addressed as painted: the
// viewer shows them as painted (the stop-sign cell 12 is red at the bottom left of the
// street sheet, the light concrete cell 0 at the top left).
TEST_P(StreetTopView, FlippedSheetsShowAsPainted) {
  if (GetParam() < 3) GTEST_SKIP() << "no street sheet below detail 3";
  auto scene = tileview::loadTile(tile().tile());
  const tileview::Texture* sheet = nullptr;
  for (auto& m : scene.mats)
    if (m.tex && m.tex->file.size() >= 11 && m.tex->file.compare(m.tex->file.size() - 11, 11, "street3.dds") == 0)
      sheet = m.tex.get();
  ASSERT_NE(sheet, nullptr);
  const auto& top = sheet->levels.at(0);
  ASSERT_EQ(top.W, 512);
  auto mean = [&](int x0, int y0) {
    RGB c{0, 0, 0};
    for (int y = y0 + 20; y < y0 + 40; y++)
      for (int x = x0 + 54; x < x0 + 74; x++)
        for (int k = 0; k < 3; k++) c[k] += top.at(x, y)[k] / 400.0;
    return c;
  };
  RGB stop = mean(0, 384), concrete = mean(0, 0);
  EXPECT_GT(stop[0], stop[1] + 80) << "cell 12 should be the red stop face";
  EXPECT_LT(std::fabs(concrete[0] - concrete[2]), 20) << "cell 0 should be grey concrete";
}

// Every texture is read by the viewer's one way of counting v, and each family lands where
// the texture table says, on cells that differ from the cells mirrored top to bottom: the
// road-life atlas counts v up from the bottom row of its stored picture, the barrier and
// land-use sheets are stored upside down and addressed as painted, and the ground photo,
// stored upside down by the texture step and addressed from its north row: all show as
// painted.
TEST_P(StreetTopView, EachTextureFamilyLandsWhereTheTableSays) {
  if (GetParam() < 3) GTEST_SKIP() << "the shared sheets come with detail 3";
  Built c = copyOf(tile());
  std::string set;
  for (const auto& e : fs::directory_iterator(c.dir->path))
    if (e.path().filename().string().rfind("_s3", 0) == 0) set = e.path().filename().string();
  ASSERT_FALSE(set.empty());
  // The ground photo replaced by one whose north half is red and south half blue, stored
  // as the tile's texture step stores it.
  ddsImage photo(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      uint8_t* q = photo.at(x, y);
      q[0] = y < 32 ? 220 : 20, q[1] = 30, q[2] = y < 32 ? 20 : 220, q[3] = 255;
    }
  std::string ground;
  for (const auto& e : fs::directory_iterator(c.tile())) {
    const std::string n = e.path().filename().string();
    if (n.rfind("ground_", 0) == 0 && std::count(n.begin(), n.end(), '_') == 2) ground = n;
  }
  ASSERT_FALSE(ground.empty());
  writeBytes(c.tile() / ground, encodeDDS(wtWrittenRows(ground, true, photo)));
  // Materials that show the shared sheets.
  const char* sheets[] = {"rl3_atlas", "m3_bar", "lx3_atlas"};
  std::string i3d = readBytes(c.tile() / "tile.i3d"), files, mats;
  for (size_t i = 0; i < std::size(sheets); i++) {
    files += fmt::format("<File fileId=\"{}\" filename=\"../{}/{}.dds\"/>\n", 9001 + i, set, sheets[i]);
    mats += fmt::format("<Material name=\"probe_{}\" materialId=\"{}\"><Texture fileId=\"{}\"/></Material>\n", sheets[i],
                        9001 + i, 9001 + i);
  }
  i3d.insert(i3d.find("</Files>"), files);
  i3d.insert(i3d.find("</Materials>"), mats);
  writeBytes(c.tile() / "tile.i3d", i3d);
  auto scene = tileview::loadTile(c.tile());
  auto texOf = [&](const std::string& file) -> const tileview::Texture* {
    for (const auto& m : scene.mats)
      if (m.tex && m.tex->file.size() >= file.size() &&
          m.tex->file.compare(m.tex->file.size() - file.size(), file.size(), file) == 0)
        return m.tex.get();
    return nullptr;
  };
  // The mean of a 9 × 9 block around a point given as fractions of the picture.
  auto around = [](const ddsImage& im, double fx, double fy) {
    const int cx = std::clamp(int(fx * im.W), 4, im.W - 5), cy = std::clamp(int(fy * im.H), 4, im.H - 5);
    RGB m{0, 0, 0};
    for (int y = cy - 4; y <= cy + 4; y++)
      for (int x = cx - 4; x <= cx + 4; x++)
        for (int k = 0; k < 3; k++) m[k] += im.at(x, y)[k] / 81.0;
    return m;
  };
  struct Point {
    double u, v;      // the texture point a mesh of the family carries
    double px, py;    // where it lands in the painted picture, as fractions from the top left
  };
  auto rl = [](const rl3Cell& cell) {
    const w3UV t = rlUV(cell, 0.5, 0.5);
    return Point{t[0], t[1], t[0], 1 - t[1]};  // v counts up from the bottom row
  };
  auto painted = [](double u, double v) { return Point{u, v, u, v}; };  // addressed as painted
  const ddsImage lxAtlas = lx3DrawAtlas();
  struct Family {
    std::string file;
    const ddsImage* picture;
    std::vector<Point> points;
  } families[] = {
      {"rl3_atlas.dds", &rl3Sheets().at("rl3_atlas"), {rl(rl3Fill(0)), rl(rl3Fill(4)), rl(rl3Fill(11)), rl(kRlBarrelBands)}},
      {"m3_bar.dds", &bwSheetColour(), {painted(0.5, 0.5 / 8), painted(0.5, 2.5 / 8), painted(0.5, 5.5 / 8), painted(0.5, 7.5 / 8)}},
      {"lx3_atlas.dds", &lxAtlas, {painted(0.5 / 8, 0.5 / 8), painted(3.5 / 8, 0.5 / 8), painted(1.5 / 8, 3.5 / 8)}},
      {ground, &photo, {painted(0.5, 0.25), painted(0.5, 0.75)}},
  };
  for (const Family& f : families) {
    const tileview::Texture* t = texOf(f.file);
    ASSERT_NE(t, nullptr) << f.file;
    const bool painted = wtShowsAsPainted(wtTexRowOf(wtTexOf(f.file, true)), tileview::kGameV);
    EXPECT_TRUE(painted) << f.file;
    bool asymmetric = false;
    for (const Point& p : f.points) {
      const RGB want = around(*f.picture, p.px, p.py), mirror = around(*f.picture, p.px, 1 - p.py);
      asymmetric = asymmetric || dist(want, mirror) > 60;
      const RGB got = around(t->levels.at(0), p.u, p.v);  // the sampler counts v from the top row
      EXPECT_LT(dist(got, want), 30) << f.file << " at " << p.u << ", " << p.v << ": got " << got[0] << " " << got[1]
                                     << " " << got[2] << ", want " << want[0] << " " << want[1] << " " << want[2];
    }
    EXPECT_TRUE(asymmetric) << f.file << ": the points cannot tell the two readings apart";
  }
}

// Each fault the checks are there for: they must see it.
TEST_P(StreetTopView, SeesMovedSwappedAndUntexturedRoads) {
  for (const char* by : {"6 0 4", "0 -2 0"}) {
    SCOPED_TRACE(std::string("roads moved by a wrong translation ") + by);  // aside, and under the ground
    Built c = copyOf(tile());
    std::string i3d = readBytes(c.tile() / "tile.i3d");
    for (size_t at = 0; (at = i3d.find("<Shape name=\"roads_", at)) != std::string::npos;) {
      at = i3d.find('"', at + 13) + 1;  // past the name
      i3d.insert(at, std::string(" translation=\"") + by + "\"");
    }
    writeBytes(c.tile() / "tile.i3d", i3d);
    EXPECT_FALSE(streetProblems(c).empty());
  }
  {
    SCOPED_TRACE("road meshes with x and z swapped");
    Built c = copyOf(tile());
    changeRoadMeshes(c, [](wsMesh& m) {
      for (auto& p : m.P) std::swap(p[0], p[2]);
      for (auto& n : m.N) std::swap(n[0], n[2]);
      for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) std::swap(m.Idx[i + 1], m.Idx[i + 2]);  // still facing up
    });
    EXPECT_FALSE(streetProblems(c).empty());
  }
  {
    SCOPED_TRACE("the texture of the largest road mesh missing");
    Built c = copyOf(tile());
    auto scene = tileview::loadTile(c.tile());
    const tileview::ViewNode* big = nullptr;
    for (const auto& n : scene.nodes)
      if (n.name.rfind("roads_", 0) == 0 && (!big || n.mesh->Idx.size() > big->mesh->Idx.size())) big = &n;
    ASSERT_TRUE(big && scene.mats[big->material].tex);
    ASSERT_TRUE(fs::remove(c.tile() / scene.mats[big->material].tex->file));
    auto after = tileview::loadTile(c.tile());
    EXPECT_FALSE(after.notes.empty());
    EXPECT_FALSE(streetProblems(c).empty());
  }
}

// At night only the lit materials show: in the top view of the detail-0 street tile every
// pixel that is not the night sky lies at a lamp lens, and there are such pixels.
TEST(TileViewNight, OnlyTheLampsShow) {
  const Built b = build(0);
  auto scene = tileview::loadTile(b.tile());
  const tileview::ViewNode* lamps = nullptr;
  for (const auto& n : scene.nodes)
    if (n.name == "lampsLit") lamps = &n;
  ASSERT_TRUE(lamps);
  tileview::RenderOptions opt;
  opt.view = tileview::View::top;
  opt.size = kSize;
  opt.night = true;
  const auto img = tileview::renderTile(scene, opt);
  const uint8_t* sky = img.at(0, 0);
  const double side = scene.x1 - scene.x0;
  int lit = 0;
  for (int y = 0; y < img.H; ++y)
    for (int x = 0; x < img.W; ++x) {
      if (std::equal(sky, sky + 3, img.at(x, y))) continue;
      ++lit;
      const double wx = scene.x0 + (x + 0.5) / kSize * side, wz = scene.z0 + (y + 0.5) / kSize * side;
      double nearest = 1e9;
      for (const auto& p : lamps->mesh->P)
        nearest = std::min(nearest, std::hypot(p[0] + lamps->at[0] - wx, p[2] + lamps->at[2] - wz));
      EXPECT_LT(nearest, 0.5) << "lit pixel " << x << ", " << y;
    }
  EXPECT_GT(lit, 0);
}

// The viewer program on spoiled copies of the detail-3 tile (whose road sheet lives in
// the shared folder beside it).
TEST(TileViewTool, BadFoldersGiveTheFirstProblemAndNoPicture) {
  const Built good = build(3);
  auto sub = [](const fs::path& f, const std::string& from, const std::string& to) {
    std::string t = readBytes(f);
    auto at = t.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    writeBytes(f, t.replace(at, from.size(), to));
  };
  const std::string ground = "ground_" + std::to_string(good.in.X) + "_" + std::to_string(good.in.Y) + ".dds";
  struct Case {
    const char* what;
    std::function<void(const Built&)> spoil;
    std::string says;  // in the one line on stderr
  } cases[] = {
      {"no tile.i3d", [](const Built& c) { fs::remove(c.tile() / "tile.i3d"); }, "tile.i3d: missing"},
      {"no shapes file", [](const Built& c) { fs::remove(c.tile() / "tile.i3d.shapes"); }, "tile.i3d.shapes: missing"},
      {"shapes file cut short",
       [](const Built& c) {
         auto f = c.tile() / "tile.i3d.shapes";
         fs::resize_file(f, fs::file_size(f) / 2);
       },
       "tile.i3d.shapes: shapes file cut short"},
      {"shapes file read with another key",
       [](const Built& c) {
         auto f = c.tile() / "tile.i3d.shapes";
         std::string b = readBytes(f);
         b[2] = char(uint8_t(b[2]) ^ 0x55);
         writeBytes(f, b);
       },
       "tile.i3d.shapes: "},
      {"a shape id that is not in the shapes file",
       [&](const Built& c) { sub(c.tile() / "tile.i3d", "shapeId=\"1\"", "shapeId=\"999999\""); },
       "shape id 999999 is not in the shapes file"},
      {"a DDS whose header claims more than it holds",
       [&](const Built& c) {
         auto f = c.tile() / ground;
         std::string b = readBytes(f);
         b[12] = char(0), b[13] = char(0x10);  // height 4096
         writeBytes(f, b);
       },
       ground + ": short dds"},
      {"a DDS without its last mip level",
       [&](const Built& c) { fs::resize_file(c.tile() / ground, fs::file_size(c.tile() / ground) - 8); },
       ground + ": " + std::to_string(fs::file_size(good.tile() / ground) - 8) + " bytes, where "},
      {"a texture beside the tile folder",
       [&](const Built& c) {
         fs::copy_file(c.tile() / ground, c.dir->path / "beside.dds");
         sub(c.tile() / "tile.i3d", "filename=\"" + ground + "\"", "filename=\"../beside.dds\"");
       },
       "texture \"../beside.dds\" is outside the tile folder"},
      {"a texture by absolute path",
       [&](const Built& c) { sub(c.tile() / "tile.i3d", "filename=\"" + ground + "\"", "filename=\"/etc/hostname\""); },
       "texture \"/etc/hostname\" is outside the tile folder"},
      {"a texture through the shared folder and out again",
       [&](const Built& c) {
         std::string i3d = readBytes(c.tile() / "tile.i3d");
         auto at = i3d.find("filename=\"../_s3");
         ASSERT_NE(at, std::string::npos);
         auto end = i3d.find('"', at + 10);
         writeBytes(c.tile() / "tile.i3d", i3d.replace(at, end - at, "filename=\"../_s3_x/../../t/" + ground));
       },
       "is outside the tile folder"},
      {"a texture that is a link out of the folder",
       [&](const Built& c) {
         fs::path out = c.dir->path / "elsewhere.dds";
         fs::rename(c.tile() / ground, out);
         fs::create_symlink(out, c.tile() / ground);
       },
       ground + ": not a regular file"},
      {"the shapes file named outside the folder",
       [&](const Built& c) {
         sub(c.tile() / "tile.i3d", "externalShapesFile=\"tile.i3d.shapes\"", "externalShapesFile=\"../tile.i3d.shapes\"");
       },
       "is not in the tile folder"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Built c = copyOf(good);
    k.spoil(c);
    const fs::path png = c.dir->path / "out.png";
    auto r = runCmd(std::string(OV_TILE_VIEW) + " '" + c.tile().string() + "' '" + png.string() + "'");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.tile().string()), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_FALSE(fs::exists(png));
  }
  // And the good copy draws, at the size asked, both views side by side; a missing
  // texture is drawn magenta with a note, not refused.
  Built c = copyOf(good);
  fs::remove(c.tile() / ground);
  const fs::path png = c.dir->path / "out.png";
  auto r = runCmd(std::string(OV_TILE_VIEW) + " '" + c.tile().string() + "' '" + png.string() + "' --size 64");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(ground + ": missing: drawn magenta"), std::string::npos) << r.out;
  const std::string head = readBytes(png).substr(0, 24);
  ASSERT_EQ(head.size(), 24u);
  EXPECT_EQ(head.substr(1, 3), "PNG");
  EXPECT_EQ(uint8_t(head[18]) * 256 + uint8_t(head[19]), 128);  // width
  EXPECT_EQ(uint8_t(head[22]) * 256 + uint8_t(head[23]), 64);   // height
}

INSTANTIATE_TEST_SUITE_P(Detail, StreetTopView, ::testing::Values(0, 3),
                         [](const auto& info) { return "Detail" + std::to_string(info.param); });

}  // namespace
