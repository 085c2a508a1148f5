// The free channel list: the channel database fetched at most about once a day, kept
// byte for byte in the cache folder, built through the filter and held in one state.
//
// Lock order in Live TV: the state lock below may be held while the own-channel store's
// lock is taken, never the other way round; the in-game browser's TV lock is taken only
// after Live TV's own locks are released. The rules lock is taken outside the state lock.
#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "livetv/channels.h"
namespace ov::livetv {
namespace fs = std::filesystem;
using ltvClockTime = std::chrono::system_clock::time_point;

using ltvIndexMap = std::unordered_map<std::string, ltvChannelPtr>;

struct ltvState {
  std::mutex mu;  // the Live TV state lock: guards every field below
  bool started = false, loading = false;
  std::string status, err;
  ltvClockTime fetchedAt{}, lastTry{}, hubAt{};
  // Replaced whole by a build, never changed in place: a reader may keep what it took.
  std::shared_ptr<const std::vector<ltvChannelPtr>> channels;
  std::shared_ptr<const std::vector<ltvCat>> cats;
  std::shared_ptr<const std::map<std::string, std::string>> countries;
  std::map<std::string, int> dropped;
  std::shared_ptr<const ltvIndexMap> index;
  ltvHubList hub;
  std::shared_ptr<const ltvRaw> raw;
  std::condition_variable idle;  // signalled when a loader run ends
};
ltvState& ltvS();

// The base address of the channel database (DADERURURARIZ_IPTV, read once).
std::string ltvBaseURL();
// One file of the database; throws ov::Error with the user's text on failure.
std::string ltvFetchFile(const std::string& file);
std::string ltvFetchFileFrom(const std::string& base, const std::string& file);
fs::path ltvDir();
// Starts a background load when one is due; never waits for it.
void ltvEnsure();
// The loader run itself (ltvEnsure starts it as a task).
void ltvLoad();
void ltvApply(std::shared_ptr<const ltvRaw> raw, ltvClockTime dataTime, const ltvHubList& hub);
void ltvIndexLocked();  // the caller holds the state lock
void ltvReindex();
// The channel (free or own) with that key, or null.
ltvChannelPtr ltvChan(std::string_view key);
// Writes through a temporary name unique to the write, mode 0644, renamed over the path.
void writeFileAtomicLTV(const fs::path& path, std::string_view bytes);

// What the loader reaches through replaceable functions (tests put fakes here).
struct ltvHooks {
  std::function<std::string(const std::string& file)> fetch;  // default ltvFetchFile
  std::function<ltvClockTime()> now;                          // default the system clock
  std::function<void(std::function<void()>)> spawn;           // default a detached thread
};
ltvHooks& ltvHook();
// The hooked clock (the system clock when none is set).
ltvClockTime ltvNow();
// Tests: a fresh state and the default hooks; waits for a running loader first.
void ltvResetForTest();
// Tests: waits until no loader runs (false after the limit).
bool ltvWaitIdle(std::chrono::milliseconds limit);
}  // namespace ov::livetv
