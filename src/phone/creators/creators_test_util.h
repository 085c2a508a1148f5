// Test set-up of the creator apps' openers: while it lives, what a handler opens is
// noted instead of reaching the desktop.
#pragma once
#include <functional>
#include <string>
#include <vector>
namespace ov::phone::creators::testing {
struct RecordedOpens {
  using Opener = std::function<void(const std::string&)>;
  explicit RecordedOpens(Opener& slot) : slot_(slot), kept_(slot) {
    slot_ = [this](const std::string& u) { urls.push_back(u); };
  }
  ~RecordedOpens() { slot_ = kept_; }
  RecordedOpens(const RecordedOpens&) = delete;
  RecordedOpens& operator=(const RecordedOpens&) = delete;
  std::vector<std::string> urls;

 private:
  Opener& slot_;
  Opener kept_;
};
}  // namespace ov::phone::creators::testing
