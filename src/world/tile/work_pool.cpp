// The tile build's shared helper threads.
#include "world/tile/work_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ov::tile {
namespace {

// Helper threads shared by every parallel step of the tile build (the texture
// encoders and the painters), started on first need and kept
// between mip levels and pictures. A helper with nothing to do for a while ends,
// so an idle program holds none. The caller always works on its own job too, so
// nested or concurrent calls never wait on each other.
class WorkPool {
 public:
  static WorkPool& get() {
    static auto* pool = new WorkPool;  // never destroyed: detached helpers may outlive static destruction
    return *pool;
  }

  // Runs body(i) for every i in [0, n): on the calling thread and at most `helpers` others.
  void run(int n, int helpers, const std::function<void(int)>& body) {
    helpers = std::min(helpers, n - 1);
    if (helpers <= 0) {
      for (int i = 0; i < n; ++i) body(i);
      return;
    }
    Job job;
    job.body = &body;
    job.n = n;
    job.wanted = helpers;
    {
      std::scoped_lock l(mu_);
      jobs_.push_back(&job);
      // Helpers still starting count as idle ones, or each call would start more.
      for (int missing = helpers - idle_ - starting_; missing > 0 && threads_ < kMaxThreads; --missing) {
        ++threads_;
        ++starting_;
        try {
          std::thread([this] { helper(); }).detach();
        } catch (const std::system_error&) {  // no more threads to be had: the others and the caller do it
          --threads_;
          --starting_;
          break;
        }
      }
    }
    work_.notify_all();
    drain(job);
    std::unique_lock l(mu_);
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    done_.wait(l, [&] { return job.active == 0; });  // no helper touches the job after this
    if (job.error) std::rethrow_exception(job.error);
  }

 private:
  static constexpr int kMaxThreads = 63;
  static constexpr auto kIdleEnd = std::chrono::seconds(30);

  struct Job {
    const std::function<void(int)>* body = nullptr;
    int n = 0, wanted = 0;
    std::atomic<int> next{0};
    int active = 0;  // helpers inside drain, under mu_
    std::exception_ptr error;
  };

  void drain(Job& j) {
    try {
      for (int i; (i = j.next.fetch_add(1)) < j.n;) (*j.body)(i);
    } catch (...) {
      std::scoped_lock l(mu_);
      if (!j.error) j.error = std::current_exception();
      j.next = j.n;
    }
  }

  Job* open() {
    for (Job* j : jobs_)
      if (j->active < j->wanted && j->next.load() < j->n) return j;
    return nullptr;
  }

  void helper() {
    std::unique_lock l(mu_);
    --starting_;
    for (;;) {
      Job* j = open();
      if (!j) {
        ++idle_;
        bool woke = work_.wait_for(l, kIdleEnd, [&] { return open() != nullptr; });
        --idle_;
        if (!woke) break;
        continue;
      }
      ++j->active;
      l.unlock();
      drain(*j);
      l.lock();
      if (--j->active == 0) done_.notify_all();
    }
    --threads_;
  }

  std::mutex mu_;
  std::condition_variable work_, done_;
  std::vector<Job*> jobs_;
  int threads_ = 0, idle_ = 0, starting_ = 0;
};

}  // namespace

void wtPoolRun(int n, int helpers, const std::function<void(int)>& body) { WorkPool::get().run(n, helpers, body); }

}  // namespace ov::tile
