// Test helpers for Live TV's own lists and guides: a private configuration folder, a
// hooked clock, background tasks kept until the test runs them, and the lists' fetch
// answered by `get` (every address asked is recorded).
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "livetv/guide.h"
#include "livetv/loader.h"
#include "livetv/mine.h"
#include "shell/shell_test_env.h"
namespace ov::livetv::testing {
// The text of what f throws, "" when it returns.
inline std::string errText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

struct OwnListsEnv {
  shell::testing::ShellEnv env;
  std::chrono::system_clock::time_point now;
  std::vector<std::string> asked;
  // Answers the lists' fetch; without one every fetch fails as an unreachable server.
  std::function<std::string(const std::string& address, size_t limit)> get;
  std::deque<std::function<void()>> tasks;
  explicit OwnListsEnv(int64_t start = 1'800'000'000) : now(std::chrono::seconds(start)) {
    ltvResetForTest();
    ltvEPGResetForTest();
    ltvHook().now = [this] { return now; };
    ltvHook().spawn = [this](std::function<void()> f) { tasks.push_back(std::move(f)); };
    ltvMineGetHook() = [this](const std::string& a, size_t limit) {
      asked.push_back(a);
      if (!get) throw Error("the server couldn't be reached");
      return get(a, limit);
    };
  }
  ~OwnListsEnv() {
    ltvMineGetHook() = nullptr;
    ltvEPGResetForTest();
    ltvResetForTest();
  }
  int64_t unix() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  }
  void later(int64_t seconds) { now += std::chrono::seconds(seconds); }
  void runTasks() {
    while (!tasks.empty()) {
      auto f = std::move(tasks.front());
      tasks.pop_front();
      f();
    }
  }
};
}  // namespace ov::livetv::testing
