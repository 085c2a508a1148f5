#include "base/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ov {
namespace {

using std::chrono::milliseconds;

TEST(Wake, SignalsCollapseIntoOne) {
  Wake w;
  EXPECT_FALSE(w.take());
  EXPECT_FALSE(w.wait(milliseconds(0)));
  w.notify();
  w.notify();
  w.notify();
  EXPECT_TRUE(w.take());
  EXPECT_FALSE(w.take());
  w.notify();
  EXPECT_TRUE(w.wait(milliseconds(0)));  // a pending signal is taken without waiting
  EXPECT_FALSE(w.take());
  EXPECT_FALSE(w.wait(milliseconds(1)));
}

TEST(Wake, ExtremeDurationsAreSafe) {
  Wake w;
  w.notify();
  EXPECT_TRUE(w.wait(milliseconds::max()));  // no overflow in the deadline
  EXPECT_FALSE(w.wait(milliseconds::min()));
  std::thread t([&] { w.notify(); });
  EXPECT_TRUE(w.wait(milliseconds::max()));
  t.join();
}

TEST(Wake, WaiterWakesOnNotifyFromAnotherThread) {
  Wake w;
  std::thread t([&] { w.notify(); });
  // Far longer than the notify needs; the result, not the time, is checked.
  EXPECT_TRUE(w.wait(std::chrono::minutes(5)));
  t.join();
  EXPECT_FALSE(w.take());
}

// Collects what the loops report, and puts the default sink back afterwards.
struct PassLines {
  std::mutex mu;
  std::vector<std::string> lines;
  PassLines() {
    setPassLog([this](std::string_view l) {
      std::scoped_lock g(mu);
      lines.emplace_back(l);
    });
  }
  ~PassLines() { setPassLog(nullptr); }
  std::vector<std::string> get() {
    std::scoped_lock g(mu);
    return lines;
  }
};

TEST(RunLoop, TicksWakesAndSurvivesErrors) {
  PassLines log;
  Wake w;
  std::atomic<int> ticks{0};
  std::thread t([&] {
    runLoop(
        "bus",
        [&]() -> milliseconds {
          int n = ++ticks;
          if (n == 2) throw std::runtime_error("passing failure");  // logged, loop goes on
          if (n == 3) throw 42;                                     // not even a std::exception
          if (n == 6) return kLoopStop;
          // Sleep "forever" unless woken: only notify() can move the loop on.
          return n == 1 ? milliseconds(-5) : std::chrono::hours(1);
        },
        &w, milliseconds(1));
  });
  // Ticks 1 (negative sleep), 2 and 3 (errors, short retry) pass on their own; 4 and 5
  // each wait for a signal.
  while (ticks < 4) std::this_thread::yield();
  w.notify();
  while (ticks < 5) std::this_thread::yield();
  w.notify();
  t.join();
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(log.get(), (std::vector<std::string>{"bus: passing failure", "bus: unknown error"}));
}

TEST(PassGuard, LogsEachDistinctMessageOnceOnOneLine) {
  PassLines log;
  PassGuard g("game watch");
  auto fail = [](const char* m) { return [m] { throw std::runtime_error(m); }; };
  EXPECT_TRUE(g.run([] {}));
  EXPECT_FALSE(g.run(fail("disk full")));
  EXPECT_FALSE(g.run(fail("disk full")));
  EXPECT_FALSE(g.run([] { throw std::bad_alloc(); }));
  EXPECT_FALSE(g.run(fail("disk full")));
  // A message from outside cannot forge a second log line.
  EXPECT_FALSE(g.run(fail("bad\n2026-01-01 12:00:00 forged")));
  auto lines = log.get();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "game watch: disk full");
  EXPECT_EQ(lines[1], std::string("game watch: ") + std::bad_alloc().what());
  EXPECT_EQ(lines[2], "game watch: bad 2026-01-01 12:00:00 forged");
}

TEST(PassGuard, GuardedTaskDoesNotEndTheProcess) {
  PassLines log;
  std::thread([] { guarded("tile sweep", [] { throw std::runtime_error("gone"); }); }).join();
  EXPECT_EQ(log.get(), std::vector<std::string>{"tile sweep: gone"});
}

TEST(Ticker, JobsKeepTheirRhythmsAndSurviveFailures) {
  PassLines log;
  std::atomic<int> fast{0}, slow{0}, failing{0};
  {
    Ticker t;
    t.every("fast", milliseconds(5), [&] { ++fast; });
    t.every("slow", milliseconds(50), [&] { ++slow; });
    t.every("failing", milliseconds(5), [&] {
      ++failing;
      throw std::runtime_error("always");
    });
    // Waits (bounded) for the slow job's third pass; counts, not times, are checked.
    for (int i = 0; i < 20000 && slow < 3; ++i) std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_GE(slow, 3);
  EXPECT_GT(fast, slow);
  EXPECT_GT(failing, 1);  // went on after throwing
  EXPECT_EQ(log.get(), std::vector<std::string>{"failing: always"});  // once
}

// A clock for a ticker that jumps to the end of each wait at once: passes run at the
// moments the ticker plans, exactly, whatever the machine's load. Time stands still
// until the test lets it go: the ticker's thread starts with the first job and would
// otherwise race ahead before the test adds the next. A test whose first job is due a
// little after the origin so has every job planned from the origin, and its first
// pass sees them all. Time stops at a horizon, where the ticker only idles until the
// test ends it.
struct JumpingClock {
  const Ticker::Clock::time_point origin = Ticker::Clock::now();
  std::atomic<int64_t> at{0};  // nanoseconds past the origin
  std::atomic<bool> going{false};
  static constexpr auto kHorizon = std::chrono::seconds(60);
  Ticker::Clock::time_point now() const { return origin + std::chrono::nanoseconds(at.load()); }
  void go() { going = true; }
  void sleepUntil(Ticker::Clock::time_point t) {
    if (!going || t - origin > kHorizon) {
      std::this_thread::sleep_for(milliseconds(1));
      return;
    }
    at = std::chrono::duration_cast<std::chrono::nanoseconds>(t - origin).count();
  }
  Ticker ticker() {
    return Ticker([this] { return now(); }, [this](Ticker::Clock::time_point t) { sleepUntil(t); });
  }
};

// The passes a ticker's jobs ran, in order, with the moment of each.
struct Runs {
  std::mutex mu;
  std::vector<std::pair<char, Ticker::Clock::duration>> runs;
  void note(char c, const JumpingClock& clock) {
    std::scoped_lock l(mu);
    runs.emplace_back(c, clock.now() - clock.origin);
  }
  size_t count(char c) {
    std::scoped_lock l(mu);
    return size_t(std::count_if(runs.begin(), runs.end(), [c](auto& r) { return r.first == c; }));
  }
  // Until `c` ran n times (the ticker runs them at once); false only when it never does.
  bool waitFor(char c, size_t n) {
    for (int i = 0; i < 20000 && count(c) < n; ++i) std::this_thread::sleep_for(milliseconds(1));
    return count(c) >= n;
  }
};

// A job due shortly after another runs in the same wake-up: its passes follow the
// other's at once instead of its own offset later, and both keep their period.
TEST(Ticker, JobsDueTogetherShareAWakeUp) {
  JumpingClock clock;
  Runs r;
  {
    Ticker t(clock.ticker());
    t.every("a", milliseconds(800), [&] { r.note('a', clock); }, milliseconds(10));
    t.every("b", milliseconds(800), [&] { r.note('b', clock); }, milliseconds(70));
    clock.go();
    ASSERT_TRUE(r.waitFor('b', 2));
  }
  std::scoped_lock l(r.mu);
  const auto& runs = r.runs;
  ASSERT_GE(runs.size(), 4u);
  for (size_t i = 0; i + 1 < 4; i += 2) {
    EXPECT_EQ(runs[i].first, 'a');
    EXPECT_EQ(runs[i + 1].first, 'b');
    // Alone, b could not run before its own due time, 60 ms after a's.
    EXPECT_LT(runs[i + 1].second - runs[i].second, milliseconds(60));
  }
  EXPECT_EQ(runs[2].second - runs[0].second, milliseconds(800));
}

// A job added later, at another moment, whose period is a multiple of a running job's
// keeps to that job's beat from its second pass on: the two share wake-ups.
TEST(Ticker, LaterJobKeepsToARunningJobsBeat) {
  JumpingClock clock;
  Runs r;
  {
    Ticker t(clock.ticker());
    t.every("a", milliseconds(400), [&] { r.note('a', clock); }, milliseconds(10));
    // b comes 140 ms after a, beyond the gathering of due jobs.
    bool added = false;
    t.every("add b", std::chrono::hours(1), [&] {
      if (std::exchange(added, true)) return;
      t.every("b", milliseconds(800), [&] { r.note('b', clock); });
    }, milliseconds(150));
    clock.go();
    ASSERT_TRUE(r.waitFor('b', 3));
  }
  std::scoped_lock l(r.mu);
  const auto& runs = r.runs;
  std::vector<size_t> at;
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].first == 'b') at.push_back(i);
  ASSERT_GE(at.size(), 3u);
  EXPECT_EQ(runs[at[0]].second, milliseconds(150));
  for (size_t k = 1; k < 3; ++k) {
    const size_t i = at[k];
    ASSERT_GT(i, 0u);
    EXPECT_EQ(runs[i - 1].first, 'a');
    // On its own beat b would run 140 ms after a.
    EXPECT_LT(runs[i].second - runs[i - 1].second, milliseconds(60));
  }
}

// A pass the test holds until it lets it go, and that tells when it began.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false, entered = false;
  void pass() {
    std::unique_lock l(mu);
    entered = true;
    cv.notify_all();
    cv.wait(l, [&] { return open; });
  }
  // Until a pass began; false only when none does.
  bool waitEntered() {
    std::unique_lock l(mu);
    return cv.wait_for(l, std::chrono::seconds(20), [&] { return entered; });
  }
  void release() {
    {
      std::scoped_lock l(mu);
      open = true;
    }
    cv.notify_all();
  }
};

// Counts passes by job; waitFor is bounded and checks counts, never times.
struct Passes {
  std::mutex mu;
  std::map<char, int> n;
  void note(char c) {
    std::scoped_lock l(mu);
    ++n[c];
  }
  int count(char c) {
    std::scoped_lock l(mu);
    return n[c];
  }
  bool waitFor(char c, int k) {
    for (int i = 0; i < 20000 && count(c) < k; ++i) std::this_thread::sleep_for(milliseconds(1));
    return count(c) >= k;
  }
};

// A "run now" asked while the ticker's thread runs another job's pass comes after it; one
// asked for a lane job while its own pass runs comes after that pass, however often it
// was asked meanwhile. The jobs' own rhythms are an hour: every pass here is asked for.
TEST(Ticker, ARunNowAskedWhileAPassRunsIsNotLost) {
  Passes p;
  Gate onTicker, onLane;
  std::atomic<int> aRuns{0};
  {
    Ticker t;
    const auto hour = std::chrono::hours(1);
    t.every("a", hour, [&] {
      p.note('a');
      if (++aRuns == 1) onTicker.pass();
    });
    const size_t b = t.every("b", hour, [&] { p.note('b'); }, hour);
    std::atomic<int> cRuns{0};
    const size_t c = t.every("c", hour, [&] {
      p.note('c');
      if (++cRuns == 1) onLane.pass();
    }, hour, Ticker::Runs::onLane);

    ASSERT_TRUE(onTicker.waitEntered());
    t.soon(b);  // the ticker's thread is in a's pass
    onTicker.release();
    EXPECT_TRUE(p.waitFor('b', 1));

    t.soon(c);
    ASSERT_TRUE(onLane.waitEntered());
    t.soon(c);  // c's pass runs: twice asked, once more to come
    t.soon(c);
    onLane.release();
    EXPECT_TRUE(p.waitFor('c', 2));
  }
  EXPECT_EQ(p.count('a'), 1);
  EXPECT_EQ(p.count('b'), 1);
  EXPECT_EQ(p.count('c'), 2);
}

// A lane job's pass that waits (on the network, say) holds neither the ticker's own jobs
// (the idle watch quits the program from one) nor a lane job handed with it, which the
// ticker moves to another lane; it is never run a second time beside itself, and once it
// ends its job passes again.
TEST(Ticker, APassThatWaitsHoldsNoOtherJob) {
  Passes p;
  Gate waits;
  std::atomic<int> wRuns{0};
  {
    Ticker t;
    // w and x fall due together and go to one lane, w first.
    t.every("w", milliseconds(20), [&] {
      p.note('w');
      if (++wRuns == 1) waits.pass();
    }, milliseconds(5), Ticker::Runs::onLane);
    t.every("x", milliseconds(20), [&] { p.note('x'); }, milliseconds(5), Ticker::Runs::onLane);
    t.every("watch", milliseconds(5), [&] { p.note('q'); }, milliseconds(5));
    ASSERT_TRUE(waits.waitEntered());
    const int watched = p.count('q');
    EXPECT_TRUE(p.waitFor('q', watched + 10)) << "the ticker's own job waits";
    EXPECT_TRUE(p.waitFor('x', 3)) << "a lane job handed with the waiting one waits";
    EXPECT_EQ(p.count('w'), 1) << "a job passes beside its own running pass";
    waits.release();
    EXPECT_TRUE(p.waitFor('w', 3));
  }
}

}  // namespace
}  // namespace ov
