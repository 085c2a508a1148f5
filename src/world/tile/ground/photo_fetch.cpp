// The ground photo of a detail-3 tile: sixteen sub-pictures two zooms deeper, stitched
// into one 1024-pixel photo, with one 40 s timer; and the stale test of cached tiles.
#include "world/tile/ground/photo_fetch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "base/fnv.h"
#include "shell/config.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
constexpr int kPhotoWorkers = 4;
// Four sub-pictures of 256 pixels along each side.
constexpr int kPhotoSide = 1024;

std::mutex& onMu() {
  static std::mutex m;
  return m;
}
bool& onFlag() {
  // Guarded by onMu. It starts false, so wta3Stale reports nothing as stale until a fetch or
  // wta3SetLastOn turns it on.
  static bool on = false;
  return on;
}

struct SubResult {
  // Column and row in the 4 by 4 grid; results arrive in any order, so each carries its own place.
  int i = 0, j = 0;
  aerialPic got;
};
// Shared by the fetch and its workers: a worker still running after the fetch gave up
// keeps it alive through its own reference.
struct FetchShared {
  // Guards both queues; cv signals new results only.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::pair<int, int>> jobs;
  std::deque<SubResult> results;
};
}  // namespace

wta3FetchHooks& wta3Hooks() {
  static wta3FetchHooks h;
  return h;
}

bool wta3LastOn() {
  std::scoped_lock l(onMu());
  return onFlag();
}
void wta3SetLastOn(bool on) {
  std::scoped_lock l(onMu());
  onFlag() = on;
}

std::string wta3Key(const std::string& attribution) {
  uint32_t h = fnv1a32(attribution);
  std::string s;
  // Base-36 digits come out lowest first, hence the reverse afterwards. The do-while gives a zero
  // hash the text "0"; a hash of 71 would give "1z".
  do {
    const uint32_t d = h % 36;
    s += char(d < 10 ? '0' + d : 'a' + (d - 10));
    h /= 36;
  } while (h);
  std::reverse(s.begin(), s.end());
  return s;
}

// Copies at most 256 by 256 pixels and clips them to dst. A smaller src leaves the rest of its
// cell untouched.
void wta3Paste(ddsImage& dst, const ddsImage& src, int x0, int y0) {
  const int w = std::min(256, src.W);
  for (int r = 0; r < 256 && r < src.H; ++r) {
    const int y = y0 + r;
    if (y < 0 || y >= dst.H) continue;
    for (int c = 0; c < w; ++c) {
      const int x = x0 + c;
      if (x < 0 || x >= dst.W) continue;
      std::copy_n(src.at(c, r), 4, dst.at(x, y));
    }
  }
}

// The second returned value is the state: "1" with a photo, "0" when the photo is off, the address
// is out of range or a sub-picture is absent, "w" after an error or timeout.
wta3Fetched wta3Fetch(const std::filesystem::path& gameFolder, const wtTileIn& t, const shell::Config& cfg) {
  const wta3FetchHooks hooks = wta3Hooks();  // a copy: tests may change the hooks later
  const aerialFacts facts = hooks.info(cfg);
  // Returning before the flag is written keeps the last known on/off answer through a failed
  // lookup.
  if (!facts.error.empty()) return {std::nullopt, "w", ""};
  {
    std::scoped_lock l(onMu());
    onFlag() = facts.on && facts.ground;
  }
  // Sub-pictures are two zooms deeper; the tile's address must be a real one before
  // 4X + i is formed.
  if (!(facts.on && facts.ground) || t.Z < 0 || t.Z + 2 > 17 || t.X < 0 || t.Y < 0 || t.X >= (int64_t(1) << t.Z) ||
      t.Y >= (int64_t(1) << t.Z))
    return {std::nullopt, "0", ""};
  const std::string key = wta3Key(facts.attribution);
  // Sub-picture addresses are 4X + i and 4Y + j, so X = 5 covers columns 20 to 23.
  const int64_t z = t.Z + 2, X = t.X, Y = t.Y;
  auto sh = std::make_shared<FetchShared>();
  // All jobs are queued before any worker starts, so a worker may take an empty queue as the end
  // of the work.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) sh->jobs.push_back({i, j});
  for (int w = 0; w < kPhotoWorkers; ++w) {
    // Each worker owns copies of everything it reads.
    auto work = [sh, picture = hooks.picture, folder = gameFolder, key, z, X, Y, c = cfg] {
      for (;;) {
        std::pair<int, int> job;
        {
          // The lock covers only the queue, so pictures are obtained in parallel.
          std::scoped_lock l(sh->mu);
          if (sh->jobs.empty()) return;
          job = sh->jobs.front();
          sh->jobs.pop_front();
        }
        SubResult r{job.first, job.second, {}};
        // An exception becomes an error text, because the collecting loop expects one result per
        // job and an exception leaving a detached thread would end the program.
        try {
          r.got = picture(folder, key, z, 4 * X + job.first, 4 * Y + job.second, c);
        } catch (const std::exception& e) {
          r.got = {std::nullopt, e.what()};
        }
        {
          std::scoped_lock l(sh->mu);
          sh->results.push_back(std::move(r));
        }
        sh->cv.notify_all();
      }
    };
    if (hooks.start)
      hooks.start(work);
    else
      std::thread(work).detach();
  }
  ddsImage photo(kPhotoSide, kPhotoSide);
  // One deadline is shared by all sixteen waits, not restarted for each picture.
  const auto deadline = std::chrono::steady_clock::now() + hooks.wait;
  bool failed = false;
  int missing = 0;
  for (int k = 0; k < 16; ++k) {
    SubResult r;
    {
      std::unique_lock l(sh->mu);
      // The predicate handles spurious wake-ups and results queued before the wait. On timeout the
      // fetch leaves without joining the workers.
      if (!sh->cv.wait_until(l, deadline, [&] { return !sh->results.empty(); })) return {std::nullopt, "w", ""};
      r = std::move(sh->results.front());
      sh->results.pop_front();
    }
    // The size check keeps wta3Paste from reading past the pixel buffer. A bad result does not
    // stop the loop.
    if (!r.got.error.empty())
      failed = true;
    else if (r.got.pic && r.got.pic->Pix.size() >= size_t(r.got.pic->W) * size_t(r.got.pic->H) * 4)
      wta3Paste(photo, *r.got.pic, 256 * r.i, 256 * r.j);
    else
      ++missing;
  }
  // An error outranks an absent picture, so a mix of both gives "w" rather than the settled "0".
  if (failed) return {std::nullopt, "w", ""};
  if (missing > 0) return {std::nullopt, "0", ""};
  return {std::move(photo), "1", facts.attribution};
}

bool wta3Stale(const std::filesystem::path& folder, std::string_view xml, std::chrono::system_clock::time_point built) {
  std::string p = folder.string();
  // Lets the "/g3/" test match Windows paths too.
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.find("/g3/") == std::string::npos) return false;
  if (!wta3LastOn()) return false;
  // "1" and "0" are final. Without an aer mark of "w" the tile is stale at once; with it, only
  // after more than 600 seconds.
  if (xml.find(" aer=\"1\"") != std::string_view::npos || xml.find(" aer=\"0\"") != std::string_view::npos) return false;
  if (xml.find(" aer=\"w\"") == std::string_view::npos) return true;
  return wta3Hooks().now() - built > std::chrono::seconds(600);
}

}  // namespace ov::tile
