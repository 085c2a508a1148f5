// worldFarNeed: a far folder answered from disk, or fetched, built beside and moved in.
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <future>

#include "base/error.h"
#include "base/text.h"
#include "shell/config.h"
#include "world/tile/far/far_files.h"
#include "world/tile/far/far_looks.h"
#include "world/tile/far/far_tile.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/kit/tile_files.h"
#include "world/tile/driver/tile_sweep.h"

namespace ov::tile {
namespace {

// What the reuse check needs: the description, the four files, the version and one part.
bool wfFarReusable(const fs::path& dir, int64_t x, int64_t y, bool rebuild, double& hmin) {
  // hmin is written only once the folder has passed the checks; until then the caller's value
  // stays.
  auto xml = wfReadDescription(dir, "far.xml");
  if (!xml) return false;
  try {
    for (auto name : {std::string("far.i3d"), std::string("far.i3d.shapes"), fmt::format("far_{}_{}.dds", x, y),
                      std::string("far_g.dds")})
      wtStatRetry(dir / name);
    int64_t rev = wfRevOf(*xml);
    // Version 8 is reused for 15 minutes after its far.xml was written, 9 and above at any age,
    // and anything lower is rebuilt. wfTouch renews the folder's times and not those of far.xml,
    // so use does not prolong the 15 minutes.
    if (rev == 8) {
      auto age = std::chrono::system_clock::now().time_since_epoch() -
                 std::chrono::nanoseconds(wtStatRetry(dir / "far.xml").MtimeNs);
      if (age > std::chrono::minutes(15)) return false;
    } else if (rev < 9) {
      return false;
    }
    if (wsShapesFileParts(dir / "far.i3d.shapes") != 1 || rebuild) return false;
  } catch (const std::exception&) {
    return false;  // a missing or unreadable file only means the folder is rebuilt
  }
  // The folder is good from here on. Without the attribute hmin is left as it was, and a value
  // that does not parse gives 0.
  auto at = xml->find("hmin=\"");
  if (at == std::string::npos) return true;
  at += 6;
  auto end = xml->find('"', at + 1);
  if (end != std::string::npos) {
    double v = 0;
    hmin = parseDouble(std::string_view(*xml).substr(at, end - at), v) ? v : 0;
  }
  return true;
}

// Must run while the caller holds the in-flight entry of dir, because two builds of one folder
// would share the same .new path.
void wfFarBuild(const fs::path& dir, const wfAsk& a, const shell::Config& c) {
  wfTileIn in = worldFarFetch()(12, a.x, a.y, c);
  // An answer for another tile would otherwise be stored under this tile's folder and reused from
  // there.
  if (in.z != 12 || in.x != a.x || in.y != a.y) throw Error("the server sent a different far tile");
  fs::path next = dir;
  next += ".new";
  std::error_code ec;
  // Clears what an interrupted build may have left, so old files do not mix with the new ones.
  fs::remove_all(next, ec);
  try {
    buildFarFiles(in, next, a.mpu);
  } catch (...) {
    // A half-finished build must not stay behind; the old folder has not been touched yet.
    fs::remove_all(next, ec);
    throw;
  }
  wfMoveIn(next, dir, "far.i3d.shapes");
}

}  // namespace

// Loops between checking the folder and building it: after its own build the next round checks the
// result and reads hmin from disk. Of several requests for one folder, one builds and the others
// wait for its signal.
void handleWorldFar(const fs::path& G, bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  auto a = wfParseFarAsk(req);
  if (!a) throw Error("bad far tile request");
  const wfAsk ask = *a;
  const fs::path dir = wfFarDir(G, ask.mpu, ask.x, ask.y);
  bool rebuild = req.get("recheck") == "1";
  double hmin = 0;
  for (;;) {
    if (wfFarReusable(dir, ask.x, ask.y, rebuild, hmin)) {
      wfTouch(dir);
      wtInUseMark(dir);
      break;
    }
    std::shared_future<void> wait;
    auto hold = wtInFlightTake(dir, wait);
    if (!hold) {
      // wait does not rethrow a failure of the build; it shows in the check below, which then
      // finds no usable folder.
      wait.wait();
      // The build just waited for also serves a request that asked for a recheck.
      rebuild = false;
      if (wfFarReusable(dir, ask.x, ask.y, rebuild, hmin)) break;
      throw Error("far tile not built");
    }
    wfFarBuild(dir, ask, c);  // the hold's end closes the signal and removes the entry on every way out
    // Without this the next check would refuse the new folder and build again without end.
    rebuild = false;
  }
  fs::path rel = (dir / "far.i3d").lexically_relative(shell::vornFolder(G));
  reply.add("state", "ready");
  reply.add("i3d", rel.generic_string());
  reply.add("hmin", fmt::format("{:.2f}", hmin));
}
}  // namespace ov::tile
