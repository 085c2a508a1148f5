// Texture sheets that every detail-3 tile shares: built once per process, written once
// into each scale's "g3" folder under a name made from a hash of their bytes, so two
// processes (or two machines) that draw the same sheets agree on the folder.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"  // imgFlipRows
namespace ov::tile {
namespace fs = std::filesystem;

using wtPicture = ddsImage;  // 8-bit RGBA, rows top to bottom
using wtPictures = std::map<std::string, wtPicture, std::less<>>;
using wtFiles = std::map<std::string, std::string, std::less<>>;

// The set's files, file name without ".dds" (unless it has a dot) → DDS bytes. While the
// set is made they are held here; once a complete set folder holds them (readFrom), the
// bytes are let go and the names stay, each with the size and hash of its bytes: bytes()
// then reads a file from the folder last found to hold them and checks it against those.
// After readFrom a value of the map itself is empty: read files through bytes() and sizeOf().
// A set file that can't be read back from the folder the set let its bytes go to.
struct wl3SetFileGone : Error {
  using Error::Error;
};
class wtSetFiles : public wtFiles {
 public:
  using wtFiles::wtFiles;
  using wtFiles::operator=;
  wtSetFiles() = default;
  wtSetFiles(const wtSetFiles& o);
  wtSetFiles& operator=(const wtSetFiles& o);
  wtSetFiles(wtSetFiles&&) = default;
  wtSetFiles& operator=(wtSetFiles&&) = default;
  // The file's bytes, held or read back; throws when the name is not in the set, and
  // wl3SetFileGone when the folder's file is missing or not the bytes the set made.
  std::string bytes(std::string_view name) const;
  size_t sizeOf(std::string_view name) const;  // 0 for a name not in the set
  // Reads from the folder from now on, letting the bytes go where they are still held:
  // the folder holds every file under its file name, each just found to be the set's.
  // Any complete folder of the set holds the same bytes, so each call moves the reads.
  void readFrom(const fs::path& folder) const;
  bool held() const;  // the bytes are in memory
  // Each file's size and the FNV-1a 64 hash of its bytes, held or let go.
  using Marks = std::map<std::string, std::pair<size_t, uint64_t>, std::less<>>;
  Marks marks() const;

 private:
  struct Away;
  std::shared_ptr<Away> away_ = newAway();
  static std::shared_ptr<Away> newAway();
};

struct wl3SharedSet {
  std::string name;   // "_s3_" + hash, or the Ultra name
  wtSetFiles files;   // file name without ".dds" (unless it has a dot) → DDS bytes
  wtPictures src;     // the same names → unflipped source picture, where one exists
};
// A set entry's file name: ".dds" added unless the name has a dot.
std::string wl3SetFileName(const std::string& name);
using SharedSetPtr = std::shared_ptr<const wl3SharedSet>;

inline constexpr std::string_view kSharedDone = "Ostrevane Vorn: shared Real world textures\n";

// Names whose pictures are stored upside down; filled before any build, then only read.
const std::set<std::string, std::less<>>& wl3FlipSet();
void wl3FlipAdd(std::string name);
// Sheets that stage modules ask the set to encode as well (BC3; "bld3_inter" as BC1).
void wl3ExtraSheetAdd(std::string name);
std::vector<std::string> wl3ExtraSheets();  // in the order they were asked for

// A source fills the picture dictionary (asked with a filter that accepts every name).
using SheetSource = std::function<void(wtPictures&)>;
// A stage that adds its own shared files and returns the names it added.
using SheetAdder = std::function<std::vector<std::string>(wl3SharedSet&)>;
// The sources and adders in their fixed order; replaceable so tests can bring small sheets.
std::vector<SheetSource>& wl3SheetSources();
std::vector<SheetAdder>& wl3SheetAdders();

// The set's folder name from its contents: "_s3_" + base 36 of FNV-1a 64 over
// name "=" bytes ";" in byte order of the given names.
std::string wl3SetName(const wtFiles& files, std::vector<std::string> names);

// The process's set, built on the first call; callers wait for that build. None where
// no builder is set: the builder (driver/shared_sets.cpp) sets the hook at start.
SharedSetPtr wl3SharedSheets();
std::function<SharedSetPtr()>& wl3SharedSheetsHook();
// The process's set once its build has started (waiting for that build, or reading the set
// back from the cache folder where it was let go); none before, and never starts the build.
SharedSetPtr wl3SharedSheetsMade();
std::function<SharedSetPtr()>& wl3SharedSheetsMadeHook();
// A detail-3 stage that finds a sheet in the process's set puts this mark in its texture
// table in place of a copy of the picture: the tile names the set's file, or takes the
// picture from the set where it names no set folder (tile build, driver/).
inline wtPicture wl3FromSet() { return {}; }
inline bool wl3IsFromSet(const wtPicture& p) { return p.W == 0 && p.H == 0 && p.Pix.empty(); }
// Where the set holds a picture and a file for every name, puts the mark for each in the
// texture table and says true; otherwise marks nothing (the stage copies its own).
bool wl3BorrowFromSet(wtPictures& texs, const wl3SharedSet* set, const std::vector<std::string>& names);
bool wl3BorrowFromSet(std::map<std::string, ddsImage>& texs, const wl3SharedSet* set,
                      const std::vector<std::string>& names);
// The folder where the program keeps the painted set between processes ("" for none, the
// default): the first call of wl3SharedSheets reads the set from there when a whole one
// of this build is there, else paints it and stores it (sheet_memo.h). A set the folder
// holds is held in memory only while used and a little after; asked for again, it is
// read back from there.
void wl3SharedCacheIn(const fs::path& dir);
// The set from the entries of its cache file, or nullptr when they are not a whole set
// (an entry missing or of another kind, a picture that does not read or has no file, a
// name that is not the hash of the files under the names).
SharedSetPtr wl3SetOfMemo(wtFiles entries);
void wl3Prewarm();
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
// How long a set read from the cache folder is held after its last use (tests only).
void wl3SharedKeepForTest(std::chrono::steady_clock::duration d);
}  // namespace ov::tile
