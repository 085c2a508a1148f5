/*
 * Answers worldRadarInfo with values read from the Hub, and a radar tile request with the path of
 * a DDS file it stores per frame time. A tile request checks its address, claims the tile, asks
 * the Hub, writes the file if that frame lacks it, and sweeps old frames when a newer one appears.
 * The claims and the newest frame time share one mutex, which is held only for short lookups and
 * never during the Hub call or the disk work.
 */
#include "world/maps/radar_pictures.h"
#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <vector>
#include <fmt/format.h>
#include "base/error.h"
#include "base/image.h"
#include "base/json.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "world/bus_handlers.h"
#include "world/maps/map_pictures.h"
namespace ov::tile {

RadarFetchFn worldRadarFetch = worldRadarFetchHTTP;

namespace {
// The radar lock: the requests under way by tile ("z/x/y") and the newest frame time.
struct RadarState {
  std::mutex mu;
  // An entry stands only while its request runs; the request that added it also removes it.
  std::map<std::string, std::shared_future<void>> builders;
  // Starting at 0 means that frame 0, used when the Hub names no time, never starts a sweep.
  int64_t newest = 0;
};
RadarState& radarState() {
  static RadarState s;
  return s;
}

void radarInfo(bridge::Response& reply, const shell::Config& c) {
  json j;
  hub::hubDo(c, "GET", "/api/world/radarinfo", hub::NoBody{}, &j);
  bool on = false;
  std::string attribution;
  int64_t minZoom = 0, maxZoom = 0, time = 0, refreshS = 0;
  readJSON(j, "on", on);
  readJSON(j, "attribution", attribution);
  readJSON(j, "minZoom", minZoom);
  readJSON(j, "maxZoom", maxZoom);
  readJSON(j, "time", time);
  readJSON(j, "refreshS", refreshS);
  reply.add("on", on);
  reply.add("attribution", clip(attribution, 200));
  reply.add("minZoom", minZoom);
  reply.add("maxZoom", maxZoom);
  reply.add("time", time);
  reply.add("refreshS", refreshS);
}

void radarTile(const fs::path& G, bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  int64_t z, x, y;
  // The zoom range is tested before the shifts, since shifting by a negative or too large count is
  // undefined. At zoom 2 there are 1 << 2 = 4 tiles a side, so x and y run from 0 to 3.
  if (!parseInt(req.get("z"), z) || !parseInt(req.get("x"), x) || !parseInt(req.get("y"), y) || z < 0 ||
      z > kRadarMaxZoom || x < 0 || x >= (int64_t(1) << z) || y < 0 || y >= (int64_t(1) << z))
    throw Error("bad radar tile request");
  auto& s = radarState();
  std::string key = fmt::format("{}/{}/{}", z, x, y);
  std::promise<void> done;
  {
    std::shared_future<void> wait;
    {
      std::scoped_lock l(s.mu);
      if (auto it = s.builders.find(key); it != s.builders.end())
        wait = it->second;
      else
        s.builders.emplace(key, done.get_future().share());
    }
    // Valid only when another request holds the tile. The wait happens after the lock is released,
    // because that request needs the lock to remove its entry; waiting with it held would block
    // both for good.
    if (wait.valid()) {
      wait.wait();
      // The waiting request is refused even if the other succeeded, and has to ask again.
      throw Error("radar picture busy, ask again");
    }
  }
  // Runs on every way out, exceptions included, so a failed request cannot leave its tile claimed.
  // The entry goes before the waiters wake; otherwise one that asks again at once could still find
  // it.
  struct Leave {
    RadarState& s;
    std::string key;
    std::promise<void>& done;
    ~Leave() {
      {
        std::scoped_lock l(s.mu);
        s.builders.erase(key);
      }
      done.set_value();
    }
  } leave{s, key, done};
  // Asked every time: only the Hub's answer tells the frame time.
  RadarPicture pic = worldRadarFetch(z, x, y, c);
  if (!pic.bytes) {
    reply.add("state", "none");
    return;
  }
  // The same place as the file path below, but written with "/" for the reply; the two must be
  // changed together.
  std::string rel = fmt::format("world/radar/{}/{}/{}_{}.dds", pic.time, z, x, y);
  fs::path file = worldRadarRoot(G) / std::to_string(pic.time) / std::to_string(z) / fmt::format("{}_{}.dds", x, y);
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link in this place does not count as a stored
  // picture.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
    Picture p;
    try {
      p = decodePicture(*pic.bytes);
    } catch (const Error&) {
      throw Error("not a radar picture");
    }
    // Made only after the picture has decoded, so a bad answer leaves no empty frame folder.
    fs::create_directories(file.parent_path());
    writeDDS(file, wmScale256(p));
  }
  bool sweep = false;
  {
    std::scoped_lock l(s.mu);
    if (pic.time > s.newest) {
      s.newest = pic.time;
      sweep = true;
    }
  }
  // Runs after the tile is written, so the new frame's folder is already there to be counted among
  // those kept.
  if (sweep) worldRadarSweep(G, kRadarKeep);
  reply.add("state", "ready");
  reply.add("dds", rel);
  reply.add("time", pic.time);
}
}  // namespace

fs::path worldRadarRoot(const fs::path& gameFolder) { return shell::vornFolder(gameFolder) / "world" / "radar"; }

RadarPicture worldRadarFetchHTTP(int64_t z, int64_t x, int64_t y, const shell::Config& c) {
  auto a = hubPictureGet(c, fmt::format("/api/world/radar?z={}&x={}&y={}", z, x, y));
  RadarPicture out;
  if (a.status == 404) return out;
  if (a.status != 200) throw Error("server said " + std::to_string(a.status));
  int64_t t = 0;
  out.time = parseInt(a.radarTime, t) ? t : 0;
  out.bytes = std::move(a.body);
  return out;
}

int worldRadarSweep(const fs::path& G, int keep) {
  std::vector<int64_t> frames;
  std::error_code ec;
  fs::path root = worldRadarRoot(G);
  // If the folder is missing or unreadable, ec is set, the loop is not entered and the result is
  // 0.
  fs::directory_iterator it(root, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    int64_t t = 0;
    // Real folders only (a link is never followed), named exactly by their number.
    if (!fs::is_directory(it->symlink_status(e2)) || e2) continue;
    std::string name = it->path().filename().string();
    // The number must print back as the very same name: a folder "007" is passed over, since
    // removal below goes by to_string and would aim at "7".
    if (parseInt(name, t) && std::to_string(t) == name) frames.push_back(t);
  }
  // Sorting through reverse iterators puts the greatest first. With keep 2, frames 100, 300, 200
  // become 300, 200, 100 and only index 2, frame 100, is removed.
  std::sort(frames.rbegin(), frames.rend());
  int removed = 0;
  // A negative keep counts as 0; cast directly to size_t it would become huge and nothing would be
  // removed.
  for (size_t i = size_t(std::max(keep, 0)); i < frames.size(); i++) {
    std::error_code e3;
    if (fs::remove_all(root / std::to_string(frames[i]), e3) > 0 && !e3) removed++;
  }
  return removed;
}

// Leaves the builders alone, as those entries belong to requests still running.
void radarPicturesReset() {
  auto& s = radarState();
  std::scoped_lock l(s.mu);
  s.newest = 0;
}
}  // namespace ov::tile

namespace ov::world {
void handleWorldRadar(const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                      const bridge::Request& req) {
  if (req.Kind == "worldRadarInfo") return tile::radarInfo(reply, settings);
  tile::radarTile(G, reply, settings, req);
}
}  // namespace ov::world
