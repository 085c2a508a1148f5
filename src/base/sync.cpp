#include "base/sync.h"
#include "base/kept_reply.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>

#include "base/text.h"

namespace ov {
namespace {

// How early the ticker runs a job that falls due just after the one it woke for: a
// job due within an eighth of its period (at most this) runs in the same wake-up, a
// little early, so jobs of one rhythm wake the thread once.
constexpr std::chrono::milliseconds kGather{100};

// Longer waits are cut to this, so that "wait forever" values cannot overflow
// the clock arithmetic; callers loop anyway.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 365 * 10);
// Distinct messages remembered per loop; past that the memory starts over, so a loop
// failing with ever-new texts (ids, times) cannot grow without end.
constexpr size_t kSeenMessages = 64;

std::chrono::milliseconds bounded(std::chrono::milliseconds d) {
  if (d.count() < 0) return std::chrono::milliseconds(0);
  return d > kLongestWait ? kLongestWait : d;
}

std::mutex sinkMu;
std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}

void emit(std::string_view line) {
  std::function<void(std::string_view)> s;
  {
    std::scoped_lock l(sinkMu);
    s = sink();
  }
  if (s) {
    try {
      s(line);
      return;
    } catch (...) {
      // a log that cannot be written falls back to stderr below
    }
  }
  std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

}  // namespace

namespace {
std::atomic<uint64_t> gChanges{0};
thread_local int tlReadOnly = 0;
}  // namespace

void ChangedMutex::unlock() {
  if (tlReadOnly == 0) {
    n_.fetch_add(1, std::memory_order_release);
    gChanges.fetch_add(1, std::memory_order_release);
  }
  mu_.unlock();
}

void bumpChanges() { gChanges.fetch_add(1, std::memory_order_release); }
uint64_t changeStamp() { return gChanges.load(std::memory_order_acquire); }
ReadOnlyScope::ReadOnlyScope() { ++tlReadOnly; }
ReadOnlyScope::~ReadOnlyScope() { --tlReadOnly; }

std::shared_ptr<const void> KeptBuild::get(const std::function<std::shared_ptr<const void>()>& build) {
  std::unique_lock l(mu_);
  uint64_t stamp;
  for (;;) {
    // Read before the blocks: a change while they are read moves the stamp past this
    // one, so the next request builds again.
    stamp = changeStamp();
    if (body_ && stamp_ == stamp) {
      // Nothing changed: the kept reply serves until it is too old, and also while the
      // one that reads the outside blocks again is being built.
      if (std::chrono::steady_clock::now() - at_ < maxAge_) return body_;
      if (building_ > 0 && buildStamp_ == stamp) return body_;
      break;
    }
    // A build at this stamp began after the change: its reply will do.
    if (building_ > 0 && buildStamp_ == stamp) {
      built_.wait(l);
      continue;
    }
    break;
  }
  building_++;
  buildStamp_ = std::max(buildStamp_, stamp);
  auto at = std::chrono::steady_clock::now();
  l.unlock();
  std::shared_ptr<const void> body;
  try {
    ReadOnlyScope quiet;
    body = build();
  } catch (...) {
    l.lock();
    building_--;
    built_.notify_all();
    throw;
  }
  l.lock();
  building_--;
  builds_++;
  if (!body_ || stamp > stamp_ || (stamp == stamp_ && at >= at_)) {
    body_ = body;
    stamp_ = stamp;
    at_ = at;
  }
  built_.notify_all();
  return body;
}

uint64_t KeptBuild::builds() const {
  std::scoped_lock l(mu_);
  return builds_;
}

void Wake::notify() {
  // Signalled under the lock so a waiter that returns and drops the Wake cannot race it.
  std::scoped_lock lock(mu_);
  pending_ = true;
  cv_.notify_one();
}

bool Wake::wait(std::chrono::milliseconds d) {
  d = bounded(d);
  std::unique_lock lock(mu_);
  if (d.count() > 0) cv_.wait_for(lock, d, [this] { return pending_; });
  bool got = pending_;
  pending_ = false;
  return got;
}

bool Wake::take() {
  std::scoped_lock lock(mu_);
  bool got = pending_;
  pending_ = false;
  return got;
}

void setPassLog(std::function<void(std::string_view)> s) {
  std::scoped_lock l(sinkMu);
  sink() = std::move(s);
}

PassGuard::PassGuard(std::string name) : name_(std::move(name)) {}

bool PassGuard::run(const std::function<void()>& pass) {
  try {
    pass();
    return true;
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown error");
  }
  return false;
}

void PassGuard::report(std::string_view what) {
  // Building the line may itself fail when memory is short; the pass is then
  // dropped unreported rather than ending the loop.
  try {
    std::string msg = oneLine(what);
    if (seen_.count(msg)) return;
    if (seen_.size() >= kSeenMessages) seen_.clear();
    seen_.insert(msg);
    emit(name_ + ": " + msg);
  } catch (...) {
  }
}

void nameThread(std::string_view name) {
  char buf[16]{};
  name.copy(buf, std::min<size_t>(name.size(), 15));
  ::pthread_setname_np(::pthread_self(), buf);
}

Ticker::~Ticker() {
  {
    std::scoped_lock l(mu_);
    stop_ = true;
    for (auto& lane : lanes_) lane->cv.notify_all();
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  for (auto& lane : lanes_)
    if (lane->thread.joinable()) lane->thread.join();
}

size_t Ticker::every(std::string name, std::chrono::milliseconds period, std::function<void()> fn,
                     std::chrono::milliseconds first, Runs runs) {
  size_t id;
  {
    std::scoped_lock l(mu_);
    id = jobs_.size();
    jobs_.push_back(std::make_unique<Job>(Job{PassGuard(std::move(name)), std::max(period, std::chrono::milliseconds(1)),
                                              std::move(fn), now() + bounded(first), runs}));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  cv_.notify_all();
  return id;
}

void Ticker::soon(size_t job) {
  {
    std::scoped_lock l(mu_);
    if (job >= jobs_.size()) return;
    jobs_[job]->poked = true;
  }
  cv_.notify_all();
}

void Ticker::hand(std::vector<Job*> passes) {
  Lane* to = nullptr;
  for (auto& lane : lanes_)
    if (!lane->running && lane->queue.empty()) {
      to = lane.get();
      break;
    }
  if (!to) {
    lanes_.push_back(std::make_unique<Lane>());
    to = lanes_.back().get();
    to->thread = std::thread([this, to] { runLane(*to); });
  }
  to->queue = std::move(passes);
  to->cv.notify_one();
}

void Ticker::runLane(Lane& lane) {
  nameThread("ticker lane");
  std::unique_lock l(mu_);
  for (;;) {
    lane.cv.wait(l, [&] { return stop_ || !lane.queue.empty(); });
    if (stop_) return;
    Job* j = lane.queue.front();
    lane.queue.erase(lane.queue.begin());
    lane.running = j;
    lane.since = wakes_;
    l.unlock();
    j->guard.run(j->fn);
    l.lock();
    lane.running = nullptr;
    j->busy = false;
    if (j->poked) cv_.notify_all();  // asked for while it ran: the ticker hands it again
  }
}

void Ticker::run() {
  nameThread("ticker");
  std::unique_lock l(mu_);
  // A job asked for by soon() is due at once, unless its lane is still running it.
  auto when = [](const Job& j) { return j.poked && !j.busy ? Clock::time_point::min() : j.next; };
  while (!stop_) {
    Job* due = nullptr;
    for (auto& j : jobs_)
      if (!due || when(*j) < when(*due)) due = j.get();
    if (!due) {
      cv_.wait(l);
      continue;
    }
    if (now() < when(*due)) {
      if (sleepUntil_) {
        const auto until = due->next;
        l.unlock();
        sleepUntil_(until);
        l.lock();
        continue;
      }
      // Woken early by a new job, a soon() or the stop: look again.
      cv_.wait_until(l, due->next);
      continue;
    }
    ++wakes_;
    // Every job due within a short while (an eighth of its period, at most kGather)
    // runs in this wake too, so jobs of the same rhythm share one wake-up each time.
    const auto now = this->now();
    std::vector<Job*>& batch = batch_;
    batch.clear();
    for (auto& j : jobs_)
      if (j->next <= now + std::min<Clock::duration>(kGather, j->period / 8)) batch.push_back(j.get());
    // In due order, those due together in the order they were added (a few: an insertion
    // sort, which needs no buffer).
    for (size_t i = 1; i < batch.size(); ++i)
      for (size_t k = i; k > 0 && batch[k]->next < batch[k - 1]->next; --k) std::swap(batch[k], batch[k - 1]);
    // The next pass is planned from this one's due time, so the rhythm does not drift;
    // a pass that ran late (a slow job before it) is not followed by a catch-up burst.
    for (Job* j : batch) {
      j->next += j->period;
      if (j->next < now) j->next = now + j->period;
    }
    // A job whose period divides an earlier job's, or is divided by it, moves its next
    // pass onto that job's beat (once: it stays there), so that their passes share
    // wake-ups even when they started at other moments.
    for (Job* j : batch) {
      for (auto& other : jobs_) {
        if (other.get() == j) break;
        const auto a = other->period, b = j->period;
        if (a % b != std::chrono::milliseconds(0) && b % a != std::chrono::milliseconds(0)) continue;
        const Clock::duration beat = std::min(a, b);
        Clock::time_point on = other->next + (j->next - other->next) / beat * beat;
        if (on > j->next) on -= beat;
        if (on > now) j->next = on;
        break;
      }
    }
    // The passes asked for come first; then those due. A lane job still running misses
    // this pass (its next one is planned above).
    std::vector<Job*>& here = here_;
    here.clear();
    std::vector<Job*> laned;
    auto take = [&](Job* j) {
      if (j->busy) return;
      if (std::find(here.begin(), here.end(), j) != here.end()) return;
      j->poked = false;
      if (j->runs == Runs::onTicker) {
        here.push_back(j);
      } else {
        j->busy = true;
        laned.push_back(j);
      }
    };
    for (auto& j : jobs_)
      if (j->poked) take(j.get());
    for (Job* j : batch) take(j);
    // Passes queued behind one that began before this wake-up and still runs go to
    // another lane.
    for (size_t i = 0; i < lanes_.size(); ++i) {
      Lane& lane = *lanes_[i];
      if (lane.running && lane.since < wakes_ && !lane.queue.empty()) hand(std::exchange(lane.queue, {}));
    }
    if (!laned.empty()) hand(std::move(laned));
    l.unlock();
    // here_ is only touched by this thread; jobs are never removed, so they stay valid.
    for (Job* j : here) j->guard.run(j->fn);
    l.lock();
  }
}

Ticker& sharedTicker() {
  // Never destroyed: its jobs run for the life of the process.
  static Ticker* t = new Ticker();
  return *t;
}

void guarded(std::string_view name, const std::function<void()>& fn) {
  PassGuard g{std::string(name)};
  g.run(fn);
}

void runLoop(std::string_view name, const std::function<std::chrono::milliseconds()>& tick, Wake* wake,
             std::chrono::milliseconds retry) {
  PassGuard guard{std::string(name)};
  for (;;) {
    std::chrono::milliseconds d{0};
    if (!guard.run([&] { d = tick(); })) d = retry;
    if (d == kLoopStop) return;
    d = bounded(d);
    if (wake)
      wake->wait(d);
    else if (d.count() > 0)
      std::this_thread::sleep_for(d);
  }
}

}  // namespace ov
