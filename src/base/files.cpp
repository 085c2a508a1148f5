#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "base/error.h"
#include "base/text.h"

namespace ov {

WriteFailed::WriteFailed(fs::path t, int e)
    : Error("write " + t.string() + ": " + std::strerror(e)), target(std::move(t)), err(e) {}

std::string writeFailWords(const fs::path& folder, int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "the folder " + folder.string() + " is read-only for Ostrevane Vorn";
    case EROFS:
      return "the folder " + folder.string() + " is on a disk that can only be read";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "the disk of the folder " + folder.string() + " is full";
    case ENOENT:
    case ENOTDIR:
      return "the folder " + folder.string() + " isn't there and can't be made";
    case EIO:
      return "the disk of the folder " + folder.string() + " failed to write";
    default:
      return "this PC refused to write in the folder " + folder.string();
  }
}

std::string writeFailWords(const std::exception& e) {
  if (auto* w = dynamic_cast<const WriteFailed*>(&e))
    return writeFailWords(w->target.has_parent_path() ? w->target.parent_path() : w->target, w->err);
  return e.what();
}

namespace {

std::atomic<uint64_t> gTmpCounter{0};

[[noreturn]] void fail(const fs::path& target, int err) { throw WriteFailed(target, err); }

// How a write replaces its target: after waiting for the disk, with a rename that has
// the file system start writing the new file out, or by a trade of places (below).
enum class Replace { waited, unwaited, swapped };
void writeAtomic(const fs::path& target, const AtomicFeed& feed, fs::perms mode, Replace how);

std::function<void(const fs::path&, FileReplace)> gReplaceSeen;
std::function<int(int, const fs::path&)> gSync;  // the tests' stand-in for fsync
// Waits until the file's bytes are on the disk (fsync); 0, or -1 with errno.
int syncFile(int fd, const fs::path& target) { return gSync ? gSync(fd, target) : ::fsync(fd); }
void replaced(const fs::path& target, FileReplace how) {
  if (gReplaceSeen) gReplaceSeen(target, how);
}

// For a file rewritten every few seconds: the new file (at tmp) trades places with the one at
// the target, which then goes. A rename over an existing file would have the file system
// write the new one's blocks out at once, so that a crash finds it whole; this way a file
// rewritten that often is written out at the system's own pace, or never, when it is
// replaced before that. Readers see the old file or the new one, as with a rename.
// False, with nothing changed, when there is no file to trade with (none there yet, or a
// file system without the trade): the caller renames. A folder at the target is put
// back and fails the write as the rename would.
bool swapInPlace(const fs::path& tmp, const fs::path& target) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) return false;
  if (::unlink(tmp.c_str()) == 0) return true;
  const int err = errno;
  if (err != EISDIR && err != EPERM) return true;  // in place; only the old file stayed behind
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) fail(target, errno);
  ::unlink(tmp.c_str());
  fail(target, EISDIR);
}

}  // namespace

void writeFileAtomic(const fs::path& target, std::string_view data, fs::perms mode, bool flush) {
  writeFileAtomicFed(target, [data](const std::function<void(std::string_view)>& put) { put(data); }, mode, flush);
}

void writeFileAtomicFed(const fs::path& target, const AtomicFeed& feed, fs::perms mode, bool flush) {
  writeAtomic(target, feed, mode, flush ? Replace::waited : Replace::unwaited);
}

void rewriteFileOften(const fs::path& target, std::string_view data, fs::perms mode) {
  writeAtomic(
      target, [data](const std::function<void(std::string_view)>& put) { put(data); }, mode, Replace::swapped);
}

namespace {
void writeAtomic(const fs::path& target, const AtomicFeed& feed, fs::perms mode, Replace how) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") fail(target, EISDIR);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const mode_t bits = static_cast<mode_t>(mode) & 07777;

  // A name of its own per write, so that writers of one target never share a file.
  // Long target names are shortened here to stay within the folder's name limit.
  const std::string stem = "." + cutBytes(name, 180) + "." + std::to_string(::getpid()) + ".";
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = dir / (stem + std::to_string(gTmpCounter.fetch_add(1)) + ".tmp");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits);
    if (fd < 0 && errno != EEXIST) fail(target, errno);
  }
  if (fd < 0) fail(target, EEXIST);

  auto abandon = [&](int err) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::unlink(tmp.c_str());
    fail(target, err);
  };
  // The umask narrows the bits of open(); the caller asked for exactly these.
  if (::fchmod(fd, bits) != 0) abandon(errno);
  const auto put = [&](std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        abandon(errno);
      }
      p += n;
      left -= size_t(n);
    }
  };
  try {
    feed(put);
  } catch (...) {
    if (fd >= 0) {  // (a failed write has already let the file go)
      ::close(fd);
      ::unlink(tmp.c_str());
    }
    throw;
  }
  if (how == Replace::waited && syncFile(fd, target) != 0) abandon(errno);
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) abandon(errno);
  if (how == Replace::swapped && swapInPlace(tmp, target)) return replaced(target, FileReplace::swapped);
  if (::rename(tmp.c_str(), target.c_str()) != 0) abandon(errno);
  replaced(target, how == Replace::waited ? FileReplace::waitedRename : FileReplace::rename);
}
}  // namespace

void setFileReplaceSeenForTests(std::function<void(const fs::path& target, FileReplace how)> seen) {
  gReplaceSeen = std::move(seen);
}

void setFileSyncForTests(std::function<int(int fd, const fs::path& target)> sync) { gSync = std::move(sync); }

bool isAtomicTempName(std::string_view n) {
  constexpr std::string_view kEnd = ".tmp";
  if (n.size() < 1 + 1 + 2 + 2 + kEnd.size() || n[0] != '.' || n.substr(n.size() - kEnd.size()) != kEnd) return false;
  n.remove_suffix(kEnd.size());
  // Two dot-led runs of digits (pid, counter) after a target name of at least one byte.
  for (int field = 0; field < 2; ++field) {
    size_t digits = 0;
    while (digits < n.size() && n[n.size() - 1 - digits] >= '0' && n[n.size() - 1 - digits] <= '9') ++digits;
    if (digits == 0 || digits > 20 || digits + 1 > n.size() || n[n.size() - 1 - digits] != '.') return false;
    n.remove_suffix(digits + 1);
  }
  return n.size() >= 2;  // the leading dot and the target's name
}

namespace {
// Removes the regular files (links not followed) with a name of the temporary form in
// dir (and below it) that `gone` picks; returns the count.
int removeAtomicTempsIf(const fs::path& dir, bool below, const std::function<bool(const fs::directory_entry&)>& gone) {
  int removed = 0;
  auto consider = [&](const fs::directory_entry& e) {
    std::error_code ec;
    if (!isAtomicTempName(e.path().filename().string()) || !e.is_regular_file(ec) || e.is_symlink(ec)) return;
    if (!gone(e)) return;
    if (fs::remove(e.path(), ec)) ++removed;
  };
  std::error_code ec;
  if (below) {
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
      consider(*it);
  } else {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
  }
  return removed;
}
}  // namespace

std::optional<int64_t> atomicTempPid(std::string_view name) {
  if (!isAtomicTempName(name)) return std::nullopt;
  name.remove_suffix(4);                          // ".tmp"
  name.remove_suffix(name.size() - name.rfind('.'));  // ".<n>"
  const std::string_view digits = name.substr(name.rfind('.') + 1);
  int64_t pid = 0;
  for (char c : digits) {
    if (pid > (int64_t(1) << 40)) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

namespace {
// The start of a running process as /proc tells it: its state and its start in clock
// ticks since boot, the 3rd and 22nd fields of its stat line.
struct ProcStat {
  char state = 0;
  int64_t startTicks = -1;
};
std::optional<ProcStat> readProcStat(pid_t pid) {
  char path[64], buf[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buf[n] = 0;
  // "pid (name) S ...": the name may hold anything, so the fields follow the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return std::nullopt;
  ProcStat st;
  for (int field = 2; field < 22 && *p; ++field) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    if (field == 2) st.state = *p;
  }
  char* end = nullptr;
  const long long ticks = std::strtoll(p, &end, 10);
  if (end == p || ticks < 0) return std::nullopt;
  st.startTicks = ticks;
  return st;
}

// When the machine started, on the system clock: now less the time since boot. The two
// clocks are read one right after the other; a read that was kept waiting in between
// (the thread taken off its core) is read again.
std::optional<std::chrono::system_clock::time_point> bootTime() {
  using namespace std::chrono;
  std::optional<system_clock::time_point> best;
  auto gap = nanoseconds::max();
  for (int attempt = 0; attempt < 8 && gap > microseconds(50); ++attempt) {
    timespec boot{};
    const auto before = system_clock::now();
    if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
    const auto after = system_clock::now();
    if (after - before >= gap) continue;
    gap = after - before;
    const auto sinceBoot = duration_cast<system_clock::duration>(seconds(boot.tv_sec) + nanoseconds(boot.tv_nsec));
    best = before + (after - before) / 2 - sinceBoot;
  }
  return best;
}
}  // namespace

std::optional<std::chrono::system_clock::time_point> processStart(int64_t pid) {
  using namespace std::chrono;
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  // Another user's process cannot be signalled but runs all the same.
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return std::nullopt;
  const std::optional<ProcStat> st = readProcStat(pid_t(pid));
  if (!st) {
    // Gone in the meantime, or hidden from this user (then its start is unknown).
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return std::nullopt;
    return system_clock::time_point::min();
  }
  if (st->state == 'Z' || st->state == 'X') return std::nullopt;  // ended, not reaped yet
  // Ticks since boot, the suspended time included: the same clock as CLOCK_BOOTTIME,
  // which runs beside the system clock but for its steps.
  const long hz = ::sysconf(_SC_CLK_TCK);
  const std::optional<system_clock::time_point> boot = bootTime();
  if (hz <= 0 || !boot) return system_clock::time_point::min();
  const auto startedAt = nanoseconds(st->startTicks / hz * 1000000000LL + st->startTicks % hz * 1000000000LL / hz);
  return *boot + duration_cast<system_clock::duration>(startedAt);
}

bool writerGone(int64_t pid, std::chrono::system_clock::time_point written, const ProcessStartFn& started) {
  const std::optional<std::chrono::system_clock::time_point> since = started(pid);
  if (!since) return true;
  // A second for the coarse clocks of file times and process starts.
  return *since != std::chrono::system_clock::time_point::min() && written < *since - std::chrono::seconds(1);
}

int removeOrphanAtomicTemps(const fs::path& dir, bool below, const ProcessStartFn& started) {
  return removeAtomicTempsIf(dir, below, [&](const fs::directory_entry& e) {
    const auto pid = atomicTempPid(e.path().filename().string());
    // An id no process can have is no writer of ours: the name is someone else's.
    if (!pid || *pid <= 0 || *pid > std::numeric_limits<pid_t>::max()) return false;
    std::error_code ec;
    const auto written = e.last_write_time(ec);
    return !ec && writerGone(*pid, fileTimeToSystem(written), started);
  });
}

std::optional<std::string> readFile(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

RegularOpen openRegularFile(const fs::path& p, size_t cap) {
  RegularOpen r;
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return r;
  if (!S_ISREG(st.st_mode)) {
    r.outcome = ReadOutcome::notRegular;
    return r;
  }
  if (uint64_t(st.st_size) > cap) {
    r.outcome = ReadOutcome::tooLarge;
    return r;
  }
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Swapped for a link between the check and the open.
    if (errno == ELOOP) r.outcome = ReadOutcome::notRegular;
    return r;
  }
  // The same check on what was opened: the name may have been replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.outcome = ReadOutcome::notRegular;
    return r;
  }
  if (uint64_t(st.st_size) > cap) {
    ::close(fd);
    r.outcome = ReadOutcome::tooLarge;
    return r;
  }
  r.outcome = ReadOutcome::ok;
  r.fd = fd;
  r.size = uint64_t(st.st_size);
  return r;
}

RegularRead readRegularFile(const fs::path& p, size_t cap) {
  RegularRead r;
  const RegularOpen o = openRegularFile(p, cap);
  if (o.outcome != ReadOutcome::ok) {
    r.outcome = o.outcome;
    return r;
  }
  const int fd = o.fd;
  r.data.reserve(size_t(o.size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      r.data.clear();
      return r;
    }
    if (n == 0) break;
    if (r.data.size() + size_t(n) > cap) {  // still growing past the cap while read
      ::close(fd);
      r.data.clear();
      r.outcome = ReadOutcome::tooLarge;
      return r;
    }
    r.data.append(buf, size_t(n));
  }
  ::close(fd);
  r.outcome = ReadOutcome::ok;
  return r;
}

std::optional<std::string> readRegularPrefix(const fs::path& p, size_t cap, bool* cut) {
  if (cut) *cut = false;
  int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  out.reserve(size_t(std::min<off_t>(st.st_size, off_t(std::min<size_t>(cap, 1 << 26)))));
  char buf[65536];
  for (;;) {
    // one byte past the cap tells whether the file goes on
    size_t want = std::min(sizeof buf, cap + 1 - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
    if (out.size() > cap) {
      out.resize(cap);
      if (cut) *cut = true;
      break;
    }
  }
  ::close(fd);
  return out;
}

bool fileExists(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void moveNoReplace(const fs::path& source, const fs::path& destination) {
  auto fail = [&](int err) {
    std::string why = std::strerror(err);
    if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = char(why[0] + 32);
    throw Error("move " + source.string() + ": " + why);
  };
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
  if (::syscall(SYS_renameat2, AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return;
  int err = errno;
  if (err != EINVAL && err != ENOSYS) fail(err);
  // no RENAME_NOREPLACE here: a hard link fails when the name is taken, like the rename would
  struct stat st{};
  if (::lstat(source.c_str(), &st) != 0) fail(errno);
  if (!S_ISREG(st.st_mode)) fail(err);
  if (::link(source.c_str(), destination.c_str()) != 0) fail(errno);
  if (::unlink(source.c_str()) != 0) {
    int uerr = errno;
    ::unlink(destination.c_str());
    fail(uerr);
  }
}

bool moveNoReplaceAnyDrive(const fs::path& from, const fs::path& to) {
  try {
    moveNoReplace(from, to);
    return true;
  } catch (const Error& e) {
    if (std::string_view(e.what()).find("cross-device") == std::string_view::npos) throw;
  }
  static std::atomic<uint64_t> n{0};
  const fs::path tmp = to.parent_path() / ("." + to.filename().string() + "." + std::to_string(::getpid()) + "." +
                                           std::to_string(++n) + ".tmp");
  std::error_code ec;
  fs::copy_file(from, tmp, fs::copy_options::none, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw Error("copy " + from.string() + ": " + ec.message());
  }
  try {
    moveNoReplace(tmp, to);
  } catch (...) {
    fs::remove(tmp, ec);
    throw;
  }
  return fs::remove(from, ec);
}

namespace {
using SysTime = std::chrono::system_clock::time_point;

SysTime statTime(const struct stat& st) {
  return SysTime(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// The entry names of the folder open as fd, from its start; nullopt on a read error.
std::optional<std::vector<std::string>> namesOf(int fd, bool rewind) {
  if (rewind && ::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
  std::vector<std::string> out;
  alignas(dirent64) char buf[32768];
  for (;;) {
    ssize_t n = ::getdents64(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return out;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      at += e->d_reclen;
      std::string_view name(e->d_name);
      if (name != "." && name != "..") out.emplace_back(name);
    }
  }
}

// Deeper folders than this are left whole: each level holds a descriptor open.
constexpr int kMaxSweepDepth = 64;

// Removes the entry `name` of the folder open as dirfd; a folder is opened without
// following links and emptied first. True when the entry is gone.
bool removeEntryAt(int dirfd, const std::string& name, int depth) {
  struct stat st{};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name.c_str(), 0) == 0;
  if (depth >= kMaxSweepDepth) return false;
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;  // swapped for a link meanwhile: next pass
  if (auto names = namesOf(fd, false))
    for (const auto& n : *names) removeEntryAt(fd, n, depth + 1);
  ::close(fd);
  return ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0;
}

int removeOlderAt(int fd, SysTime now, std::chrono::system_clock::duration age, bool rewind,
                  const std::function<void(const std::string&)>& removed = nullptr, bool emptyFolders = false) {
  auto names = namesOf(fd, rewind);
  if (!names) return 0;
  int count = 0;
  for (const auto& n : *names) {
    struct stat st{};
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || now - statTime(st) <= age) continue;
    const bool gone = emptyFolders && S_ISDIR(st.st_mode) ? ::unlinkat(fd, n.c_str(), AT_REMOVEDIR) == 0
                                                          : removeEntryAt(fd, n, 1);
    if (!gone) continue;
    ++count;
    if (removed) removed(n);
  }
  return count;
}
}  // namespace

FolderCheck ensureRealFolder(const fs::path& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return FolderCheck::ok;
    // unlink removes a link itself, whatever it points to
    if (::unlink(dir.c_str()) != 0 && errno != ENOENT) return FolderCheck::failed;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return ec || !fs::is_directory(fs::symlink_status(dir, ec)) ? FolderCheck::failed : FolderCheck::replaced;
  }
  if (errno != ENOENT) return FolderCheck::failed;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || ::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FolderCheck::failed;
  return FolderCheck::made;
}

int removeEntriesOlder(const fs::path& dir, SysTime now, std::chrono::system_clock::duration age,
                       const std::function<void(const std::string&)>& removed, bool emptyFolders) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  int count = removeOlderAt(fd, now, age, false, removed, emptyFolders);
  ::close(fd);
  return count;
}

OpenFolder::OpenFolder(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::OpenFolder(OpenFolder&& o) noexcept : fd_(std::exchange(o.fd_, -1)), listed_(o.listed_) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    listed_ = o.listed_;
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

OpenFolder OpenFolder::sub(const char* name) const {
  if (fd_ < 0) return OpenFolder();
  return OpenFolder(::openat(fd_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::vector<std::string>> OpenFolder::names() const {
  if (fd_ < 0) return std::nullopt;
  const bool rewind = listed_;
  listed_ = true;
  return namesOf(fd_, rewind);
}

int OpenFolder::removeOlder(SysTime now, std::chrono::system_clock::duration age) const {
  if (fd_ < 0) return 0;
  const bool rewind = listed_;
  listed_ = true;
  return removeOlderAt(fd_, now, age, rewind);
}

std::optional<std::chrono::system_clock::time_point> OpenFolder::modified(const std::string& name) const {
  struct stat st{};
  if (fd_ < 0 || ::fstatat(fd_, name.c_str(), &st, 0) != 0) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::chrono::system_clock::time_point fileTimeToSystem(fs::file_time_type t) {
  // Exact: two now() reads would drift the result by whatever passed between them.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(fs::file_time_type::clock::to_sys(t));
}

}  // namespace ov
