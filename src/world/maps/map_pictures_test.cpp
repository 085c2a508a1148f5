/*
 * Sends world-map requests through world::handleWorldMap to a fake Hub and checks the reply
 * fields, the files below world/map and the requests the Hub saw. Each test builds its own
 * MapsEnv, so the folder, the clock and the list of waiting tasks start fresh. A folder sweep
 * started by a new tile is only queued there; it runs when a test calls runSpawned. The race test
 * swaps worldMapFetch for a function it can hold back, and the scaling test calls wmScale256
 * directly.
 */
#include "world/maps/map_pictures.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sys/stat.h>
#include <future>
#include <thread>
#include "base/files.h"
#include "world/bus_handlers.h"
#include "world/maps/maps_test_env.h"
namespace ov::tile {
namespace {
using testing::errorOf;
using namespace std::chrono_literals;

struct MapPictures : ::testing::Test, testing::MapsEnv {
  // An empty argument leaves its field out of the request, so "" tests a missing field and not a
  // blank one.
  bridge::Response tile(const std::string& z, const std::string& x, const std::string& y) {
    bridge::Response r;
    std::vector<bridge::Field> f;
    if (!z.empty()) f.push_back({"z", z});
    if (!x.empty()) f.push_back({"x", x});
    if (!y.empty()) f.push_back({"y", y});
    world::handleWorldMap(game, r, c, ask("worldMapTile", f));
    return r;
  }
  void serve(fakehub::Reply r) { hub.on("GET", "/api/world/maptile", std::move(r)); }
};

// The accepted rows sit on the edge: zoom 17 has 2^17 = 131072 tiles a side, so 131071 is the last
// one, while at zoom 12 column 4096 = 2^12 is the first outside. 9223372036854775808 is one more
// than an int64_t holds.
TEST_F(MapPictures, Addresses) {
  serve(fakehub::Reply::make(200, testing::gradientPNG(256, 256), "image/png"));
  struct Case {
    const char *z, *x, *y;
    bool ok;
  } cases[] = {
      {"17", "131071", "131071", true}, {"0", "0", "0", true},     {"18", "0", "0", false},
      {"12", "4096", "0", false},       {"12", "-1", "0", false},  {"12", "1", "", false},
      {"", "1", "1", false},            {"1.5", "0", "0", false},  {"0x10", "0", "0", false},
      {"+-1", "0", "0", false},         {"9223372036854775808", "0", "0", false},
      {"63", "0", "0", false},          {"-1", "0", "0", false},
  };
  for (auto& k : cases)
    EXPECT_EQ(errorOf([&] { tile(k.z, k.x, k.y); }), k.ok ? "" : "bad map tile request") << k.z << " " << k.x;
}

TEST_F(MapPictures, NewTileThenFromDisk) {
  serve(fakehub::Reply::make(200, testing::gradientPNG(256, 256), "image/png"));
  auto r = tile("12", "2140", "1420");
  ASSERT_EQ(r.Fields.size(), 2u);
  EXPECT_EQ(r.Fields[0].value, "ready");
  EXPECT_EQ(r.Fields[1].name, "dds");
  EXPECT_EQ(r.Fields[1].value, "world/map/12/2140_1420.dds");
  fs::path f = ex / "world/map/12/2140_1420.dds";
  EXPECT_EQ(fs::file_size(f), 87536u);
  auto img = decodeDDS(*readFile(f));
  EXPECT_EQ(img.W, 256);
  EXPECT_EQ(img.H, 256);
  // The log is read before the repeat below, so entry 0 is the request that built the tile.
  auto seen = hub.requests("GET", "/api/world/maptile").at(0);
  EXPECT_EQ(seen.target, "/api/world/maptile?z=12&x=2140&y=1420");
  EXPECT_EQ(seen.header("user-agent"), "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)");
  EXPECT_EQ(seen.header("authorization"), "Bearer tok");
  // rfind with start 0 returns 0 only when the name begins with "x-ov-", so this demands that no
  // such header is sent.
  for (auto& [name, v] : seen.headers) EXPECT_NE(name.rfind("x-ov-", 0), 0u) << name;
  // A repeat asks the Hub nothing and renews the file's time.
  fs::last_write_time(f, fs::file_time_type::clock::now() - 24h);
  // Read back from disk, since the file system may round the time that was set.
  auto old = fs::last_write_time(f);
  EXPECT_EQ(tile("12", "2140", "1420").Fields[1].value, "world/map/12/2140_1420.dds");
  EXPECT_EQ(hub.count("GET", "/api/world/maptile"), 1u);
  // The renewed time is about 24 h later than the old one; 23 h leaves slack. The sweep removes
  // the least recently used files first, so a tile in use has to look fresh.
  EXPECT_GT(fs::last_write_time(f), old + 23h);
  for (auto& e : fs::recursive_directory_iterator(ex / "world/map"))
    EXPECT_EQ(e.path().extension() == ".tmp", false) << e.path();
}

// A 1 × 1 GIF of n frames.
std::string manyFrameGIF(int n) {
  // The byte counts 19 and 15 are needed because the strings contain zero bytes; without a length
  // the std::string would end at the first one.
  std::string g("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
  for (int i = 0; i < n; i++) g += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
  return g + "\x3b";
}

// The 5 MiB tail pushes the fourth answer past the 4 MiB kMapPictureBody, yet the picture comes
// first and survives the cut. The 5000 × 4000 picture is well-formed PNG and must still be
// refused.
TEST_F(MapPictures, HubRefusalsAndBadBytes) {
  struct Case {
    fakehub::Reply reply;
    std::string err;
  } cases[] = {
      {fakehub::Reply::error(404, "none"), "server said 404"},
      {fakehub::Reply::make(502, "<html>bad gateway</html>", "text/html"), "server said 502"},
      {fakehub::Reply::make(200, "not a picture", "text/plain"), "not a map picture"},
      {fakehub::Reply::make(200, testing::gradientPNG(256, 256) + std::string(5 << 20, 'x'), "image/png"), ""},
      {fakehub::Reply::make(200, testing::gradientPNG(5000, 4000), "image/png"), "not a map picture"},
      {fakehub::Reply::make(200, manyFrameGIF(1), "image/gif"), ""},
      {fakehub::Reply::make(200, manyFrameGIF(10000), "image/gif"), ""},  // its first frame; the rest is not walked
  };
  int y = 0;
  for (auto& k : cases) {
    serve(k.reply);
    // Each case gets its own row, otherwise a tile stored by an earlier case could be answered
    // from disk without asking the Hub.
    std::string yy = std::to_string(y++);
    EXPECT_EQ(errorOf([&] { tile("5", "1", yy); }), k.err) << yy;
    // A file must exist exactly when the case succeeded; a refusal leaves nothing under the tile's
    // name.
    EXPECT_EQ(fs::exists(ex / "world/map/5" / ("1_" + yy + ".dds")), k.err.empty()) << yy;
  }
  c.HubURL = "";
  EXPECT_EQ(errorOf([&] { worldMapFetchHTTP(1, 1, 1, c); }), "no server set");
}

TEST_F(MapPictures, TwoAtOnceMakeOneRequest) {
  for (bool fail : {false, true}) {
    // A promise can be set only once, so each round needs a new pair. A second fetch in one round
    // would throw at entered.set_value besides raising calls.
    std::promise<void> entered, go;
    auto goF = go.get_future().share();
    int calls = 0;
    worldMapFetch = [&](int64_t, int64_t, int64_t, const shell::Config&) -> std::string {
      calls++;
      entered.set_value();
      goF.wait();
      if (fail) throw Error("server said 500");
      return testing::gradientPNG(256, 256);
    };
    // The successful round leaves its tile on disk, so the failing round must use another one to
    // reach the fetch at all.
    std::string y = fail ? "2" : "1";
    std::string first, second;
    std::thread a([&] { first = errorOf([&] { tile("3", "1", y); }); });
    // Once this returns, thread a is inside the fetch, which makes it the builder and b the one
    // that waits.
    entered.get_future().wait();
    std::thread b([&] { second = errorOf([&] { tile("3", "1", y); }); });
    std::this_thread::sleep_for(100ms);  // b finds the build under way and waits for it
    go.set_value();
    a.join();
    b.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(first, fail ? "server said 500" : "");
    // The waiting request does not get the builder's own error; it only learns that no picture
    // came of the build.
    EXPECT_EQ(second, fail ? "map picture not ready" : "");
  }
}

// In the gradient a pixel's red is its column and its green its row, so the colour shows which
// source pixel was taken. From 512 wide, column 255 comes from 510, stored as 510 mod 256 = 254;
// from 100 wide, column 77 comes from ⌊7700/256⌋ = 30.
TEST_F(MapPictures, Scaling) {
  auto scaled = [](int w, int h) {
    auto pic = decodePicture(testing::gradientPNG(w, h));
    return wmScale256(pic);
  };
  auto big = scaled(512, 512);
  auto small = scaled(100, 100);
  auto same = scaled(256, 256);
  for (int i : {0, 1, 2, 100, 255})
    for (int j : {0, 1, 77, 255}) {
      EXPECT_EQ(big.at(j, i)[0], uint8_t(2 * j));
      EXPECT_EQ(big.at(j, i)[1], uint8_t(2 * i));
      EXPECT_EQ(small.at(j, i)[1], uint8_t(100 * i / 256)) << i;
      EXPECT_EQ(small.at(j, i)[0], uint8_t(100 * j / 256)) << j;
      EXPECT_EQ(same.at(j, i)[2], uint8_t(i + j));
    }
}

// The limit is 300 MiB and the sweep goes down to 270 MiB = 283115520 bytes. The 9 MiB picture
// (200 h) and the 1 MiB temporary file (150 h) go first, leaving 300 MiB plus the new tile of
// 87536 bytes. Three 10 MiB tiles less is still 87536 bytes too many, so a fourth goes and about
// 260 MiB remain.
TEST_F(MapPictures, SweepKeepsTheNewestWithinTheLimit) {
  serve(fakehub::Reply::make(200, testing::gradientPNG(256, 256), "image/png"));
  fs::path root = ex / "world/map";
  // 310 MiB of old files (sparse): tiles, raw pictures and a leftover temporary file.
  std::vector<fs::path> made;
  auto put = [&](const fs::path& rel, uintmax_t size, int ageHours) {
    fs::path p = root / rel;
    fs::create_directories(p.parent_path());
    { std::ofstream(p).put('x'); }
    // Changes the length without writing the data. The time is set afterwards, because resizing
    // changes the modification time.
    fs::resize_file(p, size);
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(ageHours));
    made.push_back(p);
  };
  for (int i = 0; i < 30; i++) put(fs::path("10") / (std::to_string(i) + "_1.dds"), 10u << 20, 100 - i);
  put("raw/abc/10/1_1.pic", 9u << 20, 200);
  put("10/5_5.dds.tmp", 1u << 20, 150);
  // A link planted inside the folder: never followed, its target never removed.
  fs::path outside = dir.path() / "keep.bin";
  { std::ofstream(outside).put('x'); }
  fs::resize_file(outside, 50u << 20);
  // At 500 h this is the oldest file around, so a sweep that followed either link would remove it
  // first.
  fs::last_write_time(outside, fs::file_time_type::clock::now() - 500h);
  fs::create_symlink(outside, root / "link.bin");
  fs::create_directory_symlink(dir.path(), root / "dirlink");
  // Storing a new tile queues the sweep through mapsSpawn; nothing is removed until runSpawned.
  tile("12", "1", "1");
  runSpawned();
  uintmax_t total = 0;
  // The iterator does not enter linked folders by default, but is_regular_file looks through a
  // link, hence the extra is_symlink test.
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && !e.is_symlink()) total += e.file_size();
  EXPECT_LE(total, 283115520u);
  // Removing oldest first stops as soon as the target is met, so it overshoots by less than one 10
  // MiB file.
  EXPECT_GT(total, 283115520u - (10u << 20));
  EXPECT_FALSE(fs::exists(root / "raw/abc/10/1_1.pic"));  // the oldest go first
  EXPECT_FALSE(fs::exists(root / "10/5_5.dds.tmp"));
  EXPECT_TRUE(fs::exists(root / "10/29_1.dds"));  // the newest stay
  EXPECT_TRUE(fs::exists(root / "12/1_1.dds"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(root / "link.bin"));
  // A second new tile within 60 s starts no sweep; after 60 s it does.
  tile("12", "1", "2");
  EXPECT_TRUE(spawned.empty());
  now += 61s;
  tile("12", "1", "3");
  EXPECT_EQ(spawned.size(), 1u);
}

TEST_F(MapPictures, Info) {
  // "é" takes two bytes, which shows that the limit counts characters: 700 pass unchanged, while
  // 701 become 699 and "…", again 700 in all.
  for (size_t n : {700u, 701u}) {
    std::string text;
    for (size_t i = 0; i < n; i++) text += "é";
    hub.on("GET", "/api/world/mapinfo", fakehub::Reply::json({{"on", true}, {"attribution", text}, {"maxZoom", 17}}));
    bridge::Response r;
    world::handleWorldMap(game, r, c, ask("worldMapInfo"));
    ASSERT_EQ(r.Fields.size(), 3u);
    EXPECT_EQ(r.Fields[0].value, "true");
    std::string want = n == 700 ? text : text.substr(0, 699 * 2) + "…";
    EXPECT_EQ(r.Fields[1].value, want);
    EXPECT_EQ(r.Fields[2].value, "17");
  }
  hub.on("GET", "/api/world/mapinfo", fakehub::Reply::error(500, "map down"));
  bridge::Response r;
  EXPECT_EQ(errorOf([&] { world::handleWorldMap(game, r, c, ask("worldMapInfo")); }), "map down");
}
}  // namespace
}  // namespace ov::tile
