/*
 * Backs the desktop helpers with platform calls and keeps notes from piling up. An offer claims
 * the slot under the lock, cuts both fields and hands them to a detached thread, which gives the
 * slot back and wakes waitIdle. The busy flag and the end time live in a shared State, so that
 * thread never touches the NoteSlot itself.
 */
#include "shell/desktop_helpers.h"
#include <cerrno>
#include <cstring>
#include <thread>
#include "base/error.h"
#include "base/text.h"
#include "platform/platform.h"
#include "shell/state.h"
namespace ov::shell {

DiskFreeFn diskFree = [](const fs::path& p) { return platform::diskFree(p); };

RecycleFn recycleFiles = [](const std::vector<fs::path>& paths) {
  if (paths.empty()) return;
  // A path no system call can take is refused before anything moves.
  for (const auto& p : paths)
    if (p.native().find('\0') != std::string::npos) throw Error(std::strerror(EINVAL));
  try {
    platform::recycle(paths);
  } catch (const std::exception& e) {
    logf("trash: {}", oneLine(e.what()));
    throw Error("the Recycle Bin didn't take the files");
  }
};

std::optional<std::string> cutUTF16(std::string_view text, size_t units) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::string s = fixUTF8(text);
  size_t used = 0, i = 0;
  while (i < s.size()) {
    uint32_t cp = 0;
    size_t n = decodeUTF8(s, i, cp);
    // From 0x10000 up a character takes a surrogate pair: with 62 of 63 units used, an emoji would
    // make 64, so the loop stops before it.
    size_t need = cp >= 0x10000 && cp != kBadRune ? 2 : 1;
    if (used + need > units) break;
    used += need;
    i += n;
  }
  return s.substr(0, i);
}

NoteSlot::NoteSlot(Show show, Clock now) : show_(std::move(show)), now_(std::move(now)) {}

bool NoteSlot::offer(const std::string& title, const std::string& text) {
  auto now = now_();
  {
    std::scoped_lock l(st_->mu);
    // The end time itself is free again: a note taken at 0 s blocks 11 s but not 12 s, unless show
    // is still running.
    if (st_->busy || (st_->until && now < *st_->until)) return false;
    st_->busy = true;
    st_->until = now + kNoteShows;
  }
  std::string t = cutUTF16(title, 63).value_or(""), x = cutUTF16(text, 255).value_or("");
  auto st = st_;
  auto show = show_;
  auto run = [st, show, t, x] {
    bool shown = false;
    try {
      shown = show(t, x);
    } catch (...) {
      // A failed note is silent; the slot is freed below all the same.
    }
    std::scoped_lock l(st->mu);
    st->busy = false;
    if (!shown) st->until.reset();
    st->cv.notify_all();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    // No thread will run to free the slot, so the claim is undone here; otherwise busy would stay
    // set and waitIdle would hang.
    std::scoped_lock l(st_->mu);
    st_->busy = false;
    st_->until.reset();
    return false;
  }
  return true;
}

void NoteSlot::waitIdle() {
  std::unique_lock l(st_->mu);
  st_->cv.wait(l, [&] { return !st_->busy; });
}

void noteToast(const std::string& title, const std::string& text) {
  static NoteSlot slot([](const std::string& t, const std::string& x) { return platform::trayNote(t, x); },
                       std::chrono::steady_clock::now);
  slot.offer(title, text);
}
}  // namespace ov::shell
