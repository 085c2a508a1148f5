#include "world/tile/kit/sheet_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "base/fnv.h"
#include "shell/state.h"
#include "world/tile/kit/disk_room_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using testutil::RoomyDisk;
using testutil::TempDir;

constexpr uint64_t kKey = 0x0123456789abcdefull;

// The bytes with the closing sum made again over what now comes before it.
std::string resealed(std::string s) {
  const uint64_t sum = wtMemoSum(std::string_view(s).substr(0, s.size() - 8));
  for (int i = 0; i < 8; ++i) s[s.size() - 8 + size_t(i)] = char((sum >> (8 * i)) & 0xff);
  return s;
}

TEST(SheetMemoFile, RoundTripsAndRefusesWhatTheWriterNeverWrites) {
  const wtFiles some{{"a", ""}, {"m3_walk", std::string("\0\1\2dds", 6)}, {"z_n", std::string(3000, 'x')}};
  for (const wtFiles& files : {wtFiles{}, some}) {
    auto back = wtMemoRead(wtMemoBytes(kKey, files), kKey);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, files);
  }
  const std::string good = wtMemoBytes(kKey, some);
  const size_t countAt = good.find('\n') + 1 + 8;
  std::string otherHead = good;
  otherHead[0] = 'X';
  // Two one-letter names, each with a one-byte file, with the names given.
  auto twoNames = [&](char first, char second) {
    std::string s = wtMemoBytes(kKey, {{"a", "1"}, {"b", "2"}});
    const size_t at = countAt + 8 + 8;
    s[at] = first;
    s[at + 1 + 8 + 1 + 8] = second;
    return resealed(s);
  };
  ASSERT_TRUE(wtMemoRead(twoNames('a', 'b'), kKey));
  const std::string hugeCount = [&] {
    std::string s = good;
    s[countAt + 7] = '\x7f';
    return resealed(s);
  }();
  const std::string hugeLength = [&] {
    std::string s = good;
    s[countAt + 8 + 7] = '\x7f';  // the first name's length
    return resealed(s);
  }();
  std::string changedByte = good;
  changedByte[good.size() - 20] ^= 1;  // inside the last file, the sum left as it was
  std::string changedSum = good;
  changedSum.back() ^= 1;
  struct Bad {
    const char* why;
    std::string bytes;
  } bad[] = {{"empty", ""},
             {"another header", otherHead},
             {"cut short", good.substr(0, good.size() - 1)},
             {"cut before the sum", good.substr(0, good.size() - 8)},
             {"a byte too many", good + "x"},
             {"a byte too many, sealed", resealed(good + "x")},
             {"two of one name", twoNames('a', 'a')},
             {"names out of order", twoNames('b', 'a')},
             {"a count beyond the file", hugeCount},
             {"a length beyond the file", hugeLength},
             {"a byte of a file changed", changedByte},
             {"the sum changed", changedSum},
             {"another key's memo", wtMemoBytes(kKey + 1, some)}};
  for (const auto& b : bad) EXPECT_FALSE(wtMemoRead(b.bytes, kKey)) << b.why;
}

// Entries bigger than the blocks the sum is taken in, with the edges of those blocks
// falling inside entries: read back whole; a byte changed in any block is caught.
TEST(SheetMemoFile, EntriesOverManySumBlocks) {
  std::string big(3 * (1 << 20) + 5, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 >> 7);
  const wtFiles files{{"a", "small"}, {"b", big}, {"c", std::string(1 << 20, 'c')}};
  const std::string good = wtMemoBytes(kKey, files);
  auto back = wtMemoRead(good, kKey);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, files);
  for (size_t at : {size_t(40), size_t(1 << 20) - 1, size_t(1 << 20), size_t(1 << 20) + 1, size_t(5) << 19,
                    good.size() - 9}) {
    std::string changed = good;
    changed[at] ^= 1;
    EXPECT_FALSE(wtMemoRead(changed, kKey)) << "a byte changed at " << at;
  }
  EXPECT_NE(wtMemoSum(good.substr(0, 1 << 20)), wtMemoSum(good.substr(0, (1 << 20) + 1)));
}

// Read from a file, a memo gives what its bytes give (entries, or nothing), and only a
// regular file is read.
TEST(SheetMemoFile, AFileReadsAsItsBytes) {
  TempDir d;
  const wtFiles some{{"a", "x"}, {"big", std::string((1 << 20) + 3, 'b')}, {"z", ""}};
  const std::string good = wtMemoBytes(kKey, some);
  std::string changed = good;
  changed[good.size() / 2] ^= 1;
  for (const std::string& bytes : {good, wtMemoBytes(kKey, {}), good.substr(0, good.size() - 1),
                                   good.substr(0, good.size() / 2), good + "x", changed, std::string(),
                                   wtMemoBytes(kKey + 1, some)}) {
    testutil::writeBytes(d / "m.memo", bytes);
    EXPECT_EQ(wtMemoReadFile(d / "m.memo", kKey), wtMemoRead(bytes, kKey)) << bytes.size() << " bytes";
  }
  testutil::writeBytes(d / "whole", good);
  fs::remove(d / "m.memo");
  fs::create_symlink(d / "whole", d / "m.memo");
  EXPECT_FALSE(wtMemoReadFile(d / "m.memo", kKey)) << "a link";
  EXPECT_FALSE(wtMemoReadFile(d.path, kKey)) << "a folder";
  EXPECT_FALSE(wtMemoReadFile(d / "none", kKey)) << "missing";
  EXPECT_EQ(wtMemoReadFile(d / "whole", kKey), some);
}

// Read leaving some entries in the file, a memo holds the others as a whole read does, and
// each entry left is found at its place with its hash; a file cut short or changed, or a
// memo of another key, reads as nothing, left entries or not.
TEST(SheetMemoFile, EntriesLeftInTheFileAreFoundAtTheirPlace) {
  TempDir d;
  const wtFiles some{{"a", "x"}, {"big", std::string((1 << 20) + 3, 'b')}, {"left 1", std::string(3 << 20, 'c')},
                     {"left 2", ""}, {"z", "zz"}};
  const std::string good = wtMemoBytes(kKey, some);
  std::string changed = good;
  changed[good.find(std::string(64, 'c')) + 100] ^= 1;
  const auto leftOnes = [](std::string_view name) { return name.starts_with("left "); };
  struct Row {
    const char* what;
    std::function<bool(std::string_view)> leave;
    size_t left;
  } rows[] = {{"none left", nullptr, 0}, {"two left", leftOnes, 2}, {"all left", [](std::string_view) { return true; }, 5}};
  for (const auto& r : rows) {
    testutil::writeBytes(d / "m.memo", good);
    auto kept = wtMemoReadFileLeaving(d / "m.memo", kKey, r.leave);
    ASSERT_TRUE(kept) << r.what;
    EXPECT_EQ(kept->left.size(), r.left) << r.what;
    EXPECT_EQ(bool(kept->file), r.left > 0) << r.what;
    for (const auto& [name, bytes] : some) {
      if (const auto h = kept->held.find(name); h != kept->held.end()) {
        EXPECT_EQ(h->second, bytes) << r.what << ": " << name;
        EXPECT_FALSE(kept->left.count(name)) << r.what << ": " << name;
        continue;
      }
      const auto place = kept->left.find(name);
      ASSERT_NE(place, kept->left.end()) << r.what << ": " << name;
      std::string got(size_t(place->second.size), '\0');
      EXPECT_TRUE(kept->file->read(place->second.at, got.data(), got.size())) << r.what << ": " << name;
      EXPECT_EQ(got, bytes) << r.what << ": " << name;
      EXPECT_EQ(place->second.fnv, fnv1a64(bytes)) << r.what << ": " << name;
    }
    for (const std::string& bad : {good.substr(0, good.size() - 1), good.substr(0, good.size() / 2), changed,
                                   wtMemoBytes(kKey + 1, some)}) {
      testutil::writeBytes(d / "m.memo", bad);
      EXPECT_FALSE(wtMemoReadFileLeaving(d / "m.memo", kKey, r.leave)) << r.what << ", " << bad.size() << " bytes";
    }
  }
  // An open file cut short under its reader: the bytes past the cut are not had.
  testutil::writeBytes(d / "m.memo", good);
  auto kept = wtMemoReadFileLeaving(d / "m.memo", kKey, leftOnes);
  ASSERT_TRUE(kept);
  const wtMemoPlace big = kept->left.at("left 1");
  fs::resize_file(d / "m.memo", big.at + 10);
  std::string got(size_t(big.size), '\0');
  EXPECT_TRUE(kept->file->read(big.at, got.data(), 10));
  EXPECT_FALSE(kept->file->read(big.at, got.data(), got.size()));
}

TEST(SheetMemoFile, PicturesRoundTripAndWrongSizesAreRefused) {
  wtPicture pic{3, 2};
  for (size_t i = 0; i < pic.Pix.size(); ++i) pic.Pix[i] = uint8_t(i * 7);
  for (const wtPicture& p : {pic, wtPicture{}}) {
    const auto back = wtMemoPicture(wtMemoPictureBytes(p));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->W, p.W);
    EXPECT_EQ(back->H, p.H);
    EXPECT_EQ(back->Pix, p.Pix);
  }
  const std::string good = wtMemoPictureBytes(pic);
  for (const std::string& bad : {std::string(), good.substr(0, 15), good.substr(0, good.size() - 1), good + "x"})
    EXPECT_FALSE(wtMemoPicture(bad)) << bad.size() << " bytes";
  // The digest names the bytes: another byte or another length is another digest.
  EXPECT_EQ(wtMemoDigest(good), wtMemoDigest(wtMemoPictureBytes(pic)));
  EXPECT_NE(wtMemoDigest(good), wtMemoDigest(good.substr(0, good.size() - 1)));
  std::string other = good;
  other.back() ^= 1;
  EXPECT_NE(wtMemoDigest(good), wtMemoDigest(other));
  // A picture's own digest: another pixel or the same pixels in another shape differ.
  wtPicture changed = pic, turned{2, 3};
  changed.Pix.back() ^= 1;
  turned.Pix = pic.Pix;
  EXPECT_EQ(wtMemoDigest(pic), wtMemoDigest(wtPicture(pic)));
  EXPECT_NE(wtMemoDigest(pic), wtMemoDigest(changed));
  EXPECT_NE(wtMemoDigest(pic), wtMemoDigest(turned));
}

TEST(SheetMemo, OurBuildsCarryBuildIds) {
  // Without them the memo stays off and every test process paints again.
  EXPECT_FALSE(wtBuildIds().empty());
  EXPECT_EQ(wtBuildIds(), wtBuildIds());
}

TEST(SheetMemo, MadeOnceThenReadPerRecipe) {
  const RoomyDisk roomy;
  TempDir d;
  int made = 0;
  auto make = [&](std::string v) {
    return [&made, v] {
      ++made;
      return wtFiles{{"sheet", v}};
    };
  };
  EXPECT_EQ(wtSheetMemoIn(d / "memo", "material", "r1", make("one")), (wtFiles{{"sheet", "one"}}));
  EXPECT_EQ(made, 1);
  // The same recipe again: read, whatever the painter would make now.
  EXPECT_EQ(wtSheetMemoIn(d / "memo", "material", "r1", make("two")), (wtFiles{{"sheet", "one"}}));
  EXPECT_EQ(made, 1);
  // Another recipe or another memo name is another memo.
  EXPECT_EQ(wtSheetMemoIn(d / "memo", "material", "r2", make("three")), (wtFiles{{"sheet", "three"}}));
  EXPECT_EQ(wtSheetMemoIn(d / "memo", "ground", "r1", make("four")), (wtFiles{{"sheet", "four"}}));
  EXPECT_EQ(made, 3);
  // Without a folder nothing is kept.
  EXPECT_EQ(wtSheetMemoIn("", "material", "r1", make("five")), (wtFiles{{"sheet", "five"}}));
  EXPECT_EQ(wtSheetMemoIn("", "material", "r1", make("six")), (wtFiles{{"sheet", "six"}}));
  EXPECT_EQ(made, 5);
}

// A memo written from feeds holds what the feeds gave, piece by piece, and reads back as
// the same entries a memo of held files would; a feed that gives other than its size
// leaves no memo, and the next start makes it again.
TEST(SheetMemo, FedEntriesAreWrittenAsTheyComeOrNotAtAll) {
  const RoomyDisk roomy;
  TempDir d;
  const wtFiles want{{"a", std::string(3000, 'x')}, {"b", ""}, {"c", "tail"}};
  struct Case {
    const char* name;
    int64_t wrong;  // bytes the first feed gives over (or under) its size
    bool kept;
  } cases[] = {{"whole", 0, true}, {"one short", -1, false}, {"one over", 1, false}};
  for (const Case& c : cases) {
    const fs::path dir = d / c.name;
    int made = 0;
    bool kept = true;
    const auto feeds = [&] {
      ++made;
      wtMemoFeeds out;
      for (const auto& [k, v] : want) {
        const bool first = k == "a";
        const std::string give = first && c.wrong < 0 ? v.substr(1) : first && c.wrong > 0 ? v + "!" : v;
        out[k] = wtMemoFeed{v.size(), [give](const std::function<void(std::string_view)>& put) {
                              for (size_t at = 0; at < give.size(); at += 7) put(std::string_view(give).substr(at, 7));
                            }};
      }
      return out;
    };
    EXPECT_FALSE(wtSheetMemoFedIn(dir, "whole-set", "r", feeds, wtMemoKeep::day, nullptr, &kept)) << c.name;
    EXPECT_EQ(kept, c.kept) << c.name;
    const auto again = wtSheetMemoFedIn(dir, "whole-set", "r", feeds, wtMemoKeep::day, nullptr, &kept);
    EXPECT_EQ(made, c.kept ? 1 : 2) << c.name;
    if (c.kept) {
      EXPECT_EQ(again, std::optional<wtFiles>(want)) << c.name;
      // The same entries held give the same memo.
      EXPECT_EQ(wtSheetMemoIn(dir, "whole-set", "r", [] { return wtFiles{}; }), want) << c.name;
    }
  }
}

TEST(SheetMemo, ADamagedMemoIsMadeAgainAndReplaced) {
  const RoomyDisk roomy;
  TempDir d;
  int made = 0;
  auto make = [&] {
    ++made;
    return wtFiles{{"sheet", "painted"}};
  };
  wtSheetMemoIn(d.path, "material", "r", make);
  fs::path file;
  for (auto& e : fs::directory_iterator(d.path))
    if (e.path().extension() == ".memo") file = e.path();
  ASSERT_FALSE(file.empty());
  const std::string whole = testutil::readBytes(file);
  testutil::writeBytes(file, whole.substr(0, whole.size() - 2));
  EXPECT_EQ(wtSheetMemoIn(d.path, "material", "r", make), (wtFiles{{"sheet", "painted"}}));
  EXPECT_EQ(made, 2);
  EXPECT_EQ(testutil::readBytes(file), whole);
  EXPECT_EQ(wtSheetMemoIn(d.path, "material", "r", make), (wtFiles{{"sheet", "painted"}}));
  EXPECT_EQ(made, 2);
}

// Every damage a memo file can come to is painted again, never read, and the painting
// replaces the damaged file with a whole one.
TEST(SheetMemo, ATornOrForeignMemoIsPaintedAgain) {
  const RoomyDisk roomy;
  TempDir d, other;
  int made = 0;
  const wtFiles painted{{"sheet", std::string(5000, 'p')}, {"sheet_n", "normal"}};
  auto make = [&] {
    ++made;
    return painted;
  };
  wtSheetMemoIn(d.path, "material", "r", make);
  wtSheetMemoIn(other.path, "material", "another recipe", make);
  auto memoIn = [](const fs::path& dir) {
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".memo") return e.path();
    return fs::path();
  };
  const fs::path file = memoIn(d.path);
  ASSERT_FALSE(file.empty());
  const std::string whole = testutil::readBytes(file), foreign = testutil::readBytes(memoIn(other.path));
  auto flipped = [&](size_t at) {
    std::string s = whole;
    s[at] ^= 0x20;
    return s;
  };
  struct Damage {
    const char* what;
    std::function<void()> apply;
  } damages[] = {
      {"empty", [&] { testutil::writeBytes(file, ""); }},
      {"the header only", [&] { testutil::writeBytes(file, whole.substr(0, whole.find('\n') + 1)); }},
      {"torn in the middle", [&] { testutil::writeBytes(file, whole.substr(0, whole.size() / 2)); }},
      {"the last byte missing", [&] { testutil::writeBytes(file, whole.substr(0, whole.size() - 1)); }},
      {"a byte too many", [&] { testutil::writeBytes(file, whole + "x"); }},
      {"a byte of the header changed", [&] { testutil::writeBytes(file, flipped(3)); }},
      {"a byte of the key changed", [&] { testutil::writeBytes(file, flipped(whole.find('\n') + 2)); }},
      {"a byte of a sheet changed", [&] { testutil::writeBytes(file, flipped(whole.size() / 2)); }},
      {"a byte of the sum changed", [&] { testutil::writeBytes(file, flipped(whole.size() - 1)); }},
      {"another recipe's memo under this name", [&] { testutil::writeBytes(file, foreign); }},
      {"zeros of the right length", [&] { testutil::writeBytes(file, std::string(whole.size(), '\0')); }},
      {"a link to a whole memo", [&] {
         testutil::writeBytes(other / "whole", whole);
         fs::remove(file);
         fs::create_symlink(other / "whole", file);
       }},
  };
  for (const auto& dmg : damages) {
    fs::remove(file);
    testutil::writeBytes(file, whole);
    dmg.apply();
    made = 0;
    EXPECT_EQ(wtSheetMemoIn(d.path, "material", "r", make), painted) << dmg.what;
    EXPECT_EQ(made, 1) << dmg.what << ": painted again";
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file))) << dmg.what;
    EXPECT_EQ(testutil::readBytes(file), whole) << dmg.what << ": replaced by a whole memo";
    EXPECT_EQ(wtSheetMemoIn(d.path, "material", "r", make), painted) << dmg.what;
    EXPECT_EQ(made, 1) << dmg.what << ": then read";
  }
}

// The program's cache holds one build's memos: what other builds left goes when this
// build writes, whatever its age; other files in the folder stay, whatever their name
// ends with.
TEST(SheetMemo, TheProgramsCacheDropsOtherBuildsMemos) {
  const RoomyDisk roomy;
  TempDir d;
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    const char* name;
    bool stays;
  } cases[] = {
      {"00000000-material-0000000000000001.memo", false},
      {"00000000-material-0000000000000001.lock", false},
      {"0badf00d-whole-set-00000000000000ff.memo", false},
      {"notes.txt", true},
      {"notes.memo", true},
      {"notes.lock", true},
      {"00000000-material-000000000000001.memo", true},    // a key one digit short
      {"0000000g-material-0000000000000001.memo", true},   // not hex
      {"00000000-MATERIAL-000000000000000A.memo", true},   // upper case
      {"00000000--0000000000000001.memo", true},           // no name between
  };
  for (const Case& c : cases) {
    testutil::writeBytes(d / c.name, std::string_view(c.name).ends_with(".memo") ? wtMemoBytes(kKey, {}) : "");
    fs::last_write_time(d / c.name, now - std::chrono::minutes(1));
  }
  int made = 0;
  auto make = [&] {
    ++made;
    return wtFiles{{"sheet", "painted"}};
  };
  wtSheetMemoIn(d.path, "material", "r", make, wtMemoKeep::thisBuild);
  wtSheetMemoIn(d.path, "ground", "r", make, wtMemoKeep::thisBuild);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(d / c.name), c.stays) << c.name;
  int memos = 0;
  for (auto& e : fs::directory_iterator(d.path))
    memos += e.path().extension() == ".memo" &&
             std::none_of(std::begin(cases), std::end(cases), [&](const Case& c) { return e.path().filename() == c.name; });
  EXPECT_EQ(memos, 2) << "this build's own memos stay";
  EXPECT_EQ(wtSheetMemoIn(d.path, "material", "r", make, wtMemoKeep::thisBuild), (wtFiles{{"sheet", "painted"}}));
  EXPECT_EQ(made, 2);
}

// A memo the folder's disk has no room for is not kept: the painting is still handed
// back, and the log says it once however many memos meet the full disk. Run in a child
// process with a folder on a small disk of its own (a tmpfs in a mount namespace).
TEST(SheetMemo, ChildKeepsMemosOnAFullDisk) {
  const char* dir = std::getenv("OV_MEMO_FULL_DIR");
  const char* out = std::getenv("OV_MEMO_FULL_OUT");
  if (!dir || !out) GTEST_SKIP() << "only as a child";
  const wtFiles big{{"sheet", std::string(size_t(256) << 10, 'x')}};
  for (const char* what : {"material", "ground", "material"})
    EXPECT_EQ(wtSheetMemoIn(dir, what, "r", [&] { return big; }, wtMemoKeep::thisBuild), big) << what;
  int memos = 0, said = 0;
  for (auto& e : fs::directory_iterator(dir)) memos += e.path().extension() == ".memo";
  {
    auto& st = shell::state();
    std::scoped_lock lk(st.mu);
    for (const auto& line : st.log) said += line.find("no room on the disk of " + std::string(dir)) != std::string::npos;
  }
  std::ofstream(out) << memos << " " << said;
}

TEST(SheetMemo, AFullDiskIsSaidOnce) {
  TempDir d;
  fs::create_directories(d / "disk");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  if (testutil::runCmd("unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + (d / "disk").string() + "'").status != 0)
    GTEST_SKIP() << "no mount namespace for a small disk here";
  const auto r = testutil::runCmd("unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + (d / "disk").string() +
                                  " && OV_MEMO_FULL_DIR=" + (d / "disk").string() + " OV_MEMO_FULL_OUT=" +
                                  (d / "out").string() + " " + self +
                                  " --gtest_filter=SheetMemo.ChildKeepsMemosOnAFullDisk'");
  ASSERT_EQ(r.status, 0) << r.out;
  int memos = -1, said = -1;
  std::ifstream(d / "out") >> memos >> said;
  EXPECT_EQ(memos, 0);
  EXPECT_EQ(said, 1);
}

// Runs a child of this test program in a mount namespace with a tmpfs of `size` at
// `disk`; its exit status (or -1 when no such namespace can be had here, -2 when it did not run).
int onASmallDisk(const fs::path& disk, const char* size, const std::string& env, const std::string& test) {
  fs::create_directories(disk);
  const std::string mount = "mount -t tmpfs -o size=" + std::string(size) + " none " + disk.string();
  if (testutil::runCmd("unshare -rm sh -c '" + mount + "'").status != 0) return -1;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const auto r = testutil::runCmd("unshare -rm sh -c '" + mount + " && " + env + " " + self + " --gtest_filter=" + test + "'");
  if (r.status != 0) ADD_FAILURE() << r.out;
  return r.status;
}

// On a 1 MiB disk (a margin of 102.4 KiB), which memos stay: one is kept only where the
// margin stays free after it; the parts of a whole are not written while it is made, and
// those made before go once it is made, their room free for it, whether it fits or not;
// a memo a start reads, made while the whole is, keeps its room.
TEST(SheetMemo, ChildKeepsAMarginFree) {
  const char* dir = std::getenv("OV_MEMO_MARGIN_DIR");
  if (!dir) GTEST_SKIP() << "only as a child";
  const fs::path disk = dir;
  ASSERT_EQ(fs::space(disk).capacity, uint64_t(1) << 20);
  EXPECT_EQ(wtMemoMargin(uint64_t(1) << 20), 104857u);
  const auto memo = [&](const char* what, size_t kib, const std::function<void()>& during = nullptr) {
    const wtFiles files{{"sheet", std::string(kib << 10, 'x')}};
    const auto make = [&] {
      if (during) during();
      return files;
    };
    // The whole names its parts; the others none.
    const std::vector<std::string_view> parts = during ? std::vector<std::string_view>{"partA", "partB"}
                                                       : std::vector<std::string_view>{};
    EXPECT_EQ(wtSheetMemoIn(disk, what, "r", make, wtMemoKeep::thisBuild, nullptr, nullptr, parts), files) << what;
  };
  const auto parts = [&] {
    memo("partA", 300);
    memo("partB", 300);
  };
  struct Case {
    const char* what;
    std::function<void()> write;
    std::vector<std::string> kept;  // the whats of the memos left, in name order
  } cases[] = {
      {"600 KiB: 424 KiB stay free", [&] { memo("deco3", 600); }, {"deco3"}},
      {"950 KiB: 74 KiB would stay free", [&] { memo("deco3", 950); }, {}},
      {"a part where another memo leaves it too little", [&] { memo("deco3", 600); memo("partA", 330); }, {"deco3"}},
      {"parts on their own", parts, {"partA", "partB"}},
      {"a whole of 500 KiB made with its parts", [&] { memo("whole", 500, parts); }, {"whole"}},
      {"a whole of 500 KiB after its parts were kept", [&] { parts(); memo("whole", 500, [] {}); }, {"whole"}},
      {"a whole of 950 KiB made with its parts: nothing stays", [&] { memo("whole", 950, parts); }, {}},
      {"a whole of 950 KiB made with its parts and a memo a start reads",
       [&] { memo("whole", 950, [&] { parts(); memo("deco3", 330); }); }, {"deco3"}},
  };
  for (const Case& c : cases) {
    for (auto& e : fs::directory_iterator(disk)) fs::remove(e.path());
    c.write();
    std::vector<std::string> kept;
    for (auto& e : fs::directory_iterator(disk)) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(".memo")) kept.push_back(name.substr(9, name.size() - 9 - 22));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST(SheetMemo, AMarginStaysFree) {
  TempDir d;
  const int status =
      onASmallDisk(d / "disk", "1m", "OV_MEMO_MARGIN_DIR=" + (d / "disk").string(), "SheetMemo.ChildKeepsAMarginFree");
  if (status == -1) GTEST_SKIP() << "no mount namespace for a small disk here";
  EXPECT_EQ(status, 0);
}

// The named memos of this build go with their locks; the others of this build, another
// build's and other files stay.
TEST(SheetMemo, NamedMemosAreDropped) {
  const RoomyDisk roomy;
  TempDir d;
  const auto make = [] { return wtFiles{{"sheet", "painted"}}; };
  for (const char* what : {"material", "city", "deco3", "whole-set"}) wtSheetMemoIn(d.path, what, "r", make, wtMemoKeep::day);
  testutil::writeBytes(d / "notes.memo.txt", "kept");
  testutil::writeBytes(d / "00000000-material-0000000000000001.memo", wtMemoBytes(kKey, {}));
  wtSheetMemoDrop(d.path, {"material", "city"});
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(d.path)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 6u);
  EXPECT_EQ(left[0], "00000000-material-0000000000000001.memo");
  for (size_t i : {1, 2}) EXPECT_NE(left[i].find("-deco3-"), std::string::npos) << left[i];  // the memo and its lock
  for (size_t i : {3, 4}) EXPECT_NE(left[i].find("-whole-set-"), std::string::npos) << left[i];
  EXPECT_EQ(left[5], "notes.memo.txt");
  EXPECT_EQ(wtSheetMemoIn(d.path, "deco3", "r", [] { return wtFiles{}; }, wtMemoKeep::day), make());
}

// Pictures through the memo come back as the same pixels in the same shapes, painted once.
TEST(SheetMemo, PicturesPaintedOnceThenRead) {
  const RoomyDisk roomy;
  TempDir d;
  wtPicture a{3, 2}, b{1, 5};
  for (size_t i = 0; i < a.Pix.size(); ++i) a.Pix[i] = uint8_t(i * 11);
  for (size_t i = 0; i < b.Pix.size(); ++i) b.Pix[i] = uint8_t(200 - i);
  int made = 0;
  auto make = [&] {
    ++made;
    return wtPictures{{"a", a}, {"b", b}, {"none", wtPicture{}}};
  };
  for (int round = 0; round < 2; ++round) {
    const wtPictures got = wtPictureMemoIn(d.path, "pictures", "r", make);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got.at("a").W, 3);
    EXPECT_EQ(got.at("a").H, 2);
    EXPECT_EQ(got.at("a").Pix, a.Pix);
    EXPECT_EQ(got.at("b").H, 5);
    EXPECT_EQ(got.at("b").Pix, b.Pix);
    EXPECT_EQ(got.at("none").W, 0);
  }
  EXPECT_EQ(made, 1);
  // Without a folder, painted every time.
  wtPictureMemoIn("", "pictures", "r", make);
  EXPECT_EQ(made, 2);
}

TEST(SheetMemo, MemosOfBuildsGoneADayGoWhenOneIsMade) {
  const RoomyDisk roomy;
  TempDir d;
  const auto now = fs::file_time_type::clock::now();
  testutil::writeBytes(d / "material-0000000000000001.memo", wtMemoBytes(kKey, {}));
  testutil::writeBytes(d / "material-0000000000000002.memo", wtMemoBytes(kKey, {}));
  fs::last_write_time(d / "material-0000000000000001.memo", now - std::chrono::hours(25));
  fs::last_write_time(d / "material-0000000000000002.memo", now - std::chrono::hours(23));
  wtSheetMemoIn(d.path, "material", "r", [] { return wtFiles{{"sheet", "painted"}}; });
  EXPECT_FALSE(fs::exists(d / "material-0000000000000001.memo"));
  EXPECT_TRUE(fs::exists(d / "material-0000000000000002.memo"));
}

TEST(SheetMemo, AskedAtOnceMadeByOne) {
  const RoomyDisk roomy;
  TempDir d;
  std::atomic<int> made{0};
  auto make = [&] {
    ++made;
    // Long enough that the others ask while this one is still painting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return wtFiles{{"sheet", "painted"}};
  };
  std::vector<std::thread> askers;
  std::vector<wtFiles> got(4);
  for (size_t i = 0; i < got.size(); ++i)
    askers.emplace_back([&, i] { got[i] = wtSheetMemoIn(d.path, "material", "r", make); });
  for (auto& t : askers) t.join();
  EXPECT_EQ(made.load(), 1);
  for (auto& g : got) EXPECT_EQ(g, (wtFiles{{"sheet", "painted"}}));
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
// The apparent bytes of the files below a folder.
uint64_t bytesBelow(const fs::path& dir) {
  uint64_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) n += it->file_size(e2);
  }
  return n;
}

// A memo fed from files on its own disk that it takes over entry by entry (a painting's
// spill: each file removed once its entry is written, the entry read from the memo from
// then on) needs room for one entry at a time, not for all: on a disk that holds the
// entries once with the margin, such a memo is kept, and one that keeps its files is not.
// An entry that finds no room ends the write (another writer filled the disk): the memo is
// not kept, its temporary file goes, and the entries written before stay readable at their
// places in the file they were told of.
TEST(SheetMemo, EntriesThatMoveNeedRoomForOneAtATime) {
  struct Case {
    const char* what;
    bool moves;
    uint64_t capacityKiB;
    bool fillsAfterTheSecond;  // another writer takes the disk's room meanwhile
    bool kept;
  } cases[] = {
      {"moving entries, room for them once", true, 800, false, true},
      {"entries kept beside, room for them once", false, 800, false, false},
      {"moving entries, the disk filled meanwhile", true, 800, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir disk;
    const fs::path spill = disk / "spill", memoDir = disk / "memo";
    fs::create_directories(spill);
    const uint64_t capacity = c.capacityKiB << 10;
    uint64_t lowest = UINT64_MAX;
    wtRoomForTest([&](const fs::path&) -> std::optional<wtDiskRoom> {
      const uint64_t used = bytesBelow(disk.path), free = used >= capacity ? 0 : capacity - used;
      lowest = std::min(lowest, free);
      return wtDiskRoom{capacity, free};
    });
    std::map<std::string, std::pair<wtMemoPlace, std::shared_ptr<const wtOpenFile>>> told;
    wtFiles want;
    const auto make = [&] {
      wtMemoFeeds feeds;
      for (int i = 0; i < 4; ++i) {
        const std::string name = "sheet" + std::to_string(i), bytes(size_t(100) << 10, char('a' + i));
        want[name] = bytes;
        testutil::writeBytes(spill / name, bytes);
        wtMemoFeed f{bytes.size(), [file = spill / name](const std::function<void(std::string_view)>& put) {
                       put(testutil::readBytes(file));
                     }};
        f.moves = c.moves;
        f.written = [&, name, file = spill / name](const wtMemoPlace& place, const std::shared_ptr<const wtOpenFile>& at) {
          told[name] = {place, at};
          if (c.moves) fs::remove(file);
          if (c.fillsAfterTheSecond && told.size() == 2) testutil::writeBytes(disk / "other", std::string(size_t(500) << 10, 'o'));
        };
        feeds.emplace(name, std::move(f));
      }
      return feeds;
    };
    bool kept = true;
    EXPECT_FALSE(wtSheetMemoFedIn(memoDir, "whole-set", "r", make, wtMemoKeep::thisBuild, nullptr, &kept));
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(wtSheetMemoLook(memoDir, "whole-set", "r", nullptr, nullptr).has_value(), c.kept);
    if (!c.fillsAfterTheSecond) EXPECT_GE(lowest, wtMemoMargin(capacity)) << "the free space went below the margin";
    size_t temps = 0;
    for (auto& e : fs::directory_iterator(memoDir)) temps += e.path().extension() == ".tmp";
    EXPECT_EQ(temps, 0u);
    EXPECT_EQ(told.size(), c.moves ? (c.fillsAfterTheSecond ? 2u : 4u) : 0u);
    for (const auto& [name, at] : told) {
      std::string got(size_t(at.first.size), '\0');
      ASSERT_TRUE(at.second->read(at.first.at, got.data(), got.size())) << name;
      EXPECT_TRUE(got == want.at(name)) << name;
      EXPECT_EQ(fnv1a64(got), at.first.fnv) << name;
    }
    wtRoomForTest(nullptr);
  }
}

// A set's file moved into the memo is read from there, and its copy is the memo's: a set
// folder that reads it changed under it is written again from that copy; a file whose only
// copy is the folder has none (the set is then made again).
TEST(SheetMemo, ASetsFileMovedIntoTheMemoIsReadFromThere) {
  const RoomyDisk roomy;
  TempDir d;
  wtSetFiles files;
  files["walk3"] = std::string(3000, 'w');
  files["held"] = "only here";
  std::optional<std::pair<wtMemoPlace, std::shared_ptr<const wtOpenFile>>> at;
  const auto make = [&] {
    wtMemoFeeds feeds;
    wtMemoFeed f{files.sizeOf("walk3"), [&](const std::function<void(std::string_view)>& put) { files.feed("walk3", put); }};
    f.written = [&](const wtMemoPlace& place, const std::shared_ptr<const wtOpenFile>& file) { at = {place, file}; };
    feeds.emplace("file walk3", std::move(f));
    return feeds;
  };
  EXPECT_FALSE(wtSheetMemoFedIn(d / "memo", "whole-set", "r", make, wtMemoKeep::thisBuild));
  ASSERT_TRUE(at);
  files.readFromFile(at->second, "walk3", at->first.at, at->first.size, at->first.fnv);
  EXPECT_FALSE(files.held());
  EXPECT_TRUE(files.at("walk3").empty()) << "let go from memory";
  EXPECT_EQ(files.bytes("walk3"), std::string(3000, 'w'));
  EXPECT_EQ(files.sizeOf("walk3"), 3000u);
  EXPECT_EQ(files.hashOn("walk3", 7), fnv1a64(std::string(3000, 'w'), 7));
  EXPECT_EQ(files.marks().at("walk3"), (std::pair<size_t, uint64_t>{3000, fnv1a64(std::string(3000, 'w'))}));
  // Once a set folder holds the files they are read from there; the copies stay.
  const fs::path folder = d / "set";
  fs::create_directories(folder);
  testutil::writeBytes(folder / "walk3.dds", std::string(3000, 'w'));
  testutil::writeBytes(folder / "held.dds", "only here");
  files.readFrom(folder);
  testutil::writeBytes(folder / "walk3.dds", std::string(3000, 'x'));
  EXPECT_THROW((void)files.bytes("walk3"), wl3SetFileGone) << "read from the folder";
  EXPECT_TRUE(files.hasCopy("walk3"));
  EXPECT_EQ(files.copyBytes("walk3"), std::string(3000, 'w')) << "from the memo";
  EXPECT_FALSE(files.hasCopy("held"));
  EXPECT_THROW((void)files.copyBytes("held"), wl3SetFileGone);
}

// A folder whose memos read another's first (a painting apart's, beside the cache folder)
// uses a whole memo there and makes and writes nothing; one torn there is made, and
// written in the folder itself. The memo's file and a look at it without making it find
// the same memo.
TEST(SheetMemo, AFolderReadsAnothersMemosFirst) {
  const RoomyDisk roomy;
  TempDir first, dir;
  int made = 0;
  const auto make = [&] {
    ++made;
    return wtFiles{{"sheet", "painted"}};
  };
  wtSheetMemoIn(first.path, "whole-set", "r", make, wtMemoKeep::thisBuild);
  ASSERT_EQ(made, 1);
  const fs::path file = wtSheetMemoFile(first.path, "whole-set", "r");
  EXPECT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_TRUE(wtSheetMemoLook(first.path, "whole-set", "r", nullptr, nullptr));
  EXPECT_FALSE(wtSheetMemoLook(first.path, "whole-set", "other recipe", nullptr, nullptr));
  wtSheetMemoReadsFirst(dir.path, first.path);
  bool kept = false;
  EXPECT_EQ(wtSheetMemoIn(dir.path, "whole-set", "r", make, wtMemoKeep::thisBuild, nullptr, &kept),
            (wtFiles{{"sheet", "painted"}}));
  EXPECT_EQ(made, 1) << "read from the first folder";
  EXPECT_TRUE(kept);
  size_t memos = 0;
  for (auto& e : fs::directory_iterator(dir.path)) memos += e.path().extension() == ".memo";
  EXPECT_EQ(memos, 0u) << "nothing written in the folder";
  const std::string whole = testutil::readBytes(file);
  testutil::writeBytes(file, whole.substr(0, whole.size() - 1));
  EXPECT_FALSE(wtSheetMemoLook(first.path, "whole-set", "r", nullptr, nullptr)) << "torn";
  EXPECT_EQ(wtSheetMemoIn(dir.path, "whole-set", "r", make, wtMemoKeep::thisBuild), (wtFiles{{"sheet", "painted"}}));
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(wtSheetMemoLook(dir.path, "whole-set", "r", nullptr, nullptr)) << "made and written in the folder";
  wtSheetMemoReadsFirst(dir.path, "");
}
}  // namespace
}  // namespace ov::tile
