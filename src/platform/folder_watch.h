// Tells a caller that lists folders on a timer which of them stayed quiet since it last
// listed them, so it can keep that listing instead of reading the folder again, and lets
// it wait for the next change that matters instead of waking to look. Built on
// inotify; a folder on a network or other non-local file system (whose changes made on
// another machine would go unseen) is never reported quiet, nor one that can't be watched.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
namespace ov::platform {
namespace fs = std::filesystem;

class FolderWatch {
 public:
  // `matters` picks the entry names whose changes count (all when left empty); changes
  // to the folder itself always count.
  explicit FolderWatch(std::function<bool(std::string_view)> matters = {});
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True when `dir` has been watched since the last call that answered false for it and
  // nothing that counts changed in it since. A false answer starts (or renews) the watch,
  // so the caller's listing right after it is the one later calls vouch for. `counts`,
  // when given, picks the names that count in this folder in place of `matters`.
  using NameTest = bool (*)(std::string_view name);
  bool unchanged(const fs::path& dir, NameTest counts = nullptr);
  // unchanged(dir) for a folder inside one this watch has just found unchanged, with
  // dir's name counting there: the name still leads to the folder watched, and the
  // changes read for that answer are the ones that count, so neither the path nor the
  // queue is read again.
  bool unchangedInside(const fs::path& dir);

  // Waits up to d for a change in a folder watched now that `wakes` says is worth a
  // look (the folder's path as given, the entry's name): true then, false once d is over.
  // A change to a watched folder itself, and a lost change (the queue overflowed), always
  // wake. What is read while waiting counts for unchanged() as it would have, whether it
  // woke or not. Without a watch it only sleeps d. On a busy machine it may wake late,
  // never early; it holds no lock while it waits.
  using WakeTest = std::function<bool(const std::string& dir, std::string_view name)>;
  bool waitForChange(std::chrono::milliseconds d, const WakeTest& wakes);

 private:
  struct Watched {
    int wd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    bool dirty = true;
    NameTest counts = nullptr;
  };
  // Reads the queued changes, with mu_ held; whether one of them passes `wakes` (a change
  // to a folder itself or a lost one: always), when given.
  bool drain(const WakeTest* wakes = nullptr);
  bool look(const fs::path& dir, NameTest counts);  // unchanged, with mu_ held
  void forget(std::map<std::string, Watched>::iterator it);

  std::mutex mu_;
  int fd_ = -1;
  std::function<bool(std::string_view)> matters_;
  std::map<std::string, Watched> dirs_;  // by path as given; two paths to one folder share a watch
};
}  // namespace ov::platform
