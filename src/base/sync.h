// One-slot wake signal and the loop helper used by every background task.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
namespace ov {
// A signal with room for one entry: notify() never blocks; a notify while one is
// pending is absorbed.
class Wake {
 public:
  void notify();
  // Waits up to d for a pending signal and takes it; true when one was taken.
  bool wait(std::chrono::milliseconds d);
  // Takes a pending signal without waiting.
  bool take();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
};

// Runs tick() forever; tick returns how long to sleep before the next call.
// The sleep ends early when wake (if given) is notified. A tick that throws a
// std::exception is reported on stderr and retried after 1 s; a negative
// duration means no sleep.
[[noreturn]] void runLoop(const std::function<std::chrono::milliseconds()>& tick, Wake* wake = nullptr);
}  // namespace ov
