/*
 * Checks the desktop services against outside witnesses: df for free space, trash-list for the
 * trash and a mock notification service on a private bus. The Trash fixture points XDG_DATA_HOME
 * at the same temporary folder it hands to trashPaths, so trash-list reads what the code has just
 * written. Tests that need a second file system or a private bus skip themselves where there is
 * none.
 */
#include "platform/desktop_linux.h"
#include <sys/stat.h>
#include <fstream>
#include <gtest/gtest.h>
#include "base/error.h"
#include "platform/dbus_test_util.h"
#include "platform/process.h"
#include "platform/test_env.h"
namespace ov::platform {
namespace {
using testing::TempDir;

// A file that cannot be opened reads as an empty string, so a missing file fails the comparison
// instead of throwing.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FreeBytes, MatchesDf) {
  TempDir dir;
  // With these options df prints a heading and then the available space in bytes; head swallows
  // the heading.
  RunResult df = runProgram({"df", "--output=avail", "-B1", dir.path().string()}, std::chrono::seconds(10));
  uint64_t ours = freeBytes(dir.path());
  ASSERT_EQ(df.code, 0);
  std::istringstream in(df.out);
  std::string head;
  uint64_t theirs = 0;
  in >> head >> theirs;
  // Others write on this disk meanwhile: the two readings agree within 256 MiB.
  int64_t diff = int64_t(ours) - int64_t(theirs);
  EXPECT_LT(std::llabs(diff), int64_t(256) << 20) << ours << " vs " << theirs;
  EXPECT_THROW(freeBytes(dir.path() / "missing"), Error);
  // The explicit length 6 keeps the NUL and the x behind it; a plain literal would end at "/tmp".
  EXPECT_THROW(freeBytes(std::string("/tmp\0x", 6)), Error);
}

// Only work is created up front; data is left to the code under test, so the tests also cover a
// first use.
struct Trash : ::testing::Test {
  TempDir dir;
  testing::EnvGuard env;
  fs::path data, work;
  void SetUp() override {
    data = dir.path() / "data";
    work = dir.path() / "work";
    fs::create_directories(work);
    env.set("XDG_DATA_HOME", data.string());
  }
  fs::path make(const fs::path& p, const std::string& body = "x") {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the path is returned.
    std::ofstream(p) << body;
    return p;
  }
  // trash-list's lines "<date> <time> <original path>", the paths only, of this test's
  // files (trash-list reads the home trash of XDG_DATA_HOME, and every mount's).
  std::vector<std::string> listed() {
    RunResult r = runProgram({"trash-list"}, std::chrono::seconds(20));
    std::vector<std::string> out;
    std::istringstream in(r.out);
    std::string line;
    // The date takes 10 characters, the time 8 and two spaces follow them, so the path starts at
    // offset 20.
    while (std::getline(in, line))
      if (line.size() > 20 && line.compare(20, work.string().size(), work.string()) == 0)
        out.push_back(line.substr(20));
    // Sorted so that tests can compare without relying on the order trash-list prints in.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Trash, ThreePathsOneCallListedByTrashCli) {
  // The folder is only named here and is created below, before trashPaths runs.
  std::vector<fs::path> paths = {make(work / "a.txt"), make(work / "sub dir" / "b%c.txt"), work / "folder"};
  fs::create_directories(work / "folder" / "inner");
  make(work / "folder" / "inner" / "f");
  trashPaths(paths, data);
  // symlink_status looks at the entry itself, so even a dangling link left behind would be
  // noticed.
  for (const auto& p : paths) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
  EXPECT_TRUE(fs::exists(data / "Trash" / "files" / "folder" / "inner" / "f"));
  std::vector<std::string> want;
  for (const auto& p : paths) want.push_back(p.string());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listed(), want);
  // The record's own file name keeps the raw '%'; only the Path value inside is escaped.
  std::string info = slurp(data / "Trash" / "info" / "b%c.txt.trashinfo");
  EXPECT_NE(info.find("Path=" + work.string() + "/sub%20dir/b%25c.txt\n"), std::string::npos) << info;
  EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u);
}

TEST_F(Trash, EmptyListMovesNothing) {
  trashPaths({}, data);
  // An empty list returns before any folder is made.
  EXPECT_FALSE(fs::exists(data / "Trash"));
}

TEST_F(Trash, SameNamesNeverOverwrite) {
  trashPaths({make(work / "one" / "n.txt", "1"), make(work / "two" / "n.txt", "2")}, data);
  // A file left in files/ without its record is not replaced either.
  make(data / "Trash" / "files" / "n.txt.3", "stray");
  // Records block n.txt and n.txt.2. For n.txt.3 the record is created, the rename meets the stray
  // file and the record is removed again, so the file ends up as n.txt.4.
  trashPaths({make(work / "three" / "n.txt", "3")}, data);
  EXPECT_EQ(slurp(data / "Trash" / "files" / "n.txt"), "1");
  EXPECT_EQ(slurp(data / "Trash" / "files" / "n.txt.2"), "2");
  EXPECT_EQ(slurp(data / "Trash" / "files" / "n.txt.3"), "stray");
  EXPECT_EQ(slurp(data / "Trash" / "files" / "n.txt.4"), "3");
  EXPECT_FALSE(fs::exists(data / "Trash" / "info" / "n.txt.3.trashinfo"));
  // The stray file has no record and is not counted.
  EXPECT_EQ(listed().size(), 3u);
}

TEST_F(Trash, AFailedPathStaysTheOthersGo) {
  fs::path a = make(work / "a"), b = make(work / "b");
  try {
    // The missing path stands in the middle, so b proves that the loop goes on after a failure.
    trashPaths({a, work / "missing", b}, data);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(listed().size(), 2u);  // no record for the missing one
  EXPECT_THROW(trashPaths({std::string("a\0b", 3)}, data), Error);
}

TEST_F(Trash, AnotherMountUsesItsOwnTrash) {
  // /dev/shm is a file system of its own here; skip where it is not.
  struct stat a, b;
  if (::stat("/dev/shm", &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system";
  TempDir shm("/dev/shm");
  fs::path f = make(shm.path() / "x.bin");
  trashPaths({f}, data);
  fs::path own = fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid()));
  EXPECT_FALSE(fs::exists(f));
  // f has already been moved, but fs::relative also accepts paths that do not exist.
  std::string rel = fs::relative(f, "/dev/shm").string();
  EXPECT_NE(slurp(own / "info" / "x.bin.trashinfo").find("Path=" + rel + "\n"), std::string::npos);
  // This trash lies outside both temporary folders, so the test removes its own two entries.
  fs::remove(own / "files" / "x.bin");
  fs::remove(own / "info" / "x.bin.trashinfo");
}

TEST(NotifySend, ArgumentsReachTheService) {
  // The mock must exist before notifySend runs, because notify-send inherits the bus address from
  // the environment.
  testing::NotifyMock mock;
  if (!mock.ready()) GTEST_SKIP() << "no private session bus (dbus-daemon, python3-dbusmock)";
  EXPECT_TRUE(notifySend("-t 1 not an option", "a <b> & c"));
  auto calls = mock.notifies();
  ASSERT_EQ(calls.size(), 1u);
  // The comparison is anchored at the start: the title arrives unescaped, the body escaped.
  EXPECT_EQ(calls[0].rfind(R"(Notify "Ostrevane Vorn" 0 "" "-t 1 not an option" "a &lt;b&gt; &amp; c")", 0), 0u) << calls[0];
  // The expiry time follows the closing brace of the hints.
  EXPECT_NE(calls[0].find("} 12000"), std::string::npos) << calls[0];
}

TEST(NotifySend, NoServiceIsSilent) {
  testing::EnvGuard env;
  TempDir dir;
  // No socket exists at this address, so notify-send cannot connect to a bus.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "nobody").string());
  EXPECT_FALSE(notifySend("title", "text"));
}
}  // namespace
}  // namespace ov::platform
