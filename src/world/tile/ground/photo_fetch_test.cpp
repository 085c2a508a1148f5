// The ground photo fetch with a fake map-picture service, and the stale test.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "shell/config.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/photo_fetch.h"
namespace ov::tile {
namespace {
using namespace std::chrono_literals;

// A fake service: answers per sub-picture (by its index i + 4 j) and records the asks.
struct FakeService {
  aerialFacts facts{true, "Pictures (c) Test", true, ""};
  std::mutex mu;
  std::set<std::tuple<int64_t, int64_t, int64_t>> asked;
  std::function<aerialPic(int)> answer = [](int) { return aerialPic{testutil::flatPicture(256, 256, 9, 99, 9), ""}; };
  // Copied before the constructor body replaces the hooks, so the destructor can put the earlier
  // ones back.
  wta3FetchHooks saved = wta3Hooks();
  FakeService() {
    auto& h = wta3Hooks();
    // The hooks capture this, so they may stay installed only while the object lives.
    h.info = [this](const shell::Config&) { return facts; };
    h.picture = [this](const std::filesystem::path&, const std::string&, int64_t z, int64_t x, int64_t y,
                       const shell::Config&) {
      {
        // Fetch workers may call this hook at the same time, so the set of asks needs the lock.
        // The answer is made after the lock is released, so an answer that stalls does not hold up
        // the other workers.
        std::scoped_lock l(mu);
        asked.insert({z, x, y});
      }
      // Two zooms deeper means four sub-pictures per side, so the remainders by 4 give the place
      // in the tile: x 401, y 802 gives 1 + 4 × 2 = 9.
      return answer(int((x % 4) + 4 * (y % 4)));
    };
    h.wait = 2s;
  }
  ~FakeService() {
    wta3Hooks() = saved;
    wta3SetLastOn(false);
  }
};

wtTileIn tileAt(int64_t z, int64_t x, int64_t y) {
  wtTileIn t;
  t.V = 2, t.Z = z, t.X = x, t.Y = y;
  return t;
}

// Tile 15/100/200 covers columns 400 to 403 and rows 800 to 803 at zoom 17, and 4 × 256 pixels
// make the 1024 wide photo.
TEST(GroundPhotoFetch, SixteenSubPicturesTwoZoomsDeeper) {
  FakeService f;
  const auto got = wta3Fetch("/game", tileAt(15, 100, 200), shell::Config{});
  EXPECT_EQ(got.state, "1");
  EXPECT_EQ(got.credit, "Pictures (c) Test");
  ASSERT_TRUE(got.photo);
  EXPECT_EQ(got.photo->W, 1024);
  // The last pixel belongs to sub-picture 15, so this also shows that the far corner was pasted.
  EXPECT_EQ(got.photo->at(1023, 1023)[1], 99);
  std::set<std::tuple<int64_t, int64_t, int64_t>> want;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) want.insert({17, 400 + i, 800 + j});
  EXPECT_EQ(f.asked, want);
  EXPECT_TRUE(wta3LastOn());
}

TEST(GroundPhotoFetch, StatesByCase) {
  // Zoom 15 has 2^15 = 32768 columns, so x 32767 is the last valid one and 32768 must be refused
  // without asking for pictures.
  struct Case {
    const char* what;
    int64_t z, x;
    bool on, ground;
    std::string infoError;
    int bad;  // the sub-picture that is missing (1), fails (2) or a 300 × 200 picture (3)
    int kind;
    // "1" comes with a photo, "0" means there is none to have, and "w" marks a failure that a
    // later fetch may get past.
    std::string state;
    bool asks;
  } cases[] = {
      {"zoom 16", 16, 1, true, true, "", 0, 0, "0", false},
      {"photos off", 15, 1, false, true, "", 0, 0, "0", false},
      {"ground not allowed", 15, 1, true, false, "", 0, 0, "0", false},
      {"facts fail", 15, 1, true, true, "server said 500", 0, 0, "w", false},
      {"x past the zoom", 15, 32768, true, true, "", 0, 0, "0", false},
      {"negative x", 15, -1, true, true, "", 0, 0, "0", false},
      {"one 404", 15, 1, true, true, "", 5, 1, "0", true},
      {"one 500", 15, 1, true, true, "", 5, 2, "w", true},
      {"a 300 x 200 picture is pasted as far as it goes", 15, 1, true, true, "", 5, 3, "1", true},
  };
  for (const auto& c : cases) {
    FakeService f;
    f.facts.on = c.on, f.facts.ground = c.ground, f.facts.error = c.infoError;
    f.answer = [&c](int k) -> aerialPic {
      // An empty answer without an error text stands for a missing picture; with an error text it
      // is a failure, which leads to "w" instead of "0".
      if (k == c.bad && c.kind == 1) return {};
      if (k == c.bad && c.kind == 2) return {std::nullopt, "server said 500"};
      if (k == c.bad && c.kind == 3) return {testutil::flatPicture(300, 200, 1, 2, 3), ""};
      return {testutil::flatPicture(256, 256, 9, 99, 9), ""};
    };
    // Starts from true so that a flag kept after failed facts can be told from one that was
    // cleared.
    wta3SetLastOn(true);
    const auto got = wta3Fetch("/game", tileAt(c.z, c.x, 3), shell::Config{});
    EXPECT_EQ(got.state, c.state) << c.what;
    EXPECT_EQ(got.photo.has_value(), c.state == "1") << c.what;
    EXPECT_EQ(!f.asked.empty(), c.asks) << c.what;
    // The flag follows the facts; a failed fetch of the facts keeps it.
    EXPECT_EQ(wta3LastOn(), c.infoError.empty() ? (c.on && c.ground) : true) << c.what;
  }
}

TEST(GroundPhotoFetch, GivesUpAfterItsTimerWhileAWorkerStalls) {
  // Declared outside the inner block because the stalled worker still uses them after the fetch
  // has returned.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> done{0};
  {
    FakeService f;
    // Sub-picture 0 blocks until release is set; the other 15 are counted at once, so done reaches
    // 16 only after the late worker has gone on.
    f.answer = [&](int k) -> aerialPic {
      if (k == 0) {
        std::unique_lock l(mu);
        cv.wait(l, [&] { return release; });
      }
      ++done;
      return {testutil::flatPicture(256, 256, 9, 99, 9), ""};
    };
    // Replaces the 2 s of the fake service, and must come after its constructor to take effect.
    wta3Hooks().wait = 100ms;
    const auto got = wta3Fetch("/game", tileAt(15, 1, 1), shell::Config{});
    EXPECT_EQ(got.state, "w");
    EXPECT_FALSE(got.photo);
    {
      std::scoped_lock l(mu);
      release = true;
    }
    cv.notify_all();
    while (done < 16) std::this_thread::sleep_for(1ms);  // the late worker ends on its own data
  }
}

TEST(GroundPhotoFetch, StaleTest) {
  // A fixed build time and a faked clock make each age exact, whatever the real time is.
  const auto built = std::chrono::system_clock::time_point(std::chrono::hours(1000));
  struct Case {
    const char* what;
    const char* folder;
    bool on;
    const char* xml;
    std::chrono::minutes age;
    bool stale;
  } cases[] = {
      {"w, 5 minutes", "/x/g3/15_1_2", true, "<tile aer=\"w\">", 5min, false},
      {"w, 11 minutes", "/x/g3/15_1_2", true, "<tile aer=\"w\">", 11min, true},
      {"no aer", "/x/g3/15_1_2", true, "<tile v=\"2\">", 0min, true},
      {"aer 0", "/x/g3/15_1_2", true, "<tile aer=\"0\">", 60min, false},
      {"aer 1", "/x/g3/15_1_2", true, "<tile aer=\"1\">", 60min, false},
      {"backslashes", "C:\\x\\g3\\15_1_2", true, "<tile aer=\"w\">", 11min, true},
      {"not a g3 folder", "/x/g2/15_1_2", true, "<tile aer=\"w\">", 60min, false},
      {"photos off", "/x/g3/15_1_2", false, "<tile aer=\"w\">", 60min, false},
  };
  // No fake service is used here, so the hooks are saved and put back by hand.
  const wta3FetchHooks saved = wta3Hooks();
  for (const auto& c : cases) {
    wta3SetLastOn(c.on);
    // The lambda refers to this round's case, so it is replaced in each round and removed after
    // the loop.
    wta3Hooks().now = [&] { return built + c.age; };
    EXPECT_EQ(wta3Stale(c.folder, c.xml, built), c.stale) << c.what;
  }
  wta3Hooks() = saved;
  wta3SetLastOn(false);
}

TEST(GroundPhotoFetch, KeyAndPaste) {
  EXPECT_EQ(wta3Key(""), "ztntfp");  // 2166136261 in base 36
  EXPECT_NE(wta3Key("a"), wta3Key("b"));
  ddsImage dst(1024, 1024);
  // From 768 only 256 of the 300 columns fit, while all 200 rows do: rows 768 to 967 are written
  // and row 968 keeps its zeros.
  wta3Paste(dst, testutil::flatPicture(300, 200, 5, 6, 7), 768, 768);
  EXPECT_EQ(dst.at(1023, 967)[0], 5);
  EXPECT_EQ(dst.at(1023, 968)[0], 0);
}

}  // namespace
}  // namespace ov::tile
