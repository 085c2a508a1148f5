#include "base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

struct StopLoop {};

TEST(RunLoop, TicksWakesAndSurvivesErrors) {
  Wake w;
  std::atomic<int> ticks{0};
  std::thread t([&] {
    try {
      runLoop(
          [&]() -> milliseconds {
            int n = ++ticks;
            if (n == 2) throw std::runtime_error("passing failure");  // logged, loop goes on
            if (n == 5) throw StopLoop{};
            // Sleep "forever" unless woken: only notify() can move the loop on.
            return n == 1 ? milliseconds(-5) : std::chrono::hours(1);
          },
          &w);
    } catch (const StopLoop&) {
    }
  });
  // Ticks 1 (negative sleep) and 2 (error, 1 s pause) pass on their own; 3 and 4 each
  // wait for a signal.
  while (ticks < 3) std::this_thread::yield();
  w.notify();
  while (ticks < 4) std::this_thread::yield();
  w.notify();
  t.join();
  EXPECT_EQ(ticks, 5);
}

}  // namespace
}  // namespace ov
