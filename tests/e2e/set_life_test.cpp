// The shared texture set's life as a player's program lives it: the program started as a
// player starts it (a real cache folder, no memo of the tests), a refused join that starts
// the painting apart in its child, a detail-3 tile, a quit; a second start on the same
// cache folder that joins and builds a tile again and paints nothing; and the same on a
// small disk of its own (a tmpfs in a private mount namespace, where one can be had),
// where the free space never goes below the memo's margin.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/files.h"
#include "platform/process_tree.h"
#include "fake_hub.h"
#include "fake_mod.h"
#include "harness.h"
#include "proc_cpu.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A tile build under the sanitizers that paints the whole set first, beside other heavy
// tests: ctest's own limit (600 s per test) stays the cap.
constexpr auto kTileWait = 560s;

// The names created or moved into a folder while it is watched, in order.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    fs::create_directories(dir);
    if (fd_ >= 0) wd_ = ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool on() const { return fd_ >= 0 && wd_ >= 0; }
  // Every name seen since the watch began.
  std::vector<std::string> names() {
    alignas(inotify_event) char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0) seen_.emplace_back(e->name);
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return seen_;
  }

 private:
  int fd_ = -1, wd_ = -1;
  std::vector<std::string> seen_;
};

// What a painting of the set makes in the cache folder: its spill, its child's folder,
// the memo it writes (its temporary file, then the memo itself).
bool aPaintingsName(const std::string& n) {
  return n.starts_with("ov-set-paint.") || n.starts_with("ov-set-apart.") || n.find("-whole-set-") != std::string::npos;
}

// The entries of the cache folder: the names, and those a painting leaves on its way.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<std::string> leftOfAPainting(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& n : entriesOf(dir))
    if (n.starts_with("ov-set-") || n.ends_with(".tmp")) out.push_back(n);
  return out;
}
// The whole-set memos the cache folder holds.
std::vector<std::string> setMemos(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& n : entriesOf(dir))
    if (n.find("-whole-set-") != std::string::npos && n.ends_with(".memo")) out.push_back(n);
  return out;
}

// The children of pid whose command line holds `arg`.
std::vector<pid_t> childrenWith(pid_t pid, const std::string& arg) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const int child = std::stoi(name);
    const auto owner = ov::platform::processOwner(child);
    if (!owner || owner->ppid != pid) continue;
    if (ov::readFile(it->path() / "cmdline").value_or("").find(arg) != std::string::npos) out.push_back(pid_t(child));
  }
  return out;
}

// A player's home: the fake Hub with the tile input (a refused join: no such route), the
// game folder and the cache folder (`cacheRoot`, XDG_CACHE_HOME), and the program as a
// player starts it: without the tests' memo of painted sheets.
struct PlayersHome {
  fakehub::FakeHub hub;
  std::shared_ptr<e2e::Home> home = std::make_shared<e2e::Home>();
  fs::path game = home->path() / "Documents" / "My Games" / "FarmingSimulator2025";
  fakemod::FakeMod mod{fakemod::FakeMod::exchangeOf(game)};
  fs::path cacheRoot;
  std::unique_ptr<e2e::Program> prog;
  int asked = 0;

  explicit PlayersHome(fs::path cacheAt = {}) : cacheRoot(cacheAt.empty() ? home->path() / "cache" : cacheAt) {
    hub.on("GET", "/api/world/tile", [](const fakehub::Seen& s) {
      const fs::path input = fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen2_streets.json";
      auto j = fakehub::tileAsked(nlohmann::json::parse(ov::readFile(input).value_or("")), s);
      j["v"] = 2;
      return fakehub::Reply::json(j);
    });
    hub.on("GET", "/api/world/rebuilt", fakehub::Reply::json({{"now", 0}, {"tiles", nlohmann::json::object()}}));
    hub.on("GET", "/api/world/mapinfo", fakehub::Reply::json({{"on", false}}));
    fs::create_directories(game);
    mod.writeBeacon(1);
    fs::create_directories(home->configDir());
    std::ofstream(home->configFile()) << nlohmann::json{{"hubURL", hub.url()}}.dump();
  }
  fs::path cache() const { return cacheRoot / "DaderururAriz" / "sheets"; }
  void start() {
    e2e::Options o;
    o.home = home;
    // As a player's program: no memo of the tests' paintings, its own cache folder.
    o.env = {{"OV_TEST_SHEET_MEMO", ""}, {"XDG_CACHE_HOME", cacheRoot.string()}};
    if (const char* p = std::getenv("OV_E2E_SET_LIFE_PROGRAM"); p && *p) o.program = p;  // a measuring run's
    prog = std::make_unique<e2e::Program>(o);
  }
  // A join the Hub refuses: the prewarm starts all the same.
  void join() {
    const auto r = mod.ask("j" + std::to_string(++asked), "worldJoin", {{"map", "Home Map"}}, 60s);
    ASSERT_TRUE(r) << "no answer to the join";
  }
  // A detail-3 tile at column x: its tile.xml.
  std::string tile(int x) {
    const auto r = mod.ask("t" + std::to_string(++asked), "worldTileNeed",
                           {{"z", "15"}, {"x", std::to_string(x)}, {"y", "11390"}, {"mpu", "0.25"}, {"look", "2"},
                            {"real", "1"}},
                           kTileWait);
    EXPECT_TRUE(r && r->ok) << (r ? r->error : "no reply");
    if (!r || !r->ok) return "";
    EXPECT_EQ(r->get("state"), "ready");
    return ov::readFile(mod.exchange() / r->get("meta")).value_or("");
  }
  void quit() {
    EXPECT_EQ(prog->post("/api/stop").status, 204);  // the page's Quit
    EXPECT_EQ(prog->waitExit(60s), std::optional<int>(0));
  }
};

// The set a tile.xml names.
std::string setNamed(const std::string& xml) {
  const size_t at = xml.find(" shared=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + 9;
  return xml.substr(from, xml.find('"', from) - from);
}

// The lowest free space of a folder's disk, sampled as fast as a thread can while it runs.
class FreeSpaceLow {
 public:
  explicit FreeSpaceLow(fs::path dir) : dir_(std::move(dir)), thread_([this] { run(); }) {}
  ~FreeSpaceLow() { stop(); }
  void stop() {
    done_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  uint64_t lowest() const { return low_.load(); }
  uint64_t capacity() const { return cap_.load(); }

 private:
  void run() {
    while (!done_.load()) {
      struct statvfs sv {};
      if (::statvfs(dir_.c_str(), &sv) == 0) {
        const uint64_t avail = uint64_t(sv.f_bavail) * sv.f_frsize;
        cap_.store(uint64_t(sv.f_blocks) * sv.f_frsize);
        uint64_t low = low_.load();
        while (avail < low && !low_.compare_exchange_weak(low, avail)) {
        }
      }
      std::this_thread::yield();
    }
  }
  fs::path dir_;
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> low_{UINT64_MAX}, cap_{0};
  std::thread thread_;
};

// The memo's margin on a disk of that capacity (wtMemoMargin).
uint64_t marginOf(uint64_t capacity) { return std::min(capacity / 10, uint64_t(2) << 30); }

// The whole life: two starts, each a join and a tile and a quit. Returns what a test
// checks beside: the free space seen lowest (UINT64_MAX where not sampled).
struct Life {
  uint64_t lowest = UINT64_MAX, capacity = 0;
  double secondCpu = -1;      // the second start's CPU seconds once its tile is built
  double secondJoinCpu = -1;  // and after its join alone (a measuring run's)
  uint64_t cacheAfterQuit = 0;  // the bytes of the cache folder once the first start quit
  std::string set;              // the set the first tile names
};
uint64_t bytesBelow(const fs::path& dir) {
  uint64_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) n += it->file_size(e2);
  }
  return n;
}
Life liveIt(PlayersHome& p, bool sampleFree) {
  Life life;
  std::unique_ptr<FreeSpaceLow> low;
  if (sampleFree) low = std::make_unique<FreeSpaceLow>(p.cacheRoot);
  {
    SCOPED_TRACE("the first start: a join on an empty cache, then a tile");
    FolderWatch watch(p.cache());
    p.start();
    p.join();
    // The join starts the painting apart: its folder comes, then its child.
    EXPECT_TRUE(e2e::waitFor(
        [&] {
          const auto seen = watch.names();
          return std::any_of(seen.begin(), seen.end(), [](const std::string& n) { return n.starts_with("ov-set-apart."); });
        },
        60s))
        << "no painting apart began";
    EXPECT_TRUE(e2e::waitFor([&] { return !childrenWith(p.prog->pid(), "--paint-shared-set").empty(); }, 60s))
        << "no child paints the set";
    const std::string xml = p.tile(17301);
    life.set = setNamed(xml);
    EXPECT_FALSE(life.set.empty()) << "the tile names the shared set";
    EXPECT_TRUE(childrenWith(p.prog->pid(), "--paint-shared-set").empty()) << "the tile ended the child";
    EXPECT_EQ(setMemos(p.cache()).size(), 1u) << "the set's memo is in the cache folder";
    EXPECT_TRUE(leftOfAPainting(p.cache()).empty()) << "the memo holds the set: its spill is gone";
    p.quit();
    EXPECT_EQ(setMemos(p.cache()).size(), 1u);
    EXPECT_EQ(leftOfAPainting(p.cache()), std::vector<std::string>{}) << "after the quit the cache holds the set once";
    life.cacheAfterQuit = bytesBelow(p.cache());
  }
  {
    SCOPED_TRACE("the second start: a join, then a tile, on the cache the first start left");
    FolderWatch watch(p.cache());
    EXPECT_TRUE(watch.on()) << "no watch of the cache folder";
    const auto memoBefore = setMemos(p.cache());
    p.start();
    p.join();
    // A measuring run's look at what the prewarm alone costs where the cache holds the
    // set: the program's CPU that long after the join, before any tile (no verdict).
    if (const char* s = std::getenv("OV_E2E_SET_LIFE_JOIN_SECONDS"); s && *s) {
      std::this_thread::sleep_for(std::chrono::seconds(std::stoi(s)));
      life.secondJoinCpu = testtools::cpuSeconds(p.prog->pid(), testtools::CPUOf::withReaped);
    }
    const std::string xml = p.tile(17302);
    life.secondCpu = testtools::cpuSeconds(p.prog->pid(), testtools::CPUOf::withReaped);
    EXPECT_EQ(setNamed(xml), life.set) << "the second start's tile names the set the first painted";
    p.quit();
    std::vector<std::string> painted;
    for (const auto& n : watch.names())
      if (aPaintingsName(n)) painted.push_back(n);
    EXPECT_EQ(painted, std::vector<std::string>{}) << "the second start painted (or wrote the set again)";
    EXPECT_EQ(setMemos(p.cache()), memoBefore);
    EXPECT_FALSE(setNamed(xml).empty());
    EXPECT_TRUE(leftOfAPainting(p.cache()).empty());
  }
  if (low) {
    low->stop();
    life.lowest = low->lowest();
    life.capacity = low->capacity();
  }
  return life;
}

// The set's memo is about half a gigabyte, and the program keeps it only where its disk
// keeps the margin free after it: on a disk that can't, a start that paints again is right.
constexpr uint64_t kSetBytes = uint64_t(600) << 20;

TEST(SetLifeE2E, PaintedOnceKeptOnceNothingLeftBehind) {
  PlayersHome p;
  struct statvfs sv {};
  ASSERT_EQ(::statvfs(p.home->path().c_str(), &sv), 0);
  const uint64_t free = uint64_t(sv.f_bavail) * sv.f_frsize, capacity = uint64_t(sv.f_blocks) * sv.f_frsize;
  if (free < kSetBytes + marginOf(capacity))
    GTEST_SKIP() << "the temporary folder's disk has " << (free >> 20) << " MiB free: too little for the set's memo "
                 << "beside its margin (SetLifeE2E.OnASmallDisk runs the same on a disk of its own)";
  const Life life = liveIt(p, false);
  RecordProperty("second_start_cpu_seconds", std::to_string(life.secondCpu));
  RecordProperty("second_start_cpu_seconds_after_join", std::to_string(life.secondJoinCpu));
  RecordProperty("cache_bytes_after_quit", std::to_string(life.cacheAfterQuit));
  RecordProperty("set", life.set);
}

// Run by OnASmallDisk in a child in a private mount namespace, the cache root a tmpfs.
TEST(SetLifeE2E, OnASmallDiskAsTheChild) {
  const char* root = std::getenv("OV_E2E_SMALL_DISK");
  const char* out = std::getenv("OV_E2E_SMALL_DISK_OUT");
  if (!root || !out) GTEST_SKIP() << "only as a child";
  PlayersHome p(root);
  const Life life = liveIt(p, true);
  std::ofstream(out) << life.lowest << " " << life.capacity << " " << life.secondCpu << " "
                     << int(::testing::Test::HasFailure()) << " " << life.cacheAfterQuit << " " << life.secondJoinCpu;
}

// The cache folder on a disk of 800 MB: the set (about half a gigabyte) fits once with the
// margin, not twice. The free space stays above the margin all along, the second start
// paints nothing.
TEST(SetLifeE2E, OnASmallDisk) {
  const char* mb = std::getenv("OV_E2E_SET_LIFE_DISK_MB");  // a measuring run's other size
  const std::string size = std::string(mb && *mb ? mb : "800") + "m";
  const fs::path scratch = fs::temp_directory_path() / ("ov-e2e-disk-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "disk");
  const std::string mount = "mount -t tmpfs -o size=" + size + " none " + (scratch / "disk").string();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  if (std::system(("unshare -rm sh -c '" + mount + "' >/dev/null 2>&1").c_str()) != 0) {
    fs::remove_all(scratch);
    GTEST_SKIP() << "no private mount namespace for a small disk here (unshare -rm with a tmpfs is refused)";
  }
  const fs::path result = scratch / "result";
  const std::string cmd = "unshare -rm sh -c '" + mount + " && OV_E2E_SMALL_DISK=" + (scratch / "disk").string() +
                          " OV_E2E_SMALL_DISK_OUT=" + result.string() + " " + self +
                          " --gtest_filter=SetLifeE2E.OnASmallDiskAsTheChild'";
  const int status = std::system(cmd.c_str());
  uint64_t lowest = 0, capacity = 0;
  double cpu = -1;
  int failed = 1;
  uint64_t cacheAfterQuit = 0;
  double joinCpu = -1;
  std::ifstream(result) >> lowest >> capacity >> cpu >> failed >> cacheAfterQuit >> joinCpu;
  fs::remove_all(scratch);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(failed, 0) << "the child's checks failed (see its output above)";
  ASSERT_GT(capacity, 0u);
  EXPECT_GE(lowest, marginOf(capacity)) << "the free space went below the margin: lowest " << lowest << " of "
                                        << capacity;
  RecordProperty("lowest_free_bytes", std::to_string(lowest));
  RecordProperty("second_start_cpu_seconds", std::to_string(cpu));
  RecordProperty("second_start_cpu_seconds_after_join", std::to_string(joinCpu));
  RecordProperty("cache_bytes_after_quit", std::to_string(cacheAfterQuit));
}
}  // namespace
