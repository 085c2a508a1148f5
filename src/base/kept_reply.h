// An encoded reply kept between requests: built again only when the change stamp of the
// status blocks moved (base/sync.h) or the kept one is older than its maximum age. The
// build runs under a ReadOnlyScope; requests that arrive while the reply for the current
// stamp is being built wait for it instead of building it too.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
namespace ov {

class KeptBuild {
 public:
  // maxAge: how long a reply serves while no stamp moved (blocks read from outside).
  explicit KeptBuild(std::chrono::steady_clock::duration maxAge) : maxAge_(maxAge) {}
  // How often a reply was built.
  uint64_t builds() const;

 protected:
  std::shared_ptr<const void> get(const std::function<std::shared_ptr<const void>()>& build);

 private:
  mutable std::mutex mu_;  // never held while a reply is built
  std::condition_variable built_;
  std::shared_ptr<const void> body_;
  uint64_t stamp_ = 0;
  std::chrono::steady_clock::time_point at_{};
  std::chrono::steady_clock::duration maxAge_;
  int building_ = 0;        // builds in progress
  uint64_t buildStamp_ = 0;  // the newest stamp one of them is built at
  uint64_t builds_ = 0;
};

// The kept value of type T, made by build().
template <class T>
class KeptReply : public KeptBuild {
 public:
  KeptReply(std::function<T()> build, std::chrono::steady_clock::duration maxAge = std::chrono::hours(24 * 365))
      : KeptBuild(maxAge), build_(std::move(build)) {}
  std::shared_ptr<const T> get() {
    return std::static_pointer_cast<const T>(
        KeptBuild::get([this] { return std::shared_ptr<const void>(std::make_shared<const T>(build_())); }));
  }

 private:
  std::function<T()> build_;
};

}  // namespace ov
