#include "platform/folder_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
namespace ov::platform {
namespace {
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose every change passes through this kernel.
bool localFileSystem(const fs::path& dir) {
  struct statfs s {};
  if (::statfs(dir.c_str(), &s) != 0) return false;
  switch (static_cast<unsigned long>(s.f_type)) {
    case 0xEF53:      // ext2/3/4
    case 0x9123683E:  // btrfs
    case 0x58465342:  // xfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
      return true;
    default:
      return false;
  }
}
}  // namespace

FolderWatch::FolderWatch(std::function<bool(std::string_view)> matters)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), matters_(std::move(matters)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::forget(std::map<std::string, Watched>::iterator it) {
  const int wd = it->second.wd;
  dirs_.erase(it);
  for (const auto& [path, w] : dirs_)
    if (w.wd == wd) return;  // still serves another path
  if (wd >= 0) ::inotify_rm_watch(fd_, wd);
}

bool FolderWatch::drain(const WakeTest* wakes) {
  alignas(struct inotify_event) char buf[16384];
  std::set<int> gone;
  bool overflow = false, woke = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
      at += ssize_t(sizeof(struct inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) overflow = true;
      if (e->mask & IN_IGNORED) gone.insert(e->wd);  // the folder went, and its watch with it
      const std::string_view name = e->len ? std::string_view(e->name, ::strnlen(e->name, e->len)) : std::string_view();
      // An event without a name is about the folder itself (moved, deleted, its watch gone).
      for (auto& [path, w] : dirs_) {
        if (w.wd != e->wd) continue;
        if (name.empty() || (w.counts ? w.counts(name) : !matters_ || matters_(name))) w.dirty = true;
        if (wakes && !woke && (name.empty() || (*wakes)(path, name))) woke = true;
      }
    }
  }
  for (auto& [path, w] : dirs_) {
    if (overflow) w.dirty = true;
    if (gone.count(w.wd)) w.wd = -1;
  }
  return woke || overflow;
}

bool FolderWatch::waitForChange(std::chrono::milliseconds d, const WakeTest& wakes) {
  using Steady = std::chrono::steady_clock;
  if (fd_ < 0) {
    std::this_thread::sleep_for(d);
    return false;
  }
  const Steady::time_point end = Steady::now() + d;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Steady::now());
    if (left.count() <= 0) return false;
    struct pollfd p {
      fd_, POLLIN, 0
    };
    const int rc = ::poll(&p, 1, int(std::min<int64_t>(left.count(), INT32_MAX)));
    if (rc == 0) return false;
    if (rc < 0) {
      if (errno == EINTR) continue;
      std::this_thread::sleep_until(end);  // the watch cannot be waited on: the time, then
      return false;
    }
    std::scoped_lock l(mu_);
    if (drain(&wakes)) return true;  // else only changes that wake nobody: wait on
  }
}

bool FolderWatch::unchanged(const fs::path& dir, NameTest counts) {
  std::scoped_lock l(mu_);
  if (fd_ < 0) return false;
  drain();
  return look(dir, counts);
}

bool FolderWatch::unchangedInside(const fs::path& dir) {
  std::scoped_lock l(mu_);
  if (fd_ < 0) return false;
  auto it = dirs_.find(dir.native());
  if (it == dirs_.end() || it->second.wd < 0) return look(dir, nullptr);
  if (!it->second.dirty) return true;
  it->second.dirty = false;
  return false;
}

bool FolderWatch::look(const fs::path& dir, NameTest counts) {
  struct stat st {};
  auto it = dirs_.find(dir.native());
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (it != dirs_.end()) forget(it);
    return false;
  }
  // A path may come to name another folder (a link moved, a folder made again).
  // A folder made again can even get the old one's inode, so a watch the kernel
  // dropped is never trusted again.
  if (it != dirs_.end() && (it->second.wd < 0 || it->second.dev != st.st_dev || it->second.ino != st.st_ino)) {
    forget(it);
    it = dirs_.end();
  }
  if (it != dirs_.end()) {
    it->second.counts = counts;
    if (!it->second.dirty) return true;
    it->second.dirty = false;
    return false;
  }
  if (!localFileSystem(dir)) return false;
  const int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask);
  if (wd < 0) return false;
  // Events queued before this point may belong to an earlier watch of the same folder;
  // this listing starts clean either way.
  dirs_[dir.native()] = Watched{wd, st.st_dev, st.st_ino, false, counts};
  return false;
}
}  // namespace ov::platform
