// Making a new mod profile (empty, a copy of some mods, or a move of them) and putting
// the mods of the last move back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "content/win_names.h"
#include "mods/profiles.h"
#include "platform/platform.h"
#include "shell/desktop_helpers.h"
#include <fmt/format.h>
namespace ov::mods {
namespace {
constexpr int64_t kFreeMargin = 268435456;  // 256 MiB left over after a copy
constexpr size_t kChunk = 1 << 20;

std::string modCount(size_t n) { return n == 1 ? "1 mod" : fmt::format("{} mods", n); }

// lstat looks at the entry itself, so a link whose target is gone still counts as taken. A failure
// of any kind, not just a missing entry, gives false.
bool entryThere(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::string copyError(const std::string& what, const fs::path& p, int err) {
  return fmt::format("{} {}: {}", what, p.string(), std::strerror(err));
}

// A write into the profile's folder that failed, in words: a folder that takes no writes
// or a full drive is said so, naming the folder; other reasons keep the system's words.
std::string targetError(const std::string& what, const fs::path& p, const fs::path& folder, int err) {
  if (err == EACCES || err == EPERM || err == EROFS) return fmt::format("the folder {} is read-only", folder.string());
  if (err == ENOSPC || err == EDQUOT) return fmt::format("the drive that holds {} is full", folder.string());
  return copyError(what, p, err);
}

// Closes the descriptor when an exception leaves mpCopyFile. A negative fd means there is nothing
// to close, which mpCopyFile uses to take over the last close itself.
struct CopyFd {
  int fd = -1;
  ~CopyFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies one folder level and calls itself for the sub-folders. The target folder may exist
// already, but a file that exists in it makes mpCopyFile throw and ends the whole walk.
void copyWalk(const fs::path& source, const fs::path& target, const std::function<void(int64_t)>& progress) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) throw Error(targetError("mkdir", target, target.parent_path(), ec.value()));
  // The level is listed in full before anything is copied, so a deep tree doesn't hold one open
  // directory per level, and the sort makes the copy order the same on each run.
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) throw Error(copyError("read", source, ec.value()));
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    const auto st = e.symlink_status(ec);  // links, devices and pipes are left out
    if (ec) throw Error(copyError("stat", e.path(), ec.value()));
    if (fs::is_directory(st)) copyWalk(e.path(), target / e.path().filename(), progress);
    else if (fs::is_regular_file(st)) mpCopyFile(e.path(), target / e.path().filename(), progress);
  }
}
}  // namespace

void mpCheckName(const std::string& raw) {
  const std::string name = trimSpace(raw);
  if (!RE2::FullMatch(name, mpProfileNameRE()) || name.back() == ' ')
    throw Error("use 1-32 letters, numbers, spaces, - or _ for the name");
  if (mpSameName(name, "Default") || mpSameName(name, "Your own folder") || content::gyWinBadName(name))
    throw Error("pick another name");
}

std::string mpOwnDirExample() {
  fs::path home = platform::knownFolder(platform::Folder::Home);
  if (home.empty()) home = "/home/you";
  return (home / "FS25 mods" / "Roleplay").string();
}

// Turns typed text into a full path without a trailing slash, or throws. For example,
// "/home/you/a/../Roleplay/" typed with its quotes loses them, is shortened to /home/you/Roleplay/
// and then loses the last slash. Only the text is worked on here; whether the folder exists or
// suits mods is for mpPrepare to ask.
std::string mpCheckOwnDir(const std::string& gameFolder, const std::string& text) {
  std::string s = trimSpace(text);
  while (!s.empty() && s.front() == '"') s.erase(s.begin());
  while (!s.empty() && s.back() == '"') s.pop_back();
  if (s.empty() || s.front() != '/') throw Error("type the full path of the folder, like " + mpOwnDirExample());
  std::string clean = fs::path(s).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  if (clean.find_first_of("&<>\"") != std::string::npos)
    throw Error(R"(the game can't use a folder with & < > or " in its name)");
  // The root is the one full path that is its own parent, and the slash trimming above leaves its
  // single slash in place for this test.
  if (fs::path(clean).parent_path() == fs::path(clean)) throw Error("pick a folder, not a whole drive");
  if (mpSamePath(clean, (fs::path(gameFolder) / "mods").string()) || mpSamePath(clean, gameFolder))
    throw Error("that's the game's own folder - pick another one");
  return clean;
}

// Checks a request and works out target, source and mods without making or moving anything itself.
// The create route calls it to answer with an error at once, and mpCreate calls it again because
// the disk may have changed by the time the work starts.
MpPrepared mpPrepare(const std::string& gameFolder, const std::string& rawName, const std::string& how,
                     const std::vector<std::string>& mods, const std::string& ownDir) {
  if (gameFolder.empty()) throw Error(kMpNoGame);
  const std::string name = trimSpace(rawName);
  mpCheckName(name);
  const MpList list = mpProfiles(gameFolder, mpLoadState(), false);
  for (const auto& r : list.rows)
    if (mpSameName(r.name, name)) throw Error("there's already a profile with that name");
  MpPrepared out;
  if (!trimSpace(ownDir).empty()) {
    out.target = mpCheckOwnDir(gameFolder, ownDir);
    for (const auto& r : list.rows)
      if (mpSamePath(r.dir, out.target.string())) throw Error(fmt::format("that folder is already the {} profile", goQuote(r.name)));
    if (std::string why = mpNotForMods(out.target); !why.empty())
      throw Error(why + ": pick an empty folder or one with mods in it");
  } else {
    out.target = fs::path(gameFolder) / "mods_profiles" / name;
    if (entryThere(out.target)) throw Error("a folder with that name is already in mods_profiles");
  }
  // The mods come from the folder in use: the first active row's, or the game's own mods folder
  // when no row is active.
  out.source = fs::path(gameFolder) / "mods";
  for (const auto& r : list.rows)
    if (r.active) {
      out.source = r.dir;
      break;
    }
  // An empty profile leaves before the source is listed, so its mods stay empty and the list sent
  // by the page is ignored.
  if (how == "empty") return out;
  if (how != "copy" && how != "move") throw Error("copy or move?");
  // Sizes are asked for because mpCreate adds them up for the free space check and the progress
  // total.
  const auto listed = mpListMods(out.source, true);
  std::set<std::string> taken;
  // A wanted name counts only if it equals an entry just listed in the source, so text such as
  // ../x matches nothing. Unknown names and repeats are dropped silently: A.zip, A.zip, gone.zip
  // with only A.zip on the disk gives one mod.
  for (const auto& want : mods) {
    if (taken.count(want)) continue;
    auto it = std::find_if(listed.begin(), listed.end(), [&](const MpMod& m) { return m.file == want; });
    if (it == listed.end()) continue;
    taken.insert(want);
    out.mods.push_back(*it);
  }
  if (out.mods.empty()) throw Error("pick at least one mod");
  // Only a move is refused while the game runs; a copy leaves the source as it is.
  if (how == "move" && mpGameRunning()) throw Error("close Farming Simulator 25 first to move mods");
  return out;
}

// Copies one regular file into a target that must not exist yet, making the parent folders as
// needed. It throws on the first failure and leaves the part written so far, which mpCreate then
// removes.
void mpCopyFile(const fs::path& source, const fs::path& target, const std::function<void(int64_t)>& progress) {
  CopyFd in{::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (in.fd < 0) throw Error(copyError("open", source, errno));
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) throw Error(targetError("mkdir", target.parent_path(), target.parent_path(), ec.value()));
  // O_EXCL makes an existing entry an error instead of overwriting it. The new file gets 0644 less
  // the umask; the source's own permissions and times aren't carried over.
  CopyFd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (out.fd < 0) throw Error(targetError("open", target, target.parent_path(), errno));
  // In-kernel copy a chunk at a time (progress after each); a file system that can't do
  // it takes the plain read and write below from where it got.
  for (;;) {
    // With null offsets the kernel advances both descriptors' own positions. That is why the read
    // and write loop can take over in the middle of a file without seeking or repeating bytes.
    const ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, kChunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) throw Error(targetError("copy", target, target.parent_path(), errno));
    if (n < 0) throw Error(copyError("copy", source, errno));
    // The end of the file also leads into the loop below, whose first read then normally returns
    // 0.
    if (n == 0) break;
    if (progress) progress(n);
  }
  std::vector<char> buf(kChunk);
  for (;;) {
    const ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(copyError("read", source, errno));
    }
    if (n == 0) break;
    // A write may take fewer bytes than offered, so the rest is offered again: if 400000 of
    // 1048576 bytes are taken, the next write starts at 400000 with 648576 left.
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::write(out.fd, buf.data() + off, size_t(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        throw Error(targetError("write", target, target.parent_path(), errno));
      }
      off += w;
    }
    if (progress) progress(n);
  }
  // The last close is done by hand because some file systems report a failed write only there. The
  // fd is cleared first, or the destructor would close the same number again when the throw
  // unwinds.
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) throw Error(targetError("close", target, target.parent_path(), errno));
}

void mpCopyTree(const fs::path& source, const fs::path& target, const std::function<void(int64_t)>& progress) {
  std::error_code ec;
  const auto st = fs::symlink_status(source, ec);  // a link is never followed, not even the top one
  if (ec) throw Error(copyError("stat", source, ec.value()));
  if (fs::is_directory(st)) copyWalk(source, target, progress);
  else if (fs::is_regular_file(st)) mpCopyFile(source, target, progress);
  else throw Error(source.filename().string() + " is a link or a special file");
}

// Does the work in a fixed order: check, measure the free space, make the folder, note it in the
// state, then copy or move. It returns the sentence for the page. For a copy it runs on the job's
// thread, so progress is called from there.
std::string mpCreate(const std::string& gameFolder, const MpProgress& progress, const std::string& name,
                     const std::string& how, const std::vector<std::string>& mods, const std::string& ownDir) {
  MpPrepared p = mpPrepare(gameFolder, name, how, mods, ownDir);
  int64_t total = 0;
  for (const auto& m : p.mods) total += m.size;
  std::error_code ec;
  if (how == "copy" && total > 0) {
    fs::create_directories(p.target.parent_path(), ec);
    if (ec) throw Error(copyError("mkdir", p.target.parent_path(), ec.value()));
    // The space is asked for at the nearest folder that exists, as the target is often still to be
    // made. For /data/a/b the line above has made /data/a, so the climb ends there.
    fs::path probe = p.target;
    while (!fs::is_directory(probe, ec) && probe.has_parent_path() && probe.parent_path() != probe) probe = probe.parent_path();
    std::optional<uint64_t> free;
    try {
      free = mpDiskFree(probe);
    } catch (const std::exception&) {  // unknown: the copy goes ahead
    }
    // The margin is part of the need: 500 MB of mods ask for 756 MB, and exactly that much free is
    // enough. Mods already in the target are counted too, since they are skipped only later.
    if (free && *free < uint64_t(total + kFreeMargin))
      throw Error(fmt::format("not enough free space: the copy needs {} and the drive has {} free",
                              mpHuman(total + kFreeMargin), mpHuman(int64_t(std::min<uint64_t>(*free, INT64_MAX)))));
  }
  fs::create_directories(p.target, ec);
  if (ec || !fs::is_directory(p.target)) throw Error("couldn't make the profile folder");
  // A copy marks the folder incomplete before its first byte, and each mod before it is
  // copied, so a copy that stops, or a program that ends during it (a power cut), leaves a
  // profile said to be incomplete, with what it put there named; the mark goes when the
  // copy ends well. One write of the small state file per mod.
  const std::string target = p.target.string();
  // Drops the marks of this folder, both before a new one is set, so that a folder never has two,
  // and after a copy that ended well.
  auto forget = [&](MpState& s) {
    std::erase_if(s.incomplete, [&](const MpIncomplete& i) { return mpSamePath(i.dir, target); });
  };
  const bool copying = how == "copy" && !p.mods.empty();
  // A failure to save isn't caught here, so a copy whose mark can't be written stops before its
  // first mod. Only a folder of the user's own is added to the state's folders.
  if (!trimSpace(ownDir).empty() || copying)
    mpUpdateState([&](MpState& s) {
      if (!trimSpace(ownDir).empty()) s.folders.push_back({trimSpace(name), target});
      if (copying) {
        forget(s);
        s.incomplete.push_back({target, {}});
      }
    });
  if (how == "empty") return fmt::format("Made the {} profile (empty). Put mods in it, then switch to it.", goQuote(name));
  if (how == "copy") {
    int64_t done = 0;
    size_t copied = 0, there = 0;
    for (const auto& m : p.mods) {
      // A mod already in the folder is left alone. Its size still counts as done so the sum can
      // reach the total, and its name isn't added to the made entries, so mpRemoveIncomplete won't
      // take it away.
      if (entryThere(p.target / m.file)) {
        done += m.size;
        ++there;
        continue;
      }
      try {
        mpUpdateState([&](MpState& s) {
          for (auto& i : s.incomplete)
            if (mpSamePath(i.dir, target)) i.made.push_back(m.file);
        });
      } catch (const std::exception&) {
        // The folder is said incomplete already; only a Remove after a power cut would
        // miss this entry.
      }
      try {
        mpCopyTree(p.source / m.file, p.target / m.file, [&](int64_t n) {
          // The count runs over all mods, not per file: with two mods of 10 MB, the second one
          // starts at 10 MB.
          done += n;
          if (progress) progress(done, total, m.file);
        });
      } catch (const std::exception& e) {
        // The part of this mod that was written is no mod: it goes (the copy made it).
        std::error_code rm;
        // A failure to clean up is ignored so that the message keeps the copy's own error. The
        // name normally stands among the made entries by then, so mpRemoveIncomplete can still
        // take what is left.
        fs::remove_all(p.target / m.file, rm);
        const std::string sofar = copied == 0 ? "Nothing was copied into the new profile"
                                              : fmt::format("The new profile holds the {} copied before it and is incomplete",
                                                            modCount(copied));
        // Leaving here skips the final forget, so the folder keeps its incomplete mark.
        throw Error(fmt::format("the copy stopped at {}: {}. {}; your mods folder wasn't changed", m.file, e.what(),
                                sofar));
      }
      ++copied;
    }
    try {
      mpUpdateState(forget);
    } catch (const std::exception&) {
      // The copy is whole; a state file that can't be written keeps it said incomplete
      // until Remove, which the page offers: nothing is lost either way.
    }
    std::string msg = fmt::format("Copied {} ({}) into {}. Your mods folder wasn't changed.", modCount(copied),
                                  mpHuman(total), goQuote(name));
    if (there) msg += fmt::format(" {} already there.", there == 1 ? std::string("1 was") : fmt::format("{} were", there));
    return msg;
  }
  // move: a rename that never replaces an entry that appeared in the target meanwhile
  MpMove record{p.source.string(), p.target.string(), {}, 0};
  std::string failed;
  for (const auto& m : p.mods) {
    // A mod whose name is taken in the target stays in the source and out of the record, so the
    // undo doesn't touch it.
    if (entryThere(p.target / m.file)) continue;
    try {
      mpMoveEntry(p.source / m.file, p.target / m.file);
    } catch (const std::exception&) {
      // The first failure ends the loop. Mods moved before it stay moved and are in the record, so
      // the undo can bring them back.
      failed = m.file;
      break;
    }
    record.mods.push_back(m.file);
  }
  record.at = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  MpState s = mpLoadState();
  // Counted before the record is moved into the state, which would leave its list empty for the
  // messages below.
  const size_t moved = record.mods.size();
  s.lastMove = std::move(record);
  try {
    mpSaveState(s);
  } catch (const std::exception&) {
  }
  if (failed.empty()) return fmt::format("Moved {} into {}. Undo puts them back.", modCount(moved), goQuote(name));
  std::string err = fmt::format("{} couldn't be moved (another drive, or open somewhere?). Use Copy instead.", failed);
  if (moved)
    err += fmt::format(" {} moved before that; Undo puts them back.",
                       moved == 1 ? std::string("1 mod was") : fmt::format("{} mods were", moved));
  throw Error(err);
}

std::string mpUndoMove() {
  if (mpGameRunning()) throw Error("close Farming Simulator 25 first");
  // Held over the load, the renames and the save, so no change made through mpUpdateState falls in
  // between. Don't call mpUpdateState from here: it takes the same lock, which isn't recursive.
  std::scoped_lock lock(mpStateLock());
  MpState s = mpLoadState();
  if (!s.lastMove || s.lastMove->mods.empty()) throw Error("there's no move to undo");
  MpMove& mv = *s.lastMove;
  std::vector<std::string> stayed;
  size_t back = 0;
  for (const auto& name : mv.mods) {
    // The names come from the state file and are joined to two folders, so only a plain entry name
    // is used: a/b.zip has the file name b.zip, differs and is passed over. Such a name counts
    // neither as put back nor as stayed.
    if (name.empty() || name == ".." || name == "." || fs::path(name).filename().string() != name) continue;
    const fs::path from = fs::path(mv.to) / name, to = fs::path(mv.from) / name;
    bool ok = false;
    if (entryThere(from) && !entryThere(to)) {
      try {
        mpMoveEntry(from, to);
        ok = true;
      } catch (const std::exception&) {
      }
    }
    if (ok) ++back;
    else stayed.push_back(name);
  }
  // Mods that couldn't go back remain as the move to undo, so a later try handles just those. With
  // three moved and one blocked, two go back and one stays recorded.
  if (stayed.empty()) s.lastMove.reset();
  else mv.mods = stayed;
  try {
    mpSaveState(s);
  } catch (const std::exception&) {
  }
  std::string msg = fmt::format("Put {} back.", modCount(back));
  if (!stayed.empty())
    msg += fmt::format(" {} couldn't go back (already there, or not in the profile any more).", stayed.size());
  return msg;
}
// Looks the profile up, refuses in the order of the checks below, sends the files to the trash and
// only then changes the state. The request gives just a name; the folder comes from the list.
std::string mpRemoveIncomplete(const std::string& gameFolder, const std::string& rawName) {
  if (gameFolder.empty()) throw Error(kMpNoGame);
  const std::string name = trimSpace(rawName);
  const MpState s = mpLoadState();
  const MpList list = mpProfiles(gameFolder, s, false);
  const MpProfile* p = nullptr;
  for (const auto& r : list.rows)
    if (mpSameName(r.name, name)) p = &r;
  if (!p) throw Error("there's no profile of that name");
  if (!p->incomplete) throw Error("only a profile whose copy stopped half way can be removed here");
  if (p->active) throw Error("that profile is in use: switch to another one first");
  if (mpGameRunning()) throw Error("close Farming Simulator 25 first");
  const std::string dir = p->dir;
  const bool own = p->kind != "profile";
  std::vector<std::string> made;
  for (const auto& i : s.incomplete)
    if (mpSamePath(i.dir, dir)) made.insert(made.end(), i.made.begin(), i.made.end());
  std::vector<fs::path> gone;
  if (!own) {
    // A folder that is already gone isn't an error: the list stays empty, the trash step is
    // skipped and just the mark is cleared.
    if (dirExists(dir)) gone.push_back(dir);  // a folder of mods_profiles: the copy made it whole
  } else {
    for (const auto& n : made) {
      // only single entries of that folder, and only those the copy made
      if (n.empty() || n == "." || n == ".." || fs::path(n).filename().string() != n) continue;
      // A name is noted before its copy starts, so it may have no entry on the disk; those are
      // left out.
      if (entryThere(fs::path(dir) / n)) gone.push_back(fs::path(dir) / n);
    }
  }
  // The trash comes before the state: if it fails, the mark and the made names are still there and
  // the removal can be tried again.
  if (!gone.empty()) {
    try {
      shell::recycleFiles(gone);
    } catch (const std::exception& e) {
      throw Error(fmt::format("the {} profile couldn't go to the trash ({}); nothing was removed", goQuote(p->name),
                              e.what()));
    }
  }
  const std::string shown = p->name;
  // Works on a freshly loaded state, not the copy read at the top, so changes saved since then
  // aren't lost.
  mpUpdateState([&](MpState& st) {
    std::erase_if(st.incomplete, [&](const MpIncomplete& i) { return mpSamePath(i.dir, dir); });
    if (own) std::erase_if(st.folders, [&](const MpNamedDir& f) { return mpSamePath(f.dir, dir); });
  });
  if (!own) return fmt::format("Removed the {} profile: its folder is in the trash.", goQuote(shown));
  if (gone.empty()) return fmt::format("Removed the {} profile. The copy left nothing in {}, which stays as it was.", goQuote(shown), dir);
  return fmt::format("Removed the {} profile. What the copy put in {} is in the trash; the folder itself stays.",
                     goQuote(shown), dir);
}
}  // namespace ov::mods
