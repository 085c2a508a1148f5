// The one shared state record and the log.
#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <fmt/format.h>
#include "base/sync.h"
#include "shell/config.h"
namespace ov::shell {

struct Live;  // the weather and news result (owned by the bridge's feed)

// Lock order: the Hub status lock, then this lock; the save lock of saveCurrentConfig
// before it; the log file's lock is never held together with it.
struct State {
  ChangedMutex mu;  // guards every field below; its changes count for the status reply
  Config cfg;
  std::shared_ptr<const Live> live;
  std::chrono::system_clock::time_point lastRun{}, nextRun{};
  bool running = false;
  std::string game;
  bool gameOK = false;
  std::deque<std::string> log;  // newest 60 lines, oldest first
  Wake refresh;                 // wakes the feed loop
};

State& state();
// A copy of the current settings, taken under the state lock.
Config c0();

// Points the process log at a file (truncated); false when it cannot be opened.
bool openLogFile(const fs::path& p);
// "HH:MM:SS  msg" to the log file and the in-memory list. Never call with the state lock held.
void logLine(std::string_view msg);
template <class... A>
void logf(fmt::format_string<A...> f, A&&... args) {
  logLine(fmt::format(f, std::forward<A>(args)...));
}
// A line to the log file only, as it is (no time, not in the list).
void logRaw(std::string_view line);
}  // namespace ov::shell
