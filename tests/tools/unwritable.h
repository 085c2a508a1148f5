// Files, folders and disks a test cannot write to, whoever runs it (root too): for the
// roads where a write that failed must be said, and must change nothing.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testtools {

// The file or folder cannot be changed, renamed or removed while this lives (the way a
// running game holds its plugins). ok() is false where the flag cannot be set (it takes
// root, and a file system that keeps it).
class Locked {
 public:
  explicit Locked(const std::filesystem::path& p) : p_(p) { ok_ = flag(true); }
  ~Locked() {
    if (ok_) flag(false);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  bool ok() const { return ok_; }

 private:
  bool flag(bool on) {
    int fd = ::open(p_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int attr = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &attr) == 0;
    if (done) {
      attr = on ? (attr | FS_IMMUTABLE_FL) : (attr & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &attr) == 0;
    }
    ::close(fd);
    return done;
  }
  std::filesystem::path p_;
  bool ok_ = false;
};

// Nothing can be made, replaced or removed in the folder while this lives: its write
// permission is taken away, and for root (whom permissions do not stop) it is locked as
// well. ok() is false where neither holds; the files in it stay readable.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& dir) : dir_(dir) {
    std::error_code ec;
    was_ = std::filesystem::status(dir, ec).permissions();
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, ec);
    if (!ec && writable()) locked_.emplace(dir);
    ok_ = !ec && !writable();
  }
  ~ReadOnlyFolder() {
    locked_.reset();
    std::error_code ec;
    std::filesystem::permissions(dir_, was_, ec);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  bool writable() const {
    const std::filesystem::path probe = dir_ / ".write-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  }
  std::filesystem::path dir_;
  std::filesystem::perms was_{};
  std::optional<Locked> locked_;
  bool ok_ = false;
};

// While this lives, every file of this process stops growing at `bytes`: a write past it
// fails (EFBIG) as it would on a full disk, after the file was made.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes = 16) {
    ::getrlimit(RLIMIT_FSIZE, &was_);
    old_ = ::signal(SIGXFSZ, SIG_IGN);  // the failed write is the answer, not a signal
    rlimit small = was_;
    small.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &was_);
    ::signal(SIGXFSZ, old_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit was_{};
  sighandler_t old_ = SIG_DFL;
  bool ok_ = false;
};

// The ways a folder's file cannot be written, for a table of them: make(folder, ok) sets
// one up for as long as what it returns lives (ok false where it cannot be had here).
struct WriteFault {
  const char* what;
  std::function<std::shared_ptr<void>(const std::filesystem::path& folder, bool& ok)> make;
};
inline std::vector<WriteFault> writeFaults() {
  return {
      {"a read-only folder", [](const std::filesystem::path& folder, bool& ok) {
         auto f = std::make_shared<ReadOnlyFolder>(folder);
         ok = f->ok();
         return std::shared_ptr<void>(f);
       }},
      {"a full disk", [](const std::filesystem::path&, bool& ok) {
         auto f = std::make_shared<FullDisk>();
         ok = f->ok();
         return std::shared_ptr<void>(f);
       }},
  };
}

}  // namespace testtools
