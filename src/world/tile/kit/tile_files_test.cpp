/*
 * Checks the retry rules and the write-then-rename rule of the tile file functions, first against
 * a fake layer and then on disk. FakeLayer keeps files in a map, throws queued errors before an
 * operation does its work, and records waits instead of sleeping, so a test can compare the exact
 * waits. WithFake installs it for one test and puts the real layer back afterwards; the
 * TileFilesReal tests use that real layer in a temporary folder.
 */
#include "world/tile/kit/tile_files.h"

#include <cstring>
#include <deque>
#include <map>
#include <numeric>

#include <gtest/gtest.h>

#include "world/tile/kit/dds.h"
#include "world/tile/test_util.h"

namespace ov::tile {
namespace {

using testutil::TempDir;

// An in-memory file system whose operations fail with scripted errors first.
struct FakeLayer : TileFileLayer {
  std::map<std::string, std::string> files;
  // Each queued error is used up by one call, so after n errors the next call of that operation
  // succeeds.
  std::map<std::string, std::deque<FileError>> fails;  // by operation name
  std::vector<int> sleeps;
  std::vector<std::string> removed;

  // Runs before the operation changes anything, so a scripted failure leaves files as they were.
  // The error is copied first because pop_front destroys the queued one.
  void maybeFail(const std::string& op) {
    auto& q = fails[op];
    if (q.empty()) return;
    FileError e = q.front();
    q.pop_front();
    throw e;
  }
  // The texts are numbered "held 1", "held 2" and so on, which lets a test tell which try's error
  // came out.
  void failTimes(const std::string& op, int n, int code, const std::string& text = "held") {
    for (int i = 0; i < n; ++i) fails[op].emplace_back(text + " " + std::to_string(i + 1), code);
  }
  // Answers like the real layer for a missing file: code 2, which wtHeld does not count as held.
  const std::string& get(const fs::path& p) {
    auto it = files.find(p.string());
    if (it == files.end()) throw FileError("open " + p.string() + ": no such file or directory", 2);
    return it->second;
  }
  std::string readFile(const fs::path& p) override {
    maybeFail("read");
    return get(p);
  }
  // Holds its own copy of the bytes, so a later write or rename in the map does not change a file
  // already open.
  struct MemFile : TileFile {
    std::string data;
    void readAt(uint64_t off, void* buf, size_t n) override { std::memcpy(buf, data.data() + off, n); }
  };
  std::unique_ptr<TileFile> open(const fs::path& p) override {
    maybeFail("open");
    auto f = std::make_unique<MemFile>();
    f->data = get(p);
    return f;
  }
  TileStat stat(const fs::path& p) override {
    maybeFail("stat");
    return {int64_t(get(p).size()), 1};
  }
  void writeFile(const fs::path& p, std::string_view b) override {
    maybeFail("write");
    files[p.string()] = std::string(b);
  }
  void rename(const fs::path& a, const fs::path& b) override {
    maybeFail("rename");
    // The right side is evaluated first, so a missing source throws before files[b] could add an
    // empty target.
    files[b.string()] = get(a);
    files.erase(a.string());
  }
  // Logs the request even when no such file exists, so tests see the clean-up after a write that
  // failed before making the file.
  void remove(const fs::path& p) noexcept override {
    removed.push_back(p.string());
    files.erase(p.string());
  }
  void sleepMs(int ms) override { sleeps.push_back(ms); }
};

// TearDown matters beyond this test: the layer is global, and fake is destroyed with the fixture.
struct WithFake : testing::Test {
  FakeLayer fake;
  void SetUp() override { setTileFileLayer(&fake); }
  void TearDown() override { setTileFileLayer(nullptr); }
};

// The rows cover both ways to a held verdict: by code, whatever the text, and by phrase with code
// 0 in mixed case. The last row has just part of a phrase and a code that is not held, so it must
// be false.
TEST(WtHeld, Table) {
  struct Case {
    const char* text;
    int code;
    bool held;
  } cases[] = {
      {"open x: access denied", 5, true},
      {"sharing", 32, true},
      {"lock", 33, true},
      {"open x: no such file", 2, false},
      {"other", 0, false},
      {"The process cannot access the file because it is BEING USED BY ANOTHER PROCESS.", 0, true},
      {"The process cannot access the file because another process has Locked A Portion Of The File.", 0, true},
      {"being used by another", 2, false},
  };
  for (auto& c : cases) EXPECT_EQ(wtHeld(FileError(c.text, c.code)), c.held) << c.text;
  // These two are not FileErrors, so only their text can decide.
  EXPECT_TRUE(wtHeld(Error("file is being used by another process")));
  EXPECT_FALSE(wtHeld(std::runtime_error("plain")));
}

TEST_F(WithFake, RetriesWhileHeld) {
  // The waits after six held tries; the sixth is waited out too, before its error is thrown on.
  const std::vector<int> all = {150, 300, 450, 600, 750, 900};
  struct Case {
    const char* what;
    int fails, code;
    std::function<void()> op;
    std::vector<int> sleeps;
    bool ok;
  } cases[] = {
      {"read held always (5)", 6, 5, [] { wtReadFileRetry("/t/a"); }, all, false},
      {"open held always (32)", 6, 32, [] { wtOpenRetry("/t/a"); }, all, false},
      {"stat held always (33)", 6, 33, [] { wtStatRetry("/t/a"); }, all, false},
      {"read held once", 1, 32, [] { EXPECT_EQ(wtReadFileRetry("/t/a"), "abc"); }, {150}, true},
      {"stat held five times", 5, 5, [] { EXPECT_EQ(wtStatRetry("/t/a").Size, 3); }, {150, 300, 450, 600, 750}, true},
      {"not held: no wait", 1, 0, [] { wtReadFileRetry("/t/a"); }, {}, false},
  };
  for (auto& c : cases) {
    fake.files = {{"/t/a", "abc"}};
    fake.fails.clear();
    fake.sleeps.clear();
    // The first four letters of the row's name pick the operation to fail. "not held: no wait"
    // gives "not ", which falls through to "read".
    std::string op = std::string(c.what).substr(0, 4);
    fake.failTimes(op == "read" ? "read" : op == "open" ? "open" : op == "stat" ? "stat" : "read", c.fails, c.code);
    if (c.ok) {
      EXPECT_NO_THROW(c.op()) << c.what;
    } else {
      try {
        c.op();
        ADD_FAILURE() << c.what << ": no error";
      } catch (const FileError& e) {
        EXPECT_EQ(e.Code, c.code) << c.what;
        // With six failures the text must be "held 6": the last error comes out, not the first.
        EXPECT_EQ(std::string(e.what()), "held " + std::to_string(c.fails)) << c.what << ": the last error";
      }
    }
    EXPECT_EQ(fake.sleeps, c.sleeps) << c.what;
  }
  EXPECT_EQ(std::accumulate(all.begin(), all.end(), 0), 3150);
}

// Code 2 is not held, so the error passes through wtRetry on the first try and no wait is
// recorded.
TEST_F(WithFake, MissingFileFailsAtOnce) {
  for (auto op : std::vector<std::function<void()>>{[] { wtReadFileRetry("/t/none"); }, [] { wtOpenRetry("/t/none"); },
                                                     [] { wtStatRetry("/t/none"); }}) {
    EXPECT_THROW(op(), FileError);
  }
  EXPECT_TRUE(fake.sleeps.empty());
}

// The write is retried only for a held code, while the move is retried after any error. So one
// write failure with code 0 ends at once, yet rename failures with code 0 are waited out.
TEST_F(WithFake, SafeWrite) {
  struct Case {
    const char* what;
    int writeFails, writeCode, renameFails;
    std::vector<int> sleeps;
    bool ok;
  } cases[] = {
      {"clean", 0, 0, 0, {}, true},
      {"move fails twice", 0, 0, 2, {150, 300}, true},
      {"move fails six times", 0, 0, 6, {150, 300, 450, 600, 750, 900}, false},
      {"write held twice", 2, 33, 0, {150, 300}, true},
      {"write held always", 6, 32, 0, {150, 300, 450, 600, 750, 900}, false},
      {"write fails, not held", 1, 0, 0, {}, false},
  };
  for (auto& c : cases) {
    fake.files = {{"/t/tile.i3d", "old"}};
    fake.fails.clear();
    fake.sleeps.clear();
    fake.removed.clear();
    fake.failTimes("write", c.writeFails, c.writeCode);
    fake.failTimes("rename", c.renameFails, 0, "rename busy");
    if (c.ok) {
      EXPECT_NO_THROW(wtWriteFile("/t/tile.i3d", "new")) << c.what;
      EXPECT_EQ(fake.files["/t/tile.i3d"], "new") << c.what;
    } else {
      EXPECT_THROW(wtWriteFile("/t/tile.i3d", "new"), FileError) << c.what;
      EXPECT_EQ(fake.files["/t/tile.i3d"], "old") << c.what << ": target untouched";
      // Exactly one removal, however many tries were made: the clean-up runs once, after the last
      // of them.
      EXPECT_EQ(fake.removed, std::vector<std::string>{"/t/tile.i3d.tmp"}) << c.what;
    }
    EXPECT_EQ(fake.files.count("/t/tile.i3d.tmp"), 0u) << c.what << ": no temporary file left";
    EXPECT_EQ(fake.sleeps, c.sleeps) << c.what;
  }
}

// FakeLayer does not override writeFileFilled, so the base version runs: it fills memory and calls
// writeFile, which fails the first time. The second try starts over with another fill.
TEST_F(WithFake, FilledWriteRetriesWithTheSameBytes) {
  fake.files = {{"/t/tile.i3d.shapes", "old"}};
  fake.failTimes("write", 1, 32);
  int fills = 0;
  wtWriteFileFilled("/t/tile.i3d.shapes", 3, [&](char* out) {
    ++fills;
    std::memcpy(out, "new", 3);
  });
  EXPECT_EQ(fake.files["/t/tile.i3d.shapes"], "new");
  EXPECT_EQ(fills, 2) << "a held write is tried again, filled again";
  EXPECT_EQ(fake.sleeps, std::vector<int>{150});
  EXPECT_EQ(fake.files.count("/t/tile.i3d.shapes.tmp"), 0u);
}

TEST_F(WithFake, WriteDDSLeavesNoTemporaryFile) {
  ddsImage im(3, 3);
  fake.files = {{"/t/a.dds", "old"}};
  // Code 32 would be retried by wtWriteFile; here a single failure must already reach the caller.
  fake.failTimes("rename", 1, 32);
  EXPECT_THROW(writeDDS("/t/a.dds", im), FileError);
  EXPECT_EQ(fake.files["/t/a.dds"], "old");
  EXPECT_EQ(fake.files.count("/t/a.dds.tmp"), 0u);
  EXPECT_TRUE(fake.sleeps.empty()) << "texture writes do not retry";
  // The one scripted error is used up, so the same call now goes through.
  writeDDS("/t/a.dds", im);
  EXPECT_EQ(fake.files["/t/a.dds"], encodeDDS(im));
}

TEST(TileFilesReal, WriteReadAndErrors) {
  TempDir dir;
  fs::path p = dir / "tile.xml";
  wtWriteFile(p, "");
  EXPECT_TRUE(fs::exists(p));
  EXPECT_EQ(fs::file_size(p), 0u) << "a write of 0 bytes creates an empty target";
  wtWriteFile(p, "hello");
  EXPECT_EQ(wtReadFileRetry(p), "hello");
  EXPECT_EQ(wtStatRetry(p).Size, 5);
  char buf[3];
  // Offset 2 in "hello" leaves exactly the three bytes "llo".
  wtOpenRetry(p)->readAt(2, buf, 3);
  EXPECT_EQ(std::string(buf, 3), "llo");
  // From offset 4 only "o" is left. The next pread returns 0, and readAt throws instead of handing
  // back a short read.
  EXPECT_THROW(wtOpenRetry(p)->readAt(4, buf, 3), FileError);
  EXPECT_FALSE(fs::exists(dir / "tile.xml.tmp"));
  try {
    wtReadFileRetry(dir / "missing");
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(e.Code, 2);
  }
  // A target in a folder that does not exist: the error comes back, nothing is left.
  EXPECT_THROW(wtWriteFile(dir / "no" / "x", "b"), FileError);
  // Writing does not create missing folders.
  EXPECT_FALSE(fs::exists(dir / "no"));
  writeDDS(dir / "a.dds", ddsImage(2, 2));
  // 128 bytes of magic and header plus two blocks of 16 bytes make 160.
  EXPECT_EQ(fs::file_size(dir / "a.dds"), 160u);  // two levels of one BC3 block
}

// Files of a few megabytes are filled where the file is mapped: the same bytes, the
// same guarantees as a plain write.
TEST(TileFilesReal, FilledWrite) {
  TempDir dir;
  const fs::path p = dir / "tile.i3d.shapes";
  auto pattern = [](size_t n, uint32_t salt) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 2654435761u + salt) >> 13);
    return s;
  };
  // 3,145,733 and 2,097,153 bytes: both are over the 1 MiB limit for mapping, and neither ends on
  // a page boundary. The shorter one is written second, so leftover bytes of the longer would
  // show.
  const std::string big = pattern((size_t(3) << 20) + 5, 1), other = pattern((size_t(2) << 20) + 1, 2);
  // The filler keeps a reference to s, so the string must outlive the write; big and other do.
  auto fillWith = [](const std::string& s) { return [&s](char* out) { std::memcpy(out, s.data(), s.size()); }; };
  wtWriteFileFilled(p, big.size(), fillWith(big));
  EXPECT_EQ(wtReadFileRetry(p), big);
  wtWriteFileFilled(p, other.size(), fillWith(other));
  EXPECT_EQ(wtReadFileRetry(p), other) << "a longer file is replaced whole";
  // Three bytes are under the limit and take the path through memory, over a target that was
  // written mapped.
  wtWriteFileFilled(p, 3, [](char* out) { std::memcpy(out, "abc", 3); });
  EXPECT_EQ(wtReadFileRetry(p), "abc");
  // A fill that fails leaves the old file and no temporary one.
  wtWriteFileFilled(p, big.size(), fillWith(big));
  // This error is not held, so the fill is not repeated; it passes through the unmapping and
  // closing, and then the temporary file is removed.
  EXPECT_THROW(wtWriteFileFilled(p, other.size(), [](char*) { throw Error("mesh x: bad"); }), Error);
  EXPECT_EQ(wtReadFileRetry(p), big);
  EXPECT_FALSE(fs::exists(dir / "tile.i3d.shapes.tmp"));
  // The open fails before any mapping exists, so the fill does not run.
  EXPECT_THROW(wtWriteFileFilled(dir / "no" / "x", big.size(), fillWith(big)), FileError);
  EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace
}  // namespace ov::tile
