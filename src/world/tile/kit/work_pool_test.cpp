#include "world/tile/kit/work_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ov::tile {
namespace {

// Every index runs exactly once, whatever the helpers and the gaps between calls
// (helpers watching for the next job, asleep, or new).
TEST(WorkPool, EveryIndexOnceInBurstsAndAfterPauses) {
  struct Case {
    int n, helpers;
    std::chrono::milliseconds pauseBefore;
  };
  const Case cases[] = {{1, 7, {}}, {2, 7, {}}, {8, 7, {}}, {100, 3, {}}, {1000, 7, {}}, {64, 1, {}},
                        {64, 0, {}}, {0, 7, {}}, {500, 7, std::chrono::milliseconds(5)}, {500, 15, {}}};
  for (int round = 0; round < 20; ++round)
    for (const Case& c : cases) {
      std::this_thread::sleep_for(c.pauseBefore);
      std::vector<std::atomic<int>> hits(size_t(std::max(c.n, 1)));
      std::set<std::thread::id> threads;
      std::mutex mu;
      wtPoolRun(c.n, c.helpers, [&](int i) {
        hits[size_t(i)].fetch_add(1);
        std::scoped_lock l(mu);
        threads.insert(std::this_thread::get_id());
      });
      for (int i = 0; i < c.n; ++i) ASSERT_EQ(hits[size_t(i)].load(), 1) << "n " << c.n << " index " << i;
      EXPECT_LE(threads.size(), size_t(c.helpers + 1)) << "n " << c.n;
    }
}

// Calls from several threads at once and calls from inside a body all finish; none
// waits on another.
TEST(WorkPool, ConcurrentAndNestedCallsFinish) {
  std::atomic<int64_t> sum{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t)
    callers.emplace_back([&] {
      for (int k = 0; k < 50; ++k)
        wtPoolRun(16, 7, [&](int i) { wtPoolRun(8, 3, [&](int j) { sum += i * 8 + j; }); });
    });
  for (auto& c : callers) c.join();
  EXPECT_EQ(sum.load(), int64_t(6) * 50 * (127 * 128 / 2));
}

// The first exception is rethrown once every body has ended; the pool works on after it.
TEST(WorkPool, ExceptionReachesTheCallerAfterEveryBodyEnded) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> running{0};
    std::atomic<bool> thrown{false};
    try {
      wtPoolRun(200, 7, [&](int i) {
        ++running;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (i == 17) {
          thrown = true;
          --running;
          throw std::runtime_error("piece 17");
        }
        --running;
      });
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "piece 17");
      EXPECT_TRUE(thrown.load());
      EXPECT_EQ(running.load(), 0);  // no body still runs when the caller has the error
    }
    std::atomic<int> after{0};
    wtPoolRun(50, 7, [&](int) { ++after; });
    EXPECT_EQ(after.load(), 50);
  }
}

// A child made by fork() while helpers sleep in the parent gets helpers of its own
// (the copied pool counts the parent's, and waking one of those would hang).
TEST(WorkPool, ForkedChildRunsWithHelpersOfItsOwn) {
  std::atomic<int> warm{0};
  wtPoolRun(64, 7, [&](int) { ++warm; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the helpers go to sleep
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(30);  // a hang ends the child with SIGALRM
    std::atomic<int> hits{0};
    std::set<std::thread::id> threads;
    std::mutex mu;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> helped{false};
    // The calling thread waits (at most 15 s in all, not per piece) until a helper has
    // taken a piece, so a slow start of the helpers on a busy machine does not leave
    // every piece to it.
    const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    wtPoolRun(2000, 7, [&](int) {
      ++hits;
      if (std::this_thread::get_id() != caller) helped = true;
      while (!helped && std::chrono::steady_clock::now() < waitEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      std::scoped_lock l(mu);
      threads.insert(std::this_thread::get_id());
    });
    ::_exit(hits.load() == 2000 && threads.size() > 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "child did not run every piece on several threads";
}

}  // namespace
}  // namespace ov::tile
