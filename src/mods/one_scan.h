// A long scan behind a local route runs at most once at a time: a second asker never
// waits and gets the last finished report (none before the first). The lock guards only
// the report and the running mark and is never held during a scan.
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
namespace ov::mods {
template <class Report>
class OneScan {
 public:
  // (the new report, false), or (the last report, true) when a scan runs already.
  std::pair<std::optional<Report>, bool> run(const std::function<Report()>& scan) {
    {
      std::scoped_lock l(mu_);
      if (running_) return {last_, true};
      running_ = true;
    }
    std::optional<Report> r;
    try {
      r = scan();
    } catch (...) {
      std::scoped_lock l(mu_);
      running_ = false;
      throw;
    }
    std::scoped_lock l(mu_);
    last_ = r;
    running_ = false;
    return {r, false};
  }
  std::optional<Report> last() {
    std::scoped_lock l(mu_);
    return last_;
  }
  void forget() {
    std::scoped_lock l(mu_);
    last_.reset();
  }

 private:
  std::mutex mu_;
  std::optional<Report> last_;
  bool running_ = false;
};
}  // namespace ov::mods
