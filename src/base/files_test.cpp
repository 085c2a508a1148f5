#include "base/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"

namespace ov {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "ovfilesXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

mode_t modeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST_F(FilesTest, WritesExactModeAndReplaces) {
  const fs::path target = dir / "status.xml";
  mode_t old = ::umask(077);  // the requested bits hold regardless of the umask
  writeFileAtomic(target, "first");
  ::umask(old);
  EXPECT_EQ(readFile(target), "first");
  EXPECT_EQ(modeOf(target), 0644u);

  writeFileAtomic(target, std::string("sec\0ond", 7), fs::perms(0600));
  EXPECT_EQ(readFile(target), std::string("sec\0ond", 7));
  EXPECT_EQ(modeOf(target), 0600u);

  writeFileAtomic(target, "");
  EXPECT_EQ(readFile(target), "");
  EXPECT_EQ(names(), std::vector<std::string>{"status.xml"});
}

// A file written piece by piece is the pieces in order; a feed that throws halfway
// leaves the old file as it was and no temporary file.
TEST_F(FilesTest, FedWriteIsThePiecesOrNothing) {
  const fs::path target = dir / "memo";
  writeFileAtomicFed(target, [](const std::function<void(std::string_view)>& put) {
    put("one ");
    put("");
    put(std::string(100000, 'x'));
    put(" two");
  });
  EXPECT_EQ(readFile(target), "one " + std::string(100000, 'x') + " two");
  EXPECT_THROW(writeFileAtomicFed(target,
                                  [](const std::function<void(std::string_view)>& put) {
                                    put("half");
                                    throw std::runtime_error("painter failed");
                                  }),
               std::runtime_error);
  EXPECT_EQ(readFile(target), "one " + std::string(100000, 'x') + " two");
  EXPECT_EQ(names(), std::vector<std::string>{"memo"});
}

TEST_F(FilesTest, LongNameStillWrites) {
  const fs::path target = dir / std::string(250, 'n');
  writeFileAtomic(target, "x");
  EXPECT_EQ(readFile(target), "x");
  EXPECT_EQ(names().size(), 1u);
}

TEST_F(FilesTest, ConcurrentWritersLeaveOneWholeContent) {
  const fs::path target = dir / "reply.xml";
  constexpr int kWriters = 6, kRounds = 40;
  constexpr size_t kSize = 64 * 1024;
  writeFileAtomic(target, std::string(kSize, 'a'));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto got = readFile(target);
      if (!got || got->size() != kSize || got->find_first_not_of((*got)[0]) != std::string::npos) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      const std::string body(kSize, char('b' + w));
      for (int r = 0; r < kRounds; ++r) writeFileAtomic(target, body);
    });
  }
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(names(), std::vector<std::string>{"reply.xml"});
}

TEST_F(FilesTest, FailuresLeaveNothingBehind) {
  // Missing folder: nothing is created anywhere.
  const fs::path missing = dir / "nope" / "x.xml";
  try {
    writeFileAtomic(missing, "data");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "write " + missing.string() + ": No such file or directory");
  }
  EXPECT_TRUE(names().empty());

  // The rename fails after the data was written: the temporary file goes away and
  // what stood at the target is untouched.
  fs::create_directory(dir / "busy");
  writeFileAtomic(dir / "busy" / "keep", "kept");
  EXPECT_THROW(writeFileAtomic(dir / "busy", "data"), Error);
  EXPECT_EQ(names(), std::vector<std::string>{"busy"});
  EXPECT_EQ(readFile(dir / "busy" / "keep"), "kept");

  EXPECT_THROW(writeFileAtomic(dir / "", "data"), Error);
  EXPECT_EQ(names(), std::vector<std::string>{"busy"});
}

// A file rewritten often (its new file trading places with the old one) is replaced as
// a waited or unwaited write replaces it: a file, a link (never followed) or nothing; a
// folder there fails the write and stays as it was. Only the target is left beside. The
// trade is what puts it in place wherever something stood there (a plain rename only
// where nothing did), and the other two writes never trade.
TEST_F(FilesTest, OftenRewrittenFileReplacesLikeAnyWrite) {
  const fs::path outside = dir / "outside";
  fs::create_directory(outside);
  writeFileAtomic(outside / "linked", "linked");
  const fs::path target = dir / "status.xml";
  using R = FileReplace;
  struct Case {
    const char* what;
    std::function<void()> place;  // what stands at the target before the write
    bool fails;
    R often;  // how the often rewritten write puts its file there
  } cases[] = {
      {"nothing", [] {}, false, R::rename},
      {"a file", [&] { writeFileAtomic(target, "old old"); }, false, R::swapped},
      {"a link", [&] { fs::create_symlink(outside / "linked", target); }, false, R::swapped},
      {"a folder", [&] { fs::create_directory(target), writeFileAtomic(target / "keep", "kept"); }, true, R::swapped},
  };
  struct Write {
    const char* how;
    std::function<void(std::string_view)> write;
    std::optional<R> path;  // how it puts its file there; none: as the case says
    int syncs;              // the waits for the disk its file had before it took the name
  };
  const Write writes[] = {
      {"waited", [&](std::string_view t) { writeFileAtomic(target, t); }, R::waitedRename, 1},
      {"unwaited", [&](std::string_view t) { writeFileAtomic(target, t, fs::perms(0644), false); }, R::rename, 0},
      {"often", [&](std::string_view t) { rewriteFileOften(target, t); }, std::nullopt, 0},
  };
  std::vector<std::pair<fs::path, R>> seen;
  // Each wait for the disk that happens, with the bytes the file held then (read through
  // the write's own descriptor).
  std::vector<std::pair<fs::path, std::string>> synced;
  setFileReplaceSeenForTests([&](const fs::path& t, R how) { seen.emplace_back(t, how); });
  setFileSyncForTests([&](int fd, const fs::path& t) {
    synced.emplace_back(t, readFile("/proc/self/fd/" + std::to_string(fd)).value_or("(unread)"));
    return ::fsync(fd);
  });
  for (const auto& c : cases) {
    for (const auto& w : writes) {
      SCOPED_TRACE(std::string(c.what) + ", " + w.how);
      c.place();
      seen.clear();
      synced.clear();
      if (c.fails) {
        EXPECT_THROW(w.write("new"), Error);
        EXPECT_EQ(readFile(target / "keep"), "kept");
        EXPECT_TRUE(seen.empty());
      } else {
        w.write(w.how);
        EXPECT_EQ(readFile(target), w.how);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(modeOf(target), 0644u);
        EXPECT_EQ(seen, (std::vector<std::pair<fs::path, R>>{{target, w.path.value_or(c.often)}}));
        const std::vector<std::pair<fs::path, std::string>> wanted(size_t(w.syncs), {target, w.how});
        EXPECT_EQ(synced, wanted) << "the waits for the disk before the name was taken";
      }
      EXPECT_EQ(names(), (std::vector<std::string>{"outside", "status.xml"}));
      EXPECT_EQ(readFile(outside / "linked"), "linked");
      fs::remove_all(target);
    }
  }
  setFileReplaceSeenForTests({});
  setFileSyncForTests({});
}

TEST_F(FilesTest, ReadOnlyFolderRefusesCleanly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directory(dir / "ro");
  writeFileAtomic(dir / "ro" / "t", "old");
  fs::permissions(dir / "ro", fs::perms(0555));
  EXPECT_THROW(writeFileAtomic(dir / "ro" / "t", "new"), Error);
  fs::permissions(dir / "ro", fs::perms(0755));
  EXPECT_EQ(readFile(dir / "ro" / "t"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "ro"), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, ExistenceAndReading) {
  writeFileAtomic(dir / "file", "x");
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    const char* name;
    bool file, folder;
  } cases[] = {
      {"file", true, false}, {"sub", false, true}, {"link", true, false},
      {"dangling", false, false}, {"missing", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileExists(dir / c.name), c.file) << c.name;
    EXPECT_EQ(dirExists(dir / c.name), c.folder) << c.name;
  }
  EXPECT_EQ(readFile(dir / "link"), "x");
  EXPECT_EQ(readFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(readFile(dir / "sub"), std::nullopt);
}

TEST_F(FilesTest, RegularFilesOnlyFromForeignFolders) {
  writeFileAtomic(dir / "file", "hello");
  writeFileAtomic(dir / "empty", "");
  writeFileAtomic(dir / "big", std::string(101, 'b'));
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink("/dev/zero", dir / "zero");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
  struct Case {
    const char* name;
    ReadOutcome outcome;
    std::string data;
  } cases[] = {
      {"file", ReadOutcome::ok, "hello"},        {"empty", ReadOutcome::ok, ""},
      {"big", ReadOutcome::tooLarge, ""},        {"sub", ReadOutcome::notRegular, ""},
      {"link", ReadOutcome::notRegular, ""},     {"zero", ReadOutcome::notRegular, ""},
      {"fifo", ReadOutcome::notRegular, ""},     {"missing", ReadOutcome::failed, ""},
  };
  for (const auto& c : cases) {
    auto r = readRegularFile(dir / c.name, 100);
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.data, c.data) << c.name;
  }
  EXPECT_EQ(readRegularFile(dir / "big", 101).outcome, ReadOutcome::ok);
  EXPECT_EQ(readRegularFile("/dev/null", 100).outcome, ReadOutcome::notRegular);
}

// Loops hold a folder open and list it again and again: each listing sees the folder as
// it is then, and entries are judged like a listing by path would judge them.
// A file's time read back as wall time is the stamp the file carries, to the nanosecond.
TEST_F(FilesTest, FileTimeConvertsExactly) {
  struct Case {
    time_t sec;
    long nsec;
  } cases[] = {{1700000000, 0}, {1700000000, 999999999}, {1700000001, 500000000}, {86400, 1}, {1893456000, 123456789}};
  const fs::path f = dir / "stamped";
  writeFileAtomic(f, "x");
  for (const auto& c : cases) {
    struct timespec ts[2] = {{c.sec, c.nsec}, {c.sec, c.nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), ts, 0), 0);
    auto got = fileTimeToSystem(fs::last_write_time(f)).time_since_epoch();
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(got).count(),
              static_cast<long long>(c.sec) * 1000000000LL + c.nsec)
        << c.sec << "." << c.nsec;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(got).count(), c.sec);
  }
}

TEST_F(FilesTest, OpenFolderListsWhatIsThereNow) {
  fs::create_directory(dir / "box");
  OpenFolder top(dir);
  OpenFolder box = top.sub("box");
  ASSERT_TRUE(box.ok());
  auto sorted = [](std::optional<std::vector<std::string>> n) {
    EXPECT_TRUE(n.has_value());
    if (n) std::sort(n->begin(), n->end());
    return n.value_or(std::vector<std::string>{"<unreadable>"});
  };
  EXPECT_EQ(sorted(box.names()), std::vector<std::string>{});

  // Written after the first listing (also many at once): the next listing has them all.
  std::vector<std::string> want;
  for (int i = 0; i < 600; ++i) {
    std::string n = "request-with-a-longish-name-" + std::to_string(1000 + i) + ".xml";
    writeFileAtomic(dir / "box" / n, "x");
    want.push_back(n);
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sorted(box.names()), want);
  for (const auto& n : want) fs::remove(dir / "box" / n);
  EXPECT_EQ(sorted(box.names()), std::vector<std::string>{});

  // Times of entries, links followed; what cannot be looked at has none.
  const auto old = std::chrono::system_clock::now() - std::chrono::hours(5);
  writeFileAtomic(dir / "box" / "file", "x");
  fs::last_write_time(dir / "box" / "file", std::chrono::file_clock::from_sys(old));
  fs::create_directory(dir / "box" / "sub");
  fs::create_symlink(dir / "box" / "file", dir / "box" / "link");
  fs::create_symlink(dir / "gone", dir / "box" / "dangling");
  struct Case {
    const char* name;
    bool known;
  } cases[] = {{"file", true}, {"sub", true}, {"link", true}, {"dangling", false}, {"missing", false}};
  for (const auto& c : cases) {
    auto t = box.modified(c.name);
    EXPECT_EQ(t.has_value(), c.known) << c.name;
    if (t)
      EXPECT_EQ(*t, std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                        std::chrono::file_clock::to_sys(fs::last_write_time(dir / "box" / c.name))))
          << c.name;
  }
  EXPECT_EQ(box.modified("link"), box.modified("file"));

  // A folder that is not there (or is a file) does not open, and neither do folders in it.
  writeFileAtomic(dir / "plain", "x");
  for (const char* n : {"missing", "plain"}) {
    OpenFolder f = top.sub(n);
    EXPECT_FALSE(f.ok()) << n;
    EXPECT_EQ(f.names(), std::nullopt) << n;
    EXPECT_FALSE(f.sub("any").ok()) << n;
    EXPECT_EQ(f.modified("any"), std::nullopt) << n;
  }
  EXPECT_FALSE(OpenFolder(dir / "missing").ok());

  // Removed while open: it lists nothing more, and a folder made anew in its place is
  // another folder, seen only by opening it again.
  fs::remove_all(dir / "box");
  fs::create_directory(dir / "box");
  writeFileAtomic(dir / "box" / "new.xml", "x");
  auto gone = box.names();
  EXPECT_TRUE(!gone || gone->empty());
  EXPECT_EQ(sorted(top.sub("box").names()), std::vector<std::string>{"new.xml"});
}

TEST_F(FilesTest, ReadRegularPrefixCapsAndRefusesLinksAndFifos) {
  writeFileAtomic(dir / "f", "0123456789");
  fs::create_symlink(dir / "f", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  bool cut = true;
  EXPECT_EQ(readRegularPrefix(dir / "f", 10, &cut), "0123456789");
  EXPECT_FALSE(cut);
  EXPECT_EQ(readRegularPrefix(dir / "f", 4, &cut), "0123");
  EXPECT_TRUE(cut);
  EXPECT_EQ(readRegularPrefix(dir / "link", 100), std::nullopt);
  EXPECT_EQ(readRegularPrefix(dir / "fifo", 100), std::nullopt);  // would block a plain open
  EXPECT_EQ(readRegularPrefix(dir, 100), std::nullopt);
}

// An entry's own time, a link's too (not its target's).
void setOwnTime(const fs::path& p, std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec ts[2] = {{time_t(ns / 1000000000), long(ns % 1000000000)}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Every file below dir, links listed as links.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    out.push_back(it->path().lexically_relative(dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// What stands at a folder's name is made a real folder; a link goes as a link and what
// it pointed to keeps every file.
TEST_F(FilesTest, EnsureRealFolderReplacesLinksAndFiles) {
  const fs::path target = dir / "target";
  fs::create_directories(target / "sub");
  writeFileAtomic(target / "keep.txt", "x");
  writeFileAtomic(target / "sub" / "keep2.txt", "x");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    FolderCheck want;
  } cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, FolderCheck::ok},
      {"missing/below", [](const fs::path&) {}, FolderCheck::made},
      {"link-to-folder", [&](const fs::path& p) { fs::create_directory_symlink(target, p); }, FolderCheck::replaced},
      {"link-to-file", [&](const fs::path& p) { fs::create_symlink(target / "keep.txt", p); }, FolderCheck::replaced},
      {"dangling", [&](const fs::path& p) { fs::create_symlink(dir / "nowhere", p); }, FolderCheck::replaced},
      {"file", [](const fs::path& p) { writeFileAtomic(p, "x"); }, FolderCheck::replaced},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, FolderCheck::replaced},
  };
  for (const auto& c : cases) {
    const fs::path p = dir / c.name;
    c.make(p);
    EXPECT_EQ(ensureRealFolder(p), c.want) << c.name;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(p))) << c.name;
    EXPECT_EQ(ensureRealFolder(p), FolderCheck::ok) << c.name;
  }
  EXPECT_EQ(tree(target), (std::vector<std::string>{"keep.txt", "sub", "sub/keep2.txt"}));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// The sweep removes old entries by their own time and never reaches anything through a
// link: not through the swept folder's own name, not through a link inside it.
// What killed writes left goes by its writer, not by its age: a temporary of a process
// that is gone goes however young, one whose writer still runs stays however old, and a
// process that started after the file was last written is not its writer (its id was
// given out again). Nothing but the temporary form is touched.
TEST_F(FilesTest, ATemporaryGoesOnlyWhenItsWriterIsGone) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  enum : int64_t { longRunning = 101, startedLater = 102, gone = 103, hidden = 104 };
  const ProcessStartFn started = [&](int64_t pid) -> std::optional<system_clock::time_point> {
    switch (pid) {
      case longRunning: return now - hours(2);
      case startedLater: return now - minutes(1);
      case hidden: return system_clock::time_point::min();
      default: return std::nullopt;
    }
  };
  fs::create_directories(dir / "below");
  struct Case {
    std::string name;
    seconds age;
    bool stays;
  } cases[] = {
      {".config.json.101.0.tmp", 5s, true},
      {".config.json.101.1.tmp", 3600s, true},
      {".config.json.102.0.tmp", 5s, true},
      {".config.json.102.1.tmp", 3600s, false},
      {".config.json.103.0.tmp", 5s, false},
      {".config.json.103.1.tmp", 3600s, false},
      {".config.json.104.0.tmp", 5s, true},
      {".config.json.104.1.tmp", 3600s, true},
      {".00000000-whole-set-00000000000000ff.memo.103.2.tmp", 5s, false},
      {"below/.social.xml.103.3.tmp", 5s, false},
      {"below/.social.xml.101.3.tmp", 3600s, true},
      {"notes.memo", 3600s, true},
      {"notes.lock", 3600s, true},
      {".notes.tmp", 3600s, true},
      {".status.xml.103.tmp", 3600s, true},  // one number only
      {"status.xml.103.0.tmp", 3600s, true},  // no leading dot
      {".x.0.1.tmp", 3600s, true},             // an id no process has
      {".x.99999999999.1.tmp", 3600s, true},
  };
  for (const Case& c : cases) {
    writeFileAtomic(dir / c.name, "x");
    fs::last_write_time(dir / c.name, fs::file_time_type::clock::now() - c.age);
  }
  fs::create_directory(dir / ".a.103.4.tmp");  // a folder of the form
  fs::create_symlink(dir / "notes.memo", dir / ".link.103.5.tmp");
  EXPECT_EQ(removeOrphanAtomicTemps(dir, true, started), 5);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ".a.103.4.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".link.103.5.tmp"));
  // Without `below` the folders under dir are not looked into.
  writeFileAtomic(dir / "below" / ".social.xml.103.6.tmp", "x");
  EXPECT_EQ(removeOrphanAtomicTemps(dir, false, started), 0);
}

// A process's start as the system tells it: a running child's lies between the moments
// before and after it was made; one that ended is gone, reaped or not, and so are ids no
// process can have.
TEST(ProcessStart, RunningEndedAndReaped) {
  using namespace std::chrono;
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const auto before = system_clock::now();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    ::close(hold[1]);
    (void)!::read(hold[0], &c, 1);  // until the test lets go
    ::_exit(0);
  }
  const auto after = system_clock::now();
  ::close(hold[0]);
  const auto since = processStart(child);
  ASSERT_TRUE(since);
  // Process starts are kept in clock ticks (a hundredth of a second).
  EXPECT_GE(*since, before - milliseconds(20));
  EXPECT_LE(*since, after + milliseconds(20));
  EXPECT_FALSE(writerGone(child, after));
  EXPECT_TRUE(writerGone(child, before - minutes(1))) << "started after that write";

  ::close(hold[1]);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
  EXPECT_FALSE(processStart(child));
  EXPECT_TRUE(writerGone(child, after));
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(processStart(child));

  const auto self = processStart(::getpid());
  ASSERT_TRUE(self);
  EXPECT_NE(*self, system_clock::time_point::min());
  EXPECT_LE(*self, system_clock::now());
  EXPECT_FALSE(writerGone(::getpid(), system_clock::now()));
  for (int64_t none : {int64_t(0), int64_t(-1), int64_t(1) << 40}) EXPECT_FALSE(processStart(none)) << none;
}

TEST_F(FilesTest, RemoveEntriesOlderNeverFollowsLinks) {
  const auto now = std::chrono::system_clock::now(), old = now - std::chrono::hours(72);
  const fs::path target = dir / "target", box = dir / "box";
  fs::create_directories(target / "oldsub");
  writeFileAtomic(target / "old.txt", "x");
  writeFileAtomic(target / "oldsub" / "new.txt", "x");
  setOwnTime(target / "old.txt", old);
  setOwnTime(target / "oldsub", old);
  setOwnTime(target, old);
  const std::vector<std::string> whole{"old.txt", "oldsub", "oldsub/new.txt"};

  // The swept folder is itself a link: nothing goes.
  fs::create_directory_symlink(target, dir / "linked");
  EXPECT_EQ(removeEntriesOlder(dir / "linked", now, std::chrono::hours(1)), 0);
  EXPECT_EQ(tree(target), whole);

  fs::create_directories(box / "olddir" / "deeper");
  writeFileAtomic(box / "old.xml", "x");
  writeFileAtomic(box / "new.xml", "x");
  writeFileAtomic(box / "olddir" / "deeper" / "f", "x");
  fs::create_directory_symlink(target, box / "olddir" / "deeper" / "inner-link");
  fs::create_directory_symlink(target, box / "old-link");
  fs::create_directory_symlink(target, box / "new-link-to-old");
  ASSERT_EQ(::mkfifo((box / "old-fifo").c_str(), 0600), 0);
  for (const char* n : {"old.xml", "olddir/deeper/inner-link", "olddir/deeper/f", "olddir/deeper", "olddir",
                        "old-link", "old-fifo"})
    setOwnTime(box / n, old);
  EXPECT_EQ(removeEntriesOlder(box, now, std::chrono::hours(1)), 4);
  EXPECT_EQ(tree(box), (std::vector<std::string>{"new-link-to-old", "new.xml"}));
  EXPECT_EQ(tree(target), whole);

  // The open form does the same.
  fs::create_directory_symlink(target, box / "old-link");
  setOwnTime(box / "old-link", old);
  OpenFolder top(dir);
  EXPECT_FALSE(top.sub("linked").ok());  // a link is not opened as a folder
  EXPECT_EQ(top.sub("box").removeOlder(now, std::chrono::hours(1)), 1);
  EXPECT_EQ(tree(target), whole);
}

TEST_F(FilesTest, MoveNoReplaceNeverOverwrites) {
  writeFileAtomic(dir / "new.zip", "new");
  writeFileAtomic(dir / "old.zip", "old");
  fs::create_directory(dir / "folder");
  auto errorOf = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  };
  // a taken name, a file or a folder, is refused and both sides stay as they were
  for (const char* taken : {"old.zip", "folder"}) {
    std::string err = errorOf([&] { moveNoReplace(dir / "new.zip", dir / taken); });
    EXPECT_NE(err.find("file exists"), std::string::npos) << taken << ": " << err;
    EXPECT_EQ(*readFile(dir / "new.zip"), "new");
  }
  EXPECT_EQ(*readFile(dir / "old.zip"), "old");
  EXPECT_NE(errorOf([&] { moveNoReplace(dir / "gone.zip", dir / "x.zip"); }).find("no such file"), std::string::npos);
  moveNoReplace(dir / "new.zip", dir / "moved.zip");
  EXPECT_FALSE(fs::exists(dir / "new.zip"));
  EXPECT_EQ(*readFile(dir / "moved.zip"), "new");
  moveNoReplace(dir / "folder", dir / "folder2");  // folders move too
  EXPECT_TRUE(fs::is_directory(dir / "folder2"));
}

TEST_F(FilesTest, MoveNoReplaceAnyDriveCopiesAcrossDrives) {
  writeFileAtomic(dir / "a.zip", "A");
  writeFileAtomic(dir / "b.zip", "B");
  EXPECT_THROW(moveNoReplaceAnyDrive(dir / "a.zip", dir / "b.zip"), Error);
  EXPECT_EQ(*readFile(dir / "b.zip"), "B");
  EXPECT_TRUE(moveNoReplaceAnyDrive(dir / "a.zip", dir / "c.zip"));
  EXPECT_EQ(*readFile(dir / "c.zip"), "A");
  // another file system, where one is at hand: the copy takes the name, never over one
  struct stat here{}, shm{};
  if (::stat(dir.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) return;
  fs::path other = fs::path("/dev/shm") / ("ov-move-" + std::to_string(::getpid()));
  fs::create_directories(other);
  writeFileAtomic(other / "taken.zip", "T");
  EXPECT_THROW(moveNoReplaceAnyDrive(dir / "c.zip", other / "taken.zip"), Error);
  EXPECT_EQ(*readFile(other / "taken.zip"), "T");
  EXPECT_TRUE(moveNoReplaceAnyDrive(dir / "c.zip", other / "c.zip"));
  EXPECT_EQ(*readFile(other / "c.zip"), "A");
  EXPECT_FALSE(fs::exists(dir / "c.zip"));
  size_t left = 0;
  for (auto& e : fs::directory_iterator(other)) left += e.path().filename().string().ends_with(".tmp");
  EXPECT_EQ(left, 0u);
  fs::remove_all(other);
}

}  // namespace
}  // namespace ov
