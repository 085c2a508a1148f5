// The tile build's shared helper threads.
#include "world/tile/kit/work_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <pthread.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/thread_class.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ov::tile {
namespace {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Polls done() for at most `limit`, giving the core away now and then so that a loaded
// machine's other threads still get to run; true when done() became true.
template <class F>
bool spinUntil(std::chrono::microseconds limit, F done) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + limit;
  for (unsigned i = 1;; ++i) {
    if (done()) return true;
    cpuRelax();
    if (i % 64 == 0) {
      if (Clock::now() >= end) return done();
      if (i % 256 == 0) std::this_thread::yield();
    }
  }
}

// Helper threads shared by every parallel step of the tile build (the texture
// encoders and the painters), started on first need and kept
// between mip levels and pictures. A helper with nothing to do for a while ends,
// so an idle program holds none. The caller always works on its own job too, so
// nested or concurrent calls never wait on each other.
//
// The parallel steps are short (a picture of a few milliseconds is handed out in
// dozens of pieces, a file in one call per mip level) and come in bursts, so waking
// a sleeping thread would cost a large share of each: a helper that runs out of work
// first watches for the next job for a moment before it sleeps, and the caller
// watches for the helpers' last pieces before it sleeps on them.
class WorkPool {
 public:
  static WorkPool& get() { return *slot(); }

  // Runs body(i) for every i in [0, n): on the calling thread and at most `helpers` others;
  // while *wide is false (a narrowed painting's), on the calling thread alone, until it
  // is widened (widen): then the helpers join the run under way.
  void run(int n, int helpers, const std::function<void(int)>& body, const std::atomic<bool>* wide = nullptr) {
    helpers = std::min(helpers, n - 1);
    if (helpers <= 0) {
      for (int i = 0; i < n; ++i) body(i);
      return;
    }
    Job job;
    job.body = &body;
    job.n = n;
    job.most = helpers;
    job.wide = wide;
    {
      std::scoped_lock l(mu_);
      job.wanted = wide && !wide->load(std::memory_order_acquire) ? 0 : helpers;
      jobs_.push_back(&job);
      if (job.wanted > 0) callHelpers(job.wanted);
    }
    drain(job);
    // Helpers still inside are on their last pieces.
    spinUntil(kWatch, [&] { return job.active.load(std::memory_order_acquire) == 0; });
    std::unique_lock l(mu_);
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    done_.wait(l, [&] { return job.active.load(std::memory_order_relaxed) == 0; });  // no helper touches it after this
    if (job.error) std::rethrow_exception(job.error);
  }

  // A narrowed run is widened: the runs waiting for that wish take their helpers now.
  void widen(const std::atomic<bool>* wide) {
    std::scoped_lock l(mu_);
    for (Job* j : jobs_)
      if (j->wide == wide && j->wanted < j->most) {
        j->wanted = j->most;
        callHelpers(j->most);
      }
  }

 private:
  static constexpr int kMaxThreads = 63;
  static constexpr auto kIdleEnd = std::chrono::seconds(30);
  // How long a helper out of work watches for the next job, and the caller for the
  // helpers' last pieces, before sleeping.
  static constexpr auto kWatch = std::chrono::microseconds(200);

  struct Job {
    const std::function<void(int)>* body = nullptr;
    int n = 0, wanted = 0, most = 0;     // wanted: the helpers it takes now (under mu_), most: once widened
    const std::atomic<bool>* wide = nullptr;  // a narrowed run's wish to be widened
    alignas(64) std::atomic<int> next{0};  // handed out apart from what the helpers read
    alignas(64) std::atomic<int> active{0};  // helpers inside drain; changed under mu_
    std::exception_ptr error;
  };

  // Makes `helpers` helpers come for the jobs posted (under mu_): sleeping ones are woken,
  // then more started as far as needed; helpers still starting count as free ones, or each
  // call would start more.
  void callHelpers(int helpers) {
    epoch_.fetch_add(1, std::memory_order_release);  // the watching helpers come at once
    int missing = helpers - watching_ - starting_;
    for (int wake = std::min(missing, idle_); wake > 0; --wake) work_.notify_one();
    for (missing -= idle_; missing > 0 && threads_ < kMaxThreads; --missing) {
      ++threads_;
      ++starting_;
      try {
        std::thread([this] { helper(); }).detach();
      } catch (const std::system_error&) {  // no more threads to be had: the others and the caller do it
        --threads_;
        --starting_;
        break;
      }
    }
  }

  void drain(Job& j) {
    try {
      for (int i; (i = j.next.fetch_add(1, std::memory_order_relaxed)) < j.n;) (*j.body)(i);
    } catch (...) {
      std::scoped_lock l(mu_);
      if (!j.error) j.error = std::current_exception();
      j.next = j.n;
    }
  }

  Job* open() {
    for (Job* j : jobs_)
      if (j->active.load(std::memory_order_relaxed) < j->wanted && j->next.load(std::memory_order_relaxed) < j->n)
        return j;
    return nullptr;
  }

  void helper() {
    std::unique_lock l(mu_);
    --starting_;
    for (;;) {
      if (Job* j = open()) {
        j->active.fetch_add(1, std::memory_order_relaxed);
        l.unlock();
        drain(*j);
        l.lock();
        if (j->active.fetch_sub(1, std::memory_order_release) == 1) done_.notify_all();
        continue;
      }
      // Out of work: watch for the next job outside the lock, then sleep.
      const uint64_t seen = epoch_.load(std::memory_order_acquire);
      ++watching_;
      l.unlock();
      spinUntil(kWatch, [&] { return epoch_.load(std::memory_order_acquire) != seen; });
      l.lock();
      --watching_;
      if (open()) continue;
      ++idle_;
      bool woke = work_.wait_for(l, kIdleEnd, [&] { return open() != nullptr; });
      --idle_;
      if (!woke) break;
    }
    --threads_;
  }

  // Never destroyed: detached helpers may outlive static destruction. A child made by
  // fork() has none of the helpers, while the copied locks and condition variables
  // still count them as waiting (signalling one would hang), so the child gets a new
  // pool of its own.
  static WorkPool*& slot() {
    static WorkPool* pool = [] {
      ::pthread_atfork(nullptr, nullptr, [] { slot() = new WorkPool; });
      return new WorkPool;
    }();
    return pool;
  }

  std::mutex mu_;
  std::condition_variable work_, done_;
  std::vector<Job*> jobs_;
  std::atomic<uint64_t> epoch_{0};  // counts the jobs posted
  // Under mu_: helpers running, watching for work, asleep, and started but not yet running.
  int threads_ = 0, watching_ = 0, idle_ = 0, starting_ = 0;
};

}  // namespace

namespace {
thread_local const std::atomic<bool>* tlStop = nullptr;
thread_local const std::atomic<bool>* tlWide = nullptr;  // narrowed to one worker until set
// Counts the changes of a thread's class made here; each thread asks the system for its
// own class once per change it has not seen (a new thread: once).
std::atomic<uint64_t> classChanges{0};
struct SeenClass {
  uint64_t at = ~uint64_t(0);
  bool idle = false;
};
thread_local SeenClass tlClass;
bool threadIdle() {
  const uint64_t now = classChanges.load(std::memory_order_acquire);
  if (tlClass.at != now) tlClass = {now, platform::ownThreadIdle()};
  return tlClass.idle;
}
}  // namespace

void wtPoolStopOn(const std::atomic<bool>* stop) { tlStop = stop; }

const std::atomic<bool>* wtPoolStopOf() { return tlStop; }

void wtPoolCheckStop() {
  if (tlStop && tlStop->load(std::memory_order_acquire)) throw Error("stopped");
}

bool wtPoolIdle() {
  const bool ok = platform::idleOwnThread();
  classChanges.fetch_add(1, std::memory_order_acq_rel);
  return ok;
}

int wtPoolRaise() {
  const int stay = platform::raiseIdleThreads();
  classChanges.fetch_add(1, std::memory_order_acq_rel);
  return stay;
}

void wtPoolNarrowOn(const std::atomic<bool>* wide) { tlWide = wide; }

const std::atomic<bool>* wtPoolNarrowOf() { return tlWide; }

int wtPoolHelpers(int helpers) {
  if (helpers <= 0) return helpers;
  if (tlWide && !tlWide->load(std::memory_order_acquire)) return 0;
  return threadIdle() ? 0 : helpers;
}

void wtPoolWiden(std::atomic<bool>& wide) {
  wide.store(true, std::memory_order_release);
  WorkPool::get().widen(&wide);
}

void wtPoolRun(int n, int helpers, const std::function<void(int)>& body) {
  wtPoolCheckStop();
  if (helpers > 0 && threadIdle()) helpers = 0;
  // A narrowed run posts its helpers' share too, taken up the moment it is widened.
  WorkPool::get().run(n, helpers, body, tlWide && !tlWide->load(std::memory_order_acquire) ? tlWide : nullptr);
}

}  // namespace ov::tile
