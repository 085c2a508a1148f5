// The tile cache: which folder a request maps to, whether the folder there may be
// reused, and one builder per folder that fetches, builds beside the folder and
// renames the result in. At most two builds run at once.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/config.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace fs = std::filesystem;
using wtOptions = std::map<std::string, std::string>;

fs::path worldTilesRoot(const fs::path& gameFolder);
std::string wtScaleKey(double mpu);
// Root, scale key, "g3" (generation 2 at detail 3) or "g2" (generation 2), then "z_x_y".
fs::path wtTileDirDetail(const fs::path& gameFolder, int64_t generation, int64_t detail, int64_t z, int64_t x,
                         int64_t y, double mpu);
std::string wtTexKey(const wtOptions& options);

// The reuse test of a finished folder; none when it may not be reused.
std::optional<wtBuilt> wtReadBuilt(const fs::path& folder);
std::optional<wtBuilt> wtReadFresh(const fs::path& folder, int64_t z, int64_t x, int64_t y);
std::optional<wtBuilt> wtPartialFreshBuilt(const fs::path& folder);
bool wtMapterhornUS(std::string_view tileXml, int64_t z, int64_t x, int64_t y);
bool wl3Stale(const fs::path& folder, std::string_view tileXml);

// Waits for the folder of this tile and answers with its files. Throws the Hub's,
// the decoder's or the build's error, or "the server sent a different tile".
wtBuilt worldTileReadyDetail(const fs::path& gameFolder, int64_t z, int64_t x, int64_t y, int64_t generation,
                             const wtOptions& options, int64_t detail, double mpu, const shell::Config& c);

// In-flight builders, one per folder (also the far tiles register here).
// How many tile builds wait for their input from the Hub right now (its tries on a busy
// server included): the World card says a tile the game waits for waits for the Hub.
int wtTileInputsAsked();
bool wtInFlightHas(const fs::path& folder);
// Registers the caller as the folder's builder until the answer is released; when another
// builder holds the folder, answers null and sets wait to that builder's end.
std::shared_ptr<void> wtInFlightTake(const fs::path& folder, std::shared_future<void>& wait);

// Far-building builds share the builders table: the caller becomes the folder's builder
// unless a build of it is under way or its retry time lies ahead (then null).
std::shared_ptr<void> wtFarBldTake(const fs::path& folder);
// No Hub request for the folder before the cache clock's now + delay. Entries whose time
// has passed are dropped whenever the table is touched.
void wtFarBldRetryIn(const fs::path& folder, std::chrono::milliseconds delay);
// The Hub's list of rebuilt tiles.
void wtRebuiltRefresh(const shell::Config& c);
bool wtRebuiltStale(const fs::path& folder, int64_t z, int64_t x, int64_t y);
struct wtRebuiltAnswer {
  std::map<std::string, int64_t> tiles;
  int64_t now = 0;
};
wtRebuiltAnswer wtFetchRebuilt(const shell::Config& c);

// What the cache reaches outside itself, replaceable for tests.
struct wtCacheEnv {
  std::function<void(std::chrono::milliseconds)> sleep;        // rename and busy-Hub pauses
  std::function<void(std::function<void()>)> background;      // starts a background task
  std::function<wtBuilt(const wtTileIn&, const fs::path&, double)> build;  // buildTileFiles
  std::function<void(const fs::path&, const fs::path&, std::error_code&)> rename;  // moves a build into place
  wtHubCall hub;                                               // rebuilt list and area facts
  int64_t sweepBudget = 2147483648;
  std::function<std::chrono::steady_clock::time_point()> now;  // the far-building retry clock
};
wtCacheEnv& wtCache();
// Back to the real environment and an empty process state (tests).
void wtCacheResetForTest();
// Whether generation 2 is off now because the Hub had no generation-2 data.
bool wtGen2BackedOff();
}  // namespace ov::tile
