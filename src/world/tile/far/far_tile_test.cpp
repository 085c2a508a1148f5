/*
 * Tests far tiles from the grid functions up to the request handler, using a small, repeatable
 * input. Requests run in a fixture that swaps the Hub fetch for a function of the test and counts
 * its calls, so a moved count tells a rebuilt folder from a reused one. Folders live in a
 * temporary game folder, where tests age, damage or replace files between two requests. The real
 * fetch is put back after each of these tests. The last test skips the handler and compares whole
 * folders built with different worker counts.
 */
#include "world/tile/far/far_tile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cmath>
#include <fmt/format.h>
#include <thread>

#include "base/base64.h"
#include "base/error.h"
#include "base/jpeg_writer.h"
#include "shell/config.h"
#include "world/tile/kit/dds.h"
#include "world/tile/far/far_looks.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/test_util.h"

namespace ov::tile {
namespace {
using testutil::TempDir;

// Heights as the Hub sends them: n × n little-endian steps, in Base64.
std::string heightText(int64_t n, const std::function<uint16_t(int64_t, int64_t)>& step) {
  std::string raw;
  for (int64_t r = 0; r < n; ++r)
    for (int64_t c = 0; c < n; ++c) {
      uint16_t v = step(r, c);
      // The low byte goes first, the order in which buildFarFiles puts the steps together again.
      raw.push_back(char(v & 0xff));
      raw.push_back(char(v >> 8));
    }
  return base64Encode(raw);
}

// A JPEG of four quarters: water blue, near-water, a green and a grey.
std::string pictureText(int side = 32) {
  std::vector<uint8_t> px(size_t(side * side * 4));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = &px[size_t((y * side + x) * 4)];
      // Quarters count from the top left, row by row: with side 32 the pixel x = 20, y = 5 falls
      // in quarter 1.
      int q = (y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1);
      static const uint8_t cols[4][3] = {{40, 60, 90}, {40, 84, 90}, {70, 110, 50}, {120, 120, 120}};
      p[0] = cols[q][0], p[1] = cols[q][1], p[2] = cols[q][2], p[3] = 255;
    }
  return base64Encode(encodeJPEG(side, side, px, 95));
}

// Steps stay under 400, so with hq = 0.1 the relief is below 40 and never stops thinning. The
// third decimal of hmin shows the rounding to 212.35, and the attribution holds the characters
// that XML must escape. An empty ph sends the picture through wfNatural.
wfTileIn farInput(int64_t n = 65, int64_t v = 2) {
  wfTileIn in;
  in.v = v, in.z = 12, in.x = 2048, in.y = 1361, in.units = 1000, in.n = n, in.hmin = 212.346, in.hq = 0.1;
  in.h = heightText(n, [](int64_t r, int64_t c) { return uint16_t((r * 7 + c * 3) % 400); });
  in.img = pictureText();
  in.attr = "© map <data> & \"friends\"";
  return in;
}

// An empty argument leaves its field out of the request, which is how a missing mpu is tested.
bridge::Request farReq(std::string x = "2048", std::string y = "1361", std::string z = "12", std::string mpu = "1") {
  bridge::Request r;
  r.Kind = "worldFarNeed";
  if (!z.empty()) r.Fields.push_back({"z", z});
  if (!x.empty()) r.Fields.push_back({"x", x});
  if (!y.empty()) r.Fields.push_back({"y", y});
  if (!mpu.empty()) r.Fields.push_back({"mpu", mpu});
  return r;
}

std::string field(const bridge::Response& r, std::string_view name) {
  for (auto& f : r.Fields)
    if (f.name == name) return f.value;
  // Differs from an empty value, so a missing field cannot pass for one that is there but blank.
  return "<none>";
}

// The handler against a Hub that answers with the inputs of `hub` and counts its requests.
struct FarFixture : ::testing::Test {
  TempDir game;
  shell::Config cfg;
  // Atomic because the fetch may run on threads that a test starts itself.
  std::atomic<int> asked{0};
  std::function<wfTileIn(int64_t, int64_t, int64_t)> hub = [](int64_t, int64_t, int64_t) { return farInput(); };
  wfFetchFn saved;
  void SetUp() override {
    wtCacheResetForTest();
    saved = worldFarFetch();
    // The function captures the fixture, so TearDown has to put the saved one back; otherwise a
    // later fetch would call into a destroyed object.
    worldFarFetch() = [this](int64_t z, int64_t x, int64_t y, const shell::Config&) {
      ++asked;
      return hub(z, x, y);
    };
  }
  void TearDown() override {
    worldFarFetch() = saved;
    wtCacheResetForTest();
  }
  fs::path dir(int64_t x = 2048, int64_t y = 1361) { return wfFarDir(game.path, 1, x, y); }
  bridge::Response ask(const bridge::Request& r) {
    bridge::Response out;
    handleWorldFar(game.path, out, cfg, r);
    return out;
  }
  // An empty text means that the request succeeded, so one comparison covers both outcomes.
  std::string askError(const bridge::Request& r) {
    try {
      ask(r);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST(FarMesh, GridsThinOrKeepTheirSamples) {
  struct Case {
    const char* name;
    int64_t n;
    double relief;
    int64_t m;
  } cases[] = {{"257 gentle", 257, 149, 129}, {"257 rugged", 257, 150, 257}, {"65", 65, 10, 65},
               {"64", 64, 10, 64},            {"2", 2, 10, 2}};
  for (auto& c : cases) {
    std::vector<double> h(size_t(c.n * c.n), 5.0);
    // One raised sample sets the relief exactly: 149 is thinned, while 150 already counts as
    // rugged.
    h[0] = 5.0 + c.relief;
    auto [g, m] = wfThin(h, c.n);
    EXPECT_EQ(m, c.m) << c.name;
    auto mesh = wfFarMesh(g, m, 1000);
    // Each of the four edges has m - 1 skirts with two new vertices and four triangles, hence 8
    // and 16 times m - 1.
    EXPECT_EQ(int64_t(mesh->P.size()), m * m + 8 * (m - 1)) << c.name;
    EXPECT_EQ(int64_t(mesh->Idx.size()) / 3, 2 * (m - 1) * (m - 1) + 16 * (m - 1)) << c.name;
  }
  std::vector<double> h(257 * 257, 1.0);
  auto mesh = wfFarMesh(wfThin(h, 257).first, 129, 1000);
  EXPECT_EQ(mesh->P.size(), 17665u);
  EXPECT_EQ(mesh->Idx.size() / 3, 34816u);
  // The smallest grid has 4 vertices and 2 triangles of its own; its four skirts add 8 and 16.
  auto tiny = wfFarMesh({0, 0, 0, 0}, 2, 100);
  EXPECT_EQ(tiny->P.size(), 12u);
  EXPECT_EQ(tiny->Idx.size() / 3, 18u);
}

TEST(FarMesh, ThinningKeepsTheLowestOfEachNeighbourhood) {
  // 67 is the smallest size that is thinned, being odd and above 65; it leaves (67 + 1) / 2 = 34.
  int64_t n = 67;
  std::vector<double> h(size_t(n * n), 50.0);
  h[size_t(3 * n + 5)] = 2;  // rows 3, columns 5: inside the neighbourhoods of cells (1, 2), (1, 3), (2, 2), (2, 3)
  auto [g, m] = wfThin(h, n);
  ASSERT_EQ(m, 34);
  for (int64_t i = 0; i < m; ++i)
    for (int64_t j = 0; j < m; ++j) {
      // Cell i covers rows 2i - 1 to 2i + 1, so row 3 belongs to cells 1 and 2. Column 5 belongs
      // to cells 2 and 3 in the same way.
      bool near = (i == 1 || i == 2) && (j == 2 || j == 3);
      EXPECT_EQ(g[size_t(i * m + j)], near ? 2.0 : 50.0) << i << "," << j;
    }
}

TEST(FarMesh, VerticesFollowTheGrid) {
  std::vector<double> g = {0, 10, 0, 10};  // rises along the columns: dx = 10 / S
  auto mesh = wfFarMesh(g, 2, 100);
  EXPECT_FLOAT_EQ(mesh->P[1][0], 100);
  EXPECT_FLOAT_EQ(mesh->P[1][1], 10);
  EXPECT_FLOAT_EQ(mesh->P[2][2], 100);
  // The slope is 10 over 100, so dx is 0.1 and the normal's length before scaling is the root of
  // 1.01.
  double L = std::sqrt(0.01 + 1);
  EXPECT_FLOAT_EQ(mesh->N[0][0], float(-0.1 / L));
  EXPECT_FLOAT_EQ(mesh->N[0][1], float(1 / L));
  // The V coordinate runs against the rows: row 0 has 1 and the last row 0.
  EXPECT_FLOAT_EQ(mesh->UV[0][1], 1);
  EXPECT_FLOAT_EQ(mesh->UV[3][0], 1);
  EXPECT_FLOAT_EQ(mesh->UV[3][1], 0);
  // The first skirt hangs 60 m under row 0.
  EXPECT_FLOAT_EQ(mesh->P[4][1], -60);
  // Vertices 4 and 5 hang under grid vertices 0 and 1, whose heights are 0 and 10.
  EXPECT_FLOAT_EQ(mesh->P[5][1], -50);
  EXPECT_EQ(mesh->N[4][1], 1);
}

// Zoom 12 has columns and rows 0 to 4095, so 4096 and -1 fall just outside. The scale is accepted
// at 0.01 and at 10 but not at 10.5, and it may not be missing.
TEST_F(FarFixture, RequestsOutsideTheFarTilingAreRefused) {
  struct Case {
    bridge::Request r;
    bool ok;
  } cases[] = {{farReq("4096"), false},         {farReq("2048", "-1"), false},  {farReq("1", "1", "11"), false},
               {farReq("1", "1", "12", ""), false}, {farReq("1", "1", "12", "10.5"), false},
               {farReq("x"), false},           {farReq("4095", "0"), true},    {farReq("7", "7", "12", "0.01"), true},
               {farReq("8", "8", "12", "10"), true}};
  for (auto& c : cases) {
    // The answer echoes the requested column and row, since an input for another tile is an error
    // of its own. A 2 × 2 grid keeps the builds small.
    hub = [](int64_t, int64_t x, int64_t y) {
      auto in = farInput(2);
      in.x = x, in.y = y;
      return in;
    };
    auto err = askError(c.r);
    if (c.ok)
      EXPECT_EQ(err, "") << c.r.get("x");
    else
      EXPECT_EQ(err, "bad far tile request") << c.r.get("x") << " " << c.r.get("z") << " " << c.r.get("mpu");
  }
}

TEST_F(FarFixture, AGoodTileIsReadyWithItsFiles) {
  auto r = ask(farReq());
  ASSERT_EQ(r.Fields.size(), 3u);
  EXPECT_EQ(r.Fields[0].name, "state");
  EXPECT_EQ(r.Fields[0].value, "ready");
  EXPECT_EQ(r.Fields[1].name, "i3d");
  // The scale 1 appears in the path as s10000.
  EXPECT_EQ(r.Fields[1].value, "world/tiles/s10000/far/12_2048_1361/far.i3d");
  EXPECT_EQ(r.Fields[2].name, "hmin");
  EXPECT_EQ(r.Fields[2].value, "212.35");
  EXPECT_EQ(testutil::readBytes(dir() / "far.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<far z=\"12\" x=\"2048\" y=\"1361\" size=\"1000.000\" "
            "hmin=\"212.35\" fv=\"9\" looks=\"winter,snow\" attribution=\"© map &lt;data&gt; &amp; &quot;friends&quot;\"/>\n");
  std::string i3d = testutil::readBytes(dir() / "far.i3d");
  for (auto want : {"ovwFar_2048_1361", "\"wtFar\"", "far_2048_1361.dds", "\"0.15 1 0\"", "far_g.dds",
                    "clipDistance=\"40000\"", "far.i3d.shapes"})
    EXPECT_NE(i3d.find(want), std::string::npos) << want;
  EXPECT_EQ(i3d.find("castsShadows=\"true\""), std::string::npos);
  EXPECT_EQ(i3d.find("static=\"true\""), std::string::npos);
  EXPECT_EQ(wsShapesFileParts(dir() / "far.i3d.shapes"), 1);
  // The XML check is skipped where the tool is not installed, so the comparisons above must stand
  // without it.
  if (testutil::haveTool("/usr/bin/xmllint")) {
    for (auto f : {"far.i3d", "far.xml"}) {
      auto res = testutil::runCmd("/usr/bin/xmllint --noout '" + (dir() / f).string() + "'");
      EXPECT_EQ(res.status, 0) << f << res.out;
    }
  }
  // The ground texture is BC3 with its mips, the looks BC1, the gloss its constant.
  auto tex = testutil::readBytes(dir() / "far_2048_1361.dds");
  // In a DDS file the format code stands at byte 84 and the mip count at byte 28.
  EXPECT_EQ(tex.substr(84, 4), "DXT5");
  EXPECT_EQ(uint8_t(tex[28]), 6);  // 32 × 32 down to 1 × 1
  for (auto look : {"far_2048_1361_winter.dds", "far_2048_1361_snow.dds"})
    EXPECT_EQ(testutil::readBytes(dir() / look).substr(84, 4), "DXT1") << look;
  EXPECT_EQ(testutil::readBytes(dir() / "far_g.dds"), wfGlossDDS());
  EXPECT_FALSE(fs::exists(fs::path(dir()) += ".new"));
}

// Each case builds a folder, changes it, and asks again. A version 1 folder is rebuilt once it has
// aged past the limit between 15 and 16 minutes, while version 2 stays good even after a year. A
// missing gloss file or a wrong part count forces a build, but a missing winter look does not.
TEST_F(FarFixture, FoldersAreReusedByVersionAndCompleteness) {
  using namespace std::chrono_literals;
  auto setBack = [](const fs::path& p, std::chrono::seconds age) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
  };
  struct Case {
    const char* name;
    int64_t v;
    std::function<void(FarFixture&)> change;
    const char* recheck;
    bool rebuilt;
  } cases[] = {
      {"second request", 2, [](FarFixture&) {}, nullptr, false},
      {"recheck 1", 2, [](FarFixture&) {}, "1", true},
      {"recheck true", 2, [](FarFixture&) {}, "true", false},
      {"v1 at 15 minutes", 1, [&](FarFixture& f) { setBack(f.dir() / "far.xml", 15min - 5s); }, nullptr, false},
      {"v1 at 16 minutes", 1, [&](FarFixture& f) { setBack(f.dir() / "far.xml", 16min); }, nullptr, true},
      {"v2 at a year", 2, [&](FarFixture& f) { setBack(f.dir() / "far.xml", std::chrono::hours(9000)); }, nullptr, false},
      {"no fv", 2,
       [](FarFixture& f) { testutil::writeBytes(f.dir() / "far.xml", "<far hmin=\"1.00\"/>"); }, nullptr, true},
      {"fv 7", 2,
       [](FarFixture& f) { testutil::writeBytes(f.dir() / "far.xml", "<far hmin=\"1.00\" fv=\"7\"/>"); }, nullptr,
       true},
      {"shapes of 2 parts", 2,
       [](FarFixture& f) {
         auto a = std::make_shared<wsMesh>("a", 1), b = std::make_shared<wsMesh>("b", 2);
         testutil::writeBytes(f.dir() / "far.i3d.shapes", writeI3DShapesBytes({a, b}, 3));
       },
       nullptr, true},
      {"no gloss", 2, [](FarFixture& f) { fs::remove(f.dir() / "far_g.dds"); }, nullptr, true},
      {"no winter look", 2, [](FarFixture& f) { fs::remove(f.dir() / "far_2048_1361_winter.dds"); }, nullptr, false},
  };
  for (auto& c : cases) {
    // Starts from nothing, so that damage from the case before cannot leak into this one.
    fs::remove_all(dir());
    hub = [v = c.v](int64_t, int64_t, int64_t) { return farInput(17, v); };
    ask(farReq());
    int before = asked;
    c.change(*this);
    // Sets the folder's time back an hour, so that the check below can see a reuse bring it
    // forward again.
    auto oldTime = fs::last_write_time(dir()) - 1h;
    fs::last_write_time(dir(), oldTime);
    auto r = farReq();
    if (c.recheck) r.Fields.push_back({"recheck", c.recheck});
    auto out = ask(r);
    EXPECT_EQ(field(out, "state"), "ready") << c.name;
    EXPECT_EQ(asked - before, c.rebuilt ? 1 : 0) << c.name;
    if (!c.rebuilt) EXPECT_GT(fs::last_write_time(dir()), oldTime) << c.name;
  }
}

// The written file has a valid fv but no hmin, so the folder is reused and the base height falls
// back to zero.
TEST_F(FarFixture, AFolderWithoutHminAnswersZero) {
  ask(farReq());
  testutil::writeBytes(dir() / "far.xml", "<far fv=\"9\"/>");
  EXPECT_EQ(field(ask(farReq()), "hmin"), "0.00");
}

// A good folder is built first, and recheck then forces a new build that fails. The cases cover
// the fetch, the answer's identity, the number ranges and the height data; after each of them the
// old far.xml must be unchanged.
TEST_F(FarFixture, FailedBuildsKeepTheOldFolderAndLeaveNoTemporary) {
  ask(farReq());
  auto good = testutil::readBytes(dir() / "far.xml");
  struct Case {
    const char* name;
    std::function<wfTileIn()> input;
    std::string err;
  } cases[] = {
      {"hub error", []() -> wfTileIn { throw Error("server said 500"); }, "server said 500"},
      {"another tile", [] { auto in = farInput(); in.x += 1; return in; }, "the server sent a different far tile"},
      {"v 3", [] { return farInput(65, 3); }, "not a far tile this Vorn understands"},
      {"v 0", [] { return farInput(65, 0); }, "not a far tile this Vorn understands"},
      {"n 258", [] { auto in = farInput(); in.n = 258; return in; }, "not a far tile this Vorn understands"},
      {"n 1", [] { auto in = farInput(); in.n = 1; return in; }, "not a far tile this Vorn understands"},
      {"units 0", [] { auto in = farInput(); in.units = 0; return in; }, "not a far tile this Vorn understands"},
      {"units -1", [] { auto in = farInput(); in.units = -1; return in; }, "not a far tile this Vorn understands"},
      {"units 1e300", [] { auto in = farInput(); in.units = 1e300; return in; }, "not a far tile this Vorn understands"},
      {"hmin inf", [] { auto in = farInput(); in.hmin = INFINITY; return in; }, "not a far tile this Vorn understands"},
      {"hq nan", [] { auto in = farInput(); in.hq = NAN; return in; }, "not a far tile this Vorn understands"},
      {"heights short", [] { auto in = farInput(); in.h = heightText(64, [](int64_t, int64_t) { return 1; }); return in; },
       "bad far height data"},
      {"heights not base64", [] { auto in = farInput(); in.h = "!!"; return in; }, "bad far height data"},
  };
  for (auto& c : cases) {
    hub = [&](int64_t, int64_t, int64_t) { return c.input(); };
    auto r = farReq();
    r.Fields.push_back({"recheck", "1"});
    EXPECT_EQ(askError(r), c.err) << c.name;
    EXPECT_EQ(testutil::readBytes(dir() / "far.xml"), good) << c.name;
    EXPECT_FALSE(fs::exists(fs::path(dir()) += ".new")) << c.name;
  }
  // The picture is decoded after the build folder has been created, so this failure really has
  // something to clear away. The decoder's wording is left open; the error just must not be empty.
  hub = [](int64_t, int64_t, int64_t) { auto in = farInput(); in.img = base64Encode("not a jpeg"); return in; };
  auto r = farReq();
  r.Fields.push_back({"recheck", "1"});
  auto err = askError(r);
  EXPECT_NE(err, "");
  EXPECT_EQ(testutil::readBytes(dir() / "far.xml"), good);
  EXPECT_FALSE(fs::exists(fs::path(dir()) += ".new"));
}

TEST_F(FarFixture, AFailedFinalMoveBringsTheOldFolderBack) {
  ask(farReq());
  auto good = testutil::readBytes(dir() / "far.xml");
  // Fails only the moves that start from a .new path. The old folder can still be moved aside, so
  // the handler has to bring it back after the last step fails.
  wtCache().rename = [](const fs::path& a, const fs::path& b, std::error_code& ec) {
    if (a.filename().string().ends_with(".new")) ec = std::make_error_code(std::errc::permission_denied);
    else fs::rename(a, b, ec);
  };
  auto r = farReq();
  r.Fields.push_back({"recheck", "1"});
  EXPECT_NE(askError(r), "");
  EXPECT_EQ(testutil::readBytes(dir() / "far.xml"), good);
  EXPECT_FALSE(fs::exists(fs::path(dir()) += ".new"));
  EXPECT_FALSE(fs::exists(fs::path(dir()) += ".old"));
}

TEST_F(FarFixture, ALinkPlantedAsTheFolderIsReplacedNotFollowed) {
  TempDir elsewhere;
  ask(farReq());
  // The copy is a complete folder, so following the link would answer without asking the Hub. The
  // count, the vanished link and the untouched copy together show that the link itself was
  // replaced.
  fs::copy(dir(), elsewhere.path / "far", fs::copy_options::recursive);
  fs::remove_all(dir());
  fs::create_directory_symlink(elsewhere.path / "far", dir());
  int before = asked;
  EXPECT_EQ(field(ask(farReq()), "state"), "ready");
  EXPECT_EQ(asked - before, 1);
  EXPECT_FALSE(fs::is_symlink(dir()));
  EXPECT_TRUE(fs::exists(elsewhere.path / "far" / "far.xml"));
}

// Holds the first build inside the Hub call until the second request has had time to arrive. Both
// succeed from one fetch; when it fails, the first caller gets the Hub's error and the waiting one
// a text of its own.
TEST_F(FarFixture, TwoRequestsAtOnceMakeOneBuild) {
  for (bool fail : {false, true}) {
    fs::remove_all(dir());
    std::atomic<bool> go{false};
    hub = [&](int64_t, int64_t, int64_t) {
      while (!go) std::this_thread::yield();
      if (fail) throw Error("server said 503");
      return farInput();
    };
    int before = asked;
    std::string e1, e2;
    std::thread a([&] { e1 = askError(farReq()); });
    while (!wtInFlightHas(dir())) std::this_thread::yield();
    std::thread b([&] { e2 = askError(farReq()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets b find the build under way
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(asked - before, 1);
    EXPECT_EQ(e1, fail ? "server said 503" : "");
    EXPECT_EQ(e2, fail ? "far tile not built" : "");
  }
}

TEST(FarInput, DecodesTheHubsJSON) {
  auto in = wfDecodeTileIn(R"({"v":2,"z":12,"x":3,"y":4,"units":10.5,"n":2,"hmin":-3.5,"hq":0.25,"h":"AA==",
                              "img":"x","attr":"a","ph":"1"})");
  EXPECT_EQ(in.v, 2);
  EXPECT_EQ(in.x, 3);
  EXPECT_EQ(in.units, 10.5);
  EXPECT_EQ(in.hq, 0.25);
  EXPECT_EQ(in.ph, "1");
  // In turn: an array, broken text, a fraction for a whole number, a number for text, text for a
  // number, and a number too large for a double. The exception types may differ, so the common
  // base is expected.
  for (auto bad : {"[]", "{", R"({"n":2.5})", R"({"h":5})", R"({"units":"1"})", R"({"hmin":1e400})"})
    EXPECT_THROW(wfDecodeTileIn(bad), std::exception) << bad;
}
}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
// Keyed by file name, so the order in which the folder is listed does not affect the comparison.
std::map<std::string, std::string> folderBytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = testutil::readBytes(e.path());
  return out;
}

TEST(FarDeterminism, FoldersAreTheSameBytesOnAnyNumberOfWorkers) {
  TempDir t;
  auto in = farInput(129);
  in.x = 2130, in.y = 1450;  // the Alps: every climate pass runs
  std::vector<std::map<std::string, std::string>> runs;
  // One worker against four shows that the split of the work leaves no trace; the second run with
  // four shows that thread timing does not either.
  for (int w : {1, 4, 4}) {
    wtSetWorkers(w);
    fs::path d = t / ("far" + std::to_string(runs.size()));
    buildFarFiles(in, d, 1);
    runs.push_back(folderBytes(d));
  }
  wtSetWorkers(0);
  // Seven files: the ground texture, the winter and snow looks, the gloss, the shapes, the i3d and
  // far.xml. Fewer would mean that a look was not made and so not compared.
  EXPECT_EQ(runs[0].size(), 7u);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
}
}  // namespace
}  // namespace ov::tile
