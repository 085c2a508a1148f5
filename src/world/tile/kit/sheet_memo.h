// A memo of painted sheets that processes share. Painting and encoding the shared sheets
// takes minutes on one core, and every process that builds a detail-3 tile does it once:
// the program keeps what it painted in its cache folder (wtSheetMemoUse at start), so a
// later start reads it back; test processes share one memo folder named by
// OV_TEST_SHEET_MEMO instead, which wins over the program's. A memo is keyed by the
// recipe and by the build ids of the running program and its libraries, so a rebuilt
// program never reads another build's sheets, and is read back only whole: a file torn,
// changed or made for another key is painted again and replaced.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/tile/kit/shared_sets.h"
namespace ov::tile {

// How long the memos of other builds stay: a day (test trees share a folder, each build
// with memos of its own), or only until this build writes one (the program's cache,
// which so holds one build's memos).
enum class wtMemoKeep { day, thisBuild };

// The program's memo folder ("" for none); a no-op where OV_TEST_SHEET_MEMO is set.
void wtSheetMemoUse(const fs::path& dir);
// Whether OV_TEST_SHEET_MEMO names the memo folder (a process of the tests).
bool wtSheetMemoOfTests();

// make() itself without a memo folder; else the memo of (what, recipe) for this build,
// made by make() and stored on the first call of any process. Processes asking at the
// same time wait for the one that makes it. A memo that cannot be read or written is
// only skipped (one the folder's disk has no room for is said in the log, once): the
// caller always gets make()'s files.
wtFiles wtSheetMemo(std::string_view what, std::string_view recipe, const std::function<wtFiles()>& make);
// Whether a memo folder is in use (the tests' or the program's).
bool wtSheetMemoOn();
// The same with the memo folder given ("" for none). With `whole`, a memo read back is
// used only when whole() says its entries are whole; else it is made again and replaced.
// *kept (when given) tells whether the memo is in the folder now (read, or written).
// A memo is written only where a margin stays free on its disk at every instant of its
// write (wtMemoMargin; an entry that moves, wtMemoFeed, counts once); where another
// folder's memos are read first (wtSheetMemoReadsFirst), one of them whole is used.
// `parts` names the memos (by their `what`) of what only this one's make() reads: none of
// them is written in this folder while make() runs (this memo takes their place), and
// this build's ones there go once this one is read or made, kept or not, so they are
// never kept where it does not fit, nor take the room of the memos a start reads.
wtFiles wtSheetMemoIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                      const std::function<wtFiles()>& make, wtMemoKeep keep = wtMemoKeep::day,
                      const std::function<bool(const wtFiles&)>& whole = nullptr, bool* kept = nullptr,
                      const std::vector<std::string_view>& parts = {});
// A left entry's place in a memo file: its bytes there, and their FNV-1a 64 hash, taken
// as the file was read (and summed) or written.
struct wtMemoPlace {
  uint64_t at = 0, size = 0, fnv = 0;
};
// A memo entry the memo is written from without holding it: its size, and feed(put),
// which hands put exactly that many bytes, piece by piece (and throws where it can't).
struct wtMemoFeed {
  uint64_t size = 0;
  std::function<void(const std::function<void(std::string_view)>&)> feed;
  // The caller keeps the entry's bytes in a file on the memo folder's disk and removes it
  // once they are in the memo (a painting's spill): the write needs room for one such
  // entry at a time, not for all of them.
  bool moves = false;
  // Told, once the entry is written, where it lies in the memo file, with the file held
  // open: its bytes stay readable there whether the memo is then kept or not (a write that
  // fails takes the file's name, not its bytes, while it is held), so the caller may read
  // them from there and let its own copy go.
  std::function<void(const wtMemoPlace&, const std::shared_ptr<const wtOpenFile>&)> written;
};
using wtMemoFeeds = std::map<std::string, wtMemoFeed, std::less<>>;
// wtSheetMemoIn for a make() that keeps what it made itself (in files of its own, say) and
// hands the memo only feeds of it, which stay valid until this returns: the memo is
// written from them entry by entry, so it never holds them. The entries read back where
// the memo was there (and whole); nullopt where make() ran (the caller has what it made).
std::optional<wtFiles> wtSheetMemoFedIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                                        const std::function<wtMemoFeeds()>& make, wtMemoKeep keep = wtMemoKeep::day,
                                        const std::function<bool(const wtFiles&)>& whole = nullptr, bool* kept = nullptr,
                                        const std::vector<std::string_view>& parts = {});
// Entries read back from a memo file, some held and some left in the file, which is then
// held open (wtOpenFile tells what a reader of it may count on).
struct wtMemoKept {
  wtFiles held;
  std::map<std::string, wtMemoPlace, std::less<>> left;
  std::shared_ptr<const wtOpenFile> file;  // none where nothing was left
};
// wtSheetMemoFedIn whose read-back leaves the entries `leave` picks in the memo file, so
// they are never held: `whole` judges what was read.
std::optional<wtMemoKept> wtSheetMemoFedLeavingIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                                                  const std::function<wtMemoFeeds()>& make, wtMemoKeep keep,
                                                  const std::function<bool(std::string_view)>& leave,
                                                  const std::function<bool(const wtMemoKept&)>& whole,
                                                  bool* kept = nullptr, const std::vector<std::string_view>& parts = {});
// The memo of (what, recipe) of this build as dir holds it, read without making it and
// without waiting for a writer (a memo is renamed in whole): nullopt where it is not
// there whole, or whole() says no. The lookup a caller makes before it starts a painting
// that would make the memo (the same name and key as wtSheetMemoFedLeavingIn's).
std::optional<wtMemoKept> wtSheetMemoLook(const fs::path& dir, std::string_view what, std::string_view recipe,
                                          const std::function<bool(std::string_view)>& leave,
                                          const std::function<bool(const wtMemoKept&)>& whole);
// The file that memo has in dir ("" where nothing is memoised: no folder, a program
// without build ids).
fs::path wtSheetMemoFile(const fs::path& dir, std::string_view what, std::string_view recipe);
// Makes the memos in `dir` read those of `first` before their own: a memo of this build
// that `first` holds whole is used as it is, and nothing is made or written in dir (a
// painting apart, in a folder of its own, reads the program's cache folder first). ""
// for `first`: none.
void wtSheetMemoReadsFirst(const fs::path& dir, const fs::path& first);
// Removes the temporary files of the memo writes this process has under way (on the
// program's way out, which runs no destructor: nothing half-written stays in the cache).
void wtSheetMemoAbandonWrites();

// The room a memo leaves free on a file system of this capacity (bytes): a tenth of it,
// at most 2 GiB, so whatever else shares the disk keeps room, and the memos a start reads.
uint64_t wtMemoMargin(uint64_t capacity);
// The room on a folder's disk: its capacity, and the bytes this program may still write
// there; nullopt where it can't be read.
struct wtDiskRoom {
  uint64_t capacity = 0, available = 0;
};
std::optional<wtDiskRoom> wtRoomOf(const fs::path& dir);
// Whether `bytes` more can be written on the disk of dir and leave its margin
// (wtMemoMargin) free. True where the room can't be read: the write then finds out.
bool wtRoomLeavesMargin(const fs::path& dir, uint64_t bytes);
// Stands in for the room of every folder (tests: a small disk); nullptr: the system's.
void wtRoomForTest(std::function<std::optional<wtDiskRoom>(const fs::path&)> room);

// Removes from the program's cache folder this build's memos of the paintings named (the
// `what` they were made under), with their locks.
void wtSheetMemoDrop(const fs::path& dir, const std::vector<std::string_view>& whats);

// Pictures through the memo: make()'s pictures, stored one memo file entry per picture
// (wtMemoPictureBytes) and read back as the same pixels; make() itself without a memo.
wtPictures wtPictureMemo(std::string_view what, std::string_view recipe, const std::function<wtPictures()>& make);
// The same with the memo folder given ("" for none).
wtPictures wtPictureMemoIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                           const std::function<wtPictures()>& make, wtMemoKeep keep = wtMemoKeep::day);

// What a recipe names an input by: its size and a 64-bit hash of its bytes.
std::string wtMemoDigest(std::string_view bytes);
// The same for a picture: its size and a hash of its pixels, read in place.
std::string wtMemoDigest(const wtPicture& pic);
// A picture as one memo file (its size, then its pixels), and back: nullopt for bytes the
// writer would not have written.
std::string wtMemoPictureBytes(const wtPicture& pic);
std::optional<wtPicture> wtMemoPicture(std::string_view bytes);
// Whether bytes are a picture the writer would have written, without reading it out.
bool wtMemoPictureWhole(std::string_view bytes);
// The same judged from its first kMemoPictureHead bytes and its size: its width and height.
inline constexpr size_t kMemoPictureHead = 16;
std::optional<std::pair<int, int>> wtMemoPictureSizeOf(std::string_view head, uint64_t size);

// The memo file's bytes of files under a key, and back: nullopt for anything the writer
// would not have written for that key (a short or long file, names out of order, a wrong
// header, another key, a sum that does not match the bytes before it).
std::string wtMemoBytes(uint64_t key, const wtFiles& files);
std::optional<wtFiles> wtMemoRead(std::string_view bytes, uint64_t key);
// The same read from a memo file as it comes, each entry straight into its own bytes, so
// the file is never held whole beside them; nullopt also for a link or anything but a
// regular file. The memo folder reads and writes its files this way.
std::optional<wtFiles> wtMemoReadFile(const fs::path& file, uint64_t key);
// The same, the entries `leave` picks (by name; none where it is empty) left in the file.
std::optional<wtMemoKept> wtMemoReadFileLeaving(const fs::path& file, uint64_t key,
                                                const std::function<bool(std::string_view)>& leave);
// The sum a memo file ends with, over the bytes before it.
uint64_t wtMemoSum(std::string_view bytes);

// The build ids of the loaded program and libraries, joined (hex); "" when the program
// has none, and then nothing is memoised.
std::string wtBuildIds();

}  // namespace ov::tile
