#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"

namespace ov::tile {
namespace {

// A group painted through wl3PaintEach holds at most min(atOnce, workers) jobs in flight,
// and no sheet a job has finished: each reaches the sink while the job that finished it
// still runs. The sink is called one call at a time, and gets every sheet once.
TEST(SetPaintEach, AtMostItsJobsInFlightAndNoFinishedSheetHeld) {
  struct Case {
    int workers, atOnce;
    size_t jobs, sheetsPerJob;
    int inFlight;  // the most jobs running at once
  };
  const Case cases[] = {{1, 2, 6, 3, 1}, {4, 2, 9, 2, 2}, {4, 8, 12, 3, 4}, {8, 8, 20, 1, 8}, {2, 0, 5, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, " << c.atOnce << " at once");
    wtSetWorkers(c.workers);
    std::atomic<int> running{0}, most{0}, inSink{0};
    const auto jobRunning = std::make_unique<std::atomic<bool>[]>(c.jobs);
    bool overlapped = false, handedLate = false;
    std::multiset<std::string> got;
    wl3PaintEach(
        c.jobs, c.atOnce,
        [&](size_t i, const wl3SheetSink& put) {
          jobRunning[i] = true;
          const int now = ++running;
          for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
          }
          for (size_t k = 0; k < c.sheetsPerJob; ++k) {
            // Lets the other jobs start meanwhile, as painting a real sheet would.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            put({std::to_string(i) + "/" + std::to_string(k), "bytes", std::nullopt});
          }
          --running;
          jobRunning[i] = false;
        },
        [&](wl3FinishedSheet&& s) {
          if (inSink.fetch_add(1) != 0) overlapped = true;
          if (!jobRunning[std::stoul(s.name.substr(0, s.name.find('/')))]) handedLate = true;
          got.insert(s.name);
          inSink.fetch_sub(1);
        });
    EXPECT_LE(most.load(), c.inFlight);
    EXPECT_GE(most.load(), 1);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(handedLate) << "a finished sheet waited for its job's end";
    EXPECT_EQ(got.size(), c.jobs * c.sheetsPerJob);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
  }
  wtSetWorkers(0);
}

// A job that throws ends the group with its error, once no other job runs.
TEST(SetPaintEach, AJobsErrorReachesTheCaller) {
  wtSetWorkers(4);
  std::atomic<int> running{0};
  try {
    wl3PaintEach(
        8, 4,
        [&](size_t i, const wl3SheetSink& put) {
          ++running;
          put({std::to_string(i), "bytes", std::nullopt});
          --running;
          if (i == 3) throw std::runtime_error("job 3");
        },
        [](wl3FinishedSheet&&) {});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "job 3");
    EXPECT_EQ(running.load(), 0);
  }
  wtSetWorkers(0);
}

}  // namespace
}  // namespace ov::tile
