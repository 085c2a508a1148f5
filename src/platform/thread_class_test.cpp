#include "platform/thread_class.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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


// The raise over each thread as the system answers it: a normal thread is left alone, an
// idle one is raised; the system refusing (an ordinary user's EPERM) keeps it idle, and a
// thread that ended between the look and the raise (ESRCH) keeps no one waiting.
TEST(ThreadClass, TheRaiseCountsOnlyTheThreadsTheSystemKeepsIdle) {
  struct Row {
    const char* what;
    bool idle;
    int answer;  // of the raise: 0 or an errno
    bool asked;
    int stay;
  };
  const Row rows[] = {
      {"a normal thread", false, 0, false, 0},
      {"an idle thread the system raises", true, 0, true, 0},
      {"an idle thread an ordinary user may not raise", true, EPERM, true, 1},
      {"an idle thread that ended before the raise", true, ESRCH, true, 0},
      {"a thread that ended before the look", false, ESRCH, false, 0},
  };
  std::vector<pid_t> all;
  std::map<pid_t, const Row*> byTid;
  int stayAll = 0;
  for (const Row& r : rows) {
    const pid_t tid = pid_t(100 + all.size());
    all.push_back(tid);
    byTid[tid] = &r;
    stayAll += r.stay;
  }
  std::map<pid_t, int> asked;
  ThreadClassSystem sys;
  sys.threads = [&] { return all; };
  sys.idle = [&](pid_t tid) { return byTid.at(tid)->idle; };
  sys.setNormal = [&](pid_t tid) {
    ++asked[tid];
    return byTid.at(tid)->answer;
  };
  for (const pid_t tid : all) {
    const Row& r = *byTid.at(tid);
    const auto one = all;
    all = {tid};
    asked.clear();
    EXPECT_EQ(threadClassOpsOver(sys).raiseAll(), r.stay) << r.what;
    EXPECT_EQ(asked[tid], r.asked ? 1 : 0) << r.what;
    all = one;
  }
  asked.clear();
  EXPECT_EQ(threadClassOpsOver(sys).raiseAll(), stayAll) << "all of them at once";
}


// A process in a session of its own puts its session's scheduling group at nice 19, and
// the group of the session it left keeps its nice.
TEST(ThreadClass, ASessionOfItsOwnLowersItsGroupAlone) {
  const std::optional<int> ours = ownSessionGroupNice();
  if (!ours) GTEST_SKIP() << "this system has no autogroups";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::setsid() < 0) std::_Exit(2);
        const bool lowered = lowerOwnSessionGroup();
        const std::optional<int> nice = ownSessionGroupNice();
        std::fprintf(stderr, "lowered %d nice %d\n", int(lowered), nice ? *nice : -100);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "lowered 1 nice 19\n");
  if (::getsid(0) != ::getpid())
    EXPECT_FALSE(lowerOwnSessionGroup()) << "a process in the program's session lowers it not";
  EXPECT_EQ(ownSessionGroupNice(), ours) << "the program's own session keeps its group";
}
}  // namespace
}  // namespace ov::platform
