// Small desktop services features call: free space, moving files to the trash and a
// short desktop note. The first two are replaceable function values (tests swap
// them); they hold the platform's own forms from the start.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
namespace ov::shell {
namespace fs = std::filesystem;

// Bytes free to the user on the file system of path; throws ov::Error with the
// system's reason (a missing path fails).
using DiskFreeFn = std::function<uint64_t(const fs::path&)>;
extern DiskFreeFn diskFree;

// Moves all paths to the trash in one call; an empty list does nothing. Throws
// ov::Error "the Recycle Bin didn't take the files" when any path stayed.
using RecycleFn = std::function<void(const std::vector<fs::path>&)>;
extern RecycleFn recycleFiles;

// The text's first units of its UTF-16 form (never half a surrogate pair), back as
// UTF-8; nullopt when the text holds a NUL character, which such a field cannot take.
std::optional<std::string> cutUTF16(std::string_view text, size_t units);

// One note at a time: a note offered while another shows (for 12 s after it was
// shown) is dropped, not queued. A note that could not be shown frees the slot at once.
class NoteSlot {
 public:
  using Show = std::function<bool(const std::string& title, const std::string& text)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  NoteSlot(Show show, Clock now);
  // Returns at once; false when the note was dropped. Title cut to 63 UTF-16 units,
  // text to 255; a field holding NUL is shown empty.
  bool offer(const std::string& title, const std::string& text);
  void waitIdle();  // until no note is being handed to the desktop (tests)

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool busy = false;
    std::optional<std::chrono::steady_clock::time_point> until;
  };
  Show show_;
  Clock now_;
  std::shared_ptr<State> st_ = std::make_shared<State>();
};
inline constexpr auto kNoteShows = std::chrono::seconds(12);

// The program's note: shows it when none shows, else drops it; never reports.
void noteToast(const std::string& title, const std::string& text);
}  // namespace ov::shell
