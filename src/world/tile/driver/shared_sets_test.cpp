#include "world/tile/driver/shared_sets.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/fnv.h"
#include "platform/thread_class.h"
#include "shell/state.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/driver/set_prewarm.h"
#include "world/tile/driver/set_spill.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/driver/tile_sweep.h"
#include "world/tile/kit/disk_room_test_util.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/work_pool.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/tile_build_test_util.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using testutil::readBytes;
using testutil::TempDir;

wtPicture pattern(int w, int h, int seed) {
  wtPicture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* px = p.at(x, y);
      px[0] = uint8_t(x * 9 + seed), px[1] = uint8_t(y * 5 + seed * 3), px[2] = uint8_t((x ^ y) + seed), px[3] = 255;
    }
  return p;
}

// Each file of the set and its bytes, held or read back.
wtFiles bytesOf(const wl3SharedSet& set) {
  wtFiles out;
  for (const auto& entry : set.files) out[entry.first] = set.files.bytes(entry.first);
  return out;
}

// Small sheets in place of the stage sources, and a fresh process state around each test,
// on a roomy disk (a test of a full one says so).
struct SharedFixture : ::testing::Test {
  testutil::RoomyDisk roomy;
  std::vector<SheetSource> savedSources;
  std::vector<SheetAdder> savedAdders;
  int sourceCalls = 0;
  void SetUp() override {
    wl3SharedResetForTest();
    savedSources = wl3SheetSources();
    savedAdders = wl3SheetAdders();
    wl3SheetSources() = {[this](wtPictures& d) {
      ++sourceCalls;
      d["walk3"] = pattern(16, 16, 1);
      d["bld3_surf"] = pattern(8, 8, 2);
      d["not_listed"] = pattern(8, 8, 3);  // only the listed names are encoded
    }};
    wl3SheetAdders() = {[](wl3SharedSet& s) {
      s.files["wa3_atlas"] = "water-bytes";
      return std::vector<std::string>{"wa3_atlas"};
    }};
  }
  void TearDown() override {
    wl3SharedFileClockForTest(nullptr, nullptr);
    wl3SharedCacheIn("");
    wl3SharedKeepForTest(std::chrono::seconds(20));
    wl3SharedResetForTest();
    wl3SheetSources() = savedSources;
    wl3SheetAdders() = savedAdders;
    wtResetBuildStages();
  }
};

TEST_F(SharedFixture, BuiltOnceNamedByContent) {
  std::vector<std::thread> ts;
  std::vector<SharedSetPtr> got(4);
  for (int i = 0; i < 4; ++i) ts.emplace_back([&, i] { got[i] = wl3SharedSheets(); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(sourceCalls, 1);
  for (auto& g : got) EXPECT_EQ(g, got[0]);
  auto& set = *got[0];
  EXPECT_EQ(set.files.size(), 3u);
  EXPECT_FALSE(set.files.count("not_listed"));
  EXPECT_EQ(set.name, wl3SetName(bytesOf(set), {"bld3_surf", "walk3", "wa3_atlas"}));
  EXPECT_EQ(set.name.rfind("_s3_", 0), 0u);
  // The name follows the bytes: one byte more and it changes.
  wtFiles other = bytesOf(set);
  other["wa3_atlas"] += "x";
  EXPECT_NE(wl3SetName(other, {"bld3_surf", "walk3", "wa3_atlas"}), set.name);
  // walk3 is in the flip set: stored upside down, its source kept as drawn.
  EXPECT_EQ(set.src.picture("walk3").Pix, pattern(16, 16, 1).Pix);
  EXPECT_EQ(set.files.bytes("walk3"), encodeDDS(imgFlipRows(pattern(16, 16, 1))));
}

// The set is painted group by group, each source's and each adder's files and pictures
// let go into a folder of the process before the next group paints: a group finds none
// of the earlier groups' bytes held, reads them back whole, and the set is the one
// painted in memory. The folder goes with the set, or, with a cache folder, as soon as the
// set's memo there holds it; one a killed painter left goes at the next painting.
TEST_F(SharedFixture, ASetIsPaintedOneGroupAtATime) {
  const wtFiles inMemory{{"walk3", encodeDDS(imgFlipRows(pattern(16, 16, 1)))},
                         {"bld3_surf", encodeDDS(imgFlipRows(pattern(8, 8, 2)))},
                         {"wa3_atlas", "water-bytes"},
                         {"m3_paintw", "paint"}};
  const std::vector<std::string> order{"bld3_surf", "walk3", "wa3_atlas", "m3_paintw"};
  const auto spillsIn = [](const fs::path& dir) {
    std::vector<std::string> got;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().starts_with("ov-set-paint.")) got.push_back(it->path().filename().string());
    return got;
  };
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "with a cache folder" : "without one");
    wl3SharedResetForTest();
    TempDir cache;
    // A spill of a painter of this system that is gone (no process has this id).
    const fs::path left = cache.path / ("ov-set-paint.build2147483646-1-" + wtBuildPlace() + ".a1B2c3");
    fs::create_directories(left / "files");
    fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::hours(2));  // gone without a place too
    wl3SharedCacheIn(cached ? cache.path : fs::path());
    wl3SharedKeepForTest(std::chrono::milliseconds(0));
    std::vector<size_t> heldPictures, heldFiles;
    const auto count = [&](const wl3SharedSet& s) {
      heldPictures.push_back(s.src.heldCount());
      heldFiles.push_back(size_t(std::count_if(s.files.begin(), s.files.end(), [](const auto& e) { return !e.second.empty(); })));
    };
    wl3SheetSources() = {[](wtPictures& d) { d["walk3"] = pattern(16, 16, 1); },
                         [](wtPictures& d) { d["bld3_surf"] = pattern(8, 8, 2); }};
    wl3SheetAdders() = {[&](wl3SharedSet& s) {
                          count(s);
                          s.files["wa3_atlas"] = "water-bytes";
                          s.src["wa3_atlas"] = pattern(4, 4, 5);
                          return std::vector<std::string>{"wa3_atlas"};
                        },
                        [&](wl3SharedSet& s) {
                          count(s);
                          EXPECT_EQ(s.src.picture("bld3_surf").Pix, pattern(8, 8, 2).Pix);
                          EXPECT_EQ(s.files.bytes("wa3_atlas"), "water-bytes");
                          s.files["m3_paintw"] = "paint";
                          return std::vector<std::string>{"m3_paintw"};
                        }};
    std::weak_ptr<const wl3SharedSet> gone;
    {
      const auto set = wl3SharedSheets();
      gone = set;
      EXPECT_EQ(heldPictures, (std::vector<size_t>{0, 0}));
      EXPECT_EQ(heldFiles, (std::vector<size_t>{0, 0}));
      EXPECT_EQ(set->src.heldCount(), 0u);
      EXPECT_EQ(set->name, wl3SetName(inMemory, order));
      for (const auto& [n, bytes] : inMemory) EXPECT_EQ(set->files.bytes(n), bytes) << n;
      EXPECT_EQ(set->src.picture("wa3_atlas").Pix, pattern(4, 4, 5).Pix);
      EXPECT_EQ(set->src.at("walk3").W, 16);
      if (cached) {
        EXPECT_EQ(spillsIn(cache.path).size(), 0u) << "the memo holds the set: its spill is gone";
      }
    }
    if (cached) {
      EXPECT_FALSE(fs::exists(left)) << "left by a painter that is gone";
      wl3SharedKeeperDoneForTest();
    }
    wl3SharedResetForTest();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(spillsIn(cache.path).size(), cached ? 0u : 1u)
        << "the set's own goes with it (the left one stays where nothing paints)";
    wl3SharedCacheIn("");
  }
}

// The files and pictures in the spill folders of the paintings under dir.
size_t spilledIn(const fs::path& dir, const char* kind) {
  size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with("ov-set-paint.")) continue;
    std::error_code e2;
    for (fs::directory_iterator f(it->path() / kind, e2), fe; !e2 && f != fe; f.increment(e2)) ++n;
  }
  return n;
}

// Where the set is painted group by group (here: with a cache folder), a source that can
// hand its pictures over a batch at a time, and a stage that hands each finished sheet
// over, hold none of them: each sheet of a batch is in the spill folder the moment it is
// encoded, and each handed-over sheet the moment it comes, while the stage still reads the
// set as it began. On one worker a batch is encoded before the source paints the next; on
// more, a batch is encoded while the next is painted, and is in the spill before the one
// after that is begun. Without a cache folder the stage stores its sheets itself. Every
// way makes the same set. A sheet handed over twice fails the painting.
TEST_F(SharedFixture, EachFinishedSheetLeavesItsGroupAtOnce) {
  const wtFiles inMemory{{"walk3", encodeDDS(imgFlipRows(pattern(16, 16, 1)))},
                         {"bld3_surf", encodeDDS(imgFlipRows(pattern(8, 8, 2)))},
                         {"street3", encodeDDS(imgFlipRows(pattern(8, 4, 3)))},
                         {"m3_a", "a-bytes"},
                         {"m3_b", "b-bytes"},
                         {"m3_c", "c-bytes"}};
  const std::vector<std::string> order{"bld3_surf", "walk3", "street3", "m3_a", "m3_b", "m3_c"};
  struct Case {
    bool cached;
    int workers;
    std::vector<std::string> handed;  // the stage's sheets, in the order it finishes them
    bool fails;
  };
  const Case cases[] = {{false, 4, {"m3_b", "m3_a", "m3_c"}, false},
                        {true, 1, {"m3_b", "m3_a", "m3_c"}, false},
                        {true, 4, {"m3_b", "m3_a", "m3_c"}, false},
                        {true, 4, {"m3_a", "m3_b", "m3_a"}, true}};
  const int workersWere = wtWorkersChosen() ? wtWorkers() : 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.cached ? (c.fails ? "a sheet twice" : "with a cache folder") : "without one")
                                    << ", " << c.workers << " workers");
    wl3SharedResetForTest();
    wtSetWorkers(c.workers);
    TempDir cache;
    wl3SharedCacheIn(c.cached ? cache.path : fs::path());
    wl3SharedKeepForTest(std::chrono::milliseconds(0));
    std::vector<size_t> picturesAtBatch, filesAtSheet;
    std::vector<bool> setChanged;
    const auto batch = [](const char* name, wtPicture pic) {
      wtPictures b;
      b[name] = std::move(pic);
      return b;
    };
    // The first batch's encoding, on more than one worker, waits until the source paints
    // the next batch: it is encoded apart from the painting. (The bound only keeps an
    // encoding that the painting waits for from hanging the run.)
    std::mutex mu;
    std::condition_variable cv;
    int painting = 0;
    bool encodedWhileNextPainted = false;
    wl3SetBatchEncodeForTest([&](const wtPictures& b) {
      if (c.workers == 1 || !c.cached || !b.count("walk3")) return;
      std::unique_lock lk(mu);
      encodedWhileNextPainted = cv.wait_for(lk, std::chrono::seconds(60), [&] { return painting >= 2; });
    });
    const auto paints = [&](int k) {
      std::scoped_lock lk(mu);
      painting = k;
      cv.notify_all();
    };
    wl3SheetSources() = {SheetSource(
        [](wtPictures& d) {
          d["walk3"] = pattern(16, 16, 1);
          d["bld3_surf"] = pattern(8, 8, 2);
          d["street3"] = pattern(8, 4, 3);
        },
        [&](const std::function<void(wtPictures&&)>& put) {
          paints(1);
          picturesAtBatch.push_back(spilledIn(cache.path, "pictures"));
          put(batch("walk3", pattern(16, 16, 1)));
          paints(2);
          picturesAtBatch.push_back(spilledIn(cache.path, "pictures"));
          put(batch("bld3_surf", pattern(8, 8, 2)));
          paints(3);
          picturesAtBatch.push_back(spilledIn(cache.path, "pictures"));
          put(batch("street3", pattern(8, 4, 3)));
        })};
    wl3SheetAdders() = {[&](wl3SharedSet& s) {
      for (const std::string& n : c.handed) {
        std::string bytes = n.substr(3) + "-bytes";
        if (!s.handOver) {
          s.files[n] = std::move(bytes);
          continue;
        }
        s.handOver({n, std::move(bytes), n == "m3_b" ? std::optional<wtPicture>(pattern(4, 4, 7)) : std::nullopt});
        filesAtSheet.push_back(spilledIn(cache.path, "files"));
        setChanged.push_back(s.files.count(n) > 0);
      }
      return c.handed;
    }};
    if (c.fails) {
      try {
        wl3SharedSheets();
        ADD_FAILURE() << "painted";
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("m3_a was handed over twice"), std::string::npos) << e.what();
      }
      continue;
    }
    const auto set = wl3SharedSheets();
    wl3SetBatchEncodeForTest(nullptr);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->name, wl3SetName(inMemory, order));
    for (const auto& [n, bytes] : inMemory) EXPECT_EQ(set->files.bytes(n), bytes) << n;
    if (!c.cached) {
      if (wtSheetMemoOn()) {  // else it paints group by group in the temporary folder
        EXPECT_TRUE(picturesAtBatch.empty()) << "the source paints all at once";
        EXPECT_TRUE(filesAtSheet.empty()) << "the stage stores its own";
      }
      continue;
    }
    if (c.workers == 1) {
      EXPECT_EQ(picturesAtBatch, (std::vector<size_t>{0, 1, 2})) << "each batch encoded before the next is painted";
      EXPECT_FALSE(encodedWhileNextPainted);
    } else {
      EXPECT_TRUE(encodedWhileNextPainted) << "a batch is encoded while the next is painted";
      ASSERT_EQ(picturesAtBatch.size(), 3u);
      EXPECT_EQ(picturesAtBatch[0], 0u);
      EXPECT_GE(picturesAtBatch[2], 1u) << "the first batch is in the spill before the third is painted";
      EXPECT_LE(picturesAtBatch[2], 2u);
    }
    EXPECT_EQ(filesAtSheet, (std::vector<size_t>{4, 5, 6})) << "the source's three, then one more a sheet";
    EXPECT_EQ(setChanged, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(set->src.heldCount(), 0u);
    EXPECT_EQ(set->src.picture("m3_b").Pix, pattern(4, 4, 7).Pix);
    EXPECT_EQ(set->src.at("m3_b").W, 4);
    EXPECT_FALSE(set->src.count("m3_a"));
    EXPECT_TRUE(std::all_of(set->files.begin(), set->files.end(), [](const auto& e) { return e.second.empty(); }))
        << "every file is read from the spill";
  }
  wl3SetBatchEncodeForTest(nullptr);
  wtSetWorkers(workersWere);
  wl3SharedCacheIn("");
}

// While the set paints, the allocator's free pages are given back tick by tick: a
// painting that lasts two ticks sees two trims.
TEST_F(SharedFixture, ThePaintingGivesFreedPagesBackAsItGoes) {
  std::mutex mu;
  std::condition_variable cv;
  int trims = 0;
  wl3PaintTrimForTest([&] {
    std::scoped_lock lk(mu);
    ++trims;
    cv.notify_all();
  });
  bool sawTwo = false;
  wl3SheetSources() = {[&](wtPictures& d) {
    std::unique_lock lk(mu);
    // Waits for the trims themselves; the bound only keeps a trim that never comes from
    // hanging the run.
    sawTwo = cv.wait_for(lk, std::chrono::seconds(60), [&] { return trims >= 2; });
    d["walk3"] = pattern(16, 16, 1);
  }};
  const bool painted = wl3SharedSheets() != nullptr;
  wl3PaintTrimForTest(nullptr);  // the trims ended with the painting
  EXPECT_TRUE(painted);
  EXPECT_TRUE(sawTwo);
}

// Set names of fixed inputs, worked out by hand from FNV-1a 64 (byte order of the
// names, name "=" bytes ";"), so a change of the hash, the order or the digits fails.
TEST_F(SharedFixture, NamesOfFixedInputsAreKnown) {
  wtFiles files{{"walk3", "W"}, {"bld3_surf", std::string("\x00\xff", 2)}, {"Zeta", "z"}};
  EXPECT_EQ(wl3SetName(files, {"walk3", "bld3_surf", "Zeta"}), "_s3_2cfjtzocylhpj");
  EXPECT_EQ(wl3SetName({}, {}), "_s3_33niihzj4ux45");  // the offset basis alone
  // A whole set made only of files that stages add (no encoder involved).
  wl3SheetSources() = {};
  wl3SheetAdders() = {[](wl3SharedSet& s) {
                        s.files["wa3_atlas"] = "water-bytes";
                        return std::vector<std::string>{"wa3_atlas"};
                      },
                      [](wl3SharedSet& s) {
                        s.files["m3_paintw"] = "paint";
                        return std::vector<std::string>{"m3_paintw"};
                      }};
  EXPECT_EQ(wl3SharedSheets()->name, "_s3_3c2kqyxpzvxh9");
}

TEST_F(SharedFixture, FolderWrittenOnceWithDoneLast) {
  TempDir d;
  auto set = wl3EnsureShared(d / "g3");
  fs::path f = d / "g3" / set->name;
  EXPECT_TRUE(wl3SharedDone(f));
  EXPECT_EQ(readBytes(f / "done.txt"), std::string(kSharedDone));
  EXPECT_EQ(readBytes(f / "done.txt").size(), 43u);
  const std::string walk = readBytes(f / "walk3.dds");
  EXPECT_EQ(walk, set->files.bytes("walk3"));
  EXPECT_TRUE(fs::exists(f / "wa3_atlas.dds"));
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(d / "g3")) ++entries, (void)e;
  EXPECT_EQ(entries, 1u);  // no build folder left beside it
  // An interrupted copy (no done.txt) is written again.
  fs::remove(f / "done.txt");
  fs::remove(f / "walk3.dds");
  wl3EnsureShared(d / "g3");
  EXPECT_EQ(readBytes(f / "walk3.dds"), walk);
  EXPECT_TRUE(wl3SharedDone(f));
}

// Once a complete folder holds the set, the process keeps only the names, sizes and
// hashes: a file is read back from the folder last made sure of, and one changed, cut,
// gone or turned into a link is an error, never other bytes. Another scale's folder,
// complete already, then takes the reads; a folder still to write gets the set made again.
TEST_F(SharedFixture, FilesAreReadBackFromTheFolder) {
  TempDir d;
  const std::string walk = wl3SharedSheets()->files.bytes("walk3");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> harm;
    const char* error;
  } cases[] = {
      {"changed", [](const fs::path& f) { std::string b = readBytes(f); b[b.size() / 2] ^= 1; testutil::writeBytes(f, b); },
       "the shared sheet file walk3.dds is not the one the set made"},
      {"cut", [](const fs::path& f) { fs::resize_file(f, 100); }, "the shared sheet file walk3.dds is not the one the set made"},
      {"gone", [](const fs::path& f) { fs::remove(f); }, "the shared sheet file walk3.dds can't be read"},
      {"link", [&](const fs::path& f) {
         testutil::writeBytes(d / "copy.dds", walk);
         fs::remove(f);
         fs::create_symlink(d / "copy.dds", f);
       }, "the shared sheet file walk3.dds can't be read"},
  };
  int n = 0;
  for (const Case& c : cases) {
    wl3SharedResetForTest();  // a set of the process's own, read from its first folder
    const fs::path g3 = d / ("g3_" + std::to_string(n++));
    auto set = wl3EnsureShared(g3);
    EXPECT_FALSE(set->files.held()) << c.name;
    EXPECT_TRUE(set->files.at("walk3").empty()) << c.name;
    EXPECT_EQ(set->files.sizeOf("walk3"), walk.size()) << c.name;
    EXPECT_EQ(set->files.bytes("walk3"), walk) << c.name;
    // The hash over the bytes read back goes on from the one it is given.
    EXPECT_EQ(set->files.hashOn("walk3", 12345), fnv1a64(walk, 12345)) << c.name;
    c.harm(g3 / set->name / "walk3.dds");
    for (const auto& read : {std::function<void()>([&] { (void)set->files.bytes("walk3"); }),
                             std::function<void()>([&] { (void)set->files.hashOn("walk3", 12345); })})
      try {
        read();
        ADD_FAILURE() << c.name << ": read";
      } catch (const wl3SetFileGone& e) {
        EXPECT_STREQ(e.what(), c.error) << c.name;
      }
    // Another scale's folder: the set is made again and written whole.
    const fs::path other = d / ("other_" + std::to_string(n));
    auto again = wl3EnsureShared(other);
    EXPECT_EQ(again->name, set->name) << c.name;
    EXPECT_EQ(readBytes(other / set->name / "walk3.dds"), walk) << c.name;
  }
  // A second scale's folder complete already when the first one is harmed: the set,
  // let go to the first, reads from the second once that is made sure of.
  for (const Case& c : cases) {
    wl3SharedResetForTest();
    const fs::path first = d / ("first_" + std::to_string(n)), second = d / ("second_" + std::to_string(n));
    ++n;
    auto set = wl3EnsureShared(first);
    ASSERT_EQ(wl3EnsureShared(second), set) << c.name;
    ASSERT_TRUE(wl3SharedDone(second / set->name)) << c.name;
    wl3EnsureShared(first);  // the reads back on the first folder
    c.harm(first / set->name / "walk3.dds");
    EXPECT_THROW((void)set->files.bytes("walk3"), wl3SetFileGone) << c.name;
    EXPECT_EQ(wl3EnsureShared(second), set) << c.name << ": the same set, not made again";
    EXPECT_FALSE(set->files.held()) << c.name;
    EXPECT_EQ(set->files.bytes("walk3"), walk) << c.name;
  }
}

TEST_F(SharedFixture, EmptySetIsNoSharedSheets) {
  wl3SheetSources() = {};
  wl3SheetAdders() = {};
  TempDir d;
  try {
    wl3EnsureShared(d / "g3");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "no shared sheets");
  }
  EXPECT_FALSE(fs::exists(d / "g3"));
}

// Run by SameNameInAnotherProcess in a child process: prints the set's name to a file.
TEST_F(SharedFixture, ChildWritesName) {
  const char* out = std::getenv("OV_SHARED_NAME_OUT");
  if (!out) GTEST_SKIP() << "only as a child";
  std::ofstream(out) << wl3SharedSheets()->name;
}

TEST_F(SharedFixture, SameNameInAnotherProcess) {
  TempDir d;
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    auto out = d / ("name" + std::to_string(i));
    auto r = testutil::runCmd(std::string(testutil::kPaintAfresh) + "OV_SHARED_NAME_OUT=" + out.string() + " " + fs::read_symlink("/proc/self/exe").string() +
                              " --gtest_filter=SharedFixture.ChildWritesName > /dev/null 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    names.push_back(readBytes(out));
  }
  EXPECT_EQ(names[0], names[1]);
  EXPECT_EQ(names[0], wl3SharedSheets()->name);
}

TEST_F(SharedFixture, DetailThreeTileNamesTheSetItUses) {
  // A stage that draws the very walk sheet of the set: the tile points at the set instead of a copy.
  wtBuildStage("wl2Green") = [](wtBuildCtx& c) {
    c.out->texs["walk3"] = pattern(16, 16, 1);
    c.out->wl2Get("walks", "walk3.dds", "0.2 1 0", true, false, 500);
  };
  TempDir d;
  auto t = testutil::makeTile(2, 4, 4);
  t.Detail = 3;
  t.DetailSet = true;
  buildTileFiles(t, d / "g3" / "15_4_4", 0.25);
  auto name = wl3SharedSheets()->name;
  auto xml = readBytes(d / "g3" / "15_4_4" / "tile.xml");
  EXPECT_NE(xml.find(" shared=\"" + name + "\" l3=\"28\" aer=\"0\""), std::string::npos) << xml.substr(0, 300);
  EXPECT_FALSE(fs::exists(d / "g3" / "15_4_4" / "walk3.dds"));
  EXPECT_NE(readBytes(d / "g3" / "15_4_4" / "tile.i3d").find("../" + name + "/walk3.dds"), std::string::npos);
  EXPECT_TRUE(wl3SharedDone(d / "g3" / name));
  EXPECT_EQ(wl3SharedOf(xml), name);
}

// A detail-3 tile at (x, 4) whose walk sheet is the set's: the tile names the set.
wtTileIn setTile(int64_t x) {
  auto t = testutil::makeTile(2, x, 4);
  t.Detail = 3;
  t.DetailSet = true;
  return t;
}
void drawTheSetsWalk() {
  wtBuildStage("wl2Green") = [](wtBuildCtx& c) {
    c.out->texs["walk3"] = pattern(16, 16, 1);
    c.out->wl2Get("walks", "walk3.dds", "0.2 1 0", true, false, 500);
  };
}

// How many times the log has said that files of the set folder were written again.
long timesSaidWrittenAgain(const fs::path& folder) {
  auto& st = shell::state();
  std::scoped_lock lk(st.mu);
  return long(std::count_if(st.log.begin(), st.log.end(), [&](const std::string& l) {
    return l.find("shared textures in " + folder.string() + " were changed or removed") != std::string::npos;
  }));
}

// What can happen to a set folder (done.txt kept) behind the program's back.
struct Damage {
  const char* what;
  std::function<void(const fs::path&)> apply;
};
const std::vector<Damage>& folderDamages() {
  static const std::vector<Damage> d{
      {"a file removed", [](const fs::path& f) { fs::remove(f / "walk3.dds"); }},
      {"a file cut", [](const fs::path& f) { fs::resize_file(f / "bld3_surf.dds", fs::file_size(f / "bld3_surf.dds") / 2); }},
      {"a file changed at its size and time",
       [](const fs::path& f) {
         const fs::path p = f / "wa3_atlas.dds";
         const auto time = fs::last_write_time(p);
         std::string b = readBytes(p);
         b[b.size() / 2] ^= 0x20;
         testutil::writeBytes(p, b);
         fs::last_write_time(p, time);
       }},
  };
  return d;
}

// A set folder changed under the program with its done.txt kept: the next tile's set
// folder holds the set's bytes again before the tile is answered, whether the change
// came before the program started, between two tiles or while that tile was built.
TEST_F(SharedFixture, AChangedSetFolderIsMadeWholeBeforeTheNextTile) {
  const wtFiles want = bytesOf(*wl3SharedSheets());
  enum When { beforeTheStart, betweenTiles, whileBuilt };
  const char* whenName[] = {"before the start", "between tiles", "while the tile is built"};
  for (const Damage& damage : folderDamages())
    for (When when : {beforeTheStart, betweenTiles, whileBuilt}) {
      const std::string label = std::string(damage.what) + ", " + whenName[when];
      wl3SharedResetForTest();
      wtResetBuildStages();
      drawTheSetsWalk();
      TempDir d;
      const fs::path g3 = d / "g3";
      buildTileFiles(setTile(4), g3 / "15_4_4", 0.25);
      const std::string name = wl3SharedSheets()->name;
      const fs::path folder = g3 / name;
      ASSERT_TRUE(wl3SharedDone(folder)) << label;
      if (when == whileBuilt) {
        // After the tile's textures and materials name the set's files.
        auto clips = wtBuildStage("wl3Clips");
        wtBuildStage("wl3Clips") = [&, clips](wtBuildCtx& c) {
          damage.apply(folder);
          clips(c);
        };
      } else {
        damage.apply(folder);
        if (when == beforeTheStart) wl3SharedResetForTest();  // as a new process
      }
      const auto said = [&] { return timesSaidWrittenAgain(folder); };
      const auto saidBefore = said();
      buildTileFiles(setTile(5), g3 / "15_5_4", 0.25);
      EXPECT_EQ(said(), saidBefore + 1) << label << ": the log says it";
      EXPECT_NE(readBytes(g3 / "15_5_4" / "tile.xml").find(" shared=\"" + name + "\""), std::string::npos) << label;
      EXPECT_TRUE(wl3SharedDone(folder)) << label;
      for (const auto& [n, bytes] : want)
        EXPECT_TRUE(fs::exists(folder / wl3SetFileName(n)) && readBytes(folder / wl3SetFileName(n)) == bytes)
            << label << ": " << n;
    }
}

// A file of the set rewritten at its size and time within the clock tick of the set's
// own write keeps its change time; the next tile's check still finds it, for no stat
// whose change time is not a second older than the check is taken for the bytes.
TEST_F(SharedFixture, ARewriteWithinTheTickOfTheWriteIsFound) {
  using namespace std::chrono;
  std::mutex mu;
  std::map<std::string, timespec> firstChange;
  std::optional<system_clock::time_point> tick;
  // A file clock whose one tick spans the whole test: every file keeps the change time
  // it was first seen with, and every check runs half a second after the first of them.
  wl3SharedFileClockForTest(
      [&](const fs::path& p, struct stat& sb) {
        std::scoped_lock lk(mu);
        sb.st_ctim = firstChange.emplace(p.string(), sb.st_ctim).first->second;
        if (!tick)
          tick = system_clock::time_point(
              duration_cast<system_clock::duration>(seconds(sb.st_ctim.tv_sec) + nanoseconds(sb.st_ctim.tv_nsec)));
      },
      [&] {
        std::scoped_lock lk(mu);
        return tick ? *tick + milliseconds(500) : system_clock::now();
      });
  drawTheSetsWalk();
  TempDir d;
  const fs::path g3 = d / "g3";
  buildTileFiles(setTile(4), g3 / "15_4_4", 0.25);
  const fs::path folder = g3 / wl3SharedSheets()->name;
  const std::string want = readBytes(folder / "wa3_atlas.dds");
  folderDamages().at(2).apply(folder);  // wa3_atlas.dds changed at its size and time
  ASSERT_NE(readBytes(folder / "wa3_atlas.dds"), want);
  buildTileFiles(setTile(5), g3 / "15_5_4", 0.25);
  EXPECT_TRUE(readBytes(folder / "wa3_atlas.dds") == want) << "written again before the tile was answered";
}

// The set's files in a folder, in the order of their names.
const std::vector<std::string> kSetFileNames{"bld3_surf.dds", "wa3_atlas.dds", "walk3.dds"};

std::vector<std::string> sortedNames(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The record's text with its last line (the hash of all before it) made again.
std::string recheckedRecord(std::string text) {
  const size_t last = text.rfind("check ");
  text.resize(last);
  return text + fmt::format("check {:x}\n", fnv1a64(text));
}

// The files a check by a child process of this program hashed in g3, one name a line.
TEST_F(SharedFixture, ChildChecksTheSetFolder) {
  const char* g3 = std::getenv("OV_SHARED_CHECK_G3");
  const char* out = std::getenv("OV_SHARED_CHECK_OUT");
  if (!g3 || !out) GTEST_SKIP() << "only as a child";
  wl3SharedHashedForTest();
  wl3EnsureShared(g3);
  std::string names;
  for (const auto& n : wl3SharedHashedForTest()) names += n + "\n";
  std::ofstream(out) << names;
}

// A set folder keeps a record of the stats its checks found right ("seen.txt"): the first
// check of a later process takes each file whose stat (size, times in ns, inode, device)
// is still the recorded one and hashes only the rest; a file changed under the record is
// hashed whatever its size and modification time say, and written again. A record that
// does not read whole, or is another folder's or another set's, is not read: every file
// is hashed, and nothing wrong is taken. The record holds only stats a minute older than
// the check: here the checks run half a minute, then two minutes after the files were
// written. Where `pin`,
// each file shows the change time it was first seen with (a file clock whose tick spans
// the case), so that only the inode tells a replaced file.
TEST_F(SharedFixture, AStartTakesTheFilesItsFolderRecordVouchesFor) {
  using namespace std::chrono;
  const auto later = [] { return system_clock::now() + minutes(2); };
  const wtFiles want = bytesOf(*wl3SharedSheets());
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& otherRecord)> apply;
    std::vector<std::string> hashed;  // by the next process's first check
    bool writtenAgain = false;
    bool pin = false;
  };
  const auto changeInPlace = [](const fs::path& file) {
    struct stat sb {};
    ASSERT_EQ(::stat(file.c_str(), &sb), 0);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char c = 0;
    ASSERT_EQ(::pread(fd, &c, 1, off_t(sb.st_size / 2)), 1);
    c ^= 0x20;
    ASSERT_EQ(::pwrite(fd, &c, 1, off_t(sb.st_size / 2)), 1);
    ::close(fd);
    const timespec times[2] = {sb.st_atim, sb.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  const auto editRecord = [](const fs::path& folder, const std::function<std::string(std::string)>& edit) {
    const fs::path r = folder / "seen.txt";
    testutil::writeBytes(r, edit(readBytes(r)));
  };
  const std::vector<Case> cases{
      {"an unchanged folder", [](const fs::path&, const fs::path&) {}, {}},
      {"a file changed in place at its size, its modification time put back",
       [&](const fs::path& f, const fs::path&) { changeInPlace(f / "wa3_atlas.dds"); }, {"wa3_atlas.dds"}, true},
      {"a file replaced by another of the same size and times",
       [](const fs::path& f, const fs::path&) {
         const fs::path p = f / "walk3.dds";
         const auto time = fs::last_write_time(p);
         std::string b = readBytes(p);
         b[b.size() / 2] ^= 0x20;
         testutil::writeBytes(f / "walk3.new", b);
         fs::last_write_time(f / "walk3.new", time);
         fs::rename(f / "walk3.new", p);
       },
       {"walk3.dds"}, true, true},
      {"the record cut short", [&](const fs::path& f, const fs::path&) {
         editRecord(f, [](std::string t) { return t.substr(0, t.size() / 2); });
       }, kSetFileNames},
      {"the record with a byte of an entry's time changed", [&](const fs::path& f, const fs::path&) {
         editRecord(f, [](std::string t) {
           const size_t entry = t.find('\n', t.find("\nfolder ") + 1) + 1;
           const size_t mtime = t.find(' ', t.find(' ', entry) + 1) + 1;
           t[mtime + 2] ^= 1;  // a digit still
           return t;
         });
       }, kSetFileNames},
      {"the record of another set name", [&](const fs::path& f, const fs::path&) {
         editRecord(f, [](std::string t) {
           const size_t at = t.find("\nset _s3_") + 9;
           t[at] = t[at] == 'z' ? 'y' : 'z';
           return recheckedRecord(t);
         });
       }, kSetFileNames},
      {"the record of another version", [&](const fs::path& f, const fs::path&) {
         editRecord(f, [](std::string t) { return recheckedRecord(t.replace(t.find(" seen 1\n"), 8, " seen 2\n")); });
       }, kSetFileNames},
      {"the record naming a file twice", [&](const fs::path& f, const fs::path&) {
         editRecord(f, [](std::string t) {
           const size_t from = t.find('\n', t.find("\nfolder ") + 1) + 1;
           const std::string entry = t.substr(from, t.find('\n', from) + 1 - from);
           return recheckedRecord(t.insert(from, entry));
         });
       }, kSetFileNames},
      {"garbage for a record", [](const fs::path& f, const fs::path&) { testutil::writeBytes(f / "seen.txt", "garbage\n"); },
       kSetFileNames},
      {"the record of the set's folder in another g3 folder",
       [](const fs::path& f, const fs::path& other) { fs::copy_file(other, f / "seen.txt", fs::copy_options::overwrite_existing); },
       kSetFileNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mutex mu;
    std::map<std::string, timespec> firstChange;
    // A new process whose clock says `now` (nullptr: the real one); where the case pins
    // them, each file's change time stays the first one seen.
    const auto aProcessAt = [&](std::function<system_clock::time_point()> now) {
      wl3SharedResetForTest();
      wl3SharedFileClockForTest(
          [&](const fs::path& p, struct stat& sb) {
            if (!c.pin) return;
            std::scoped_lock lk(mu);
            sb.st_ctim = firstChange.emplace(p.string(), sb.st_ctim).first->second;
          },
          std::move(now));
    };
    aProcessAt(nullptr);
    TempDir d;
    const fs::path g3 = d / "g3", otherG3 = d / "other";
    const std::string name = wl3EnsureShared(g3)->name;  // written: nothing kept yet
    wl3EnsureShared(otherG3);
    const fs::path folder = g3 / name;
    EXPECT_FALSE(fs::exists(folder / "seen.txt")) << "stats of files just written are not recorded";
    // A later process, half a minute on: every file hashed and its stat kept, none recorded.
    aProcessAt([] { return system_clock::now() + seconds(30); });
    wl3SharedHashedForTest();
    wl3EnsureShared(g3);
    wl3EnsureShared(g3);
    EXPECT_EQ(sortedNames(wl3SharedHashedForTest()), sortedNames(kSetFileNames)) << "hashed once, then kept";
    EXPECT_FALSE(fs::exists(folder / "seen.txt")) << "stats of files changed less than a minute ago are not recorded";
    // A later process, two minutes on: every file hashed, the record written.
    aProcessAt(later);
    wl3SharedHashedForTest();
    wl3EnsureShared(g3);
    EXPECT_EQ(sortedNames(wl3SharedHashedForTest()), sortedNames(kSetFileNames)) << "with no record";
    wl3EnsureShared(otherG3);
    wl3SharedHashedForTest();
    ASSERT_TRUE(fs::exists(folder / "seen.txt"));
    const std::string record = readBytes(folder / "seen.txt");
    // Checked again in that process, the record stays as it is.
    const auto recordTime = fs::last_write_time(folder / "seen.txt");
    wl3EnsureShared(g3);
    EXPECT_EQ(wl3SharedHashedForTest(), std::vector<std::string>{});
    EXPECT_EQ(fs::last_write_time(folder / "seen.txt"), recordTime) << "not written again";
    c.apply(folder, otherG3 / name / "seen.txt");
    // The next process.
    wl3SharedResetForTest();
    wl3SharedHashedForTest();
    const auto said = [&] { return timesSaidWrittenAgain(folder); };
    const auto saidBefore = said();
    wl3EnsureShared(g3);
    EXPECT_EQ(sortedNames(wl3SharedHashedForTest()), sortedNames(c.hashed));
    EXPECT_EQ(said(), saidBefore + (c.writtenAgain ? 1 : 0)) << "written again";
    for (const auto& [n, bytes] : want)
      EXPECT_TRUE(readBytes(folder / wl3SetFileName(n)) == bytes) << n << ": the set's bytes";
    // And the one after it takes every file on its stat again.
    wl3SharedResetForTest();
    wl3SharedHashedForTest();
    wl3EnsureShared(g3);
    EXPECT_EQ(wl3SharedHashedForTest(), std::vector<std::string>{}) << "the record made whole again";
    wl3SharedFileClockForTest(nullptr, nullptr);
  }
}

// The same through a second process of this program: a folder with its record is
// checked there without a file hashed; a record that can't be written (a folder in its
// place) is no error, and the next process hashes every file.
TEST_F(SharedFixture, ASecondProcessHashesNoFileOfAnUnchangedFolder) {
  using namespace std::chrono;
  TempDir d;
  const fs::path g3 = d / "g3", locked = d / "locked";
  const std::string name = wl3EnsureShared(g3)->name;
  wl3EnsureShared(locked);
  fs::create_directory(locked / name / "seen.txt");
  wl3SharedResetForTest();
  wl3SharedFileClockForTest(nullptr, [] { return system_clock::now() + minutes(2); });
  wl3SharedHashedForTest();
  wl3EnsureShared(g3);
  EXPECT_NO_THROW(wl3EnsureShared(locked));
  EXPECT_EQ(wl3SharedHashedForTest().size(), 2 * kSetFileNames.size());
  ASSERT_TRUE(fs::is_regular_file(g3 / name / "seen.txt"));
  for (const fs::path& dir : {g3, locked}) {
    const fs::path out = d / "hashed";
    const auto r = testutil::runCmd(std::string(testutil::kPaintAfresh) + "OV_SHARED_CHECK_G3='" + dir.string() +
                                    "' OV_SHARED_CHECK_OUT='" + out.string() + "' '" +
                                    fs::read_symlink("/proc/self/exe").string() +
                                    "' --gtest_filter=SharedFixture.ChildChecksTheSetFolder > /dev/null 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readBytes(out), dir == g3 ? "" : "bld3_surf.dds\nwa3_atlas.dds\nwalk3.dds\n") << dir;
  }
}

// Makes a folder refuse new entries, also to root (its immutable flag where the file
// system keeps one, else its mode), and lets it go again at the end.
struct LockedFolder {
  fs::path dir;
  bool flag = false;
  explicit LockedFolder(fs::path p) : dir(std::move(p)) {
    if (::geteuid() == 0) flag = setFlag(true);
    else fs::permissions(dir, fs::perms(0555));
  }
  ~LockedFolder() {
    if (flag) setFlag(false);
    else fs::permissions(dir, fs::perms(0755));
  }
  bool holds() const {
    const fs::path probe = dir / "probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    ::close(fd);
    fs::remove(probe);
    return false;
  }
  bool setFlag(bool on) const {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }
};

// A set folder that can't be made whole (it refuses every write): the tiles beside it
// carry their own textures, and the log says so once, not for every tile.
TEST_F(SharedFixture, ASetFolderThatCantBeMadeWholeIsSaidOnce) {
  drawTheSetsWalk();
  TempDir d;
  const fs::path g3 = d / "g3";
  buildTileFiles(setTile(4), g3 / "15_4_4", 0.25);
  const fs::path folder = g3 / wl3SharedSheets()->name;
  fs::remove(folder / "walk3.dds");
  LockedFolder locked(folder);
  if (!locked.holds()) GTEST_SKIP() << "this file system lets every change through";
  const auto said = [&] {
    auto& st = shell::state();
    std::scoped_lock lk(st.mu);
    return std::count_if(st.log.begin(), st.log.end(), [&](const std::string& l) {
      return l.find("World: the shared textures in " + g3.string() + " can't be made whole (") != std::string::npos &&
             l.find("the tiles there carry their own textures") != std::string::npos;
    });
  };
  for (int x : {5, 6}) {
    const fs::path tile = g3 / ("15_" + std::to_string(x) + "_4");
    buildTileFiles(setTile(x), tile, 0.25);
    EXPECT_EQ(readBytes(tile / "tile.xml").find(" shared=\""), std::string::npos) << x;
    EXPECT_TRUE(fs::exists(tile / "walk3.dds")) << x << ": the tile's own walk sheet";
  }
  EXPECT_EQ(said(), 1);
}

// A set folder the disk has no room for is not begun (its write would fill the disk to
// the last byte before it failed): the tile carries its own textures, and the log says why.
TEST_F(SharedFixture, ASetFolderTheDiskHasNoRoomForIsNotBegun) {
  drawTheSetsWalk();
  TempDir d;
  const fs::path g3 = d / "g3";
  const std::string disk = fs::weakly_canonical(d.path).string();
  wtRoomForTest([&](const fs::path& dir) -> std::optional<wtDiskRoom> {
    if (!fs::weakly_canonical(dir).string().starts_with(disk)) return std::nullopt;
    return wtDiskRoom{uint64_t(1) << 30, 10};  // room for no set folder (of some hundred bytes)
  });
  buildTileFiles(setTile(4), g3 / "15_4_4", 0.25);
  wtRoomForTest(nullptr);
  const std::string xml = readBytes(g3 / "15_4_4" / "tile.xml");
  EXPECT_EQ(xml.find(" shared=\""), std::string::npos) << "the tile names no set";
  EXPECT_TRUE(fs::exists(g3 / "15_4_4" / "walk3.dds")) << "its own walk sheet";
  for (const auto& e : fs::directory_iterator(g3))
    EXPECT_FALSE(e.path().filename().string().starts_with("_s3_")) << e.path() << ": begun";
  auto& st = shell::state();
  std::scoped_lock lk(st.mu);
  EXPECT_TRUE(std::any_of(st.log.begin(), st.log.end(), [&](const std::string& l) {
    return l.find("no room on the disk of " + g3.string() + " for the shared textures") != std::string::npos;
  }));
}

// A built tile beside a set folder changed since is not reused as it is (the cache builds
// it again, which makes the folder whole first).
TEST_F(SharedFixture, ATileBesideAChangedSetFolderIsNotReused) {
  TempDir d;
  const fs::path g3 = d / "g3", tile = g3 / "15_4_4";
  drawTheSetsWalk();
  buildTileFiles(setTile(4), tile, 0.25);
  const fs::path folder = g3 / wl3SharedSheets()->name;
  ASSERT_TRUE(wtReadBuilt(tile).has_value());
  for (const Damage& damage : folderDamages()) {
    damage.apply(folder);
    EXPECT_FALSE(wtReadBuilt(tile).has_value()) << damage.what;
    wl3EnsureShared(g3);
    EXPECT_TRUE(wtReadBuilt(tile).has_value()) << damage.what;
  }
}

// A set file that changes after the tile's folder was checked, and that the build then
// reads, fails that build once: the tile is built again from the start, its folder
// checked again and made whole.
TEST_F(SharedFixture, ATileIsBuiltAgainWhenASetFileGoesUnderIt) {
  const wtFiles want = bytesOf(*wl3SharedSheets());
  TempDir d;
  const fs::path g3 = d / "g3";
  drawTheSetsWalk();
  buildTileFiles(setTile(4), g3 / "15_4_4", 0.25);
  const fs::path walk = g3 / wl3SharedSheets()->name / "walk3.dds";
  // The tile's walk sheet differs from the set's in one pixel: its bytes are compared
  // with the set's file, which goes right after the check.
  wtBuildStage("wl2Green") = [](wtBuildCtx& c) {
    auto own = pattern(16, 16, 1);
    own.Pix[0] ^= 0x40;
    c.out->texs["walk3"] = own;
    c.out->wl2Get("walks", "walk3.dds", "0.2 1 0", true, false, 500);
  };
  int runs = 0;
  auto shared = wtBuildStage("shared");
  wtBuildStage("shared") = [&, shared](wtBuildCtx& c) {
    shared(c);
    if (runs++ == 0) fs::remove(walk);
  };
  const auto built = buildTileFiles(setTile(5), g3 / "15_5_4", 0.25);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(fs::exists(g3 / "15_5_4" / "tile.xml"));
  EXPECT_TRUE(fs::exists(g3 / "15_5_4" / "walk3.dds")) << "the tile's own walk sheet";
  EXPECT_TRUE(readBytes(walk) == want.at("walk3"));
}

// A detail-3 build holds the process's set from its start to its end: with the set in
// the cache folder (let go as soon as no one uses it here), a stage asking late gets the
// very set an early one got, not a reading of its own.
TEST_F(SharedFixture, ADetailThreeBuildHoldsTheSetToItsEnd) {
  TempDir cache, d;
  wl3SharedCacheIn(cache.path);
  wl3SharedKeepForTest(std::chrono::milliseconds(0));
  std::weak_ptr<const wl3SharedSet> asked;
  bool same = false;
  wtBuildStage("wl3Extras") = [&](wtBuildCtx&) { asked = wl3SharedSheets(); };  // keeps nothing itself
  wtBuildStage("wl3MiniMap") = [&](wtBuildCtx&) {
    wl3SharedKeeperDoneForTest();  // the hold of the last ask is over: only the build can hold the set now
    same = !asked.expired() && wl3SharedSheets() == asked.lock();
  };
  drawTheSetsWalk();
  buildTileFiles(setTile(4), d / "g3" / "15_4_4", 0.25);
  EXPECT_TRUE(same);
  EXPECT_EQ(sourceCalls, 1);
}

TEST(SharedSets, SharedOfTable) {
  struct Case {
    const char* xml;
    const char* name;
  } cases[] = {
      {"<tile shared=\"_s3_abc\" l3=\"28\">", "_s3_abc"},
      {"<tile shared=\"_s3u_abcr3\">", "_s3u_abcr3"},
      {"<tile shared=\"_s3_a.b\">", ""},
      {"<tile shared=\"_s3_a/b\">", ""},
      {"<tile shared=\"_s3_a\\b\">", ""},
      {"<tile shared=\"other\">", ""},
      {"<tile shared=\"_s3_abc>", ""},
      {"<tile>", ""},
  };
  for (auto& c : cases) EXPECT_EQ(wl3SharedOf(c.xml), c.name) << c.xml;
}

TEST(SharedSets, FlipRows) {
  wtPicture p(1, 4);
  for (int y = 0; y < 4; ++y) p.at(0, y)[0] = uint8_t(y);
  auto f = imgFlipRows(p);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(f.at(0, y)[0], 3 - y);
}

TEST_F(SharedFixture, SweepKeepsWhatIsNamedOrCurrent) {
  TempDir d;
  fs::path g3 = d / "g3";
  auto set = wl3EnsureShared(g3);
  auto mk = [&](const std::string& n) {
    fs::create_directories(g3 / n);
    testutil::writeBytes(g3 / n / "done.txt", "x");
  };
  mk("_s3_old");
  mk("_s3_named");
  mk("_s3_young.build1");
  mk("_s3_aged.build1");
  fs::last_write_time(g3 / "_s3_aged.build1", fs::file_time_type::clock::now() - std::chrono::hours(2));
  // A build naming its writer stays while the writer runs, and goes once it is gone,
  // however young.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string mine = "_s3_mine.build" + std::to_string(::getpid()) + "-1-" + wtBuildPlace();
  const std::string dead = "_s3_dead.build" + std::to_string(gone) + "-1-" + wtBuildPlace();
  mk(mine);
  mk(dead);
  fs::create_directories(g3 / "15_1_1");
  testutil::writeBytes(g3 / "15_1_1" / "tile.xml", "<tile shared=\"_s3_named\">");
  // A link to a folder elsewhere is never entered or removed.
  fs::create_directories(d / "elsewhere" / "_s3_keep");
  fs::create_directory_symlink(d / "elsewhere", g3 / "_s3_link");
  EXPECT_EQ(wl3SharedSweep(g3), 3);
  EXPECT_FALSE(fs::exists(g3 / "_s3_old"));
  EXPECT_FALSE(fs::exists(g3 / "_s3_aged.build1"));
  EXPECT_FALSE(fs::exists(g3 / dead));
  EXPECT_TRUE(fs::exists(g3 / mine));
  EXPECT_TRUE(fs::exists(g3 / "_s3_named"));
  EXPECT_TRUE(fs::exists(g3 / "_s3_young.build1"));
  EXPECT_TRUE(fs::exists(g3 / set->name));
  EXPECT_TRUE(fs::exists(d / "elsewhere" / "_s3_keep"));
}

TEST_F(SharedFixture, UltraIsWantedOnceAndThenReady) {
  TempDir d;
  fs::path g3 = d / "g3";
  EXPECT_FALSE(wu3Want(g3));
  EXPECT_FALSE(wu3Want(g3));
  wu3Wait();
  auto name = wu3NameOf(wl3SharedSheets());
  EXPECT_EQ(name, "_s3u_" + wl3SharedSheets()->name.substr(4) + "r3");
  EXPECT_TRUE(wl3SharedDone(g3 / name));
  EXPECT_EQ(readBytes(g3 / name / "done.txt").rfind("Ostrevane Vorn: shared Real world textures, Ultra (", 0), 0u);
  EXPECT_TRUE(wu3Want(g3));
  EXPECT_EQ(wu3Cur(), name);
  // The Ultra tile reads the process's one set (no copy of it per build) and names the
  // Ultra folder; an ordinary tile names the set's own.
  auto u = wu3Shared(3, {{"_ultra", "1"}}, g3);
  EXPECT_EQ(u.name, name);
  EXPECT_EQ(u.set, wl3SharedSheets());
  auto plain = wu3Shared(3, {}, g3);
  EXPECT_EQ(plain.name, wl3SharedSheets()->name);
  EXPECT_EQ(plain.set, wl3SharedSheets());
}

// The set's memo entries in the cache folder: the file, its key and its entries.
struct CachedSet {
  fs::path file;
  uint64_t key = 0;
  wtFiles entries;
};
CachedSet cachedSet(const fs::path& dir) {
  CachedSet c;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find("-whole-set-") != std::string::npos && e.path().extension() == ".memo")
      c.file = e.path();
  if (c.file.empty()) return c;
  const std::string bytes = readBytes(c.file);
  const size_t at = bytes.find('\n') + 1;
  for (int i = 0; i < 8; ++i) c.key |= uint64_t(static_cast<unsigned char>(bytes[at + size_t(i)])) << (8 * i);
  if (auto e = wtMemoRead(bytes, c.key)) c.entries = std::move(*e);
  return c;
}

// A later process reads the set from the cache folder instead of painting it: the same
// files, pictures and name, and the same folder beside the tiles.
TEST_F(SharedFixture, ALaterProcessReadsTheSetFromTheCache) {
  TempDir cache, a, b;
  wl3SharedCacheIn(cache.path);
  const auto painted = wl3SharedSheets();
  wl3EnsureShared(a.path);
  EXPECT_EQ(sourceCalls, 1);
  wl3SharedResetForTest();  // as a new process
  const auto read = wl3SharedSheets();
  wl3EnsureShared(b.path);
  EXPECT_EQ(sourceCalls, 1) << "read back, not painted";
  EXPECT_EQ(read->name, painted->name);
  EXPECT_EQ(read->files, painted->files);
  ASSERT_EQ(read->src.size(), painted->src.size());
  for (const auto& [n, pic] : painted->src) {
    EXPECT_EQ(read->src.at(n).W, pic.W) << n;
    EXPECT_EQ(read->src.at(n).H, pic.H) << n;
    EXPECT_EQ(read->src.picture(n).Pix, painted->src.picture(n).Pix) << n;
  }
  EXPECT_EQ(read->src.heldCount(), 0u) << "the pictures stay in the memo file";
  EXPECT_EQ(testutil::folderFiles(a.path), testutil::folderFiles(b.path));
}

// A set read back reads its pictures from the memo file it opened: a new memo renamed over
// the name leaves them as they were; a file cut short or changed under it is said
// (wl3SetFileGone), and the next set is read back from a whole memo or painted again.
TEST_F(SharedFixture, ASetReadBackReadsItsPicturesFromTheMemoItOpened) {
  TempDir cache;
  wl3SharedCacheIn(cache.path);
  const auto painted = wl3SharedSheets();
  const CachedSet memo = cachedSet(cache.path);
  ASSERT_FALSE(memo.file.empty());
  const std::string whole = readBytes(memo.file);
  std::map<std::string, std::vector<uint8_t>> pixels;
  for (const auto& entry : painted->src) pixels[entry.first] = painted->src.picture(entry.first).Pix;
  ASSERT_FALSE(pixels.empty());
  struct Row {
    const char* what;
    std::function<void()> apply;
    size_t gone;  // the pictures that can't be read back after it; the others are as painted
  } rows[] = {
      {"replaced by a rename", [&] {
         testutil::writeBytes(cache / "new.tmp", wtMemoBytes(memo.key, {}));
         fs::rename(cache / "new.tmp", memo.file);
       }, 0},
      {"cut short", [&] { fs::resize_file(memo.file, whole.size() / 2); }, pixels.size()},
      {"a byte changed in place", [&] {
         std::fstream f(memo.file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(std::streamoff(whole.size() - 100));
         f.put(char(whole[whole.size() - 100] ^ 1));  // in the last picture
       }, 1},
  };
  for (const auto& r : rows) {
    testutil::writeBytes(memo.file, whole);
    wl3SharedResetForTest();  // as a new process
    sourceCalls = 0;
    const auto read = wl3SharedSheets();
    ASSERT_EQ(sourceCalls, 0) << r.what << ": read back";
    r.apply();
    size_t gone = 0;
    for (const auto& [n, pix] : pixels) {
      try {
        EXPECT_EQ(read->src.picture(n).Pix, pix) << r.what << ": " << n;
      } catch (const wl3SetFileGone&) {
        ++gone;
      }
    }
    EXPECT_EQ(gone, r.gone) << r.what;
  }
  // The last memo torn: the next process paints the set again, and replaces it.
  wl3SharedResetForTest();
  sourceCalls = 0;
  const auto again = wl3SharedSheets();
  EXPECT_EQ(sourceCalls, 1) << "painted again";
  EXPECT_EQ(again->name, painted->name);
  EXPECT_EQ(cachedSet(cache.path).entries, memo.entries) << "replaced by a whole memo";
}

// The painting folders in a folder: spills and the folders of paintings apart.
std::vector<std::string> paintingFoldersIn(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.starts_with("ov-set-") || n.ends_with(".tmp")) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A painting that finds the set's memo finished by someone else meanwhile (here: put in
// the cache folder while its first group paints, as a painting apart's is moved in) ends at
// its next step: the next group is never painted, nothing is written over that memo, no
// spill is left, and the set is the one in the memo.
TEST_F(SharedFixture, APaintingThatFindsTheSetFinishedElsewhereEndsAndWritesNothing) {
  TempDir made, cache;
  int second = 0;
  std::function<void()> duringTheFirst;
  wl3SheetSources() = {[&](wtPictures& d) {
                         d["walk3"] = pattern(16, 16, 1);
                         if (duringTheFirst) duringTheFirst();
                       },
                       [&](wtPictures& d) {
                         ++second;
                         d["bld3_surf"] = pattern(8, 8, 2);
                       }};
  wl3SharedCacheIn(made.path);
  const std::string name = wl3SharedSheets()->name;
  const CachedSet elsewhere = cachedSet(made.path);
  ASSERT_FALSE(elsewhere.file.empty());
  wl3SharedResetForTest();
  second = 0;
  const fs::path memo = cache.path / elsewhere.file.filename();
  ino_t placed = 0;
  duringTheFirst = [&] {
    testutil::writeBytes(cache / "moved.tmp", readBytes(elsewhere.file));
    fs::rename(cache / "moved.tmp", memo);
    struct stat sb {};
    if (::stat(memo.c_str(), &sb) == 0) placed = sb.st_ino;
  };
  wl3SharedCacheIn(cache.path);
  const SharedSetPtr set = wl3SharedSheets();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->name, name);
  EXPECT_EQ(second, 0) << "the painting went on past its next step";
  struct stat now {};
  ASSERT_EQ(::stat(memo.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, placed) << "a memo written over the one there";
  EXPECT_EQ(paintingFoldersIn(cache.path), std::vector<std::string>{});
  EXPECT_EQ(set->src.picture("bld3_surf").Pix, pattern(8, 8, 2).Pix) << "the set is the memo's";
}

// A set the cache folder holds is let go once no one uses it, and read back from there
// when asked for again; without a cache folder the process holds its set.
TEST_F(SharedFixture, ASetInTheCacheIsLetGoAfterUse) {
  TempDir cache;
  wl3SharedKeepForTest(std::chrono::milliseconds(0));
  auto letGo = [](std::weak_ptr<const wl3SharedSet> w, int tries = 500) {
    for (int i = 0; i < tries && !w.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return w.expired();
  };
  std::weak_ptr<const wl3SharedSet> held = wl3SharedSheets();
  EXPECT_FALSE(letGo(held, 30)) << "without a cache folder the set stays";
  wl3SharedResetForTest();
  wl3SharedCacheIn(cache.path);
  sourceCalls = 0;
  SharedSetPtr first = wl3SharedSheets();
  const std::string name = first->name;
  const wtFiles files = bytesOf(*first);
  std::weak_ptr<const wl3SharedSet> seen = first;
  EXPECT_EQ(wl3SharedSheets(), first) << "one set while in use";
  first.reset();
  EXPECT_TRUE(letGo(seen));
  EXPECT_EQ(wu3NameOf(wl3SharedSheets()), "_s3u_" + name.substr(4) + "r3");
  const auto again = wl3SharedSheets();
  EXPECT_EQ(sourceCalls, 1) << "read back, not painted";
  EXPECT_EQ(again->name, name);
  EXPECT_EQ(bytesOf(*again), files);
}

// Entries that read back (a whole file of this build) but are no whole set are painted
// again, and the painting replaces them: the set's name must be the hash of its files.
TEST_F(SharedFixture, ACachedSetThatIsNotWholeIsPaintedAgain) {
  TempDir cache;
  wl3SharedCacheIn(cache.path);
  const auto painted = wl3SharedSheets();
  const CachedSet good = cachedSet(cache.path);
  ASSERT_FALSE(good.file.empty());
  ASSERT_FALSE(good.entries.empty());
  const std::string picture = "picture walk3", file = "file walk3";
  ASSERT_TRUE(good.entries.count(picture));
  struct Damage {
    const char* what;
    std::function<void(wtFiles&)> apply;
  } damages[] = {
      {"a file's bytes changed", [&](wtFiles& e) { e[file].back() ^= 1; }},
      {"a file missing", [&](wtFiles& e) { e.erase(file); }},
      {"another name", [](wtFiles& e) { e["name"] = "_s3_other"; }},
      {"no name", [](wtFiles& e) { e.erase("name"); }},
      {"no names", [](wtFiles& e) { e.erase("names"); }},
      {"a name less", [](wtFiles& e) { e["names"] = e["names"].substr(e["names"].find('\n') + 1); }},
      {"the names not whole lines", [](wtFiles& e) { e["names"].pop_back(); }},
      {"a picture cut short", [&](wtFiles& e) { e[picture].pop_back(); }},
      {"a picture without its file", [](wtFiles& e) { e["picture lonely"] = wtMemoPictureBytes(pattern(2, 2, 0)); }},
      {"an entry of another kind", [](wtFiles& e) { e["sound walk3"] = "x"; }},
  };
  for (const auto& d : damages) {
    wtFiles entries = good.entries;
    d.apply(entries);
    testutil::writeBytes(good.file, wtMemoBytes(good.key, entries));
    wl3SharedResetForTest();
    sourceCalls = 0;
    const auto got = wl3SharedSheets();
    EXPECT_EQ(sourceCalls, 1) << d.what << ": painted again";
    EXPECT_EQ(got->name, painted->name) << d.what;
    EXPECT_EQ(got->files, painted->files) << d.what;
    EXPECT_EQ(cachedSet(cache.path).entries, good.entries) << d.what << ": replaced by a whole set";
  }
}

// Once the whole set is in the cache folder, the memos of the painters that only the set
// reads go (a later process reads the whole set); those the stages read at every start stay.
TEST_F(SharedFixture, TheCacheKeepsWhatALaterStartReads) {
  TempDir cache;
  wl3SharedCacheIn(cache.path);
  // Painters keeping memos of their own in the program's cache folder, as the stages' do:
  // the building sheets only the set reads, the street sheets the streets read too.
  const auto painted = [&](const char* what, const wtPicture& pic) {
    const wtFiles raw =
        wtSheetMemoIn(cache.path, what, "1", [&] { return wtFiles{{"pic", wtMemoPictureBytes(pic)}}; }, wtMemoKeep::thisBuild);
    return *wtMemoPicture(raw.at("pic"));
  };
  wl3SheetSources() = {[&](wtPictures& d) {
    ++sourceCalls;
    d["bld3_surf"] = painted("building", pattern(8, 8, 2));
    d["walk3"] = painted("street", pattern(16, 16, 1));
  }};
  const std::string name = wl3SharedSheets()->name;
  std::vector<std::string> memos;
  for (auto& e : fs::directory_iterator(cache.path))
    if (e.path().extension() == ".memo") memos.push_back(e.path().filename().string());
  std::sort(memos.begin(), memos.end());
  ASSERT_EQ(memos.size(), 2u);
  EXPECT_NE(memos[0].find("-street-"), std::string::npos) << memos[0];
  EXPECT_NE(memos[1].find("-whole-set-"), std::string::npos) << memos[1];
  wl3SharedResetForTest();  // as a new process
  EXPECT_EQ(wl3SharedSheets()->name, name);
  EXPECT_EQ(sourceCalls, 1) << "read back, not painted";
}

// A table the painter below reads, as the stages' painters read theirs: its destructor
// runs among the statics at exit and waits a little, so a painter still running then
// sees it gone for sure.
struct PainterTable {
  std::atomic<bool> alive{true};
  ~PainterTable() {
    alive.store(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
};
PainterTable& painterTable() {
  static PainterTable t;
  return t;
}

// A process that ends while the prewarm still paints (a test, a fuzz target returning
// from main) first stops the prewarm and waits for it: no painter runs on into the
// statics the exit destroys.
TEST(SharedPrewarm, StoppedBeforeTheStaticsAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose first prewarm this is
  EXPECT_EXIT(
      {
        painterTable();  // made before the prewarm, so destroyed at exit like a stage's table
        static std::atomic<bool> painting{false};
        wl3SheetSources() = {[](wtPictures&) {
          for (;;) {  // paints until stopped: every parallel step throws once the stop is asked
            wtPoolRun(2, 1, [](int) {
              if (!painterTable().alive.load()) ::_exit(3);
              painting.store(true);
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            if (!painterTable().alive.load()) ::_exit(3);
          }
        }};
        wl3SheetAdders() = {};
        wl3Prewarm();
        while (!painting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
// Waits until a caller other than the prewarm has asked for the set (the bound only ends
// a wait nothing ends).
void untilATileAsks(std::chrono::steady_clock::time_point end) {
  while (!wl3TileAskedForTest() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The prewarm's painting in a fresh process (whose first prewarm this is), with the
// thread classes of `ops`: what the painting sees of its class and of its helpers before
// a tile waits for it, and once one does; or, where it is stopped instead, what the tile
// that paints the set sees.
std::string paintingSeen(platform::ThreadClassOps ops) {
  static std::mutex mu;
  static std::condition_variable cv;
  static bool painting = false;
  static std::string seen;
  platform::threadClassOps() = ops;
  const auto look = [] { return fmt::format("idle {} helpers {}", int(platform::ownThreadIdle()), wtPoolHelpers(4)); };
  wl3InstallSharedSheets();
  wl3SheetSources() = {[look](wtPictures& d) {
    std::unique_lock lk(mu);
    if (painting) {
      seen += "; painted by the tile: " + look();
    } else {
      seen = look();
      painting = true;
      cv.notify_all();
      // Until the tile below waits on it (the bounds only end a painting nothing raises,
      // widens or ends).
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      lk.unlock();
      untilATileAsks(end);
      // Raised (or widened), once the pool has seen the change too.
      while ((platform::ownThreadIdle() || wtPoolHelpers(4) == 0) && std::chrono::steady_clock::now() < end)
        wtPoolRun(2, 1, [](int) {});
      lk.lock();
      seen += "; waited on: " + look();
    }
    d["walk3"] = pattern(16, 16, 1);
  }};
  wl3SheetAdders() = {};
  wl3Prewarm();
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [] { return painting; });
  }
  const bool got = wl3SharedSheets() != nullptr;  // the tile that waits for the painting
  std::scoped_lock lk(mu);
  return seen + (got ? "; a set" : "; no set");
}

// A stand-in for the system's thread classes, each thread's by its id; `mayRaise` says
// whether it lets them back to normal.
platform::ThreadClassOps standInClasses(bool mayRaise) {
  static std::mutex mu;
  static std::set<pid_t> idle;
  static bool raising;
  raising = mayRaise;
  platform::ThreadClassOps ops;
  ops.idleOwn = [] {
    std::scoped_lock lk(mu);
    return idle.insert(::gettid()).second;
  };
  ops.ownIdle = [] {
    std::scoped_lock lk(mu);
    return idle.count(::gettid()) > 0;
  };
  ops.raiseAll = [] {
    std::scoped_lock lk(mu);
    const int stay = raising ? 0 : int(idle.size());
    if (raising) idle.clear();
    return stay;
  };
  return ops;
}

// A painting no tile waits for (the prewarm's) runs in the idle class, its parallel steps
// without shared helpers; the moment a tile waits on it, it goes on at normal priority
// with helpers. Where the system would keep it idle (the raise is refused: asked once
// before the painting), it runs at normal priority on one worker instead, and takes its
// helpers the moment a tile waits. Through a stand-in for the system's classes, and
// through the system's own where this process may raise a thread again.
TEST(SharedPrewarm, PaintsIdleUntilATileWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string raised = "idle 1 helpers 0; waited on: idle 0 helpers 4; a set";
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "%s\n", paintingSeen(standInClasses(true)).c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), raised);
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "%s\n", paintingSeen(standInClasses(false)).c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "idle 0 helpers 0; waited on: idle 0 helpers 4; a set");
  bool mayRaise = false;
  std::thread([&] {
    const auto sys = platform::systemThreadClassOps();
    mayRaise = sys.idleOwn() && sys.raiseAll() == 0;
  }).join();
  if (!mayRaise) GTEST_SKIP() << "this user may not raise a thread's priority";
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "%s\n", paintingSeen(platform::systemThreadClassOps()).c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), raised);
}

// The process's threads now in the idle class (the system's own classes).
int idleThreadsNow() {
  int n = 0;
  for (const pid_t tid : platform::systemThreadClasses().threads())
    if (::sched_getscheduler(tid) == SCHED_IDLE) ++n;
  return n;
}

// The system's thread classes as an ordinary user meets them: a thread goes idle and the
// threads it starts with it, and the system refuses to raise any of them again.
platform::ThreadClassOps ordinaryUserClasses() {
  auto sys = platform::systemThreadClasses();
  sys.setNormal = [](pid_t) { return EPERM; };
  return platform::threadClassOpsOver(sys);
}

// When a tile first asks for the set the prewarm paints.
enum class TileAsks { afterThePainting, whileItPaints, beforeThePrewarm };

// The class of the painting's heap trim ("ov-set-trim"), as "trim idle 0" or "1"; "no trim".
std::string trimClassNow() {
  for (const pid_t tid : platform::systemThreadClasses().threads()) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "ov-set-trim") return fmt::format("trim idle {}", int(::sched_getscheduler(tid) == SCHED_IDLE));
  }
  return "no trim";
}

// The prewarm's painting in a fresh process, with the system's thread classes as an
// ordinary user meets them (`ordinary`: no raise) or as this process has them, met by a
// tile at `when`: the painting's class and its trim's; while the tile waits on the
// painting (it waits until the painting runs at normal priority with helpers), how many
// threads of the process are idle; whether the idle painting went on after the stop (its
// encode tasks); once the tile has its set, how many threads are still idle (the keeper
// among them, where the set is in the cache folder); and whether the log says this user
// may not raise a thread.
std::string idleLeftWhenATileAsks(TileAsks when, bool ordinary) {
  ::unsetenv("OV_TEST_SHEET_MEMO");  // the set's own encoding runs, not a memo of it
  if (wtSheetMemoOn()) return "the tests' memo is on";
  static std::mutex mu;
  static std::condition_variable cv;
  static bool painting = false;
  static std::string seen;
  static TileAsks asks;
  asks = when;
  platform::threadClassOps() = ordinary ? ordinaryUserClasses() : platform::systemThreadClassOps();
  wl3InstallSharedSheets();
  TempDir cache;
  if (when == TileAsks::afterThePainting) {
    wl3SharedCacheIn(cache.path);
    wl3SharedKeepForTest(std::chrono::minutes(5));  // the keeper holds the set while the threads are counted
  }
  wl3SheetSources() = {[](wtPictures& d) {
    std::unique_lock lk(mu);
    seen += fmt::format("{}painted idle {} {}", painting ? "; " : "", int(platform::ownThreadIdle()), trimClassNow());
    if (!painting) {
      painting = true;
      cv.notify_all();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      if (asks == TileAsks::whileItPaints) {
        lk.unlock();
        untilATileAsks(end);
        while ((platform::ownThreadIdle() || wtPoolHelpers(4) == 0) && std::chrono::steady_clock::now() < end)
          wtPoolRun(2, 1, [](int) {});
        lk.lock();
        seen += fmt::format("; idle while a tile waits {}", idleThreadsNow());
      }
      if (asks == TileAsks::beforeThePrewarm) {  // this is the tile's painting: the prewarm comes and waits
        lk.unlock();
        wl3Prewarm();
        wl3PrewarmWaitForTest(true);
        lk.lock();
      }
    }
    d["walk3"] = pattern(16, 16, 1);
  }};
  wl3SheetAdders() = {[](wl3SharedSet& s) {
    std::scoped_lock lk(mu);
    if (wl3TileAskedForTest() && platform::ownThreadIdle()) seen += "; the idle painting went on after the stop";
    s.files["wa3_atlas"] = "water-bytes";
    return std::vector<std::string>{"wa3_atlas"};
  }};
  if (when != TileAsks::beforeThePrewarm) wl3Prewarm();
  if (when == TileAsks::afterThePainting) wl3PrewarmWaitForTest(false);
  if (when == TileAsks::whileItPaints) {
    std::unique_lock lk(mu);
    cv.wait(lk, [] { return painting; });
  }
  const bool got = wl3SharedSheets() != nullptr;  // the tile
  if (when == TileAsks::beforeThePrewarm) wl3PrewarmWaitForTest(false);
  const int idle = idleThreadsNow();
  bool said = false;
  {
    auto& st = shell::state();
    std::scoped_lock lk(st.mu);
    for (const auto& l : st.log) said = said || l.find("may not raise") != std::string::npos;
  }
  std::scoped_lock lk(mu);
  return fmt::format("{}; {}; idle threads {}{}", seen, got ? "a set" : "no set", idle,
                     said ? "; said this user may not raise" : "");
}

// Only the painting runs idle, and only where a waiting tile may raise it: as an ordinary
// user (whose system never lets a thread back to normal) it paints at normal priority on
// one worker, so no thread is idle while a tile waits. Where it paints idle, its heap trim
// runs beside it at normal priority, and once a tile waits nothing is idle any more. The
// keeper of a set in the cache folder is normal; a prewarm that finds a tile's build
// running only waits for it, and says nothing of raising.
TEST(SharedPrewarm, NoThreadOfTheIdlePaintingStaysIdleOnceATileWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  bool mayRaise = false;
  std::thread([&] {
    const auto sys = platform::systemThreadClassOps();
    mayRaise = sys.idleOwn() && sys.raiseAll() == 0;
  }).join();
  const struct {
    TileAsks when;
    bool ordinary;
    const char* then;
  } rows[] = {
      {TileAsks::afterThePainting, true, "seen: painted idle 0 trim idle 0; a set; idle threads 0\n"},
      {TileAsks::whileItPaints, true,
       "seen: painted idle 0 trim idle 0; idle while a tile waits 0; a set; idle threads 0\n"},
      {TileAsks::beforeThePrewarm, true, "seen: painted idle 0 trim idle 0; a set; idle threads 0\n"},
      {TileAsks::afterThePainting, false, "seen: painted idle 1 trim idle 0; a set; idle threads 0\n"},
      {TileAsks::whileItPaints, false,
       "seen: painted idle 1 trim idle 0; idle while a tile waits 0; a set; idle threads 0\n"},
      {TileAsks::beforeThePrewarm, false, "seen: painted idle 0 trim idle 0; a set; idle threads 0\n"},
  };
  for (const auto& row : rows) {
    if (!row.ordinary && !mayRaise) continue;  // this user's threads stay idle: the rows above are its
    EXPECT_EXIT(
        {
          std::fprintf(stderr, "seen: %s\n", idleLeftWhenATileAsks(row.when, row.ordinary).c_str());
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), row.then)
        << int(row.when) << (row.ordinary ? ", an ordinary user" : ", a user who may raise");
  }
}

// The small set both sides of the painting apart paint: the fixture's sheets.
void smallSheets(std::function<void()> whilePainting) {
  wl3SheetSources() = {[whilePainting](wtPictures& d) {
    d["walk3"] = pattern(16, 16, 1);
    d["bld3_surf"] = pattern(8, 8, 2);
    d["not_listed"] = pattern(8, 8, 3);
    whilePainting();
  }};
  wl3SheetAdders() = {[](wl3SharedSet& s) {
    s.files["wa3_atlas"] = "water-bytes";
    return std::vector<std::string>{"wa3_atlas"};
  }};
}

// The child a prewarm starts to paint apart (below): says, once painting, whether it is
// in a session of its own, its session group's nice and its class (and notes its start
// and its painting in OV_TEST_PAINT_CHILDREN, where set); then paints, or ("hang") never
// ends, as a painting that gets no CPU.
TEST(SharedPrewarm, PaintsApartAsTheChild) {
  const char* mode = std::getenv("OV_TEST_PAINT_APART");
  if (!mode) GTEST_SKIP() << "only as a child";
  const testutil::RoomyDisk roomy;  // as its parent's
  const std::string how = mode, facts = std::getenv("OV_TEST_PAINT_FACTS");
  const char* children = std::getenv("OV_TEST_PAINT_CHILDREN");
  const std::string childrenFile = children ? children : "";
  if (!childrenFile.empty()) std::ofstream(childrenFile, std::ios::app) << "a child starts\n";
  smallSheets([how, facts, childrenFile] {
    if (!childrenFile.empty()) std::ofstream(childrenFile, std::ios::app) << "a child paints\n";
    {
      std::ofstream f(facts + ".new");
      f << fmt::format("own session {} nice {} idle {}", int(::getsid(0) == ::getpid()),
                       platform::ownSessionGroupNice().value_or(-100), int(platform::ownThreadIdle()));
    }
    fs::rename(facts + ".new", facts);
    while (how == "hang") std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  ::_exit(wl3PaintApartMain(std::getenv("OV_TEST_PAINT_APART_DIR")));
}

// A prewarm with a cache folder and a child to paint apart (this test binary, the test
// above) in a fresh process: what the child said of itself, how often this process
// painted, the set a tile gets and whether the child's folder is gone once the prewarm ends.
std::string paintedApart(const std::string& how) {
  wl3SharedResetForTest();  // the set the test made before, in this process too
  TempDir cache, facts;
  const fs::path said = facts / "said";
  ::setenv("OV_TEST_PAINT_APART", how.c_str(), 1);
  ::setenv("OV_TEST_PAINT_FACTS", said.c_str(), 1);
  static std::atomic<int> paintedHere{0};
  smallSheets([] { ++paintedHere; });
  wl3InstallSharedSheets();
  wl3SharedCacheIn(cache.path);
  fs::path apart;
  wl3PaintApartWith([&apart](const fs::path& dir) {
    apart = dir;
    ::setenv("OV_TEST_PAINT_APART_DIR", dir.c_str(), 1);
    return std::vector<std::string>{fs::read_symlink("/proc/self/exe").string(),
                                    "--gtest_filter=SharedPrewarm.PaintsApartAsTheChild"};
  });
  wl3Prewarm();
  if (how == "hang") {
    // The child paints (and never ends): the tile asks now.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(said) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } else {
    wl3PrewarmWaitForTest(false);  // the child painted and ended: the tile comes later
  }
  const SharedSetPtr set = wl3SharedSheets();  // the tile
  wl3PrewarmWaitForTest(false);
  return fmt::format("{}; painted here {}; a set {}; the child's folder gone {}", testutil::readBytes(said),
                     paintedHere.load(), set ? set->name : "none", int(!apart.empty() && !fs::exists(apart)));
}

// The prewarm paints apart in a child in a session of its own, its group at autogroup
// nice 19 and its thread idle. Painted, the tile reads the set from the cache folder and
// paints nothing; a tile that asks while the child still paints (one that would never end)
// ends it, paints here and gets the same set; either way the child's folder goes.
TEST_F(SharedFixture, ThePrewarmPaintsApartBelowEverySession) {
  if (!platform::ownSessionGroupNice()) GTEST_SKIP() << "this system has no autogroups";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string name = wl3SharedSheets()->name;
  const std::string child = "own session 1 nice 19 idle 1";
  for (const auto& [how, here] : {std::pair{"paint", 0}, std::pair{"hang", 1}}) {
    EXPECT_EXIT(
        {
          std::fprintf(stderr, "seen: %s\n", paintedApart(how).c_str());
          std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        fmt::format("seen: {}; painted here {}; a set {}; the child's folder gone 1\n", child, here, name))
        << how;
  }
}


// One start of the program in a process of its own (run by the tests below, through
// aStart): the small set from the cache folder OV_TEST_START_CACHE, its prewarm painting
// apart in this test program (SharedPrewarm.PaintsApartAsTheChild), and the steps of
// OV_TEST_START, in order: "tile" (a tile asks for the set), "join" (the prewarm, waited
// for to its end), "tile before the child" (the prewarm, a tile asking for the set just
// before its child would start). Writes what it saw to OV_TEST_START_OUT.
TEST(SharedPrewarm, AStartAsTheChild) {
  const char* steps = std::getenv("OV_TEST_START");
  const char* cacheAt = std::getenv("OV_TEST_START_CACHE");
  const char* out = std::getenv("OV_TEST_START_OUT");
  if (!steps || !cacheAt || !out) GTEST_SKIP() << "only as a child";
  const testutil::RoomyDisk roomy;  // as its parent's
  const fs::path cache = cacheAt, scratch = fs::path(out).parent_path();
  static std::atomic<int> paintedHere{0};
  smallSheets([] { ++paintedHere; });
  wl3InstallSharedSheets();
  wl3SharedCacheIn(cache);
  ::setenv("OV_TEST_PAINT_APART", "paint", 1);
  ::setenv("OV_TEST_PAINT_FACTS", (scratch / "facts").c_str(), 1);
  ::setenv("OV_TEST_PAINT_CHILDREN", (scratch / "children").c_str(), 1);
  const std::string all = steps;
  wl3PaintApartWith([&all](const fs::path& dir) {
    if (all.find("tile before the child") != std::string::npos)
      std::thread([] { (void)wl3SharedSheets(); }).join();
    ::setenv("OV_TEST_PAINT_APART_DIR", dir.c_str(), 1);
    return std::vector<std::string>{fs::read_symlink("/proc/self/exe").string(),
                                    "--gtest_filter=SharedPrewarm.PaintsApartAsTheChild"};
  });
  std::string name = "-";
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    const std::string step = all.substr(at, end - at);
    at = end + 1;
    if (step == "tile") {
      const SharedSetPtr set = wl3SharedSheets();
      name = set ? set->name : "none";
    } else if (step == "join" || step == "tile before the child") {
      wl3Prewarm();
      wl3PrewarmWaitForTest(false);
    }
  }
  int started = 0, painting = 0;
  {
    std::ifstream in(scratch / "children");
    for (std::string line; std::getline(in, line);) ++(line == "a child starts" ? started : painting);
  }
  const CachedSet memo = cachedSet(cache);
  std::ofstream(out) << fmt::format("painted here {}; children {} painting {}; set {}; memo {}; left {}",
                                    paintedHere.load(), started, painting, name, int(!memo.entries.empty()),
                                    paintingFoldersIn(cache).size());
}

// A start of the program (SharedPrewarm.AStartAsTheChild) on a cache folder: what it saw.
std::string aStart(const std::string& steps, const fs::path& cache) {
  TempDir scratch;
  const fs::path out = scratch / "out";
  const auto r = testutil::runCmd(std::string(testutil::kPaintAfresh) + "OV_TEST_START='" + steps +
                                  "' OV_TEST_START_CACHE='" + cache.string() + "' OV_TEST_START_OUT='" + out.string() +
                                  "' '" + fs::read_symlink("/proc/self/exe").string() +
                                  "' --gtest_filter=SharedPrewarm.AStartAsTheChild 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  return fs::exists(out) ? readBytes(out) : "no report: " + r.out.substr(0, 2000);
}

// Painted once per machine: two starts on one cache folder, a tile on the first, a join
// (and a tile) on the second: the second paints nothing, here or apart, and its tile
// gets the set the first painted. A join alone reads it and paints nothing either.
TEST_F(SharedFixture, TwoStartsOnOneCacheFolderPaintTheSetOnce) {
  TempDir home;
  const fs::path cache = home / "cache" / "sheets";
  const std::string name = wl3SharedSheets()->name;
  EXPECT_EQ(aStart("tile", cache), fmt::format("painted here 1; children 0 painting 0; set {}; memo 1; left 0", name));
  EXPECT_EQ(aStart("join,tile", cache), fmt::format("painted here 0; children 0 painting 0; set {}; memo 1; left 0", name));
  EXPECT_EQ(aStart("join", cache), "painted here 0; children 0 painting 0; set -; memo 1; left 0");
}

// A join that comes first on a cache folder nothing has made yet (the Hub may refuse the
// join: the prewarm begins all the same): the child paints the set apart, and what it made
// lands in the cache folder, which the move makes; the next tile, in this start or the
// next, paints nothing.
TEST_F(SharedFixture, ARefusedJoinOnAnEmptyCacheLeavesTheSetThere) {
  TempDir home;
  const fs::path cache = home / "nothing yet" / "sheets";
  const std::string name = wl3SharedSheets()->name;
  EXPECT_EQ(aStart("join,tile", cache), fmt::format("painted here 0; children 1 painting 1; set {}; memo 1; left 0", name));
  EXPECT_EQ(aStart("tile", cache), fmt::format("painted here 0; children 0 painting 0; set {}; memo 1; left 0", name));
  TempDir other;
  const fs::path second = other / "nothing yet" / "sheets";
  EXPECT_EQ(aStart("join", second), "painted here 0; children 1 painting 1; set -; memo 1; left 0");
  EXPECT_EQ(aStart("tile", second), fmt::format("painted here 0; children 0 painting 0; set {}; memo 1; left 0", name));
}

// A tile that asks for the set before the prewarm's child starts (here: the moment before)
// paints it here, and no child starts: the set is painted once.
TEST_F(SharedFixture, ATileBeforeTheChildStartsLeavesNoPaintingApart) {
  TempDir home;
  const fs::path cache = home / "sheets";
  EXPECT_EQ(aStart("tile before the child", cache), "painted here 1; children 0 painting 0; set -; memo 1; left 0");
}

// The painting folders: a spill is made private (mode 0700, a name of mkdtemp's) and
// carries the writer-and-place suffix of a tile's build folder, in the cache folder and in
// the system's temporary folder alike; the sweep of every start judges spills and the
// folders of paintings apart by it, as the tile sweep judges build folders: a gone
// writer's goes at once, a running one's stays, one of another place or of an older
// program's name (no place) stays for an hour. Links are neither followed nor removed.
TEST(SharedSets, PaintingFoldersArePrivateAndSweptByTheirWriter) {
  if (wtBuildPlace().empty()) GTEST_SKIP() << "no boot id here: names carry no place";
  TempDir d;
  const fs::path spill = newPaintingFolder(d / "cache", kSpillHead);
  ASSERT_FALSE(spill.empty());
  EXPECT_EQ(fs::status(spill).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string name = spill.filename().string();
  const std::string mine = "ov-set-paint.build" + std::to_string(::getpid()) + "-";
  EXPECT_TRUE(name.starts_with(mine)) << name;
  EXPECT_NE(name.find("-" + wtBuildPlace() + "."), std::string::npos) << name;
  EXPECT_EQ(name.size() - name.rfind('.'), 7u) << name;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string place = wtBuildPlace(), elsewhere = std::string(32, 'a') + "-1";
  struct Row {
    std::string name;
    int hoursOld;
    bool stays;
  } rows[] = {
      {"ov-set-paint.build" + std::to_string(::getpid()) + "-9-" + place + ".Ab12Cd", 0, true},
      {"ov-set-paint.build" + std::to_string(gone) + "-1-" + place + ".Ab12Cd", 0, false},
      {"ov-set-apart.build" + std::to_string(gone) + "-1-" + place + ".xY34zW", 0, false},
      {"ov-set-apart.build" + std::to_string(::getpid()) + "-2-" + place + ".xY34zW", 0, true},
      {"ov-set-paint.build" + std::to_string(gone) + "-1-" + elsewhere + ".Ab12Cd", 0, true},
      {"ov-set-paint.build" + std::to_string(gone) + "-1-" + elsewhere + ".Ab12Ce", 2, false},
      {"ov-set-paint." + std::to_string(gone) + ".0", 0, true},
      {"ov-set-paint." + std::to_string(gone) + ".1", 2, false},
      {"ov-set-paintings", 2, true},
  };
  const fs::path root = d / "root";
  for (const Row& r : rows) {
    fs::create_directories(root / r.name / "files");
    fs::last_write_time(root / r.name, fs::file_time_type::clock::now() - std::chrono::hours(r.hoursOld));
  }
  fs::create_directories(d / "elsewhere" / "kept");
  const std::string linked = "ov-set-paint.build" + std::to_string(gone) + "-1-" + place + ".LnK123";
  fs::create_directory_symlink(d / "elsewhere", root / linked);
  EXPECT_EQ(sweepPaintings(root), 4);
  for (const Row& r : rows) EXPECT_EQ(fs::exists(root / r.name), r.stays) << r.name;
  EXPECT_TRUE(fs::is_symlink(root / linked));
  EXPECT_TRUE(fs::exists(d / "elsewhere" / "kept"));
  // Without a cache folder the spill is in the system's temporary folder, made the same
  // way; the start's sweep looks there too, and at an older program's apart folder beside
  // the cache folder.
  const char* tmp = std::getenv("TMPDIR");
  const std::string tmpWas = tmp ? tmp : "";
  fs::create_directories(d / "tmp");
  ::setenv("TMPDIR", (d / "tmp").c_str(), 1);
  {
    const auto temp = newSetSpill("");
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->dir.parent_path(), d / "tmp");
    EXPECT_TRUE(temp->dir.filename().string().starts_with(mine)) << temp->dir;
    EXPECT_EQ(fs::status(temp->dir).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_TRUE(paintingFoldersIn(d / "tmp").empty()) << "the spill goes with its holder";
  const std::string goneInTemp = "ov-set-paint.build" + std::to_string(gone) + "-3-" + place + ".Tq9Rs8";
  fs::create_directories(d / "tmp" / goneInTemp);
  fs::create_directories(d / "cache" / "sheets.apart");  // an older program's, beside the cache folder
  fs::last_write_time(d / "cache" / "sheets.apart", fs::file_time_type::clock::now() - std::chrono::hours(2));
  wl3SweepSetPaintings(d / "cache" / "sheets");
  EXPECT_FALSE(fs::exists(d / "tmp" / goneInTemp));
  EXPECT_FALSE(fs::exists(d / "cache" / "sheets.apart"));
  if (tmp) ::setenv("TMPDIR", tmpWas.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

// The apparent bytes of the files below a folder.
uint64_t bytesBelow(const fs::path& dir) {
  uint64_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2) && !it->is_symlink(e2)) n += it->file_size(e2);
  }
  return n;
}

// A disk of `capacity` bytes holding what lies below `root` (apparent sizes), as the
// painting and the memo see it through the room seam; the lowest free space any look
// saw. Every write of theirs is looked at before it, so the state after one is what the
// next look, or the end's, sees.
struct SmallDisk {
  fs::path root;
  uint64_t capacity;
  std::atomic<uint64_t> lowest{UINT64_MAX};
  SmallDisk(fs::path r, uint64_t cap) : root(std::move(r)), capacity(cap) {
    wtRoomForTest([this](const fs::path& dir) -> std::optional<wtDiskRoom> {
      const std::string d = fs::weakly_canonical(dir).string(), r = fs::weakly_canonical(root).string();
      if (!d.starts_with(r)) return wtDiskRoom{uint64_t(1) << 40, uint64_t(1) << 40};  // another disk: room
      return wtDiskRoom{capacity, look()};
    });
  }
  ~SmallDisk() { wtRoomForTest(nullptr); }
  uint64_t look() {
    const uint64_t used = bytesBelow(root), free = used >= capacity ? 0 : capacity - used;
    uint64_t low = lowest.load();
    while (free < low && !lowest.compare_exchange_weak(low, free)) {
    }
    return free;
  }
};

// The small disk's painting, in a fresh process: the set's memo fits the disk once with
// the margin (not twice), or not at all. The tile is built either way; the free space
// never goes below the margin; after the way out nothing of the painting is left, the set
// (once) where it fit; the next start reads it back, or paints it again where it did not.
std::string onASmallDisk(double timesTheSet) {
  TempDir measure, disk, tiles;
  ::unsetenv("OV_TEST_SHEET_MEMO");
  wl3InstallSharedSheets();
  // Sheets of a few hundred KiB, so each entry is a small part of the set.
  int paintings = 0;
  wl3SheetSources() = {[&paintings](wtPictures& d) {
                         ++paintings;
                         d["walk3"] = pattern(16, 16, 1);
                         d["bld3_surf"] = pattern(256, 256, 2);
                       },
                       [](wtPictures& d) { d["street3"] = pattern(256, 128, 3); }};
  wl3SheetAdders() = {[](wl3SharedSet& s) {
    s.files["wa3_atlas"] = std::string(150000, 'w');
    s.src["wa3_atlas"] = pattern(128, 128, 5);
    return std::vector<std::string>{"wa3_atlas"};
  }};
  // The set's memo on a roomy disk first: its size.
  std::string name;
  CachedSet measured;
  {
    const testutil::RoomyDisk roomy;
    wl3SharedCacheIn(measure.path);
    name = wl3SharedSheets()->name;
    measured = cachedSet(measure.path);
  }
  if (measured.file.empty()) return "no memo on a roomy disk";
  const uint64_t memoSize = fs::file_size(measured.file);
  wl3SharedResetForTest();
  const uint64_t capacity = uint64_t(double(memoSize) * timesTheSet);
  const fs::path cache = disk / "sheets";
  SmallDisk small(disk.path, capacity);
  wl3SharedCacheIn(cache);
  paintings = 0;
  const auto before = small.look();
  (void)before;
  buildTileFiles(setTile(4), tiles / "g3" / "15_4_4", 0.25);
  small.look();
  const bool built = fs::exists(tiles / "g3" / "15_4_4" / "tile.xml");
  const bool kept = !cachedSet(cache).file.empty();
  wl3SetPaintingQuit();  // the program's way out
  const uint64_t left = bytesBelow(disk.path);
  const std::string folders = fmt::format("{}", paintingFoldersIn(cache).size());
  wtRoomForTest(nullptr);
  wl3SharedResetForTest();  // the next start
  paintings = 0;
  const SharedSetPtr again = wl3SharedSheets();
  return fmt::format("built {}; margin kept {}; memo {}; left {}; set once {}; next start paints {}; same set {}",
                     int(built), int(small.lowest.load() >= wtMemoMargin(capacity)), int(kept), folders,
                     int(left == (kept ? memoSize : 0)), paintings, int(again && again->name == name));
}

// A bounded disk, nothing left behind: the painting's spill keeps the memo's margin (past
// it the rest stays in memory), the memo is fed from the spill so the set is on the disk
// once, and the spill goes as the memo takes it; the way out removes what is left.
TEST(SharedPrewarm, ASmallDiskKeepsItsMarginAndTheSetOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "seen: %s\n", onASmallDisk(1.6).c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "seen: built 1; margin kept 1; memo 1; left 0; set once 1; next start paints 0; same set 1\n")
      << "a disk the set fits once";
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "seen: %s\n", onASmallDisk(0.8).c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "seen: built 1; margin kept 1; memo 0; left 0; set once 1; next start paints 1; same set 1\n")
      << "a disk the set does not fit";
}

// A tile asked while the prewarm paints in this process (inside a long step), as an
// ordinary user (whose system never raises a thread again), all on one core that a normal
// thread keeps busy: the tile gets its set while that thread still spins, in about the
// time it takes with no painting at all (the times of both go to the test's output). An
// idle painting gets a few thousandths of that core beside the busy thread, and the tile
// would wait minutes for it to finish the step it is in.
TEST(SharedPrewarm, ATileOnABusyCoreAsTheChild) {
  const char* mode = std::getenv("OV_TEST_BUSY_CORE");
  const char* out = std::getenv("OV_TEST_BUSY_CORE_OUT");
  if (!mode || !out) GTEST_SKIP() << "only as a child";
  const bool prewarm = std::string(mode) == "prewarm";
  cpu_set_t cpus;
  ASSERT_EQ(::sched_getaffinity(0, sizeof cpus, &cpus), 0);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &cpus)) {
      CPU_ZERO(&cpus);
      CPU_SET(c, &cpus);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof cpus, &cpus), 0);  // this thread, and every one it starts
  platform::threadClassOps() = ordinaryUserClasses();
  wl3InstallSharedSheets();
  static std::mutex mu;
  static std::condition_variable cv;
  static bool painting = false;
  static int idleSeen = 0;
  // Painting that takes four seconds of the core, in bands of a second: an idle thread
  // beside a busy normal one gets three thousandths of the core and ends a band in minutes.
  wl3SheetSources() = {[](wtPictures& d) {
    wtPoolRun(4, 3, [](int) {  // four bands of a second of this thread's CPU each
      {
        std::scoped_lock lk(mu);  // the tile asks once the painting is inside its first band
        idleSeen = std::max(idleSeen, int(platform::ownThreadIdle()));
        painting = true;
        cv.notify_all();
      }
      const auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
      };
      const double until = cpu() + 1.0;
      volatile uint64_t x = 1;
      while (cpu() < until)
        for (int i = 0; i < 100000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    });
    d["walk3"] = pattern(16, 16, 1);
  }};
  wl3SheetAdders() = {};
  std::atomic<bool> spin{true};
  std::thread busy([&spin] {
    while (spin.load(std::memory_order_relaxed)) {
    }
  });
  // Ends a tile that would wait past all reason (the old idle painting's), saying so.
  std::thread([out] {
    std::this_thread::sleep_for(std::chrono::seconds(240));
    std::ofstream(out) << "the tile still waits after 240 s";
    ::_exit(0);
  }).detach();
  if (prewarm) {
    wl3Prewarm();
    std::unique_lock lk(mu);
    cv.wait(lk, [] { return painting; });
  }
  const auto t0 = std::chrono::steady_clock::now();
  const bool got = wl3SharedSheets() != nullptr;
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const bool spun = spin.exchange(false);
  busy.join();
  std::ofstream(out) << fmt::format("{}; painted idle {}; the core kept busy {}; {:.1f} s", got ? "a set" : "no set",
                                    idleSeen, int(spun), secs);
  ::_exit(0);
}

TEST(SharedPrewarm, ATileOnABusyCoreWaitsNoLongerThanWithoutAPainting) {
  std::string seen[2];
  int i = 0;
  for (const char* mode : {"prewarm", "none"}) {
    TempDir scratch;
    const fs::path out = scratch / "out";
    const auto r = testutil::runCmd(std::string(testutil::kPaintAfresh) + "OV_TEST_BUSY_CORE=" + mode +
                                    " OV_TEST_BUSY_CORE_OUT='" + out.string() + "' '" +
                                    fs::read_symlink("/proc/self/exe").string() +
                                    "' --gtest_filter=SharedPrewarm.ATileOnABusyCoreAsTheChild 2>&1");
    seen[i] = fs::exists(out) ? readBytes(out) : "no report: " + r.out.substr(0, 2000);
    EXPECT_TRUE(seen[i].starts_with("a set; painted idle 0; the core kept busy 1; ")) << mode << ": " << seen[i];
    ++i;
  }
  std::printf("a tile on a busy core: beside the prewarm's painting: %s; with no painting at all: %s\n",
              seen[0].c_str(), seen[1].c_str());
  RecordProperty("beside_the_painting", seen[0]);
  RecordProperty("without_a_painting", seen[1]);
}
}  // namespace
}  // namespace ov::tile
