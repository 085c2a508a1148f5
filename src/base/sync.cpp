#include "base/sync.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace ov {
namespace {

// Longer waits are cut to this, so that "wait forever" values cannot overflow
// the clock arithmetic; callers loop anyway.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 365 * 10);

std::chrono::milliseconds bounded(std::chrono::milliseconds d) {
  if (d.count() < 0) return std::chrono::milliseconds(0);
  return d > kLongestWait ? kLongestWait : d;
}

}  // namespace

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

void runLoop(const std::function<std::chrono::milliseconds()>& tick, Wake* wake) {
  for (;;) {
    std::chrono::milliseconds d{0};
    try {
      d = tick();
    } catch (const std::exception& e) {
      // A failing pass must not end a loop that runs for the life of the process;
      // it is reported and the next pass follows after a short pause.
      std::fprintf(stderr, "background loop: %s\n", e.what());
      d = std::chrono::seconds(1);
    }
    d = bounded(d);
    if (wake)
      wake->wait(d);
    else if (d.count() > 0)
      std::this_thread::sleep_for(d);
  }
}

}  // namespace ov
