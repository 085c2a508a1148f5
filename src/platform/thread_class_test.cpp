#include "platform/thread_class.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ov::platform {
namespace {

// A thread put into the idle class is there, and so are the threads it starts; the
// raise brings them all back to normal where this process may renice (else it counts
// them as kept idle and they stay).
TEST(ThreadClass, IdleThreadsAndTheirChildrenAreRaisedTogether) {
  const auto sys = systemThreadClassOps();
  std::mutex mu;
  std::condition_variable cv;
  bool raised = false, seen = false;
  int policy = -1, childPolicy = -1, after = -1, childAfter = -1;
  std::thread t([&] {
    ASSERT_TRUE(sys.idleOwn());
    std::unique_lock lk(mu);
    policy = ::sched_getscheduler(0);
    std::thread child([&] {
      std::unique_lock lk2(mu);
      childPolicy = ::sched_getscheduler(0);
      seen = true;
      cv.notify_all();
      cv.wait(lk2, [&] { return raised; });
      childAfter = ::sched_getscheduler(0);
    });
    cv.wait(lk, [&] { return seen; });
    cv.wait(lk, [&] { return raised; });
    after = ::sched_getscheduler(0);
    lk.unlock();
    child.join();
  });
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return seen; });
  }
  const int stay = sys.raiseAll();
  {
    std::scoped_lock lk(mu);
    raised = true;
  }
  cv.notify_all();
  t.join();
  EXPECT_EQ(policy, SCHED_IDLE);
  EXPECT_EQ(childPolicy, SCHED_IDLE);
  rlimit limit{};
  ::getrlimit(RLIMIT_NICE, &limit);
  if (stay == 0) {
    EXPECT_EQ(after, SCHED_OTHER);
    EXPECT_EQ(childAfter, SCHED_OTHER);
  } else {
    EXPECT_EQ(stay, 2) << "both kept idle";
    EXPECT_EQ(after, SCHED_IDLE);
    EXPECT_LT(limit.rlim_cur, 20u) << "refused although the limit allows it";
  }
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER) << "the caller was never idle";
}

}  // namespace
}  // namespace ov::platform
