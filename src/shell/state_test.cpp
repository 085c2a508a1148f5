/*
 * Drives the process log through its public calls and reads the result back from the file and from
 * the in-memory list. Both are shared by the whole process, so a test that counts file lines opens
 * its own file first and switches to /dev/null before reading it. The state lock is taken only
 * around list access, because logLine takes it itself.
 */
#include "shell/state.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "platform/test_env.h"
namespace ov::shell {
namespace {

// Checks the form alone: digits, colons at 2 and 5, two spaces at 8 and 9. 99:99:99 would pass.
bool clockPrefix(const std::string& line) {
  if (line.size() < 10) return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (line[i] < '0' || line[i] > '9') return false;
  return line[2] == ':' && line[5] == ':' && line.substr(8, 2) == "  ";
}

std::vector<std::string> lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Log, KeepsTheNewest60InMemoryAndEveryLineInTheFile) {
  platform::testing::TempDir dir;
  fs::path file = dir.path() / "daderururariz.log";
  std::ofstream(file) << "from the last run\n";
  ASSERT_TRUE(openLogFile(file));  // truncated
  {
    std::scoped_lock l(state().mu);
    state().log.clear();
  }
  for (int i = 1; i <= 61; ++i) logf("line {}", i);
  logRaw("raw line");
  openLogFile("/dev/null");

  std::deque<std::string> mem;
  {
    std::scoped_lock l(state().mu);
    mem = state().log;
  }
  ASSERT_EQ(mem.size(), 60u);
  EXPECT_EQ(mem.front().substr(8), "  line 2");
  EXPECT_EQ(mem.back().substr(8), "  line 61");
  EXPECT_TRUE(clockPrefix(mem.back())) << mem.back();

  auto file_lines = lines(file);
  // 61 timed lines and the raw one; the text written before the open is gone.
  ASSERT_EQ(file_lines.size(), 62u);
  EXPECT_EQ(file_lines.front().substr(8), "  line 1");
  EXPECT_TRUE(clockPrefix(file_lines.front())) << file_lines.front();
  EXPECT_EQ(file_lines.back(), "raw line");  // as it is, and not in the list
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  platform::testing::TempDir dir;
  fs::path file = dir.path() / "log";
  ASSERT_TRUE(openLogFile(file));
  std::vector<std::thread> ts;
  const std::string body(200, 'x');
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 50; ++i) logLine(body);
    });
  for (auto& t : ts) t.join();
  openLogFile("/dev/null");
  auto all = lines(file);
  // 4 threads x 50 lines; a torn or merged line would fail the count or the comparison below.
  ASSERT_EQ(all.size(), 200u);
  for (const auto& l : all) EXPECT_EQ(l.substr(8), "  " + body);
}

TEST(Log, OutsideTextCannotForgeALine) {
  platform::testing::TempDir dir;
  fs::path file = dir.path() / "log";
  ASSERT_TRUE(openLogFile(file));
  logf("{} failed: {}", "kind\n12:00:00  forged", "x\r\ny\u2028z");
  openLogFile("/dev/null");
  auto all = lines(file);
  ASSERT_EQ(all.size(), 1u);
  // Each line break became one space, and so did the double space in the forged text.
  EXPECT_EQ(all[0].substr(8), "  kind 12:00:00 forged failed: x y z");
}

TEST(Log, UnopenableFileStillFillsTheList) {
  // A failed open returns before it touches the log file in use.
  EXPECT_FALSE(openLogFile("/nonexistent-folder/x/log"));
  logLine("still here");
  std::scoped_lock l(state().mu);
  EXPECT_EQ(state().log.back().substr(8), "  still here");
}
}  // namespace
}  // namespace ov::shell
