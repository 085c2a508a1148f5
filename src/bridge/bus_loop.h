// The file bus: picks up the mod's request files from outbox, answers each in inbox,
// keeps status.xml fresh and removes old replies and thumbnails.
#pragma once
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "base/files.h"
#include "base/sync.h"
#include "bridge/bus.h"
#include "bridge/bus_state.h"
#include "bridge/services.h"
#include "platform/folder_watch.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;   // what is shown or written
using Steady = std::chrono::steady_clock;  // every duration rule

// Request tasks: threads start on demand up to `cap`; beyond it, work waits its turn.
// A burst leaves threads behind only for `retireAfter`: idle ones beyond `core` end.
class TaskPool {
 public:
  explicit TaskPool(size_t cap = 256, size_t core = 2,
                    std::chrono::milliseconds retireAfter = std::chrono::seconds(10));
  ~TaskPool();  // finishes queued work, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  void submit(std::function<void()> fn);
  void waitIdle();  // until queue empty and no task running
  bool idle() const;
  size_t threads() const;  // threads alive now
  // Joins the threads that have ended (their stacks stay allocated until then); returns
  // how many. Submit does it too, but after a burst the next request may be far off.
  size_t reapRetired();

 private:
  using Threads = std::list<std::thread>;
  void worker(Threads::iterator self);
  mutable std::mutex mu_;
  std::condition_variable cv_, idleCv_, retiredCv_;
  std::deque<std::function<void()>> q_;
  Threads threads_, retired_;  // retired: ended or ending, still to be joined
  size_t cap_, core_, idle_ = 0, busy_ = 0;
  std::chrono::milliseconds retireAfter_;
  bool stop_ = false;
};

// The status file writer: at most one write per 3 s on the steady clock, counting
// every attempt; `now` is only what the file shows.
class StatusWriter {
 public:
  // Writes status.xml in V when due; returns whether it tried.
  bool write(const fs::path& V, const shell::Config& c, Clock::time_point now, Steady::time_point mono);
  int64_t seq() const { return seq_; }
  // When the next write is due (at once before the first).
  Steady::time_point due() const { return any_ ? last_ + kEvery : Steady::time_point{}; }
  static constexpr std::chrono::seconds kEvery{3};

 private:
  Steady::time_point last_{};
  bool any_ = false;
  int64_t seq_ = 0;
};
// The record itself (for tests and the writer).
XmlElem statusRecord(const shell::Config& c, Clock::time_point now, int64_t seq);
void writeStatus(const fs::path& V, const shell::Config& c);

using BusHandler = std::function<Response(const fs::path& V, const fs::path& G, const shell::Config&, const Request&)>;

struct BusDeps {
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::function<Steady::time_point()> mono = [] { return Steady::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // default: this thread sleeps
  // The pause of a quiet pass (PassPlan::quiet), true when a change ended it: default, the
  // bus's folder watch waits for a change that wakes it (a request, the mod's files in the
  // exchange folder), or the time; with a `sleep` of the caller's (a test's clock), that
  // sleep.
  std::function<bool(std::chrono::milliseconds)> waitChange;
  std::function<bool()> idle;                            // default vornIdle
  std::function<bool()> fast;                            // default: any of featureHooks().fastScans
  BusHandler handle;                                      // default handleRes
  bool ticks = true;                                     // featureHooks().busPass (the media ticks)
  // Whether nothing that counts changed in a folder since it was last asked (for the
  // exchange folder: its outbox, inbox and thumbs entries); default: the bus's watches.
  std::function<bool(const fs::path& dir)> unchanged;
};

struct PassPlan {
  bool folder = false;  // a usable game folder was found
  fs::path V, G;
  std::chrono::milliseconds sleep{700};  // before the next pass (after any fast scans)
  // Longer than sleep: nothing changed in the exchange folder, and nothing is due before
  // this, so the next pass waits as long for a change that matters instead (0: sleep).
  std::chrono::milliseconds quiet{0};
  bool woke = false;  // runOnce: a change ended the quiet wait
  int fastScans = 0;                     // scans 35 ms apart
  int accepted = 0;                      // requests started by this pass's scan
  // The pass's settings copy, also used by the fast scans and shared by the requests
  // they start: nobody changes a copy once it is taken.
  std::shared_ptr<const shell::Config> cfg;
};

// A file as the bus judged it: when one of these changes, it is another file.
struct FileStamp {
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

class Bus {
 public:
  explicit Bus(BusDeps deps = {}, BusShared* shared = nullptr, size_t poolCap = 256);
  // One normal pass (steps 1-3) and its plan for the pause (steps 4-6).
  PassPlan pass();
  // What wakes a quiet wait (the folder watched, the entry's name): a request in the
  // outbox, and the exchange folder's entries but the files the bus itself rewrites.
  bool wakes(const std::string& dir, std::string_view name) const;
  // A pass plus its pause and fast scans, through deps.sleep.
  PassPlan runOnce();
  // runOnce as the forever loop runs it: a pass that throws is logged ("bus: ...",
  // once per distinct message) and followed by the normal pause. False when it threw.
  bool loopPass();
  // One scan of V/outbox (open as `outbox`); returns the number of requests started.
  int scanOutbox(const OpenFolder& outbox, const fs::path& V, const fs::path& G,
                 const std::shared_ptr<const shell::Config>& c);
  void handle(const fs::path& V, const fs::path& G, const shell::Config& c, const Request& r);
  void waitIdle() { pool_.waitIdle(); }
  StatusWriter& status() { return status_; }
  uint64_t parses() const { return parses_; }  // request texts parsed so far

 private:
  BusDeps deps_;
  BusShared& shared_;
  StatusWriter status_;
  TaskPool pool_;
  PassGuard guard_{"bus"};
  // The settings as the last pass copied them, and the shared state's change count then:
  // a pass copies them again only when the state has changed since.
  std::shared_ptr<const shell::Config> cfg_;
  uint64_t cfgStamp_ = 0;
  // The exchange folder's paths, built again only when the game folder changes.
  struct Exchange {
    std::string game;
    fs::path G, V, outbox, inbox, thumbs;
  } ex_;
  int sinceTrim_ = 0;  // requests started since the allocator last gave memory back
  Steady::time_point lastTrim_{};
  // Outbox entries that made no request, by name: the file as it was (device, inode,
  // size, time) and when the bus first saw it fail. A file is read again only when one
  // of those changed; every entry here goes 30 s after `since` (folders stay).
  struct Judged {
    FileStamp file;
    Steady::time_point since;
    bool folder = false;
  };
  std::map<std::string, Judged, std::less<>> judged_;
  // An idle pass looks at nothing the watch vouches for: the exchange folder's own
  // entries the bus keeps, and what is inside outbox, inbox and thumbs. Where the
  // system offers no watch, every pass looks at everything.
  platform::FolderWatch watch_;
  // The watch's answers (or deps_.unchanged's): for the exchange folder, and for a
  // folder in it, `quiet` when the exchange folder has just been found unchanged.
  bool exchangeUnchanged();
  bool boxUnchanged(const fs::path& dir, bool quiet);
  // What the last look found, good while the watch saw no change. A full look comes
  // round every kFullLookEvery all the same, in case a change went unseen.
  struct Looked {
    fs::path V;
    Steady::time_point nextFull{};
    bool retry = true;  // an outbox entry could not be judged: the next pass looks again
    Steady::time_point judgedDue = Steady::time_point::max();  // a judged entry's time is up
    bool inboxEmpty = false;
    bool noThumbs = false;  // no thumbs folder to clean (none there, or it could not be made one)
    bool thumbsEmpty = false;
  } looked_;
  uint64_t parses_ = 0;
  fs::path sweptV_;  // the exchange folder of the last sweep of stale temporary files
  Steady::time_point nextSweep_{};
  // The longest a pass found quiet may wait for a change (0: not quiet, the rhythm): the
  // first duty due (the status, the features' work, the full look, the sweep), on the
  // rhythm's grid, so that each comes on the same pass it would have.
  std::chrono::milliseconds quietFor(Steady::time_point mono, Steady::time_point featuresDue) const;
};
// The normal pause between passes.
inline constexpr std::chrono::milliseconds kPassEvery{700};

// Request files are read up to this size; a larger one counts as malformed.
inline constexpr size_t kRequestCap = 16u << 20;

// Removes inbox entries older than 10 minutes and thumbs entries older than 24 hours,
// never through a link (base/files removeEntriesOlder).
void cleanInbox(const fs::path& V, Clock::time_point now);
// Removes the temporary files that killed atomic writes left, those whose writer is
// gone, in the exchange folder V (and the folders below it: player folders, pictures) and
// in the configuration folder. Only names of that temporary form are touched.
void cleanDeadTemps(const fs::path& V);
// How often the bus sweeps them (the first pass of a folder always does).
inline constexpr std::chrono::minutes kTempSweepEvery{10};
// How often a pass looks at the whole exchange folder although no watch saw a change:
// a safety net only, since the watch reports every change (an overflowed queue counts as
// a change everywhere) and folders it cannot vouch for are looked at on every pass.
inline constexpr std::chrono::seconds kFullLookEvery{60};
bool validID(std::string_view id);
}  // namespace ov::bridge
