// The shared set's prewarm: read from the cache folder, or painted apart in a child, or
// painted here below the game; and the way a tile that asks meanwhile gets its set.
#include "world/tile/driver/set_prewarm.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/error.h"
#include "base/files.h"
#include "base/memory.h"
#include "platform/thread_class.h"
#include "platform/tied_children.h"
#include "shell/state.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/driver/set_spill.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/work_pool.h"

namespace ov::tile {
namespace {
// The prewarm's task, and the painting it runs below the game. The task itself stays a
// normal thread: it holds the build mutex, reads and writes the memo, trims the heap and
// starts the keeper, all of which tiles wait on. Only the painting runs in the idle class
// (or on one worker), on a thread of its own (setpaint::run), with the threads it starts;
// none of them outlives it. Never destroyed: the task touches it last.
struct PrewarmState {
  std::mutex mu;
  std::condition_variable cv;
  bool running = false;              // the task
  std::atomic<bool> stop{false};     // the wish that the painting end early
  std::atomic<bool> wide{false};     // a painting on one worker takes helpers again
  enum class Painting { none, idle, narrow };
  // Under mu: what the prewarm's painting runs as; whether a caller other than the
  // prewarm has asked for the set (no painting of the prewarm starts after that); the
  // task waits for a build a tile runs; a tile stopped an idle painting it could not raise.
  Painting painting = Painting::none;
  bool tileAsked = false, waitsOnTile = false, handedOver = false;
  // Under mu: the child that paints apart (wl3PaintApartWith), until it has ended and
  // before it is reaped, so its number is its own while a tile may signal it; then, until
  // what it made is moved into the cache folder, `adopting`; its folder.
  pid_t apart = -1;
  bool adopting = false;
  fs::path apartDir;
  std::function<std::vector<std::string>(const fs::path&)> apartCommand;
};
PrewarmState& prewarmState() {
  static auto* s = new PrewarmState();
  return *s;
}
thread_local bool tlPrewarm = false;  // on the prewarm's task

// The allocator's trim that PaintingTrim runs (the tests' stand-in where one is set).
std::function<void()>& paintTrimSeam() {
  static std::function<void()> f;
  return f;
}

// While the set paints, the allocator's free pages go back to the system every tenth of
// a second. The painters free large pictures on many worker threads, and each thread's
// arena keeps what it freed: without this the painting's resident size on four workers
// is about twice its live heap (on one worker the difference is small). On a busy
// machine it costs one trim a tick (a walk of the arenas of a few milliseconds, each
// locked in turn while it is trimmed), on a thread of its own ("ov-set-trim") that mostly
// sleeps, started by the normal thread that starts the painting: it takes the arenas'
// locks at normal priority, never in the idle class. It changes no byte the painting
// makes, ends with the painting (joined before the set is handed out), and nothing of it
// outlives a power cut.
class PaintingTrim {
 public:
  PaintingTrim()
      : thread_([this] {
          std::unique_lock lk(mu_);
          while (!cv_.wait_for(lk, std::chrono::milliseconds(100), [this] { return done_; })) {
            lk.unlock();
            if (const auto& seam = paintTrimSeam()) seam();
            else returnIdleMemory(SIZE_MAX);
            lk.lock();
          }
        }) {
    ::pthread_setname_np(thread_.native_handle(), "ov-set-trim");  // before the painting begins
  }
  ~PaintingTrim() {
    {
      std::scoped_lock lk(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  PaintingTrim(const PaintingTrim&) = delete;
  PaintingTrim& operator=(const PaintingTrim&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;  // last: started once the rest is set up
};

// Whether a thread of this process that goes idle may be raised again (a waiting tile
// raises the painting): asked once, of a thread of its own that goes idle and back, as
// the system's classes stand (an ordinary user may not raise a thread: platform/thread_class.h).
bool raiseAllowed() {
  static const bool may = [] {
    bool ok = false;
    std::thread([&ok] {
      const auto& ops = platform::threadClassOps();
      ok = ops.idleOwn() && ops.raiseAll() == 0;
    }).join();
    return ok;
  }();
  return may;
}

// Moves the memos a child painting apart stored into the cache folder, made first where
// missing: the child read the cache folder's memos first, so each of its own is one the
// cache folder lacked (or held torn). A memo file is there only whole (written beside and
// renamed in), so what a killed child finished is used, and what it was writing is not
// (its temporary file goes with its folder). False, and said in the log, where one could
// not be moved.
bool adoptApart(const fs::path& dir, const fs::path& apart) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  bool ok = true;
  for (fs::directory_iterator it(apart, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->path().extension() != ".memo" || !fs::is_regular_file(it->symlink_status(e2))) continue;
    fs::rename(it->path(), dir / it->path().filename(), e2);
    if (!e2) continue;
    ok = false;
    shell::logf("World: the shared textures painted apart could not be moved into {}: {}", dir.string(), e2.message());
  }
  return ok;
}

// The child's exit status where it painted the set but its disk had no room for the memo.
constexpr int kPaintedNoRoom = 2;

// The prewarm's painting in a child (wl3PaintApartWith), in a folder of its own in the
// cache folder; false where there is none to start (no command, no cache folder, a start
// that failed or a child that did not paint), and the prewarm paints in this process.
// Returns once the child has ended, painted or killed by a tile, its finished memos moved
// into the cache folder; at once where a tile has asked for the set or made it.
bool paintApart() {
  auto& pw = prewarmState();
  const fs::path dir = wl3SharedCacheDir();
  std::function<std::vector<std::string>(const fs::path&)> command;
  {
    std::scoped_lock l(pw.mu);
    command = pw.apartCommand;
    if (!command || dir.empty()) return false;
    if (pw.tileAsked || pw.stop.load(std::memory_order_acquire) || wl3SetStarted()) return true;
  }
  const fs::path apart = newPaintingFolder(dir, kApartHead);
  if (apart.empty()) return false;
  const auto removeApart = [&] {
    std::error_code ec;
    fs::remove_all(apart, ec);
  };
  platform::Child child;
  child.argv = command(apart);
  child.group = platform::Child::Group::Session;  // its own scheduling group (it lowers it)
  pid_t pid = -1;
  {
    std::scoped_lock l(pw.mu);
    // A tile came first and paints (or read the set), or the process ends.
    if (pw.tileAsked || pw.stop.load(std::memory_order_acquire) || wl3SetStarted()) {
      removeApart();
      return true;
    }
    int err = 0;
    pid = platform::startTied(child, err);
    if (pid < 0) {
      removeApart();
      return false;
    }
    pw.apart = pid;
    pw.apartDir = apart;
  }
  siginfo_t info{};
  while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::scoped_lock l(pw.mu);
    pw.apart = -1;
    pw.adopting = true;
  }
  int status = 0;
  const bool reaped = platform::reapTied(pid, &status) && WIFEXITED(status);
  const int exit = reaped ? WEXITSTATUS(status) : -1;
  const bool moved = adoptApart(dir, apart);
  removeApart();
  const fs::path memo = wl3SetMemoFile(dir);
  std::error_code ec;
  const bool inCache = exit == 0 && moved && !memo.empty() && fs::is_regular_file(memo, ec);
  if (inCache) wl3SetInCache();
  // Painted where the disk had no room for its memo: painting here again would find none
  // either; the first tile paints it (and holds it in memory past the margin).
  const bool noRoom = exit == kPaintedNoRoom;
  if (noRoom)
    shell::logf("World: the shared textures painted apart found no room on the disk of {}; a tile paints them "
                "when it needs them",
                dir.string());
  std::scoped_lock l(pw.mu);
  pw.adopting = false;
  pw.apartDir.clear();
  pw.cv.notify_all();
  return inCache || noRoom || pw.tileAsked;
}

// Stops the prewarm's task and waits for it. A process that returns from main (a test,
// a fuzz target) would otherwise destroy the painters' static tables under a helper
// still painting; the thread-local objects of the thread that exits all end before any
// static one, so the wait sits in one of the main thread's. The painting's next parallel
// step throws, so it ends within the picture it is at. (The program ends with _exit, and
// wl3SetPaintingQuit before it.)
struct PrewarmJoin {
  ~PrewarmJoin() {
    auto& s = prewarmState();
    s.stop.store(true, std::memory_order_release);
    std::unique_lock l(s.mu);
    if (s.apart > 0) ::kill(s.apart, SIGKILL);
    s.cv.wait(l, [&] { return !s.running; });
  }
};
}  // namespace

namespace setpaint {
bool onPrewarm() { return tlPrewarm; }

void run(const std::function<void()>& paint) {
  const PaintingTrim trim;  // on this normal thread, ended after the painting
  if (!tlPrewarm) return paint();
  auto& pw = prewarmState();
  // Idle where a tile that waits may raise it again; else normal, on one worker until a
  // tile waits (an idle painting the system keeps idle would hold that tile up for as
  // long as the busy machine leaves it no core).
  const bool idle = raiseAllowed();
  std::exception_ptr err;
  std::thread([&] {
    wtPoolStopOn(&pw.stop);
    if (idle) wtPoolIdle();  // no tile waits for it yet: below the game, until one does
    else wtPoolNarrowOn(&pw.wide);
    {
      std::scoped_lock l(pw.mu);
      if (pw.tileAsked) {  // came first, and waits on the build mutex: it paints at normal priority
        pw.stop.store(true, std::memory_order_release);
        err = std::make_exception_ptr(Error("stopped"));
        return;
      }
      pw.painting = idle ? PrewarmState::Painting::idle : PrewarmState::Painting::narrow;
    }
    try {
      paint();
    } catch (...) {
      err = std::current_exception();
    }
    std::scoped_lock l(pw.mu);
    pw.painting = PrewarmState::Painting::none;
  }).join();
  if (!err) return;
  bool stoppedForATile = false;
  {
    std::scoped_lock l(pw.mu);
    stoppedForATile = pw.handedOver;
  }
  if (stoppedForATile) {
    static std::once_flag once;
    std::call_once(once, [] {
      shell::logf("World: a tile waits for the shared textures, whose painting ran at idle priority, and this "
                  "user may not raise a thread's priority: the tile paints them at normal priority instead");
    });
  }
  std::rethrow_exception(err);
}

void aTileAsks() {
  if (tlPrewarm) return;
  auto& pw = prewarmState();
  std::unique_lock l(pw.mu);
  pw.tileAsked = true;
  // A child still painting apart gets almost no CPU beside a busy game, and the tile does
  // not wait for it: it is ended at once and the tile paints at normal priority here, from
  // what the child already stored (moved into the cache folder by the prewarm's task).
  if (pw.apart > 0) ::kill(pw.apart, SIGKILL);
  pw.cv.wait(l, [&] { return pw.apart <= 0 && !pw.adopting; });
}

void buildBusy() {
  auto& pw = prewarmState();
  PrewarmState::Painting painting;
  {
    std::scoped_lock l(pw.mu);
    if (tlPrewarm) {  // a tile's build runs: the prewarm only waits for it
      pw.waitsOnTile = true;
      pw.cv.notify_all();
      return;
    }
    pw.tileAsked = true;
    painting = pw.painting;
  }
  if (painting == PrewarmState::Painting::narrow) wtPoolWiden(pw.wide);
  if (painting != PrewarmState::Painting::idle) return;
  // The painting goes on at normal priority; where the system keeps it idle, it ends at
  // its next parallel step and this tile paints instead (what it finished is in its memos).
  if (wtPoolRaise() == 0) return;
  std::scoped_lock l(pw.mu);
  if (pw.painting != PrewarmState::Painting::idle) return;  // it ended meanwhile
  pw.handedOver = true;
  pw.stop.store(true, std::memory_order_release);
}

bool handedOver() { return tlPrewarm && prewarmState().stop.load(std::memory_order_acquire); }

void forgetTileForTest() {
  std::scoped_lock l(prewarmState().mu);
  prewarmState().tileAsked = false;
}
}  // namespace setpaint

void wl3PaintApartWith(std::function<std::vector<std::string>(const fs::path&)> command) {
  std::scoped_lock l(prewarmState().mu);
  prewarmState().apartCommand = std::move(command);
}

int wl3PaintApartMain(const fs::path& dir) {
  platform::lowerOwnSessionGroup();  // in a session of its own: below every other group
  wtPoolIdle();                      // and below the other threads of its own
  wtInstallStages();
  wtSheetMemoUse(dir);
  // The cache folder around its own folder: a memo whole there is used, not made again.
  const fs::path cache = dir.parent_path();
  wl3SharedCacheIn(dir, cache);
  try {
    if (!wl3SharedSheets()) return 1;
  } catch (const std::exception&) {
    return 1;
  }
  std::error_code ec;
  for (const fs::path& at : {dir, cache})
    if (const fs::path memo = wl3SetMemoFile(at); !memo.empty() && fs::is_regular_file(memo, ec)) return 0;
  return kPaintedNoRoom;
}

void wl3Prewarm() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::getpid() == ::gettid()) {
      thread_local PrewarmJoin join;  // on the main thread only: no task waits at its end
      (void)join;
    }
    {
      std::scoped_lock l(prewarmState().mu);
      prewarmState().running = true;
    }
    std::thread([] {
      wtPoolStopOn(&prewarmState().stop);
      tlPrewarm = true;  // its painting runs below the game (setpaint::run), the task itself normal
      try {
        // The set read from the cache folder where that holds it whole: nothing to paint.
        if (!wl3SetReadyWithoutPainting() && !paintApart()) wl3SharedSheets();
      } catch (...) {
        // A failed prewarm only ends its task; tiles go on without a shared set.
      }
      auto& s = prewarmState();
      std::scoped_lock l(s.mu);
      s.running = false;
      s.cv.notify_all();
    }).detach();
  });
}

void wl3SweepSetPaintings(const fs::path& cache) {
  int removed = 0;
  if (!cache.empty()) {
    removed += sweepPaintings(cache);
    // Where an older program painted apart: a folder beside the cache folder.
    const fs::path beside = fs::path(cache.string() + ".apart");
    std::error_code ec;
    const auto status = fs::symlink_status(beside, ec);
    if (!ec && fs::is_directory(status)) {
      const auto t = fs::last_write_time(beside, ec);
      if (!ec && !paintingUnderWay(beside.filename().string(), fileTimeToSystem(t))) {
        fs::remove_all(beside, ec);
        removed += !ec;
      }
    }
  }
  std::error_code ec;
  if (const fs::path tmp = fs::temp_directory_path(ec); !ec && !tmp.empty()) removed += sweepPaintings(tmp);
  if (removed > 0)
    shell::logf("World: removed {} folders that an earlier run's painting of the shared textures left", removed);
}

void wl3SetPaintingQuit() {
  auto& pw = prewarmState();
  pw.stop.store(true, std::memory_order_release);
  pid_t child = -1;
  fs::path apart;
  {
    std::scoped_lock l(pw.mu);
    child = pw.apart;
    apart = pw.apartDir;
  }
  if (child > 0) {
    ::kill(child, SIGKILL);
    siginfo_t info{};  // gone before its folder goes, so it writes nothing after
    while (::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
  }
  std::error_code ec;
  if (!apart.empty()) fs::remove_all(apart, ec);
  dropLiveSpills();
  wtSheetMemoAbandonWrites();
}

void wl3PrewarmWaitForTest(bool onATile) {
  auto& pw = prewarmState();
  std::unique_lock l(pw.mu);
  pw.cv.wait(l, [&] { return !pw.running || (onATile && pw.waitsOnTile); });
}

bool wl3TileAskedForTest() {
  std::scoped_lock l(prewarmState().mu);
  return prewarmState().tileAsked;
}

void wl3PaintTrimForTest(std::function<void()> trim) { paintTrimSeam() = std::move(trim); }
}  // namespace ov::tile
