/*
 * Copies a save folder and accepts the copy only if the source shows no change while it was made.
 * stableSnapshot lists the save, copies each file while hashing it, then compares each source's
 * size, time and digest with that first listing and the copied bytes, and finally lists the folder
 * again. The order matters: each later step catches changes the earlier one could not see.
 * listSave and copyFile do the file work, and failures surface as Error. absClean and isUnder are
 * separate path helpers.
 */
#include "saves/export/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "saves/services.h"
#include "updates/download.h"

namespace ov::saves {
namespace {

// The error number comes in as an argument so that it is read right at the failing call; the
// formatting here could change errno.
[[noreturn]] void failSys(std::string_view what, const fs::path& p, int err) {
  throw Error(fmt::format("{} {}: {}", what, p.string(), std::strerror(err)));
}

// Owns one descriptor and closes it on each way out, including the throws in copyFile.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Leaves -1 behind, which the destructor skips, so the descriptor is not closed twice.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The seconds are widened before multiplying: 2 s and 5 ns give 2000000005.
int64_t modNanos(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

const char kNotSave[] = "The selected folder is not an FS25 savegame.";
const char kChangedWhileCopying[] = "The save changed during export. Wait for saving to finish and retry.";
const char kChangedAfter[] = "Save files changed during export; retry when saving is finished.";

}  // namespace

std::string fileSHA(const fs::path& path) { return updates::fileSHA256(path).sha256; }

void copyFile(const fs::path& from, const fs::path& to, Sha256* digest) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) failSys("open", from, errno);
  struct stat st {};
  // Taken from the open descriptor before the first read, so the time put on the copy belongs to
  // the file being read.
  if (::fstat(in.get(), &st) != 0) failSys("stat", from, errno);
  if (to.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) throw Error(fmt::format("mkdir {}: {}", to.parent_path().string(), ec.message()));
  }
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) failSys("open", to, errno);
  // Not zero-filled: every byte used is read first (a save copies dozens of files).
  constexpr size_t kBuf = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kBuf]);
  char* const buf = buffer.get();
  for (;;) {
    ssize_t n = ::read(in.get(), buf, kBuf);
    if (n < 0) {
      if (errno == EINTR) continue;
      failSys("read", from, errno);
    }
    if (n == 0) break;
    if (digest) digest->update(buf, size_t(n));
    // write may take less than asked: with n = 1000 and a first write of 600, the next starts at
    // offset 600 with 400 left.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buf + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        failSys("write", to, errno);
      }
      done += w;
    }
  }
  // Closed by hand because close can report a late write error, which the destructor would
  // swallow.
  if (::close(out.release()) != 0) failSys("close", to, errno);
  const struct timespec times[2] = {st.st_mtim, st.st_mtim};
  // Must follow the last write, which would otherwise set a new modification time.
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) failSys("chtimes", to, errno);
}

fs::path absClean(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  // The existing part of the path has its links resolved even when the rest is not
  // there yet, so a missing name below a link that leads out still counts as outside.
  fs::path real = fs::weakly_canonical(p, ec);
  if (!ec) p = real;
  p = p.lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Canonical paths compared as they are: this file system tells letter cases apart.
bool isUnder(const fs::path& path, const fs::path& folder) {
  std::string p = absClean(path).string(), f = absClean(folder).string();
  if (p.empty() || f.empty()) return false;
  // The root already ends in a slash, so the prefix test below would fail for it.
  if (p == f || f == "/") return p.starts_with('/');
  // The character after the prefix must be a slash: "/a/GamesX" starts with "/a/Games", but an 'X'
  // follows, so it is outside.
  return p.size() > f.size() && p.starts_with(f) && p[f.size()] == '/';
}

SaveListing listSave(const fs::path& folder) {
  SaveListing out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) throw Error(fmt::format("open {}: {}", folder.string(), ec.message()));
  for (; it != end; it.increment(ec)) {
    const fs::path p = it->path();
    struct stat ls {};
    // lstat looks at the entry itself; stat would follow a link and hide it from the next check.
    if (::lstat(p.c_str(), &ls) != 0) failSys("lstat", p, errno);
    if (S_ISLNK(ls.st_mode)) throw Error("Symbolic links inside a savegame are not supported.");
    if (!S_ISREG(ls.st_mode)) continue;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) failSys("stat", p, errno);
    std::string name = p.filename().string();
    out.stamps[name] = meStamp{int64_t(st.st_size), modNanos(st)};
  }
  // A failed increment also ends the loop; without this check a partly read folder would pass as a
  // complete listing.
  if (ec) throw Error(fmt::format("read {}: {}", folder.string(), ec.message()));
  for (const auto& [name, _] : out.stamps) out.names.push_back(name);  // std::map: byte order
  return out;
}

std::map<std::string, meFileInfo> stableSnapshot(const fs::path& save, const fs::path& snapshot,
                                                 const SnapshotProbe& probe) {
  if (!fileExists(save / "careerSavegame.xml")) throw Error(kNotSave);
  SaveListing first = listSave(save);
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as existing.
  if (fs::symlink_status(snapshot, ec).type() != fs::file_type::not_found) throw Error("snapshot folder already exists");
  fs::create_directories(snapshot, ec);
  if (ec) throw Error(fmt::format("mkdir {}: {}", snapshot.string(), ec.message()));
  fs::permissions(snapshot, fs::perms(0755), ec);
  // The copy's digest is taken from the bytes as they are written: the copy lives in our
  // own work folder, so reading it back would prove nothing more and cost a whole pass.
  std::map<std::string, std::string> copied;
  for (const auto& name : first.names) {
    Sha256 h;
    copyFile(save / name, snapshot / name, &h);
    copied[name] = hexLower(h.final());
  }
  if (probe) probe(SnapshotStep::copied);
  std::map<std::string, meFileInfo> out;
  for (const auto& name : first.names) {
    struct stat st {};
    if (::stat((save / name).c_str(), &st) != 0) throw Error(kChangedWhileCopying);
    const meStamp now{int64_t(st.st_size), modNanos(st)};
    // The cheap comparison comes first; the digest below catches a rewrite that kept both size and
    // time.
    if (now != first.stamps[name]) throw Error(kChangedWhileCopying);
    std::string source;
    try {
      source = fileSHA(save / name);
    } catch (const Error&) {
      // A file that vanished or became unreadable since the copy is reported as a changed save,
      // not as an open error.
      throw Error(kChangedWhileCopying);
    }
    if (source != copied[name]) throw Error(kChangedWhileCopying);
    out[name] = meFileInfo{now.size, copied[name]};
  }
  if (probe) probe(SnapshotStep::checked);
  SaveListing second;
  try {
    second = listSave(save);
  } catch (const Error&) {
    throw Error(kChangedAfter);
  }
  // Comparing the whole maps finds files added, removed or touched while the others were being
  // hashed.
  if (second.stamps != first.stamps) throw Error(kChangedAfter);
  return out;
}

}  // namespace ov::saves
