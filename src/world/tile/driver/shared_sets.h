// The shared sheet set's builder (shared_sets.cpp): the sources and adders it paints
// from, the set's name, its folders in each g3 folder and their sweep, the painted set
// kept between processes, and the Ultra variant. Its prewarm is set_prewarm.h; the set's
// life as a whole is told in src/world/tile/README.md. The set's type and the hook through
// which the stages ask for it are the kit's (world/tile/kit/shared_sets.h).
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <type_traits>
#include <vector>

#include "world/tile/kit/shared_sets.h"
struct stat;
namespace ov::tile {
namespace fs = std::filesystem;

inline constexpr std::string_view kSharedDone = "Ostrevane Vorn: shared Real world textures\n";

// A source fills the picture dictionary (asked with a filter that accepts every name).
// One that can also hand its pictures over a few at a time (each) is asked that way where
// the set is painted group by group: each batch is encoded and let go before the source
// paints the next, so the source never holds all its pictures.
struct SheetSource {
  std::function<void(wtPictures&)> fill;
  std::function<void(const std::function<void(wtPictures&&)>&)> each;  // may be empty
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, SheetSource> && std::is_invocable_v<F&, wtPictures&>)
  SheetSource(F f) : fill(std::move(f)) {}
  SheetSource(std::function<void(wtPictures&)> fill, std::function<void(const std::function<void(wtPictures&&)>&)> each)
      : fill(std::move(fill)), each(std::move(each)) {}
  void operator()(wtPictures& d) const { fill(d); }
};
// A stage that adds its own shared files and returns the names it added.
using SheetAdder = std::function<std::vector<std::string>(wl3SharedSet&)>;
// The sources and adders in their fixed order; replaceable so tests can bring small sheets.
std::vector<SheetSource>& wl3SheetSources();
std::vector<SheetAdder>& wl3SheetAdders();

// The set's folder name from its contents: "_s3_" + base 36 of FNV-1a 64 over
// name "=" bytes ";" in byte order of the given names.
std::string wl3SetName(const wtFiles& files, std::vector<std::string> names);

// Fills the kit's hooks through which the stages ask for the process's set
// (wl3SharedSheets, wl3SharedSheetsMade) with this builder (wtInstallStages calls it).
void wl3InstallSharedSheets();
// The folder where the program keeps the painted set between processes ("" for none, the
// default): the first call of wl3SharedSheets reads the set from there when a whole one
// of this build is there, else paints it and stores it (sheet_memo.h). A set the folder
// holds is held in memory only while used and a little after; asked for again, it is
// read back from there. `first` (a painting apart's: the cache folder around its own) is
// read before it, and where the set's memo is there whole, nothing is painted or written.
void wl3SharedCacheIn(const fs::path& dir, const fs::path& first = {});
// The set from the entries of its cache file, or nullptr when they are not a whole set
// (an entry missing or of another kind, a picture that does not read or has no file, a
// name that is not the hash of the files under the names).
SharedSetPtr wl3SetOfMemo(wtFiles entries);
// A set file's stat as a check found it (nanosecond times): a file whose stat is still
// this one holds the bytes the check found (a write changes its change time, whatever its
// size and modification time say). And the stats of a set folder's files by name.
struct wl3FileSeen {
  uintmax_t size = 0;
  int64_t mtime = 0, ctime = 0;
  uint64_t ino = 0, dev = 0;
  bool operator==(const wl3FileSeen&) const = default;
};
using wl3SeenFiles = std::map<std::string, wl3FileSeen, std::less<>>;
// A set folder's record of the stats its checks found right ("seen.txt"; what it promises
// is said in shared_sets.cpp): the text for the stats of files of the set `name` in the
// folder of that (device, inode), each with its file's mark (those of no mark left out);
// and the stats a text holds, or nullopt where it is not one whole record of that set and
// folder (its version, its closing hash) whose every entry is a file of the marks at its
// size and hash, once, in the order of the names (one way to write each record).
std::string wl3SeenRecordText(const std::string& name, std::pair<uint64_t, uint64_t> folder, const wl3SeenFiles& seen,
                              const wtSetFiles::Marks& marks);
std::optional<wl3SeenFiles> wl3SeenRecordRead(std::string_view text, const std::string& name,
                                              std::pair<uint64_t, uint64_t> folder, const wtSetFiles::Marks& marks);
// (The prewarm, and the painting apart in a child: set_prewarm.h.)
// Makes sure the complete set folder exists in the g3 folder, each file the set's (a
// changed one is written again). Throws "no shared sheets" when the set is empty, or
// the file system's error.
SharedSetPtr wl3EnsureShared(const fs::path& g3);
// Checks the set folder a built tile names (g3 / named) again before the tile is
// answered: the set's own made whole as wl3EnsureShared does; an Ultra one that lost a
// file is made again later and the tile fails. Nothing for a set not the process's.
void wl3SharedCheck(const fs::path& g3, const wl3SharedSet& set, const std::string& named);
bool wl3SharedDone(const fs::path& setFolder);
// A set folder complete and, where the process knows the set's marks (it made sure of a
// folder of that set), holding each file of the set: the test a reused tile passes.
bool wl3SharedWhole(const fs::path& setFolder);
// Says once per g3 folder in the process (in the log) that its set folder could not be
// made whole and why: its tiles carry their own textures.
void wl3SharedUnusable(const fs::path& g3, std::string_view why);
std::string wl3SharedOf(std::string_view tileXml);
int wl3SharedSweep(const fs::path& g3);

// The Ultra variant of the set.
std::string wu3NameOf(const SharedSetPtr& set);
bool wu3Ready(const fs::path& g3);
bool wu3Want(const fs::path& g3);
// The set a detail-3 tile uses and the folder it names: the Ultra folder when asked for and
// ready, else the ordinary one. The Ultra folder holds the same names as the ordinary set
// (some sheets drawn finer), so the tile reads the ordinary set and only names the other.
struct wu3Use {
  SharedSetPtr set;
  std::string name;  // the folder the tile names
};
wu3Use wu3Shared(int detail, const std::map<std::string, std::string>& baseTex, const fs::path& g3);
std::string wu3Cur();
struct wu3Job {
  std::string name;
  std::function<wtFiles()> run;
};
std::vector<wu3Job> wu3Jobs();
void wu3Build(const fs::path& g3);
// Waits for background Ultra builds (tests and shutdown).
void wu3Wait();

// Lock order: the build mutex, then the shared-folder mutex, then the Ultra mutex.

// Forgets the process's set and the Ultra state (tests only).
void wl3SharedResetForTest();
// Lets a test change the stats the set-folder checks take and the time they take them at
// (nullptr: as they are), for what a file clock whose tick spans the test's writes shows
// (tests only).
void wl3SharedFileClockForTest(std::function<void(const fs::path&, struct stat&)> stats,
                               std::function<std::chrono::system_clock::time_point()> now);
// The names of the set files the folder checks hashed since the last call, in order; the
// first call (after wl3SharedResetForTest) begins the count (tests only).
std::vector<std::string> wl3SharedHashedForTest();
// How long a set read from the cache folder is held after its last use (tests only).
void wl3SharedKeepForTest(std::chrono::steady_clock::duration d);
// Called with each batch of a source's pictures as its encoding begins, on the thread
// that encodes it (nullptr: nothing; tests only).
void wl3SetBatchEncodeForTest(std::function<void(const wtPictures&)> seen);
// Waits until the process holds no set for a while any more: its last hold has ended and
// the set it held is let go (tests only).
void wl3SharedKeeperDoneForTest();
}  // namespace ov::tile
