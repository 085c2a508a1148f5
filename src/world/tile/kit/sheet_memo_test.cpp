#include "world/tile/kit/sheet_memo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using testutil::TempDir;

TEST(SheetMemoFile, RoundTripsAndRefusesWhatTheWriterNeverWrites) {
  const wtFiles some{{"a", ""}, {"m3_walk", std::string("\0\1\2dds", 6)}, {"z_n", std::string(3000, 'x')}};
  for (const wtFiles& files : {wtFiles{}, some}) {
    auto back = wtMemoRead(wtMemoBytes(files));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, files);
  }
  const std::string good = wtMemoBytes(some);
  std::string otherHead = good;
  otherHead[0] = 'X';
  // Two one-letter names, each with a one-byte file, with the names given.
  auto twoNames = [](char first, char second) {
    std::string s = wtMemoBytes({{"a", "1"}, {"b", "2"}});
    const size_t at = s.find('\n') + 1 + 8 + 8;
    s[at] = first;
    s[at + 1 + 8 + 1 + 8] = second;
    return s;
  };
  ASSERT_TRUE(wtMemoRead(twoNames('a', 'b')));
  const std::string hugeCount = [&] {
    std::string s = good;
    s[good.find('\n') + 1 + 7] = '\x7f';
    return s;
  }();
  struct Bad {
    const char* why;
    std::string bytes;
  } bad[] = {{"empty", ""},
             {"another header", otherHead},
             {"cut short", good.substr(0, good.size() - 1)},
             {"a byte too many", good + "x"},
             {"two of one name", twoNames('a', 'a')},
             {"names out of order", twoNames('b', 'a')},
             {"a count beyond the file", hugeCount}};
  for (const auto& b : bad) EXPECT_FALSE(wtMemoRead(b.bytes)) << b.why;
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

TEST(SheetMemo, ADamagedMemoIsMadeAgainAndReplaced) {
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

TEST(SheetMemo, MemosOfBuildsGoneADayGoWhenOneIsMade) {
  TempDir d;
  const auto now = fs::file_time_type::clock::now();
  testutil::writeBytes(d / "material-0000000000000001.memo", wtMemoBytes({}));
  testutil::writeBytes(d / "material-0000000000000002.memo", wtMemoBytes({}));
  fs::last_write_time(d / "material-0000000000000001.memo", now - std::chrono::hours(25));
  fs::last_write_time(d / "material-0000000000000002.memo", now - std::chrono::hours(23));
  wtSheetMemoIn(d.path, "material", "r", [] { return wtFiles{{"sheet", "painted"}}; });
  EXPECT_FALSE(fs::exists(d / "material-0000000000000001.memo"));
  EXPECT_TRUE(fs::exists(d / "material-0000000000000002.memo"));
}

TEST(SheetMemo, AskedAtOnceMadeByOne) {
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
