/*
 * Sends radar requests through world::handleWorldRadar to a fake Hub and checks the reply fields
 * and the frame folders left below world/radar. MapsEnv gives each test a fresh folder and forgets
 * the newest frame time, on which the sweeps depend. The frame test is one long sequence in which
 * each step builds on the folders of the steps before. The busy test replaces worldRadarFetch to
 * hold one request open while a second arrives.
 */
#include "world/maps/radar_pictures.h"
#include <gtest/gtest.h>
#include <fstream>
#include <future>
#include <thread>
#include "base/files.h"
#include "world/bus_handlers.h"
#include "world/maps/maps_test_env.h"
namespace ov::tile {
namespace {
using testing::errorOf;
using namespace std::chrono_literals;

struct RadarPictures : ::testing::Test, testing::MapsEnv {
  bridge::Response tile(const std::string& z, const std::string& x, const std::string& y) {
    bridge::Response r;
    // z and y are always sent; only x can be left out, by passing "".
    std::vector<bridge::Field> f{{"z", z}, {"y", y}};
    if (!x.empty()) f.push_back({"x", x});
    world::handleWorldRadar(game, r, c, ask("worldRadarTile", f));
    return r;
  }
  // The picture is 64 × 64, so every stored tile has also gone through the scaling to 256 × 256.
  // An empty time leaves the header out.
  void serve(const std::string& time, int status = 200) {
    auto r = fakehub::Reply::make(status, testing::gradientPNG(64, 64), "image/png");
    if (!time.empty()) r.headers.emplace_back("X-OV-Radar-Time", time);
    hub.on("GET", "/api/world/radar", r);
  }
  std::vector<std::string> frames() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(ex / "world/radar")) out.push_back(e.path().filename().string());
    // Folder order is unspecified, so the names are sorted as text, which puts "100" before "40".
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Zoom 12 is the deepest allowed and its last column is 2^12 - 1 = 4095; at zoom 2 the first
// column outside is 4.
TEST_F(RadarPictures, Addresses) {
  serve("5");
  struct Case {
    const char *z, *x;
    bool ok;
  } cases[] = {{"12", "4095", true}, {"13", "0", false}, {"2", "4", false}, {"2", "-1", false}, {"2", "", false},
               {"2", "1.0", false}};
  for (auto& k : cases)
    EXPECT_EQ(errorOf([&] { tile(k.z, k.x, "0"); }), k.ok ? "" : "bad radar tile request") << k.z << " " << k.x;
}

TEST_F(RadarPictures, FramesAndSweeps) {
  hub.on("GET", "/api/world/radar", fakehub::Reply::error(404, "no radar"));
  auto none = tile("4", "1", "2");
  ASSERT_EQ(none.Fields.size(), 1u);
  EXPECT_EQ(none.Fields[0].name + "=" + none.Fields[0].value, "state=none");
  EXPECT_FALSE(fs::exists(ex / "world/radar"));
  // Of these four entries only "50" is a real frame folder. "latest" is no number, "40" is a link
  // and "9" is a plain file, so a sweep must leave those three alone.
  fs::create_directories(ex / "world/radar/latest");
  fs::create_directories(ex / "world/radar/50");
  fs::create_directories(dir.path() / "elsewhere/7");
  fs::create_directory_symlink(dir.path() / "elsewhere", ex / "world/radar/40");
  std::ofstream(ex / "world/radar/9") << "x";
  serve("100");
  auto r = tile("4", "1", "2");
  ASSERT_EQ(r.Fields.size(), 3u);
  EXPECT_EQ(r.Fields[0].value, "ready");
  EXPECT_EQ(r.Fields[1].value, "world/radar/100/4/1_2.dds");
  EXPECT_EQ(r.Fields[2].name + "=" + r.Fields[2].value, "time=100");
  fs::path f = ex / "world/radar/100/4/1_2.dds";
  EXPECT_EQ(fs::file_size(f), 87536u);
  // The first frame does start a sweep, but 100 and 50 are only two real frames, so both stay.
  EXPECT_EQ(frames(), (std::vector<std::string>{"100", "40", "50", "9", "latest"}));
  // Stored already: the Hub is asked, the file is not written again.
  fs::last_write_time(f, fs::file_time_type::clock::now() - 2h);
  auto old = fs::last_write_time(f);
  tile("4", "1", "2");
  // Three requests: the 404, the first picture and the repeat. The repeat still asks because only
  // the Hub knows the current frame time.
  EXPECT_EQ(hub.count("GET", "/api/world/radar"), 3u);
  EXPECT_EQ(fs::last_write_time(f), old);
  serve("200");
  tile("4", "1", "2");
  serve("300");
  tile("4", "1", "2");
  // Frame 200 pushed out 50, and frame 300 then pushed out 100.
  EXPECT_EQ(frames(), (std::vector<std::string>{"200", "300", "40", "9", "latest"}));
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere/7"));  // a link is never followed
  // An older time than the newest seen adds its tile to the existing folder and starts no sweep.
  serve("200");
  tile("4", "1", "3");
  EXPECT_EQ(frames(), (std::vector<std::string>{"200", "300", "40", "9", "latest"}));
  // Without the header (or with one that is no number) the frame is 0 and nothing is swept.
  for (const char* t : {"", "abc", "123456789012345678901234567890"}) {
    // The third value is a number but too large for an int64_t, so it counts as 0 like the others.
    serve(t);
    EXPECT_EQ(tile("4", "2", "2").Fields[1].value, "world/radar/0/4/2_2.dds") << t;
  }
  // Three real frames now stand side by side, which shows that storing frame 0 swept nothing.
  EXPECT_EQ(frames(), (std::vector<std::string>{"0", "200", "300", "40", "9", "latest"}));
}

TEST_F(RadarPictures, RefusalsAndBusy) {
  struct Case {
    fakehub::Reply reply;
    std::string err;
  } cases[] = {{fakehub::Reply::error(500, "radar down"), "server said 500"},
               {fakehub::Reply::make(200, "<html></html>", "text/html"), "not a radar picture"}};
  // Both cases ask for the same tile, as do the threads below, so a refusal that left its claim
  // behind would show up as a wrong error or a hang.
  for (auto& k : cases) {
    hub.on("GET", "/api/world/radar", k.reply);
    EXPECT_EQ(errorOf([&] { tile("3", "1", "1"); }), k.err);
  }
  std::promise<void> entered, go;
  auto goF = go.get_future().share();
  int calls = 0;
  worldRadarFetch = [&](int64_t, int64_t, int64_t, const shell::Config&) {
    calls++;
    // The promise can be set once only, so a second fetch would throw here as well as raise calls.
    entered.set_value();
    goF.wait();
    return RadarPicture{testing::gradientPNG(8, 8), 7};
  };
  std::string first, second;
  std::thread a([&] { first = errorOf([&] { tile("3", "1", "1"); }); });
  entered.get_future().wait();
  std::thread b([&] { second = errorOf([&] { tile("3", "1", "1"); }); });
  // Gives b time to find a's claim. If b came only after a had finished, it would fetch for itself
  // and calls would be 2.
  std::this_thread::sleep_for(100ms);
  go.set_value();
  a.join();
  b.join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(first, "");
  // Thread a succeeded, yet b is told to ask again and is not handed a's picture.
  EXPECT_EQ(second, "radar picture busy, ask again");
}

TEST_F(RadarPictures, Info) {
  // The 201 characters are cut to 199 and "…", 200 in all. The time is beyond 32 bits and must
  // come through unchanged.
  hub.on("GET", "/api/world/radarinfo",
         fakehub::Reply::json({{"on", true}, {"attribution", std::string(201, 'a')}, {"minZoom", 3}, {"maxZoom", 9},
                               {"time", 1734400000123}, {"refreshS", 300}}));
  bridge::Response r;
  world::handleWorldRadar(game, r, c, ask("worldRadarInfo"));
  std::vector<std::string> got;
  for (auto& f : r.Fields) got.push_back(f.name + "=" + f.value);
  EXPECT_EQ(got, (std::vector<std::string>{"on=true", "attribution=" + std::string(199, 'a') + "…", "minZoom=3",
                                           "maxZoom=9", "time=1734400000123", "refreshS=300"}));
}
}  // namespace
}  // namespace ov::tile
