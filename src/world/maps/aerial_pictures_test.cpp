#include "world/maps/aerial_pictures.h"
#include <gtest/gtest.h>
#include <fstream>
#include <atomic>
#include "base/files.h"
#include "world/bus_handlers.h"
#include "world/maps/maps_test_env.h"
namespace ov::tile {
namespace {
using testing::errorOf;
using namespace std::chrono_literals;

struct AerialPictures : ::testing::Test, testing::MapsEnv {
  std::atomic<int> fetches{0};
  AerialPictures() {
    hub.on("GET", "/api/world/mapinfo",
           fakehub::Reply::json({{"on", true}, {"attribution", "© Map makers"}, {"ground", true}}));
    // Tile (x, y) is a solid colour of its own.
    worldMapFetch = [this](int64_t, int64_t x, int64_t y, const shell::Config&) {
      fetches++;
      return testing::solidPNG(256, 256, uint8_t(x * 10), uint8_t(y * 10), 99);
    };
  }
  ~AerialPictures() { spawned.clear(); }  // builds left over are not run
  using F = std::vector<bridge::Field>;
  bridge::Response aerial(const std::string& cu, const std::string& cv, const std::string& hu, const std::string& px) {
    bridge::Response r;
    world::handleWorldMap(game, r, c, ask("worldAerial", F{{"cu", cu}, {"cv", cv}, {"hu", hu}, {"px", px}}));
    return r;
  }
  static std::string get(const bridge::Response& r, const std::string& name) {
    for (auto& f : r.Fields)
      if (f.name == name) return f.value;
    return "";
  }
};

TEST_F(AerialPictures, Requests) {
  struct Case {
    const char *cu, *cv, *hu, *px;
    bool ok;
  } cases[] = {
      {"1000", "1000", "1000", "300", false},  {"1000", "1000", "1000", "128", false},
      {"1000", "1000", "1000", "8192", false}, {"1000", "1000", "1000", "256.0", false},
      {"1000", "1000", "99.9", "256", false},  {"1000", "-1", "1000", "256", false},
      {"NaN", "1000", "1000", "256", false},   {"inf", "1000", "1000", "256", false},
      {"-inf", "1000", "1000", "256", false},  {"1e400", "1000", "1000", "256", false},
      {"1000", "1000", "inf", "256", false},   {"1000", "", "1000", "256", false},
      {"1000", "1000", "4194304.5", "256", false},
      {"1000", "1000", "100", "256", true},    {"1000", "0", "1000", "4096", true},
      {"-50", "134217728", "4194304", "512", true}, {"1e300", "5", "100", "256", true},
  };
  for (auto& k : cases) {
    bridge::Response r;
    EXPECT_EQ(errorOf([&] { r = aerial(k.cu, k.cv, k.hu, k.px); }), k.ok ? "" : "bad map picture request")
        << k.cu << " " << k.cv << " " << k.hu << " " << k.px;
    if (k.ok) EXPECT_EQ(get(r, "state"), "building");
  }
  hub.on("GET", "/api/world/mapinfo", fakehub::Reply::json({{"on", false}}));
  aerialReset();
  EXPECT_EQ(errorOf([&] { aerial("1000", "1000", "1000", "256"); }), "no world map yet");
  hub.on("GET", "/api/world/mapinfo", fakehub::Reply::error(503, "resting"));
  aerialReset();
  EXPECT_EQ(errorOf([&] { aerial("1000", "1000", "1000", "256"); }), "resting");
}

TEST_F(AerialPictures, Zoom) {
  EXPECT_EQ(aerialZoom(16, 2 * 100.0 / 256), 16);
  EXPECT_EQ(aerialZoom(16, 0), 16);
  EXPECT_EQ(aerialZoom(16, 2 * 4194304.0 / 4096), 8);
  EXPECT_EQ(aerialZoom(16, 1e30), 0);
  auto side = [](uint64_t n) { return n; };
  uint64_t n8 = aerialTileCount(8, 50e6, 50e6, 4194304);
  EXPECT_GE(n8, side(16 * 16));
  EXPECT_LE(n8, side(17 * 17));
  EXPECT_EQ(aerialZoom(16, 2 * 3000000.0 / 4096), 9);
  EXPECT_GT(aerialTileCount(9, 50e6, 50e6, 3000000), 400u);
  auto r = aerial("50000000", "50000000", "3000000", "4096");
  EXPECT_EQ(get(r, "tiles"), std::to_string(aerialTileCount(8, 50e6, 50e6, 3000000)));
  spawned.clear();  // not built here
  // The square reaches across the world's left edge.
  auto tiles = aerialTiles(4, -50, 1000, 1000);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].x, 15);
  EXPECT_EQ(tiles[1].x, 0);
  // Rows are limited to the world, columns wrap at the right edge too.
  auto edge = aerialTiles(1, kWorldUnits, 0, 4194304);
  ASSERT_EQ(edge.size(), 2u);
  EXPECT_EQ(edge[0].x, 1);
  EXPECT_EQ(edge[1].x, 0);
  EXPECT_EQ(edge[0].y, 0);
}

TEST_F(AerialPictures, BuildingThenReady) {
  auto first = aerial("8000000", "8000000", "300000", "256");
  EXPECT_EQ(get(first, "state"), "building");
  int z = aerialZoom(16, 2 * 300000.0 / 256);
  EXPECT_EQ(get(first, "tiles"), std::to_string(aerialTiles(z, 8e6, 8e6, 3e5).size()));
  EXPECT_EQ(get(aerial("8000000", "8000000", "300000", "256"), "state"), "building");
  ASSERT_EQ(spawned.size(), 1u);  // one build for both
  runSpawned();
  auto ready = aerial("8000000", "8000000", "300000", "256");
  std::string key = aerialKey("© Map makers");
  std::string name = key + "_8000000_8000000_300000_256_" + std::to_string(z);
  std::vector<std::string> got;
  for (auto& f : ready.Fields) got.push_back(f.name + "=" + f.value);
  EXPECT_EQ(got, (std::vector<std::string>{"state=ready", "dds=world/aerial/" + name + ".dds", "zoom=" + std::to_string(z),
                                           "attribution=© Map makers"}));
  EXPECT_EQ(fs::file_size(ex / "world/aerial" / (name + ".dds")), 87536u);
  // Raw source pictures stay for the next picture and for the ground photo.
  EXPECT_TRUE(fs::exists(ex / "world/map/raw" / key / std::to_string(z)));
  EXPECT_EQ(aerialKey(""), "ztntfp");  // FNV-1a of nothing: 2166136261 in base 36
}

TEST_F(AerialPictures, FileSizes) {
  struct Case {
    const char* px;
    uintmax_t size;
  } cases[] = {{"256", 87536}, {"512", 349680}, {"1024", 1398256}, {"2048", 5592560}, {"4096", 22369776}};
  for (auto& k : cases) {
    auto r = aerial("30000000", "30000000", "200000", k.px);
    runSpawned();
    r = aerial("30000000", "30000000", "200000", k.px);
    ASSERT_EQ(get(r, "state"), "ready") << k.px;
    EXPECT_EQ(fs::file_size(ex / get(r, "dds")), k.size) << k.px;
  }
}

TEST_F(AerialPictures, MissingAndFailingTiles) {
  // A 404 tile shows the "no picture" colour; the build goes on.
  worldMapFetch = [](int64_t, int64_t, int64_t, const shell::Config&) -> std::string { throw Error("server said 404"); };
  aerial("1000000", "1000000", "1000", "256");
  runSpawned();
  auto r = aerial("1000000", "1000000", "1000", "256");
  ASSERT_EQ(get(r, "state"), "ready");
  auto img = decodeDDS(*readFile(ex / get(r, "dds")));
  // (through BC3, which moves a colour by a few steps)
  EXPECT_NEAR(img.at(100, 100)[0], 13, 4);
  EXPECT_NEAR(img.at(100, 100)[1], 20, 4);
  EXPECT_NEAR(img.at(100, 100)[2], 33, 4);
  // A 500 fails the build: its error for 15 s, then a new build.
  worldMapFetch = [](int64_t, int64_t, int64_t, const shell::Config&) -> std::string { throw Error("server said 500"); };
  aerial("2000000", "1000000", "1000", "256");
  runSpawned();
  for (auto wait : {0s, 14s}) {
    now += wait;
    EXPECT_EQ(errorOf([&] { aerial("2000000", "1000000", "1000", "256"); }), "map pictures busy: server said 500");
  }
  now += 1s;
  EXPECT_EQ(get(aerial("2000000", "1000000", "1000", "256"), "state"), "building");
  EXPECT_EQ(spawned.size(), 1u);
}

TEST_F(AerialPictures, SweepKeepsFour) {
  std::vector<std::string> files;
  for (int i = 0; i < 5; i++) {
    std::string cu = std::to_string(10000000 + i * 1000000);
    aerial(cu, "5000000", "1000", "256");
    runSpawned();
    files.push_back(get(aerial(cu, "5000000", "1000", "256"), "dds"));
    fs::last_write_time(ex / files.back(), fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
    if (i == 3) fs::last_write_time(ex / files[0], fs::file_time_type::clock::now() - 1h);  // answered again
  }
  EXPECT_TRUE(fs::exists(ex / files[0]));
  EXPECT_FALSE(fs::exists(ex / files[1]));
  for (int i = 2; i < 5; i++) EXPECT_TRUE(fs::exists(ex / files[size_t(i)])) << i;
  // Only regular ".dds" files count; a link and other files are left alone.
  fs::path other = dir.path() / "mine.dds";
  std::ofstream(other) << "x";
  fs::create_symlink(other, ex / "world/aerial/zz.dds");
  std::ofstream(ex / "world/aerial/notes.txt") << "x";
  aerialSweep(game, 0);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::is_symlink(ex / "world/aerial/zz.dds"));
  EXPECT_TRUE(fs::exists(ex / "world/aerial/notes.txt"));
}

TEST_F(AerialPictures, RawCache) {
  std::string key = aerialKey("k");
  auto pic = aerialPicture(game, key, 3, 2, 1, c);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->W, 256);
  EXPECT_EQ(pic->at(0, 0)[0], 20);
  fs::path raw = ex / "world/map/raw" / key / "3/2_1.pic";
  EXPECT_TRUE(fs::exists(raw));
  EXPECT_TRUE(aerialPicture(game, key, 3, 2, 1, c));
  EXPECT_EQ(fetches, 1);
  // A raw file that no longer decodes is removed and the tile has no picture.
  std::ofstream(raw, std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1a\n broken";
  EXPECT_FALSE(aerialPicture(game, key, 3, 2, 1, c));
  EXPECT_FALSE(fs::exists(raw));
  // Bytes that are no picture: none, and nothing is kept.
  worldMapFetch = [](int64_t, int64_t, int64_t, const shell::Config&) { return std::string("<html>"); };
  EXPECT_FALSE(aerialPicture(game, key, 3, 3, 3, c));
  EXPECT_FALSE(fs::exists(ex / "world/map/raw" / key / "3/3_3.pic"));
  worldMapFetch = [](int64_t, int64_t, int64_t, const shell::Config&) -> std::string { throw Error("timed out"); };
  EXPECT_EQ(errorOf([&] { aerialPicture(game, key, 3, 4, 4, c); }), "timed out");
  // The facts are cached for 300 s.
  aerialInfoGround(c);
  aerialInfoGround(c);
  EXPECT_EQ(hub.count("GET", "/api/world/mapinfo"), 1u);
  now += 301s;
  EXPECT_TRUE(aerialInfoGround(c).ground);
  EXPECT_EQ(hub.count("GET", "/api/world/mapinfo"), 2u);
}

TEST_F(AerialPictures, Stitch) {
  // Two tiles side by side at zoom 1: left red, right missing; the seam blends.
  ddsImage red(256, 256);
  for (size_t i = 0; i < red.Pix.size(); i += 4) red.Pix[i] = 200, red.Pix[i + 3] = 255;
  AerialLookup look = [&](const aerialTile& t) -> const ddsImage* { return t.x == 0 && t.y == 0 ? &red : nullptr; };
  double half = kWorldUnits / 2, s = kWorldUnits / 512;  // s: units per source pixel at zoom 1
  // Shifted by half a source pixel, so every output pixel blends two source pixels evenly.
  auto img = aerialStitch(256, 1, look, half + s / 2, half / 2, half / 2);
  EXPECT_EQ(img.at(10, 128)[0], 200);
  EXPECT_EQ(img.at(10, 128)[1], 0);
  EXPECT_EQ(img.at(245, 128)[0], 13);
  EXPECT_EQ(img.at(245, 128)[3], 255);
  EXPECT_EQ(img.at(127, 128)[0], 107);  // (200 + 13) / 2, halves up
  EXPECT_EQ(img.at(127, 128)[2], 17);   // (0 + 33) / 2
  // A picture of the wrong size counts as none.
  ddsImage odd(128, 128);
  AerialLookup lookOdd = [&](const aerialTile&) -> const ddsImage* { return &odd; };
  EXPECT_EQ(aerialStitch(256, 1, lookOdd, half, half, half / 2).at(3, 3)[2], 33);
}

TEST_F(AerialPictures, AtMostFourBuildsAtOnce) {
  for (int i = 0; i < 6; i++) aerial(std::to_string(20000000 + i * 1000000), "5000000", "1000", "256");
  EXPECT_EQ(spawned.size(), 4u);  // the others wait for a slot
  auto one = std::move(spawned.front());
  spawned.erase(spawned.begin());
  one();
  EXPECT_EQ(spawned.size(), 4u);  // its slot went to a waiting build
  runSpawned();
  // All six were built; the sweep after each build keeps the four newest.
  EXPECT_GE(fetches, 6);
  size_t files = 0;
  for (auto& e : fs::directory_iterator(ex / "world/aerial")) files += e.path().extension() == ".dds";
  EXPECT_EQ(files, 4u);
}
}  // namespace
}  // namespace ov::tile
