/*
 * Runs worldHomeGlow requests through the real handler and build, with the tile fetch replaced by
 * a function that returns a small made-up tile. Each fixture test has its own temporary game
 * folder, and the count of fetches shows whether an answer came from the cache or from a new
 * build. Other tests call the id, folder and porch line helpers directly. The last group builds
 * the same home with different worker counts and in a second process and expects the same files.
 * The fetch function is shared by the whole process, so whoever replaces it puts the old one back.
 */
#include "world/tile/driver/home/home_model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/error.h"
#include "base/files.h"
#include "world/tile/driver/home/bus_handlers.h"
#include "world/tile/driver/tile_fetch.h"
#include "world/tile/kit/dds.h"
#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;

// A generation-2 tile with one house at 100..110 × 100..112 m (mpu 1).
wtTileIn homeTile(int64_t x, int64_t y) {
  wtTileIn t = testutil::flatTile(256, 0);
  t.X = x, t.Y = y;
  t.H = "AAAAAAAAAAA=";
  wtBldIn b;
  b.Kind = "house", b.Height = 6, b.Levels = 2;
  b.Pts = {{100, 100}, {110, 100}, {110, 112}, {100, 112}};
  t.Bld = {b};
  return t;
}

// Tests steer the fake fetch through two fields: gen becomes the tile's V, and edit, if set,
// changes the tile just before it is returned.
class HomeGlowTest : public ::testing::Test {
 protected:
  testutil::TempDir G;
  // Taken when the fixture is constructed, before SetUp replaces the function, so TearDown
  // restores the real one.
  wtFetchFn saved = wtFetchTileFn();
  int fetches = 0;
  int64_t gen = 2;
  std::function<void(wtTileIn&)> edit;
  void SetUp() override {
    wtFetchTileFn() = [this](int64_t z, int64_t x, int64_t y, int64_t g, shell::Config) {
      fetches++;
      EXPECT_EQ(z, 15);
      EXPECT_EQ(g, 2);
      wtTileIn t = homeTile(x, y);
      t.V = gen;
      if (edit) edit(t);
      return t;
    };
  }
  void TearDown() override { wtFetchTileFn() = saved; }
  bridge::Response ask(std::vector<bridge::Field> f) {
    bridge::Request req;
    req.Kind = "worldHomeGlow";
    req.Fields = std::move(f);
    bridge::Response reply;
    handleWorldHomeGlow(G.path, reply, shell::Config{}, req);
    return reply;
  }
  static std::string field(const bridge::Response& r, const std::string& name) {
    for (const auto& f : r.Fields)
      if (f.name == name) return f.value;
    return "<none>";
  }
  // The standard request for the house at tile (17000, 11000).
  std::vector<bridge::Field> home(std::string u = "4352105", std::string id = "me") {
    // With 256 units per tile the corner lies at 4352000, 2816000, so this point is 105, 106 m
    // into the tile and inside the house.
    return {{"x", "17000"}, {"y", "11000"}, {"u", u}, {"v", "2816106"}, {"mpu", "1"}, {"id", id}};
  }
};

TEST_F(HomeGlowTest, BadRequests) {
  // Changes one field of a good request, so that field alone can cause the error.
  auto with = [&](const std::string& name, const std::string& value) {
    auto f = home();
    for (auto& x : f)
      if (x.name == name) x.value = value;
    return f;
  };
  struct Case {
    const char* name;
    std::vector<bridge::Field> f;
  } cases[] = {
      {"x 32768", with("x", "32768")},       {"x -1", with("x", "-1")},        {"mpu 10.5", with("mpu", "10.5")},
      {"mpu 0.009", with("mpu", "0.009")},   {"u nan", with("u", "nan")},      {"v 1e400", with("v", "1e400")},
      {"u empty", with("u", "")},            {"y 10 KB", with("y", std::string(10000, '7'))},
      {"x missing", {{"y", "1"}, {"u", "1"}, {"v", "1"}, {"mpu", "1"}}},
  };
  for (const auto& c : cases) {
    try {
      ask(c.f);
      ADD_FAILURE() << c.name;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "bad home request") << c.name;
    }
  }
  // The requests were all refused before the fetch.
  EXPECT_EQ(fetches, 0);
  // A V below 2 ends the request right after the fetch, so the accepted upper bound of mpu is
  // checked without a build.
  gen = 1;
  EXPECT_NO_THROW(ask(with("mpu", "10")));
}

TEST_F(HomeGlowTest, IdCutInCodePoints) {
  // The second string has 66 bytes but 64 code points, so a count in bytes would wrongly cut it.
  const std::string a64(64, 'a'), e64 = std::string(62, 'a') + "\xC3\xA9\xC3\xA9";  // 64 code points
  EXPECT_EQ(wu3HomeId(a64), a64);
  EXPECT_EQ(wu3HomeId(e64), e64);
  EXPECT_EQ(wu3HomeId(a64 + "b"), std::string(63, 'a') + "\xE2\x80\xA6");
  // The three bad bytes become three code points, 65 in all. The cut after the 63rd keeps one
  // replacement character before the ellipsis.
  EXPECT_EQ(wu3HomeId(std::string(62, 'a') + "\xFF\xFE\xFD"), std::string(62, 'a') + "\xEF\xBF\xBD\xE2\x80\xA6");
  // 63 letters of one byte and the ellipsis of three.
  EXPECT_EQ(wu3HomeId(std::string(10000, 'z')).size(), 63u + 3);
  // The folder holds only numbers and the hash.
  const auto dir = wu3HomeDir(G.path, 3, 4, "../../evil", 1.234, 5.678, 1);
  EXPECT_EQ(dir.parent_path().filename(), "s10000");
  const std::string name = dir.filename().string();
  EXPECT_EQ(name.rfind("3_4_", 0), 0u) << name;
  // Follows kHomeRevision: raising it changes the folder name and needs a new value here and in
  // BuildsOnceAndReuses.
  EXPECT_EQ(name.substr(name.size() - 4), "_r22");
  EXPECT_EQ(dir.parent_path().parent_path(), shell::vornFolder(G.path) / "world" / "homes");
}

TEST_F(HomeGlowTest, GenerationOneAnswersNotFoundAndAsksAgain) {
  gen = 1;
  auto r = ask(home());
  EXPECT_EQ(field(r, "found"), "0");
  EXPECT_EQ(field(r, "i3d"), "<none>");
  const auto dir = wu3HomeDir(G.path, 17000, 11000, "me", 4352105, 2816106, 1);
  // Without a porch line nothing is remembered, so the second request fetches again.
  EXPECT_FALSE(fs::exists(dir / "porch.txt"));
  ask(home());
  EXPECT_EQ(fetches, 2);
}

TEST_F(HomeGlowTest, BuildsOnceAndReuses) {
  auto r = ask(home());
  ASSERT_EQ(field(r, "found"), "1");
  const auto dir = wu3HomeDir(G.path, 17000, 11000, "me", 4352105, 2816106, 1);
  const std::string rel = field(r, "i3d");
  EXPECT_EQ(rel, (dir / "home.i3d").lexically_relative(shell::vornFolder(G.path)).generic_string());
  EXPECT_EQ(rel.rfind("world/homes/s10000/17000_11000_", 0), 0u) << rel;
  EXPECT_EQ(rel.substr(rel.size() - 13), "_r22/home.i3d");
  const std::string px = field(r, "px");
  ASSERT_NE(px, "<none>");
  // The point and two digits make three characters.
  EXPECT_EQ(px.size() - px.find('.'), 3u) << px;  // two decimals
  const std::string porch = *readFile(dir / "porch.txt");
  // The reply repeats the numbers exactly as porch.txt holds them.
  EXPECT_EQ(porch, "1 " + px + " " + field(r, "py") + " " + field(r, "pz") + "\n");

  const std::string i3d = *readFile(dir / "home.i3d");
  EXPECT_NE(i3d.find("ovwHomeLit"), std::string::npos);
  EXPECT_NE(i3d.find("home_lit.dds"), std::string::npos);
  EXPECT_NE(i3d.find("clipDistance=\"1500\""), std::string::npos) << i3d;
  // The node is written hidden, with the glow mesh present in the model.
  EXPECT_NE(i3d.find("visibility=\"false\""), std::string::npos) << i3d;
  if (testutil::haveTool("/usr/bin/xmllint")) {
    auto x = testutil::runCmd("/usr/bin/xmllint --noout '" + (dir / "home.i3d").string() + "'");
    EXPECT_EQ(x.status, 0) << x.out;
  }
  const std::string dds = *readFile(dir / "home_lit.dds");
  // The four-character format code stands at byte 84 of a DDS file, and DXT1 is the code for BC1.
  EXPECT_EQ(dds.substr(84, 4), "DXT1");
  const ddsImage lit = decodeDDS(dds);
  ASSERT_EQ(lit.W, 4);
  ASSERT_EQ(lit.H, 4);
  for (size_t i = 0; i + 3 < lit.Pix.size(); i += 4) {  // BC1 keeps 5-6-5 bits of (255, 204, 140)
    EXPECT_NEAR(lit.Pix[i], 255, 4);
    EXPECT_NEAR(lit.Pix[i + 1], 204, 4);
    EXPECT_NEAR(lit.Pix[i + 2], 140, 4);
    EXPECT_EQ(lit.Pix[i + 3], 255);
  }
  EXPECT_TRUE(fs::exists(dir / "home.i3d.shapes"));

  // A repeat asks the Hub nothing; u + 0.01 is another home folder.
  EXPECT_EQ(field(ask(home()), "px"), px);
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(field(ask(home("4352105.01")), "found"), "1");
  EXPECT_EQ(fetches, 2);
  // Formats as 4352105.00, so it lands in the first folder and needs no fetch.
  EXPECT_EQ(field(ask(home("4352105.001")), "found"), "1");  // rounds to the same two decimals
  EXPECT_EQ(fetches, 2);
}

// The columns after the text say whether home.i3d exists, then the expected found, has and first
// porch number. Fewer than three numbers leave has false, while three unreadable ones count as a
// porch at 0.
TEST_F(HomeGlowTest, PorchLinesReadBack) {
  testutil::TempDir d;
  struct Case {
    const char* text;
    bool i3d, found, has;
    double x;
  } cases[] = {
      {"0\n", true, false, false, 0},       {"1\n", false, false, false, 0}, {"1\n", true, true, false, 0},
      {"1 5\n", true, true, false, 0},      {"1 1.5 2 3\n", true, true, true, 1.5},
      {"1 x y z\n", true, true, true, 0},   {"", true, false, false, 0},     {"10 1 2 3", true, false, false, 0},
  };
  for (const auto& c : cases) {
    // Each case starts without the model file left by the one before.
    fs::remove(d / "home.i3d");
    if (c.i3d) std::ofstream(d / "home.i3d") << "<i3D/>";
    auto a = wu3HomeRead(d.path, c.text);
    EXPECT_EQ(a.found, c.found) << c.text;
    EXPECT_EQ(a.has, c.has) << c.text;
    EXPECT_EQ(a.porch[0], c.x) << c.text;
  }
}

TEST_F(HomeGlowTest, BadCachesAreRebuilt) {
  const auto dir = wu3HomeDir(G.path, 17000, 11000, "me", 4352105, 2816106, 1);
  fs::create_directories(dir);
  // Far above the 4096 byte cap, though it starts with the digit of a good line.
  std::ofstream(dir / "porch.txt") << std::string(1 << 20, '1');  // 1 MB
  EXPECT_EQ(field(ask(home()), "found"), "1");
  EXPECT_EQ(fetches, 1);
  // A link to a good line is not followed.
  fs::remove(dir / "porch.txt");
  // The target says "0", so following the link would answer not found. A found of "1" proves that
  // the home was built instead.
  std::ofstream(G / "other.txt") << "0\n";
  fs::create_symlink(G / "other.txt", dir / "porch.txt");
  EXPECT_EQ(field(ask(home()), "found"), "1");
  EXPECT_EQ(fetches, 2);
  // The rebuild puts a regular file in the link's place.
  EXPECT_FALSE(fs::is_symlink(dir / "porch.txt"));
  // "1" without its home.i3d answers not found.
  fs::remove(dir / "home.i3d");
  EXPECT_EQ(field(ask(home()), "found"), "0");
  // The stored line settles the answer; the missing model doesn't cause a fetch.
  EXPECT_EQ(fetches, 2);
}

TEST_F(HomeGlowTest, NoGlowMeshAndBadTiles) {
  // Without a building there is no glow mesh, and that result is stored as "0".
  edit = [](wtTileIn& t) { t.Bld.clear(); };
  EXPECT_EQ(field(ask(home()), "found"), "0");
  const auto dir = wu3HomeDir(G.path, 17000, 11000, "me", 4352105, 2816106, 1);
  EXPECT_EQ(*readFile(dir / "porch.txt"), "0\n");
  struct Case {
    const char* name;
    std::function<void(wtTileIn&)> edit;
    const char* err;
  } cases[] = {
      {"N 1", [](wtTileIn& t) { t.N = 1; }, "not a tile this Vorn understands"},
      {"N 1026", [](wtTileIn& t) { t.N = 1026; }, "not a tile this Vorn understands"},
      {"no Units", [](wtTileIn& t) { t.Units = 0; }, "not a tile this Vorn understands"},
      {"heights too short", [](wtTileIn& t) { t.H = "AAAA"; }, "bad height data"},
  };
  for (const auto& c : cases) {
    edit = c.edit;
    try {
      // The case name serves as the id, so each case has a folder of its own and can't meet
      // another's porch line.
      ask(home("100", c.name));
      ADD_FAILURE() << c.name;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.err) << c.name;
    }
    // A failed build must not be remembered as a home without a glow.
    EXPECT_FALSE(fs::exists(wu3HomeDir(G.path, 17000, 11000, c.name, 100, 2816106, 1) / "porch.txt")) << c.name;
  }
}

TEST_F(HomeGlowTest, SameFilesBuiltTwice) {
  ask(home());
  const auto dir = wu3HomeDir(G.path, 17000, 11000, "me", 4352105, 2816106, 1);
  std::map<std::string, std::string> first;
  for (const char* f : {"porch.txt", "home.i3d", "home.i3d.shapes", "home_lit.dds"}) first[f] = *readFile(dir / f);
  // Without this the second request would be answered from the cache and the comparison would
  // prove nothing.
  fs::remove_all(dir);
  ask(home());
  for (const auto& [f, bytes] : first) EXPECT_EQ(*readFile(dir / f), bytes) << f;
}

// The home of the standard request built into the game folder g, the Hub's tile given in
// process.
void buildHomeInto(const fs::path& g) {
  // A free function, because the helpers below call it with a folder of their choice and without
  // the fixture. It therefore replaces and restores the fetch itself.
  fs::create_directories(g);
  const wtFetchFn saved = wtFetchTileFn();
  wtFetchTileFn() = [](int64_t, int64_t x, int64_t y, int64_t, shell::Config) { return homeTile(x, y); };
  bridge::Request req;
  req.Kind = "worldHomeGlow";
  req.Fields = {{"x", "17000"}, {"y", "11000"}, {"u", "4352105"}, {"v", "2816106"}, {"mpu", "1"}, {"id", "me"}};
  bridge::Response reply;
  handleWorldHomeGlow(g, reply, shell::Config{}, req);
  wtFetchTileFn() = saved;
  bool found = false;
  // Checks that a glow was built, since two runs that both found none would also leave equal
  // files.
  for (const auto& f : reply.Fields) found = found || (f.name == "found" && f.value == "1");
  EXPECT_TRUE(found);
}

TEST(HomeGlowFiles, SameOnOneAndFourWorkers) {
  const auto files = testutil::expectSameFilesOnWorkers(buildHomeInto, {1, 4});
  EXPECT_EQ(files.size(), 4u);  // porch.txt, home.i3d, its shapes and home_lit.dds
}

// Passed to both the child test and the test that starts it; the two must agree on it.
constexpr const char* kHomeChild = "OV_TEST_HOME_GLOW_CHILD_DIR";

// The second process runs this test by name, so renaming it means changing the string in
// SameFromASecondProcess too.
TEST(HomeGlowFiles, ChildBuild) { testutil::childBuild(kHomeChild, buildHomeInto); }

TEST(HomeGlowFiles, SameFromASecondProcess) {
  const auto files = testutil::expectSameFilesFromASecondProcess(kHomeChild, "HomeGlowFiles.ChildBuild", buildHomeInto);
  EXPECT_EQ(files.size(), 4u);
}

}  // namespace
}  // namespace ov::tile
