// One-slot wake signal and the loop helpers used by every background task.
#pragma once
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>
namespace ov {
// A signal with room for one entry: notify() never blocks; a notify while one is
// pending is absorbed.
class Wake {
 public:
  void notify();
  // Waits up to d for a pending signal and takes it; true when one was taken.
  bool wait(std::chrono::milliseconds d);
  // Takes a pending signal without waiting.
  bool take();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
};

// Change counters of the state behind the status reply. The owner of a status block
// guards it with a ChangedMutex (or calls bumpChanges() where it changes the block), so
// the status route can keep its encoded reply until one of them moved.
//
// A ChangedMutex counts one change at every unlock: whoever changed what it guards had to
// hold it, so no change is missed; readers that count too only cost a rebuild. A thread
// that only reads (the status route while it encodes) holds a ReadOnlyScope, and its
// unlocks count nothing.
class ChangedMutex {
 public:
  void lock() { mu_.lock(); }
  bool try_lock() { return mu_.try_lock(); }
  void unlock();
  // How often this block changed (or may have).
  uint64_t changes() const { return n_.load(std::memory_order_acquire); }

 private:
  std::mutex mu_;
  std::atomic<uint64_t> n_{0};
};
// Notes a change of some status block outside a ChangedMutex, also inside a ReadOnlyScope.
void bumpChanges();
// Grows with every change of every block (their counters' sum).
uint64_t changeStamp();
class ReadOnlyScope {
 public:
  ReadOnlyScope();
  ~ReadOnlyScope();
  ReadOnlyScope(const ReadOnlyScope&) = delete;
  ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;
};

// Where failed passes are reported; start-up points it at the program's log. Until
// then (and in tests that set nothing) lines go to stderr.
void setPassLog(std::function<void(std::string_view line)> sink);

// The per-pass catch of a loop (or of a background task) that must outlive any
// single failure: whatever a pass throws is reported as "<name>: <message>", each
// distinct message once, and swallowed. One guard per loop; not shared between threads.
class PassGuard {
 public:
  explicit PassGuard(std::string name);
  // Runs one pass; false when it threw.
  bool run(const std::function<void()>& pass);
  const std::string& name() const { return name_; }

 private:
  void report(std::string_view what);
  std::string name_;
  std::set<std::string> seen_;  // messages already logged, bounded
};

// Runs fn once under its own PassGuard: for detached background tasks, where an
// escaping exception would end the whole process.
void guarded(std::string_view name, const std::function<void()>& fn);

// Names the calling thread (cut to the system's 15 characters), so that a look at the
// process shows which task is which.
void nameThread(std::string_view name);

// One thread for the periodic jobs that only wait between passes (the watches): each
// job keeps its own rhythm on the steady clock and its own PassGuard, so a failing
// job is logged and the others go on. The thread starts with the first job.
//
// A job whose pass may itself wait long (on the network, a download, a program it
// started) runs on a lane instead: the ticker keeps its rhythm and hands its passes to a
// lane thread, so the watches (the idle watch among them, which quits the program) never
// wait behind it. The lane jobs due in one wake-up go to one lane together, which wakes
// once for all of them; a pass that keeps its lane busy holds those handed after it only
// until the ticker's next wake-up (a second, with the watches on it), which moves them to
// another lane. A lane thread starts only when every lane is busy, so there are never
// more lanes than lane jobs, and an idle lane waits without a timer. A lane job whose
// pass still runs when its next one falls due misses that one: a job never runs beside
// itself, nor in a burst of late passes. On a busy machine passes come late (a pass on
// the ticker's own thread that takes long delays the others on it by as much), never
// early but for the gathering of passes due together. Nothing is kept on the disk.
class Ticker {
 public:
  using Clock = std::chrono::steady_clock;
  // Where a job's passes run: on the ticker's thread (a pass that only looks, briefly),
  // or on a lane (a pass that may wait).
  enum class Runs { onTicker, onLane };
  Ticker() = default;
  // A ticker on a clock of the caller's (tests): now() tells the time, and sleepUntil(t)
  // stands for the wait until t. A clock that jumps there at once runs every pass at
  // its planned moment, however busy the machine.
  Ticker(std::function<Clock::time_point()> now, std::function<void(Clock::time_point)> sleepUntil)
      : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}
  // Stops and joins, the lanes too, after the passes they are running (tests; the shared
  // one lives for the process, and the program's way out never waits for it).
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  // Runs fn every `period`, the first time after `first`; returns the job's number (soon).
  size_t every(std::string name, std::chrono::milliseconds period, std::function<void()> fn,
               std::chrono::milliseconds first = std::chrono::milliseconds(0), Runs runs = Runs::onTicker);
  // A pass of the job as soon as the ticker can, besides its rhythm (a "run now"). One
  // asked while the job's pass runs comes after that pass; asked again before it came,
  // it still comes once.
  void soon(size_t job);

 private:
  struct Job {
    PassGuard guard;
    std::chrono::milliseconds period;
    std::function<void()> fn;
    Clock::time_point next;
    Runs runs = Runs::onTicker;
    bool poked = false;  // a pass asked for by soon()
    bool busy = false;   // handed to a lane and not done yet
  };
  struct Lane {
    std::thread thread;
    std::condition_variable cv;
    std::vector<Job*> queue;  // in order
    Job* running = nullptr;
    uint64_t since = 0;  // the ticker's wake-up when the running pass began
  };
  void run();
  void runLane(Lane& lane);
  // Gives the passes to an idle lane, or to a new one (mu_ held).
  void hand(std::vector<Job*> passes);
  Clock::time_point now() const { return now_ ? now_() : Clock::now(); }
  std::function<Clock::time_point()> now_;
  std::function<void(Clock::time_point)> sleepUntil_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  uint64_t wakes_ = 0;  // the wake-ups that ran passes so far
  std::vector<Job*> batch_, here_;  // a wake-up's, kept so that a wake-up allocates nothing
  std::thread thread_;
  bool stop_ = false;
};
// The process's shared ticker.
Ticker& sharedTicker();

// Returned by a tick to end runLoop (tests only; the program's loops never end).
inline constexpr std::chrono::milliseconds kLoopStop = std::chrono::milliseconds::min();

// Runs tick() until it returns kLoopStop; tick returns how long to sleep before the
// next call, a negative duration meaning no sleep. The sleep ends early when wake (if
// given) is notified. A tick that throws is reported through a PassGuard of that
// name and retried after `retry`.
void runLoop(std::string_view name, const std::function<std::chrono::milliseconds()>& tick, Wake* wake = nullptr,
             std::chrono::milliseconds retry = std::chrono::seconds(1));
}  // namespace ov
