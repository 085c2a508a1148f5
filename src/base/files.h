// File helpers. Everything the mod or the user may read mid-write goes through
// writeFileAtomic: a temporary file with a name unique to this write, in the
// target's folder, flushed, then renamed over the target as the last step.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include "base/error.h"
namespace ov {
namespace fs = std::filesystem;
// A write that failed: what() is "write {target}: {the system's reason}" (for the log);
// err is the system's error number, target the file (or folder) the write was for.
struct WriteFailed : Error {
  WriteFailed(fs::path target, int err);
  fs::path target;
  int err;
};
// Why a write into folder failed, in words for a page: "the folder … is read-only for
// Ostrevane Vorn", "the disk is full", ….
std::string writeFailWords(const fs::path& folder, int err);
// The same for a caught write failure: a WriteFailed names its target's folder; any other
// error gives its own words.
std::string writeFailWords(const std::exception& e);
// Throws WriteFailed (an ov::Error) with the system's reason on failure; the target is then unchanged
// and no temporary file is left behind. flush=false skips waiting for the disk, for a
// file that is rewritten every few seconds anyway (the rename stays atomic).
void writeFileAtomic(const fs::path& target, std::string_view data, fs::perms mode = fs::perms(0644),
                     bool flush = true);
// The same for a file written piece by piece, never held whole: feed calls put once per
// piece, in order. A throw from feed (or put) leaves the target unchanged, the
// temporary file removed, and goes on to the caller.
using AtomicFeed = std::function<void(const std::function<void(std::string_view)>& put)>;
void writeFileAtomicFed(const fs::path& target, const AtomicFeed& feed, fs::perms mode = fs::perms(0644),
                        bool flush = true);
// writeFileAtomic for a file the program rewrites every few seconds for as long as it
// runs, and again at start: not waited for, and not even written out at once (one
// replaced within the system's write-back delay never reaches the disk). The
// replacement stays atomic, but a power cut may leave the file empty (or gone) until
// the next write: only for a file whose reader takes that as "nothing yet". A file read
// before the program runs again (status.xml, read by the game at its start) is written
// with writeFileAtomic, waited for.
void rewriteFileOften(const fs::path& target, std::string_view data, fs::perms mode = fs::perms(0644));
// Which way a write above put its file in place: renamed after waiting for the disk,
// renamed without waiting, or traded places with the file there (rewriteFileOften).
enum class FileReplace { waitedRename, rename, swapped };
// Tells `seen` each target put in place, and how (none: tell nobody). Not for use while
// writes run on other threads.
void setFileReplaceSeenForTests(std::function<void(const fs::path& target, FileReplace how)> seen);
// Makes every wait for a file's bytes to reach the disk (the fsync of a waited write) go
// through `sync`, given the temporary file's descriptor and the write's target; it
// returns 0 or -1 with errno, as fsync does (none: fsync itself). So a test counts the
// syncs that happen, not the kind of write asked for. Not for use while writes run on
// other threads.
void setFileSyncForTests(std::function<int(int fd, const fs::path& target)> sync);
// True for a name of writeFileAtomic's temporary form: ".<target>.<pid>.<n>.tmp".
bool isAtomicTempName(std::string_view name);
// The writer's process id in a name of the temporary form; none for any other name.
std::optional<int64_t> atomicTempPid(std::string_view name);
// When the process of that id started, on the system clock; nullopt when none runs (one
// that ended and waits to be reaped counts as gone). One that runs but whose start cannot
// be read (hidden from this user) gives the earliest time point.
std::optional<std::chrono::system_clock::time_point> processStart(int64_t pid);
using ProcessStartFn = std::function<std::optional<std::chrono::system_clock::time_point>(int64_t pid)>;
// Whether the process that wrote a file last written at `written` is gone: none runs with
// that id, or the one that does started after the write (the id was given out again, to
// another program or to a later run of this one).
bool writerGone(int64_t pid, std::chrono::system_clock::time_point written,
                const ProcessStartFn& started = processStart);
// Removes what killed writeFileAtomic calls left in dir (with `below`, in the folders
// under it too; links to folders are not entered): regular files, links not followed,
// with a name of the temporary form whose writer is gone, whatever their age. A write
// under way, in this process or another, keeps its file however long it takes, and so
// does every other name. Errors are skipped; returns the count.
int removeOrphanAtomicTemps(const fs::path& dir, bool below = false, const ProcessStartFn& started = processStart);
// Whole file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const fs::path& p);
// Reading a file from a folder others write (outbox, mods, downloads): only a
// regular file is read, checked without following links and opened with
// O_NOFOLLOW|O_NONBLOCK, so a link to a device, a FIFO or a folder can neither
// stall the reader nor make it read without end; more than `cap` bytes is refused.
enum class ReadOutcome { ok, notRegular, tooLarge, failed };
struct RegularRead {
  ReadOutcome outcome = ReadOutcome::failed;
  std::string data;  // the whole file when ok
};
RegularRead readRegularFile(const fs::path& p, size_t cap);
// The same checks, the file left open for the caller to read as it goes: fd (the
// caller closes it) and size when outcome is ok, else fd -1.
struct RegularOpen {
  ReadOutcome outcome = ReadOutcome::failed;
  int fd = -1;
  uint64_t size = 0;
};
RegularOpen openRegularFile(const fs::path& p, size_t cap);
// At most cap bytes of a regular file that others may write (mods, downloads, logs):
// a symbolic link is not followed and a FIFO or device is refused without waiting.
// nullopt when it cannot be opened or read; *cut tells whether the file went on.
std::optional<std::string> readRegularPrefix(const fs::path& p, size_t cap, bool* cut = nullptr);
// Renames source to destination only when nothing is at destination, so a move into a
// folder others keep (the mods folder) never overwrites what is there. Uses
// renameat2(RENAME_NOREPLACE); where the file system lacks it, a file is linked at the
// destination and then unlinked at the source. Throws ov::Error "move <src>: <reason>"
// ("file exists" when the destination is taken, "invalid cross-device link" across drives).
void moveNoReplace(const fs::path& source, const fs::path& destination);
// moveNoReplace, and across drives a copy to a temporary name unique to this move in the
// destination's folder that then takes the destination's name the same way. Answers
// whether the source is gone (a source that cannot be removed after the copy stays).
bool moveNoReplaceAnyDrive(const fs::path& source, const fs::path& destination);
bool fileExists(const fs::path& p);  // a regular file (after links)
bool dirExists(const fs::path& p);
// What stood at the name of a folder this program keeps inside a folder others write.
enum class FolderCheck { ok, made, replaced, failed };
// Makes dir a real folder, without following a link at its name: a link or anything else
// that is not a folder there is removed as an entry (the link itself, never what it
// points to) and the folder made; missing parents are made too. `replaced` tells the
// caller to log it.
FolderCheck ensureRealFolder(const fs::path& dir);
// Removes the entries of dir last written more than `age` before now (an entry's own
// time, a link's included). Nothing is ever reached through a link: dir is swept only
// when it is a real folder itself, a link, FIFO or device inside is unlinked as an entry,
// and a folder is emptied by the same walk (the folders it enters itself) before it goes.
// With emptyFolders, an old folder goes only when it is empty. Errors are skipped, for the
// next pass; returns the count of dir's entries removed, and tells `removed` each name.
int removeEntriesOlder(const fs::path& dir, std::chrono::system_clock::time_point now,
                       std::chrono::system_clock::duration age,
                       const std::function<void(const std::string& name)>& removed = nullptr,
                       bool emptyFolders = false);
// A folder held open for listing, for loops that look into the same folders every
// second: its names come straight from the system's directory reads (one open, two
// reads and a close), and folders and entries inside it are looked up from it, without
// walking the whole path again for each.
class OpenFolder {
 public:
  OpenFolder() = default;
  explicit OpenFolder(const fs::path& dir);  // links followed, like a plain listing
  OpenFolder(OpenFolder&& o) noexcept;
  OpenFolder& operator=(OpenFolder&& o) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();
  bool ok() const { return fd_ >= 0; }
  // The real folder of that name inside this one (a link there is not followed); not ok
  // when this one is not.
  OpenFolder sub(const char* name) const;
  // The entry names, "." and ".." left out, in the order the system gives them;
  // nullopt when the folder cannot be read.
  std::optional<std::vector<std::string>> names() const;
  // When an entry was last written (links followed); nullopt when it cannot be read.
  std::optional<std::chrono::system_clock::time_point> modified(const std::string& name) const;
  // removeEntriesOlder on this folder.
  int removeOlder(std::chrono::system_clock::time_point now, std::chrono::system_clock::duration age) const;

 private:
  explicit OpenFolder(int fd) : fd_(fd) {}
  int fd_ = -1;
  mutable bool listed_ = false;  // read before: the next listing starts over
};
// A file time as a system-clock time (the file clock's epoch differs).
std::chrono::system_clock::time_point fileTimeToSystem(fs::file_time_type t);
}  // namespace ov
