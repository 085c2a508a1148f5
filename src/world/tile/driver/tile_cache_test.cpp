/*
 * Drives the tile cache end to end in a temporary game folder, with the Hub replaced by a lambda,
 * and checks the folders, fetch counts and pauses that result. A request runs from ask through
 * worldTileReadyDetail to the replaced fetch function, then to the build and rename hooks, and
 * comes back as a wtBuilt naming the final folder. The fetch function and the cache environment
 * belong to the whole process, so the fixture resets them around each of its tests. Tests with
 * threads steer them by gates or polling and read the results after joining.
 */
#include "world/tile/driver/tile_cache.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <condition_variable>
#include <thread>

#include "base/error.h"
#include "shell/config.h"
#include "world/tile/tile_build_test_util.h"
#include "world/tile/driver/tile_fetch.h"
#include "world/tile/driver/tile_sweep.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using testutil::makeTile;
using testutil::readBytes;
using testutil::TempDir;

// A fresh cache whose Hub is a callable of the test; no real pauses, no background sweeps.
struct CacheFixture : ::testing::Test {
  TempDir game;
  shell::Config cfg;
  // Guards fetched and slept: the hooks append from whichever thread runs an ask, and some tests
  // run two or three asks at once.
  std::mutex mu;
  std::vector<std::string> fetched;  // "z/x/y/g"
  std::vector<std::chrono::milliseconds> slept;
  // The Hub's reply, swapped by tests that need errors, blocking or odd tiles. The default follows
  // the requested generation, so a generation-2 ask gets generation-2 data and starts no back-off.
  std::function<wtTileIn(int64_t, int64_t, int64_t, int64_t)> answer = [](int64_t, int64_t x, int64_t y, int64_t g) {
    return makeTile(g >= 2 ? 2 : 1, x, y);
  };
  wtFetchFn savedFetch;

  void SetUp() override {
    // Has to come before the hooks are set: done later, it would put the real environment back
    // over them.
    wtCacheResetForTest();
    savedFetch = wtFetchTileFn();
    wtFetchTileFn() = [this](int64_t z, int64_t x, int64_t y, int64_t g, shell::Config) {
      {
        std::scoped_lock lk(mu);
        fetched.push_back(fmt::format("{}/{}/{}/{}", z, x, y, g));
      }
      // Called after mu is released, so an answer that blocks holds up neither other fetches nor
      // fetches().
      return answer(z, x, y, g);
    };
    auto& env = wtCache();
    // Records the pause and returns at once, so retry schedules that add up to seconds are checked
    // by their values without waiting.
    env.sleep = [this](std::chrono::milliseconds d) {
      std::scoped_lock lk(mu);
      slept.push_back(d);
    };
    env.background = [](std::function<void()>) {};  // nothing runs behind the test's back
    // An empty reply lists no rebuilt tiles, so no folder counts as outdated on the Hub's word
    // unless a test supplies a list.
    env.hub = [](const shell::Config&, std::string_view, std::string_view, nlohmann::json* r) {
      if (r) *r = nlohmann::json::object();
    };
  }
  void TearDown() override {
    // The fetch hook holds this, and the environment's hooks often hold references to locals of
    // the test body, so both must be gone before the next test runs.
    wtFetchTileFn() = savedFetch;
    wtCacheResetForTest();
  }
  // Zoom is fixed at 15, and the default 0.25 gives the scale key s2500, which the expected paths
  // below repeat. Generation 1 without options adds neither a generation folder nor a name suffix.
  wtBuilt ask(int64_t x, int64_t y, int64_t g = 1, wtOptions opts = {}, int64_t detail = 0, double mpu = 0.25) {
    return worldTileReadyDetail(game.path, 15, x, y, g, opts, detail, mpu, cfg);
  }
  size_t fetches() {
    std::scoped_lock lk(mu);
    return fetched.size();
  }
  fs::path root() { return worldTilesRoot(game.path); }
};

TEST(TileCacheNames, ScaleKeysAndFolders) {
  struct Case {
    double mpu;
    const char* key;
  } keys[] = {{1, "s10000"}, {0.25, "s2500"}, {0.00005, "s1"}, {0.01, "s100"}, {10, "s100000"}, {0.33335, "s3334"}};
  // The key is mpu times 10000, rounded with halves going up: 0.25 gives 2500, 0.33335 gives
  // 3333.5 and so 3334, 0.00005 gives 0.5 and so 1.
  for (auto& c : keys) EXPECT_EQ(wtScaleKey(c.mpu), c.key) << c.mpu;
  fs::path G = "/g";
  auto root = worldTilesRoot(G);
  EXPECT_EQ(wtTileDirDetail(G, 1, 3, 15, 4, 5, 1), root / "s10000" / "15_4_5");
  EXPECT_EQ(wtTileDirDetail(G, 2, 0, 15, 4, 5, 1), root / "s10000" / "g2" / "15_4_5");
  EXPECT_EQ(wtTileDirDetail(G, 2, 3, 15, 4, 5, 1), root / "s10000" / "g3" / "15_4_5");
  // The key becomes part of folder names, as in 15_3_3_btguhm5w below, so a changed key would no
  // longer find the folders built under the old one.
  EXPECT_EQ(wtTexKey({{"_green", "1"}}), "guhm5w");
}

TEST(TileCacheNames, MapterhornBoxes) {
  struct Case {
    int64_t z, x, y;
    bool stale;
  } cases[] = {
      {15, 5241, 12661, true},    // the contiguous states (about -122.4, 37.8)
      {15, 16384, 16384, false},  // Atlantic at 0, 0
      {0, 0, 0, false},
      {25, 0, 0, false},
  };
  for (auto& c : cases) {
    // Positions are web-map tile numbers. At zoom 15, 5241 / 32768 * 360 - 180 is about -122.4
    // degrees, and 16384 is half of 32768, hence longitude 0.
    EXPECT_EQ(wtMapterhornUS("terrain: Mapterhorn", c.z, c.x, c.y), c.stale) << c.x << "," << c.y;
    // Position alone does not decide: with another terrain text the same box gives false.
    EXPECT_FALSE(wtMapterhornUS("terrain: other", c.z, c.x, c.y));
  }
}

TEST_F(CacheFixture, BuildsOnceThenAnswersFromTheCache) {
  std::vector<fs::path> buildDirs;
  auto& env = wtCache();
  env.build = [&](const wtTileIn& in, const fs::path& dir, double mpu) {
    buildDirs.push_back(dir);
    return buildTileFiles(in, dir, mpu);
  };
  auto a = ask(100, 200);
  fs::path folder = root() / "s2500" / "15_100_200";
  EXPECT_EQ(a.Dir, folder.string());
  EXPECT_EQ(a.I3D, (folder / "tile.i3d").string());
  for (const char* f : {"tile.xml", "tile.i3d", "tile.i3d.shapes", "ground_100_200.dds"})
    EXPECT_TRUE(fs::exists(folder / f)) << f;
  ASSERT_EQ(buildDirs.size(), 1u);
  EXPECT_EQ(buildDirs[0].parent_path(), folder.parent_path());  // built beside its place
  // Searching backwards from position 0 is a prefix test; what follows the process id and the dash
  // is left open.
  EXPECT_EQ(buildDirs[0].filename().string().rfind("15_100_200.build" + std::to_string(::getpid()) + "-", 0), 0u);
  EXPECT_FALSE(fs::exists(buildDirs[0]));
  EXPECT_TRUE(wtInUse(folder));
  auto b = ask(100, 200);
  // With no second fetch, the height and size below have to come from the stored tile and not from
  // new Hub input.
  EXPECT_EQ(fetches(), 1u);
  EXPECT_EQ(b.Dir, a.Dir);
  EXPECT_DOUBLE_EQ(b.HMin, 102.5);
  EXPECT_DOUBLE_EQ(b.Size, 64);
}

// What killed runs left half built goes at the first tile asked for, before anything is
// built; the folders of this process's own builds and a young one of an older program stay.
TEST_F(CacheFixture, TheFirstTileSweepsTheBuildFoldersOfRunsGone) {
  const pid_t gone = ::fork();
  // _exit ends the child without running the exit handlers or flushing the output buffers it
  // copied from the test process.
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);  // reaped: no process has the id now
  // The leftovers lie under g3 while the ask below is for generation 1, so the sweep has to reach
  // beyond the asked tile's own parent folder.
  const fs::path g3 = root() / "s2500" / "g3";
  const std::string& here = wtBuildPlace();
  // Names end in a process id, a number and wtBuildPlace(), so dead and mine differ in the id that
  // decides their fate; older carries an id without the other two parts.
  const fs::path dead = g3 / fmt::format("15_7_1.build{}-3-{}", gone, here);
  const fs::path deadSet = g3 / fmt::format("_s3_x.build{}-4-{}", gone, here);
  const fs::path mine = g3 / fmt::format("15_7_2.build{}-5-{}", ::getpid(), here), older = g3 / "15_7_3.build1234";
  for (const auto& p : {dead, deadSet, mine, older}) {
    fs::create_directories(p);
    testutil::writeBytes(p / "tile.i3d", "half");
  }
  std::vector<bool> seen;
  wtCache().build = [&](const wtTileIn& in, const fs::path& dir, double mpu) {
    // Sampled inside the build hook, which proves the sweep came before the build. Had the hook
    // not run, seen would stay empty and the comparison would fail.
    seen = {fs::exists(dead), fs::exists(deadSet), fs::exists(mine), fs::exists(older)};
    return buildTileFiles(in, dir, mpu);
  };
  ask(7, 9);
  EXPECT_EQ(seen, (std::vector<bool>{false, false, true, true}));
}

TEST_F(CacheFixture, TwoAsksForOneTileMakeOneFetch) {
  std::mutex gate;
  std::condition_variable cv;
  bool open = false;
  // Holds the first builder inside its fetch until the gate opens, so the folder stays registered
  // while the second ask arrives.
  answer = [&](int64_t, int64_t x, int64_t y, int64_t) {
    std::unique_lock lk(gate);
    cv.wait(lk, [&] { return open; });
    return makeTile(1, x, y);
  };
  wtBuilt r1, r2;
  std::thread t1([&] { r1 = ask(7, 8); });
  while (!wtInFlightHas(root() / "s2500" / "15_7_8")) std::this_thread::yield();
  std::thread t2([&] { r2 = ask(7, 8); });
  // The pause makes the waiting path likely, not certain. A slower second ask finds the finished
  // folder instead, and one fetch is still the right count.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the second ask reach its wait
  {
    std::scoped_lock lk(gate);
    open = true;
  }
  cv.notify_all();
  t1.join();
  t2.join();
  EXPECT_EQ(fetches(), 1u);
  EXPECT_EQ(r1.Dir, r2.Dir);
  EXPECT_FALSE(wtInFlightHas(root() / "s2500" / "15_7_8"));
}

TEST_F(CacheFixture, FarTilesShareTheInFlightRegistry) {
  fs::path far = root() / "s2500" / "far" / "12_1_1";
  std::shared_future<void> wait;
  auto hold = wtInFlightTake(far, wait);
  ASSERT_TRUE(hold);
  EXPECT_TRUE(wtInFlightHas(far));
  EXPECT_FALSE(wtInFlightTake(far, wait));
  ASSERT_TRUE(wait.valid());
  // A zero wait polls the state: timeout while hold exists, ready after its release.
  EXPECT_EQ(wait.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Dropping the last reference ends the registration and wakes the waiters, with no separate
  // call, so a builder that leaves by an exception lets them go too.
  hold.reset();
  EXPECT_EQ(wait.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(wtInFlightHas(far));
}

TEST_F(CacheFixture, ThreeTilesRunTwoBuildsAtOnce) {
  std::atomic<int> running{0}, peak{0}, started{0};
  auto& env = wtCache();
  env.build = [&](const wtTileIn& in, const fs::path& dir, double mpu) {
    int now = ++running;
    int p = peak.load();
    // Raises peak to now unless another thread already did. A failed exchange reloads p, so the
    // loop ends once peak is at least now.
    while (now > p && !peak.compare_exchange_weak(p, now)) {
    }
    // Counts up without falling, unlike running. The first builds wait up to 200 * 2 ms = 400 ms,
    // and a third one let in during that time would raise peak to 3.
    ++started;
    // Hold the slot until a third build could have started.
    for (int i = 0; i < 200 && started.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto b = buildTileFiles(in, dir, mpu);
    --running;
    return b;
  };
  std::vector<std::thread> ts;
  // i is captured by value because the loop changes it while the threads start.
  for (int i = 0; i < 3; ++i) ts.emplace_back([&, i] { ask(300 + i, 5); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(peak.load(), 2);
  EXPECT_EQ(fetches(), 3u);
}

TEST_F(CacheFixture, BusyHubIsAskedThreeTimes) {
  int calls = 0;
  answer = [&](int64_t, int64_t x, int64_t y, int64_t) -> wtTileIn {
    if (++calls < 3) throw Error("server said 503");
    return makeTile(1, x, y);
  };
  ask(1, 2);
  EXPECT_EQ(calls, 3);
  // A lower bound, since pauses of the later rename step go into the same list; the first two
  // entries are the Hub's.
  ASSERT_GE(slept.size(), 2u);
  EXPECT_EQ(slept[0], std::chrono::milliseconds(2000));
  EXPECT_EQ(slept[1], std::chrono::milliseconds(5000));
}

TEST_F(CacheFixture, OtherHubErrorsEndAtOnceAndWriteNothing) {
  int calls = 0;
  answer = [&](int64_t, int64_t, int64_t, int64_t) -> wtTileIn {
    ++calls;
    // The number in the message decides: 503 above is tried again, 500 goes straight to the
    // caller.
    throw Error("server said 500");
  };
  EXPECT_THROW(ask(1, 2), Error);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fs::exists(root() / "s2500" / "15_1_2"));
  // The registration has to end on failure as well, or later asks would wait for a builder that is
  // gone.
  EXPECT_FALSE(wtInFlightHas(root() / "s2500" / "15_1_2"));
}

TEST_F(CacheFixture, ADifferentTileIsRefused) {
  // An ask for 1, 2 gets a tile that says it is 2, 2.
  answer = [](int64_t, int64_t x, int64_t y, int64_t) { return makeTile(1, x + 1, y); };
  try {
    ask(1, 2);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the server sent a different tile");
  }
  // Not even the root exists, so the position is compared before any folder is made.
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(CacheFixture, AFailedBuildLeavesNothingBehind) {
  auto& env = wtCache();
  // Leaves partial output before throwing, so that the cache has something to clear away.
  env.build = [](const wtTileIn&, const fs::path& dir, double) -> wtBuilt {
    fs::create_directories(dir);
    testutil::writeBytes(dir / "tile.i3d", "half");
    testutil::writeBytes(dir / "tile.xml.tmp", "half");
    throw Error("disk full");
  };
  EXPECT_THROW(ask(4, 4), Error);
  std::error_code ec;
  size_t left = 0;
  // With an error code a missing root counts as zero files instead of throwing. Directories are
  // not counted, so an empty scale folder may remain.
  for (auto it = fs::recursive_directory_iterator(root(), ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_directory()) ++left;
  EXPECT_EQ(left, 0u);
  EXPECT_FALSE(fs::exists(root() / "s2500" / "15_4_4"));
  // The next ask builds for real.
  env.build = [](const wtTileIn& in, const fs::path& dir, double mpu) { return buildTileFiles(in, dir, mpu); };
  // Succeeds because the failure is not remembered and the folder's registration was released.
  EXPECT_NO_THROW(ask(4, 4));
}

TEST_F(CacheFixture, HeldFolderIsBuiltInPlaceAfterFiveTries) {
  int tries = 0;
  auto& env = wtCache();
  env.rename = [&](const fs::path&, const fs::path&, std::error_code& ec) {
    ++tries;
    ec = std::make_error_code(std::errc::permission_denied);
  };
  auto b = ask(12, 12);
  fs::path folder = root() / "s2500" / "15_12_12";
  EXPECT_EQ(tries, 5);
  // Pause n lasts n * 200 ms and follows each failed try, the fifth included: 3000 ms in all.
  EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(200), std::chrono::milliseconds(400),
                                                            std::chrono::milliseconds(600), std::chrono::milliseconds(800),
                                                            std::chrono::milliseconds(1000)}));
  EXPECT_EQ(b.Dir, folder.string());
  EXPECT_TRUE(wtReadBuilt(folder).has_value());
  for (auto& e : fs::directory_iterator(folder.parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".build"), std::string::npos) << e.path();
  // When that build fails too, nothing is left where the cache could take it for a tile.
  fs::remove_all(folder);
  // The rename hook still refuses, so both builds run: the one beside the folder succeeds, and the
  // one in place, known by a name without ".build", writes half a tile and throws.
  env.build = [](const wtTileIn& in, const fs::path& dir, double mpu) -> wtBuilt {
    if (dir.filename().string().find(".build") == std::string::npos) {
      fs::create_directories(dir);
      testutil::writeBytes(dir / "tile.i3d", "half");
      throw Error("disk full");
    }
    return buildTileFiles(in, dir, mpu);
  };
  EXPECT_THROW(ask(12, 12), Error);
  EXPECT_FALSE(fs::exists(folder));
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(folder.parent_path())) ++entries, (void)e;
  EXPECT_EQ(entries, 0u);
}

TEST_F(CacheFixture, HostileTileInputFailsCleanly) {
  std::function<void(wtTileIn&)> edits[] = {
      [](wtTileIn& t) { t.Units = 1e308; },
      [](wtTileIn& t) { t.HQ = 1e300; },
      [](wtTileIn& t) { t.Trees = {{1e308, 1e308, 1e308, 1e308}, {-1, 5}, {}}; },
      [](wtTileIn& t) { t.Img = "not a photo"; },
      [](wtTileIn& t) { t.H = "***"; },
      [](wtTileIn& t) { t.V = 7; },
  };
  // Each edit gets its own x, 40 to 45, so no case is answered from a tile an earlier one built.
  int64_t x = 40;
  for (auto& edit : edits) {
    answer = [&](int64_t, int64_t ax, int64_t ay, int64_t) {
      auto t = makeTile(1, ax, ay);
      edit(t);
      return t;
    };
    try {
      ask(x, 1);  // may build when the value stays harmless; must never leave debris
    } catch (const std::exception&) {
      EXPECT_FALSE(fs::exists(root() / "s2500" / fmt::format("15_{}_1", x))) << x;
    }
    // Checked after success and failure alike; the guard is for input refused before the scale
    // folder exists.
    if (fs::exists(root() / "s2500"))
      for (auto& e : fs::directory_iterator(root() / "s2500"))
        EXPECT_EQ(e.path().filename().string().find(".build"), std::string::npos) << e.path();
    ++x;
  }
}

TEST_F(CacheFixture, GenerationTwoBackOffUsesTheRegisteredGenerationOneFolder) {
  // Generation-1 data in reply to a generation-2 request is what starts the back-off.
  answer = [](int64_t, int64_t x, int64_t y, int64_t) { return makeTile(1, x, y); };
  fs::path g1 = root() / "s2500" / "15_9_9";
  bool registered = false;
  wtCache().build = [&](const wtTileIn& in, const fs::path& dir, double mpu) {
    // The ask was for generation 2, but the build lands in g1. Without g1 registered too, a
    // generation-1 ask could build the same folder at the same time.
    registered = wtInFlightHas(g1);
    return buildTileFiles(in, dir, mpu);
  };
  auto b = ask(9, 9, 2, {{"_green", "1"}});
  // The options were given, yet the generation-1 folder carries no _bt suffix.
  EXPECT_EQ(b.Dir, g1.string());
  EXPECT_TRUE(registered);
  EXPECT_FALSE(fs::exists(root() / "s2500" / "g2"));
  EXPECT_TRUE(wtGen2BackedOff());
  // During the back-off a generation-2 ask is served from the generation-1 folder.
  auto c = ask(9, 9, 2);
  EXPECT_EQ(c.Dir, g1.string());
  EXPECT_EQ(fetches(), 1u);
}

TEST_F(CacheFixture, OptionsNameTheFolder) {
  auto b = ask(3, 3, 2, {{"_green", "1"}});
  // The suffix is _bt followed by wtTexKey of the options.
  EXPECT_EQ(b.Dir, (root() / "s2500" / "g2" / "15_3_3_btguhm5w").string());
  // Detail 3 only for generation 2.
  auto c = ask(3, 3, 1, {}, 3);
  EXPECT_EQ(c.Dir, (root() / "s2500" / "15_3_3").string());
}

TEST_F(CacheFixture, PartialTilesGoToTheirOwnFolder) {
  // Every fetch answers a partial tile whose base height tells the builds apart.
  int served = 0;
  bool withRoad = false, partial = true;
  answer = [&](int64_t, int64_t x, int64_t y, int64_t) {
    auto t = makeTile(1, x, y);
    t.Partial = partial;
    // served rises before it is added, so the builds read 101, 102 and so on, up to 105 in the
    // last step.
    t.HMin = 100 + ++served;
    if (withRoad) {
      wtRoadIn r;
      r.Kind = "residential";
      r.Width = 6;
      r.Pts = {{10, 10}, {200, 10}};
      t.Roads = {r};
    }
    return t;
  };
  const fs::path pt = root() / "s2500" / "15_6_6_pt";
  auto age = [&](int seconds) {
    // Backdates the file whose write time decides freshness, so the 20 s and 75 s limits are
    // passed without waiting. A rebuild writes a new file, so the age has to be set again after
    // each one.
    fs::last_write_time(pt / "tile.xml", fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  };
  auto a = ask(6, 6);
  EXPECT_TRUE(a.Partial);
  EXPECT_EQ(a.Dir, pt.string());
  auto b = ask(6, 6);  // fresh for 20 s
  EXPECT_TRUE(b.Partial);
  EXPECT_DOUBLE_EQ(b.HMin, 101);
  EXPECT_EQ(fetches(), 1u);

  // Older than 20 s without a road line: fetched and built again, and the new build
  // replaces the old one and is still answered as partial.
  age(30);
  auto c = ask(6, 6);
  EXPECT_EQ(fetches(), 2u);
  EXPECT_TRUE(c.Partial);
  EXPECT_EQ(c.Dir, pt.string());
  EXPECT_DOUBLE_EQ(c.HMin, 102);
  // Reads the file as well, so the new height is shown to be on disk and not just in the answer.
  EXPECT_NE(readBytes(pt / "tile.xml").find("hmin=\"102.00\""), std::string::npos);
  auto d = ask(6, 6);  // the new build is fresh again
  EXPECT_EQ(fetches(), 2u);
  EXPECT_TRUE(d.Partial);
  EXPECT_DOUBLE_EQ(d.HMin, 102);

  // With road lines a partial tile lasts 75 s; after that it is rebuilt the same way.
  withRoad = true;
  // The tile on disk still has no road, so 30 s is past its limit; its replacement is the first
  // one with a road line.
  age(30);
  ask(6, 6);
  ASSERT_EQ(fetches(), 3u);
  ASSERT_NE(readBytes(pt / "tile.xml").find("<road "), std::string::npos);
  // 60 s lies between the two limits: a roadless tile would be rebuilt, this one is still answered
  // as build 103.
  age(60);
  EXPECT_DOUBLE_EQ(ask(6, 6).HMin, 103);
  EXPECT_EQ(fetches(), 3u);
  age(80);
  auto e = ask(6, 6);
  EXPECT_EQ(fetches(), 4u);
  EXPECT_TRUE(e.Partial);
  EXPECT_DOUBLE_EQ(e.HMin, 104);

  // Once the Hub has the whole tile it lands in the ordinary folder, not partial.
  partial = false;
  // Past the 75 s limit, because a younger partial tile would be answered from disk without asking
  // the Hub for the whole one.
  age(80);
  auto f = ask(6, 6);
  EXPECT_FALSE(f.Partial);
  EXPECT_EQ(f.Dir, (root() / "s2500" / "15_6_6").string());
  EXPECT_DOUBLE_EQ(f.HMin, 105);
}

TEST_F(CacheFixture, OutOfGridPositionsNeverMakeAPath) {
  struct Case {
    int64_t z, x, y;
    double mpu;
  } cases[] = {{15, -1, 0, 1}, {15, 0, 32768, 1}, {-1, 0, 0, 1}, {15, 0, 0, 0}, {15, 0, 0, NAN}, {15, 0, 0, 11}};
  // Zoom 15 has 2^15 = 32768 rows, so 32767 is the last valid y. For mpu, zero, NAN and 11 are
  // refused.
  for (auto& c : cases) {
    EXPECT_THROW(worldTileReadyDetail(game.path, c.z, c.x, c.y, 1, {}, 0, c.mpu, cfg), Error);
  }
  EXPECT_EQ(fetches(), 0u);
  EXPECT_FALSE(fs::exists(root()));
}

// Edits a built folder and tells whether the reuse test still takes it.
struct ReuseCase {
  const char* what;
  const char* sub;  // "" for generation 1, "g2", "g3"
  std::function<void(const fs::path&)> edit;
  bool reused;
};

TEST_F(CacheFixture, ReuseTest) {
  // Replaces the first match. If the text is not found the assertion fails, so a case cannot pass
  // on a folder that was left unedited.
  auto setXml = [](const fs::path& f, const std::string& from, const std::string& to) {
    auto x = readBytes(f / "tile.xml");
    auto p = x.find(from);
    ASSERT_NE(p, std::string::npos) << from;
    x.replace(p, from.size(), to);
    testutil::writeBytes(f / "tile.xml", x);
  };
  ReuseCase cases[] = {
      {"as built", "", [](const fs::path&) {}, true},
      {"no shapes", "", [](const fs::path& f) { fs::remove(f / "tile.i3d.shapes"); }, false},
      {"empty shapes", "", [](const fs::path& f) { testutil::writeBytes(f / "tile.i3d.shapes", ""); }, false},
      {"no i3d", "", [](const fs::path& f) { fs::remove(f / "tile.i3d"); }, false},
      {"build 3, the ground's rows as painted", "", [&](const fs::path& f) { setXml(f, "build=\"5\"", "build=\"3\""); },
       false},
      {"build 4, houses on an edge built by both neighbours", "",
       [&](const fs::path& f) { setXml(f, "build=\"5\"", "build=\"4\""); }, false},
      {"no ground", "", [&](const fs::path& f) { setXml(f, "<ground ", "<grund "); }, false},
      {"bad hmin", "", [&](const fs::path& f) { setXml(f, "hmin=\"102.50\"", "hmin=\"x\""); }, false},
      {"g2 without look version", "g2", [](const fs::path&) {}, true},
      {"g3 look 28", "g3", [&](const fs::path& f) { setXml(f, "build=\"5\"", "build=\"5\" l3=\"28\""); }, true},
      {"g3 look 27", "g3", [&](const fs::path& f) { setXml(f, "build=\"5\"", "build=\"5\" l3=\"27\""); }, false},
      {"g3 without look", "g3", [](const fs::path&) {}, false},
      {"missing shared set", "g3",
       [&](const fs::path& f) { setXml(f, "build=\"5\"", "build=\"5\" l3=\"28\" shared=\"_s3_abc\""); }, false},
      {"complete shared set", "g3",
       [&](const fs::path& f) {
         // The set lies beside the tile folders and is named in tile.xml. done.txt is the one file
         // put into it here, so that file marks it complete.
         setXml(f, "build=\"5\"", "build=\"5\" l3=\"28\" shared=\"_s3_abc\"");
         fs::create_directories(f.parent_path() / "_s3_abc");
         testutil::writeBytes(f.parent_path() / "_s3_abc" / "done.txt", "x");
       },
       true},
  };
  int i = 0;
  for (auto& c : cases) {
    // A folder per case keeps the edits apart, and an empty sub adds no level. The tile is 0, 1
    // throughout, yet 15_8_1 under g2 is reused, so the test does not compare the position with
    // the folder name.
    fs::path f = root() / "s2500" / c.sub / fmt::format("15_{}_1", i++);
    auto t = makeTile(1, 0, 1);
    buildTileFiles(t, f, 0.25);
    c.edit(f);
    EXPECT_EQ(wtReadBuilt(f).has_value(), c.reused) << c.what;
  }
}

TEST_F(CacheFixture, RebuiltOnTheHubAfterWritingIsBuiltAgain) {
  ask(11, 12);
  auto folder = root() / "s2500" / "15_11_12";
  // The file clock and the system clock may count from different starts, so the file's distance
  // from now is applied to the system clock. The result is in whole seconds, like the Hub's list.
  auto written = std::chrono::duration_cast<std::chrono::seconds>(
                     (fs::last_write_time(folder / "tile.xml") - fs::file_time_type::clock::now() +
                      std::chrono::system_clock::now())
                         .time_since_epoch())
                     .count();
  std::vector<std::function<void()>> tasks;
  auto& env = wtCache();
  env.background = [&](std::function<void()> f) { tasks.push_back(std::move(f)); };
  int64_t listed = written;
  env.hub = [&](const shell::Config&, std::string_view, std::string_view path, nlohmann::json* r) {
    EXPECT_EQ(path, "/api/world/rebuilt");
    *r = {{"tiles", {{"15/11/12", listed}}}};
  };
  wtCacheResetForTest();  // a fresh list, then keep the test's environment
  // The reset put the real environment back, so the hooks are set again; env still refers to the
  // same object.
  env.sleep = [](std::chrono::milliseconds) {};
  env.background = [&](std::function<void()> f) { tasks.push_back(std::move(f)); };
  env.hub = [&](const shell::Config&, std::string_view, std::string_view, nlohmann::json* r) {
    *r = {{"tiles", {{"15/11/12", listed}}}};
  };
  wtRebuiltRefresh(cfg);
  // The refresh hands its Hub call to the background hook, so the list arrives when the task is
  // run below.
  ASSERT_EQ(tasks.size(), 1u);
  tasks[0]();
  EXPECT_FALSE(wtRebuiltStale(folder, 15, 11, 12));  // the same second keeps it
  // Five seconds after the write makes the folder stale, while an equal time kept it: the Hub's
  // time must be later.
  listed = written + 5;
  wtCacheResetForTest();
  // Runs the task inline, so the new list is in place when the refresh returns.
  env.background = [&](std::function<void()> f) { f(); };
  env.hub = [&](const shell::Config&, std::string_view, std::string_view, nlohmann::json* r) {
    *r = {{"tiles", {{"15/11/12", listed}}}};
  };
  wtRebuiltRefresh(cfg);
  EXPECT_TRUE(wtRebuiltStale(folder, 15, 11, 12));
  // The folder's files are intact; the list alone turns it down.
  EXPECT_FALSE(wtReadFresh(folder, 15, 11, 12).has_value());
  // The same folder with another position is not stale: the list is searched by z, x and y, not by
  // folder name.
  EXPECT_FALSE(wtRebuiltStale(folder, 15, 11, 13));
}
}  // namespace
}  // namespace ov::tile
