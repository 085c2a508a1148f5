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
// A memo is written only where a margin stays free after it on its disk (wtMemoMargin).
// `parts` names the memos (by their `what`) of what only this one's make() reads: none of
// them is written in this folder while make() runs (this memo takes their place), and
// this build's ones there go once this one is read or made, kept or not, so they are
// never kept where it does not fit, nor take the room of the memos a start reads.
wtFiles wtSheetMemoIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                      const std::function<wtFiles()>& make, wtMemoKeep keep = wtMemoKeep::day,
                      const std::function<bool(const wtFiles&)>& whole = nullptr, bool* kept = nullptr,
                      const std::vector<std::string_view>& parts = {});
// A memo entry the memo is written from without holding it: its size, and feed(put),
// which hands put exactly that many bytes, piece by piece (and throws where it can't).
struct wtMemoFeed {
  uint64_t size = 0;
  std::function<void(const std::function<void(std::string_view)>&)> feed;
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
// held open (wtOpenFile tells what a reader of it may count on). A left entry's place:
// its bytes in the file, and their FNV-1a 64 hash, taken as the file was read and summed.
struct wtMemoPlace {
  uint64_t at = 0, size = 0, fnv = 0;
};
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
// The room a memo leaves free on a file system of this capacity (bytes): a tenth of it,
// at most 2 GiB, so whatever else shares the disk keeps room, and the memos a start reads.
uint64_t wtMemoMargin(uint64_t capacity);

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
