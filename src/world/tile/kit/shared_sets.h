// Texture sheets that every detail-3 tile shares: built once per process, written once
// into each scale's "g3" folder under a name made from a hash of their bytes, so two
// processes (or two machines) that draw the same sheets agree on the folder.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
// set is made they are held here, or let go one by one into a copy outside memory (a
// file each in the painting's spill folder, or a place in the memo file the set was
// written into); once a complete set folder holds them (readFrom), the bytes are let go
// and the names stay, each with the size and hash of its bytes: bytes() then reads a
// file from the folder last found to hold them and checks it against those (the copies
// stay, to make a changed folder whole again: copyBytes). A let-go value of the map
// itself is empty: read files through bytes() and sizeOf().
// A set file that can't be read back from the folder the set let its bytes go to.
struct wl3SetFileGone : Error {
  using Error::Error;
};
class wtOpenFile;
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
  // The same bytes handed to put a piece at a time, never read back whole; the check
  // (wl3SetFileGone) comes once all are fed, so a writer fed them drops what it wrote.
  void feed(std::string_view name, const std::function<void(std::string_view)>& put) const;
  size_t sizeOf(std::string_view name) const;  // 0 for a name not in the set
  // fnv1a64(bytes(name), h), reading let-go bytes a piece at a time and checking them in
  // the same pass over each piece; throws as bytes() does.
  uint64_t hashOn(std::string_view name, uint64_t h) const;
  // Reads from the folder from now on, letting the bytes go where they are still held:
  // the folder holds every file under its file name, each just found to be the set's.
  // Any complete folder of the set holds the same bytes, so each call moves the reads.
  void readFrom(const fs::path& folder) const;
  // The file's bytes from the set's own copy, not from the folder it reads from (to write
  // a changed file of that folder again): held, in the spill or in the memo file. Throws
  // wl3SetFileGone where the folder holds the only copy (the set is then made again).
  std::string copyBytes(std::string_view name) const;
  bool hasCopy(std::string_view name) const;  // copyBytes would find its bytes
  // The file `name` is read from the open file from now on: its bytes are [at, at + size)
  // there, of FNV-1a 64 hash fnv (just written there whole: the memo the set went into).
  // Its copy in the spill, if any, is no longer read (the painter removes it).
  void readFromFile(std::shared_ptr<const wtOpenFile> file, const std::string& name, uint64_t at, uint64_t size,
                    uint64_t fnv);
  // While the set is painted: the file `name`, just written whole into the folder, is
  // read from there from now on and its bytes go. Every file let go this way goes to the
  // same folder; the others stay held until they follow, or until readFrom.
  void letGoOne(const fs::path& folder, const std::string& name);
  // The same for a file that was never held here: `size` bytes of FNV-1a 64 `hash`,
  // just written whole into the folder (a painter handed them over, wl3SheetSink).
  void addLetGo(const fs::path& folder, const std::string& name, size_t size, uint64_t hash);
  bool held() const;  // every file's bytes are in memory
  // Each file's size and the FNV-1a 64 hash of its bytes, held or let go.
  using Marks = std::map<std::string, std::pair<size_t, uint64_t>, std::less<>>;
  Marks marks() const;

 private:
  struct Away;
  struct Reach;
  Reach reach(const std::string& name, bool copy) const;
  static std::string bytesAt(const Reach& at, const std::string& name);
  std::shared_ptr<Away> away_ = newAway();
  static std::shared_ptr<Away> newAway();
};

// A file held open that set entries are read from by place (a memo read back whole). The
// descriptor keeps the file's inode: the memo is only ever replaced by renaming a new file
// over its name, so the bytes read here stay those checked when it was opened, whatever
// is written there meanwhile. Read with pread, never mapped: a file cut short under it
// (by hand, or a disk error) gives a short read, which the reader reports
// (wl3SetFileGone), where a mapping would end the process (SIGBUS). It closes with its
// last holder.
class wtOpenFile {
 public:
  explicit wtOpenFile(int fd) : fd_(fd) {}
  ~wtOpenFile();
  wtOpenFile(const wtOpenFile&) = delete;
  wtOpenFile& operator=(const wtOpenFile&) = delete;
  // n bytes at `at` into dst; false where the file does not hold them (now).
  bool read(uint64_t at, char* dst, size_t n) const;

 private:
  int fd_;
};

// The set's source pictures, name → picture. Held in memory, or (a set painted group by
// group) each let go into a file of its own: the entry then keeps the picture's size and
// no pixels, and picture() reads the pixels back, checked against the size and hash they
// had. A reader of the pixels goes through picture(); W and H are right either way.
class wtSetPictures : public wtPictures {
 public:
  using wtPictures::wtPictures;
  using wtPictures::operator=;
  wtSetPictures() = default;
  wtSetPictures(const wtSetPictures& o);
  wtSetPictures& operator=(const wtSetPictures& o);
  wtSetPictures(wtSetPictures&&) = default;
  wtSetPictures& operator=(wtSetPictures&&) = default;
  // The picture, held or read back; throws when the name is not in the set, and
  // wl3SetFileGone when its file is missing or not the pixels it had.
  wtPicture picture(std::string_view name) const;
  // Its pixels (rows in order) handed to put a piece at a time, checked as feed() above.
  void feed(std::string_view name, const std::function<void(std::string_view)>& put) const;
  bool held(std::string_view name) const;  // false for a name let go (or not in the set)
  size_t heldCount() const;                // the pictures whose pixels are in memory
  // The picture `name`, its pixels just written whole (rows in order, nothing else) into
  // the folder under its name, is read from there from now on and its pixels go.
  void letGoOne(const fs::path& folder, const std::string& name);
  // The same for a picture W × H that was never held here, its pixels (hash: FNV-1a 64)
  // just written whole into the folder under its name.
  void addLetGo(const fs::path& folder, const std::string& name, int W, int H, uint64_t hash);
  // The picture `name` (W and H already set, no pixels) is read from the open file from
  // now on: its pixels are the bytes [at + skip, at + size) there, and the FNV-1a 64
  // hash of the bytes [at, at + size) is fnv.
  void readFromFile(std::shared_ptr<const wtOpenFile> file, const std::string& name, uint64_t at, uint64_t size,
                    uint64_t skip, uint64_t fnv);

 private:
  struct Away;
  std::shared_ptr<Away> away_ = newAway();
  static std::shared_ptr<Away> newAway();
};

// A sheet of one of the set's groups, finished: its file (name as in the set's files)
// and, where the set keeps one, its unflipped source picture.
struct wl3FinishedSheet {
  std::string name;
  std::string bytes;
  std::optional<wtPicture> pic;
};
// Where a group's painter hands each sheet over the moment it is finished, so that the
// group never holds its finished sheets together. Calls may come from any of the group's
// workers; wl3PaintEach makes them one at a time.
using wl3SheetSink = std::function<void(wl3FinishedSheet&&)>;

struct wl3SharedSet {
  std::string name;   // "_s3_" + hash, or the Ultra name
  wtSetFiles files;   // file name without ".dds" (unless it has a dot) → DDS bytes
  wtSetPictures src;  // the same names → unflipped source picture, where one exists
  // What keeps the folder alive that let-go files and pictures are read from (none for a
  // set that holds its bytes): it goes with the last holder of the set.
  std::shared_ptr<const void> keep;
  // While the set is painted group by group (driver/): where the adding stages hand their
  // finished sheets instead of storing them here. The painter lets each go as it comes,
  // and stores it in files and src once the stage has returned; the stage keeps reading
  // the set as it was when it began. Empty: the stage stores its sheets here itself.
  wl3SheetSink handOver;
};
// Paints the n jobs of a group of the set, at most atOnce at a time and never more than
// the workers (wtWorkers): job(i, put) hands each sheet it finishes to put at once, and
// put passes it on to sink, one call at a time. So at any instant the group holds the
// sheets of at most that many jobs in flight, and none it has finished. The first
// exception of a job is rethrown once all have ended.
void wl3PaintEach(size_t n, int atOnce, const std::function<void(size_t, const wl3SheetSink&)>& job,
                  const wl3SheetSink& sink);
// A set entry's file name: ".dds" added unless the name has a dot.
std::string wl3SetFileName(const std::string& name);
using SharedSetPtr = std::shared_ptr<const wl3SharedSet>;

// Names whose pictures are stored upside down; filled before any build, then only read.
const std::set<std::string, std::less<>>& wl3FlipSet();
void wl3FlipAdd(std::string name);
// Sheets that stage modules ask the set to encode as well (BC3; "bld3_inter" as BC1).
void wl3ExtraSheetAdd(std::string name);
std::vector<std::string> wl3ExtraSheets();  // in the order they were asked for

// The process's set, built on the first call; callers wait for that build. The builder
// (driver/shared_sets.cpp) sets the hook (wtInstallStages); without one it throws.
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
}  // namespace ov::tile
