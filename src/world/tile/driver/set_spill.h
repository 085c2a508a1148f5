// The spill of a painting of the shared set (set_spill.cpp): the private folder its
// files and pictures go to group by group as they are painted, so the painting never
// holds the whole set; the sheets a stage hands over into it; and the sweep of what
// paintings left behind. Only the set's builder uses it (shared_sets.cpp, set_prewarm.cpp).
//
// What it promises:
// - on a small disk: a file goes into the spill only where the disk's margin stays free
//   after it (wtMemoMargin, the memo's), past which the rest of the set stays in memory
//   as after a failed write; once the memo holds the set, each entry is read from there
//   and its spill file goes as soon as it is written there, so the set is on the disk once
//   (and one entry twice) at every instant;
// - on a busy machine: a write per sheet, no sync, nothing else;
// - after a kill or a power cut: nothing of it is read again (the memo a later start
//   reads is written whole and renamed in); the next start sweeps it (sweepPaintings)
//   once its writer is gone, judged by the writer-and-place suffix its name carries, as
//   the build folders of tiles are (wtBuildUnderWay);
// - after a quit: the program removes it on its way out (dropLiveSpills);
// - to another user of the machine: it is made with mkdtemp, mode 0700, also in the
//   system's temporary folder (where no cache folder is known), so no one else can place
//   or read a file in it.
#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
namespace fs = std::filesystem;

// The names a painting gives the folders it makes: its spill, and the folder of a painting
// apart in the cache folder, each followed by the writer-and-place suffix of a build folder
// (".build<pid>-<n>-<place>", wtBuildFolder) and mkdtemp's six characters.
inline constexpr std::string_view kSpillHead = "ov-set-paint", kApartHead = "ov-set-apart";

// A new private folder in root (made first where missing) named for `head` as above; ""
// where it can't be made.
fs::path newPaintingFolder(const fs::path& root, std::string_view head);
// Whether a folder of that name (kSpillHead or kApartHead, as above; or an older program's
// "ov-set-paint.<pid>.<n>"), last written then, is under way: while its writer runs, or
// for an hour where the name tells no writer of this system.
bool paintingUnderWay(std::string_view name, std::chrono::system_clock::time_point written);
// Removes the folders that paintings left in root and that are no longer under way;
// links are neither entered nor removed. Returns the count.
int sweepPaintings(const fs::path& root);

// A spill folder, with "files" and "pictures" in it; it goes with its last holder (the
// set keeps it while it reads from it, wl3SharedSet::keep).
struct SetSpill {
  fs::path dir;
  std::atomic<bool> noRoom{false};  // a write failed or found no room: what is left stays held
  SetSpill() = default;
  SetSpill(const SetSpill&) = delete;
  SetSpill& operator=(const SetSpill&) = delete;
  ~SetSpill();
  fs::path fileOf(const std::string& name) const { return dir / "files" / wl3SetFileName(name); }
  fs::path pictureOf(const std::string& name) const { return dir / "pictures" / name; }
};
// A new spill folder in root (the cache folder), or in the system's temporary folder where
// root is ""; none where it can't be made (the set is then held in memory as it is painted).
std::shared_ptr<SetSpill> newSetSpill(const fs::path& root);
// Removes the spill folders of this process that are still there (the program's way out,
// which runs no destructor).
void dropLiveSpills();

// The file and the picture of one name, where the set holds them, go into the spill and
// leave memory. One the spill can't take (no room) stays held, and so does all that follows.
void spillOne(wl3SharedSet& set, SetSpill& spill, const std::string& name);
// All the set still holds goes into the spill (spillOne).
void spillHeld(wl3SharedSet& set, SetSpill& spill);

// The sheets an adding stage hands over while it paints (wl3SharedSet::handOver): each
// goes into the spill the moment it comes, and into the set once the stage has returned,
// so the stage reads a set that does not change under it. One the spill can't take (none,
// or no room) is held here until then, as the set would hold it. A name the set already
// has is held too: its file in the spill is one the stage may still be reading.
// For an ordinary user: a group holds the sheets it is painting (on N workers at most N),
// not all it painted, so the set's peak is one sheet's, not the largest group's. On a busy
// machine each sheet costs one write into the spill, no sync, under a lock its group's
// workers take in turn.
class HandedOver {
 public:
  HandedOver(const wl3SharedSet& set, SetSpill* spill) : set_(set), spill_(spill) {}
  void take(wl3FinishedSheet&& sheet);
  void storeInto(wl3SharedSet& set);

 private:
  struct FileGone {
    std::string name;
    size_t size;
    uint64_t hash;
  };
  struct PictureGone {
    std::string name;
    int W, H;
    uint64_t hash;
  };
  const wl3SharedSet& set_;
  SetSpill* spill_;
  std::mutex mu_;
  std::set<std::string> names_;
  std::vector<FileGone> files_;
  std::vector<PictureGone> pictures_;
  std::map<std::string, std::string> heldFiles_;
  std::map<std::string, wtPicture> heldPictures_;
};
}  // namespace ov::tile
