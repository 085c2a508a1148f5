// The ports the tests start programs on: never one the kernel may hand to another test's
// connection meanwhile, and never one another test process holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <algorithm>
#include <fstream>
#include <set>
#include <vector>
#include "free_port.h"

namespace {
constexpr int kEach = 40;

int outgoingLow() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  in >> low;
  return low;
}

TEST(FreePort, BelowTheOutgoingRangeAndNeverTheSameForTwoProcesses) {
  if (outgoingLow() < testtools::freeport::kFirst + testtools::freeport::kCount)
    GTEST_SKIP() << "this system's outgoing port range leaves no room below it";
  const unsigned start = testtools::freeport::cursor();
  std::set<int> mine;
  for (int i = 0; i < kEach; i++) {
    const int p = testtools::freePort();
    EXPECT_LT(p, outgoingLow()) << "a port the kernel may give a connection of another test";
    EXPECT_TRUE(mine.insert(p).second) << p << " given twice";
  }
  // A second test process (here a child, searching from where this one did) gets none of them.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    testtools::freeport::cursor() = start;
    for (int i = 0; i < kEach; i++) {
      int p = -1;
      try {
        p = testtools::freePort();
      } catch (...) {
      }
      if (write(fds[1], &p, sizeof p) != sizeof p) _exit(2);
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<int> theirs;
  for (int p; read(fds[0], &p, sizeof p) == sizeof p;) theirs.push_back(p);
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_EQ(theirs.size(), size_t(kEach));
  for (int p : theirs) {
    EXPECT_GT(p, 0);
    EXPECT_EQ(mine.count(p), 0u) << p << " held by this process and given to the other";
  }
}
}  // namespace
