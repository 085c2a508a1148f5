// Counts how often a process reads the whole shared sheet set back from its cache folder:
// the set's memo is written under another name and renamed in, so each open of its own
// name is a reading of the whole set.
#pragma once
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace benchtools {
class SetReads {
 public:
  // Watches the sheet cache folder, made first where it is not there yet.
  explicit SetReads(const std::filesystem::path& sheets) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    std::error_code ec;
    std::filesystem::create_directories(sheets, ec);
    if (fd_ >= 0 && inotify_add_watch(fd_, sheets.c_str(), IN_OPEN) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SetReads() {
    if (fd_ >= 0) ::close(fd_);
  }
  SetReads(const SetReads&) = delete;
  SetReads& operator=(const SetReads&) = delete;
  // The readings since the last call; -1 when the folder can't be watched.
  int take() {
    if (fd_ < 0) return -1;
    alignas(inotify_event) char buf[64 * 1024];
    int n = 0;
    for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;)
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        const std::string_view name = e->len ? std::string_view(e->name) : std::string_view();
        if ((e->mask & IN_OPEN) && name.find("-whole-set-") != std::string_view::npos && name.ends_with(".memo")) ++n;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    return n;
  }

 private:
  int fd_;
};
}  // namespace benchtools
