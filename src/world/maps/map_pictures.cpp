/*
 * Answers the mod's requests for map facts and map tiles, and hands aerial requests on. A tile is
 * fetched from the Hub, scaled to 256 x 256, stored as a DDS file below world/map and named to the
 * mod by its relative path; later requests find the file. Requests for the same missing tile share
 * one build through a table of futures under the lock in MapState. After a build, a sweep may
 * start in the background to delete the oldest files. Fetching, the clock and thread starting go
 * through replaceable function variables, which tests swap for their own.
 */
#include "world/maps/map_pictures.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>
#include <fmt/format.h>
#include "base/error.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "world/bus_handlers.h"
#include "world/maps/aerial_pictures.h"
namespace ov::tile {

MapFetchFn worldMapFetch = worldMapFetchHTTP;
// A steady clock, so setting the PC's time neither delays nor hastens the next sweep.
std::function<std::chrono::steady_clock::time_point()> mapsNow = [] { return std::chrono::steady_clock::now(); };
// The thread is detached, so a job must own all it uses and let no exception out, which would end
// the process.
std::function<void(std::function<void()>)> mapsSpawn = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };

namespace {
// The map-picture lock: the builds under way and the last sweep start. Never held
// during a fetch, a decode, a write or a wait.
struct MapState {
  std::mutex mu;
  // Keyed by the tile's full path, with an entry only while its build runs. The future carries
  // neither result nor error; waiters look at the file instead.
  std::map<fs::path, std::shared_future<void>> builders;
  std::optional<std::chrono::steady_clock::time_point> lastSweep;  // none: sweep after the first build
};
MapState& mapState() {
  static MapState s;
  return s;
}

// Does not follow links: a symbolic link, a folder, a missing file and a failed check all give
// false.
bool mapRegular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// worldMapTile's z, x and y: decimal integers with 0 ≤ z ≤ maxZoom and x, y < 2^z.
bool mapTileAddress(const bridge::Request& req, int maxZoom, int64_t& z, int64_t& x, int64_t& y) {
  if (!parseInt(req.get("z"), z) || !parseInt(req.get("x"), x) || !parseInt(req.get("y"), y)) return false;
  // Has to come before the shift below, which is undefined for a negative or too large z. At z = 3
  // there are 8 columns and rows, 0 to 7.
  if (z < 0 || z > maxZoom) return false;
  int64_t n = int64_t(1) << z;
  return x >= 0 && x < n && y >= 0 && y < n;
}

void buildMapTile(const fs::path& file, int64_t z, int64_t x, int64_t y, const shell::Config& c) {
  std::string bytes = worldMapFetch(z, x, y, c);
  Picture pic;
  try {
    pic = decodePicture(bytes);
  } catch (const Error&) {
    // Replaces the decoder's own message with one fixed text; errors of the fetch above pass
    // through unchanged.
    throw Error("not a map picture");
  }
  ddsImage img = wmScale256(pic);
  fs::create_directories(file.parent_path());
  // The picture is written under a second name and then renamed, so no request finds a
  // half-written .dds. The fixed name "2_1.dds.tmp" is enough because the table of builders allows
  // one build per tile at a time.
  fs::path tmp = file;
  tmp += ".tmp";
  writeDDS(tmp, img);
  fs::rename(tmp, file);
}
}  // namespace

fs::path worldMapRoot(const fs::path& gameFolder) { return shell::vornFolder(gameFolder) / "world" / "map"; }

fs::path worldMapTileFile(const fs::path& gameFolder, int64_t z, int64_t x, int64_t y) {
  return worldMapRoot(gameFolder) / std::to_string(z) / fmt::format("{}_{}.dds", x, y);
}

// Returns whatever status the server gave, so callers must check it before they use the body.
PictureAnswer hubPictureGet(const shell::Config& c, const std::string& path) {
  std::string base = hub::hubURL(c);
  if (base.empty()) throw Error("no server set");
  http::FetchOptions opt;
  opt.timeout = std::chrono::seconds(45);
  opt.maxBody = kMapPictureBody;  // a longer body is cut there and then fails to decode
  // Only to the Hub that issued it; the client drops it on a redirect to another host.
  if (auto tok = hub::hubToken(c); !tok.empty()) opt.headers.emplace_back("Authorization", "Bearer " + tok);
  auto res = http::fetch(base + path, opt);
  PictureAnswer a;
  a.status = res.status;
  a.body = std::move(res.body);
  if (auto it = res.headers.find("X-OV-Radar-Time"); it != res.headers.end()) a.radarTime = it->second;
  return a;
}

std::string worldMapFetchHTTP(int64_t z, int64_t x, int64_t y, const shell::Config& c) {
  auto a = hubPictureGet(c, fmt::format("/api/world/maptile?z={}&x={}&y={}", z, x, y));
  // Keep this wording: the aerial picture tests expect "server said 404" to mean a tile without a
  // picture and "server said 500" to fail the build.
  if (a.status != 200) throw Error("server said " + std::to_string(a.status));
  return std::move(a.body);
}

// Takes the nearest source pixel without blending and stretches a picture that is not square. A
// width of 512 uses every second column, 128 uses each column twice.
ddsImage wmScale256(const Picture& pic) {
  ddsImage out(256, 256);
  int w = pic.width, h = pic.height;
  // A picture without size or with too few bytes gives the untouched output image, so the copy
  // below never reads past the buffer.
  if (w <= 0 || h <= 0 || pic.rgba.size() < size_t(w) * size_t(h) * 4) return out;
  for (int i = 0; i < 256; i++) {
    // Widened before multiplying so that a large height cannot overflow. The last row, 255 * h /
    // 256, always stays below h.
    int sy = int(int64_t(i) * h / 256);
    for (int j = 0; j < 256; j++) {
      int sx = int(int64_t(j) * w / 256);
      std::copy_n(pic.rgba.data() + (size_t(sy) * size_t(w) + size_t(sx)) * 4, 4, out.at(j, i));
    }
  }
  return out;
}

// Returns the number of files deleted. The walk covers all of world/map, so the raw source
// pictures kept there for aerial pictures count and age along with the tiles.
int worldMapSweep(const fs::path& gameFolder, uintmax_t limit) {
  struct Noted {
    fs::file_time_type when;
    fs::path path;
    uintmax_t size;
  };
  std::vector<Noted> files;
  uintmax_t total = 0;
  std::error_code ec;
  // Links are listed but never followed, and only regular files count.
  fs::recursive_directory_iterator it(worldMapRoot(gameFolder), fs::directory_options::skip_permission_denied, ec);
  // A missing folder sets the error at once and the sweep ends with 0. An error midway ends the
  // walk, and the files noted so far are still judged.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    auto st = it->symlink_status(e2);
    // A file may vanish between listing and looking; it is skipped and the walk goes on.
    if (e2 || !fs::is_regular_file(st)) continue;
    auto size = it->file_size(e2);
    if (e2) continue;
    auto when = it->last_write_time(e2);
    if (e2) continue;
    files.push_back({when, it->path(), size});
    total += size;
  }
  if (total <= limit) return 0;
  // Oldest first; equal times are ordered by path, so the result does not depend on the listing
  // order.
  std::sort(files.begin(), files.end(), [](const Noted& a, const Noted& b) {
    return a.when != b.when ? a.when < b.when : a.path < b.path;
  });
  // Goes a tenth below the limit so that the next few tiles do not call for deleting again: with a
  // limit of 1000 and 1200 in use, files go until 900 or less remain.
  uintmax_t keep = limit * 9 / 10;
  int removed = 0;
  for (auto& f : files) {
    if (total <= keep) break;
    std::error_code e3;
    // A file that could not be deleted still counts in the total, so the next oldest goes in its
    // place.
    if (fs::remove(f.path, e3) && !e3) {
      total -= f.size;
      removed++;
    }
  }
  return removed;
}

void touchNow(const fs::path& p) {
  // Failure is harmless: the file only ages sooner in the sweep.
  ::utimensat(AT_FDCWD, p.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

// Makes the next finished build start a sweep; builds under way are left alone.
void mapPicturesReset() {
  auto& s = mapState();
  std::scoped_lock l(s.mu);
  s.lastSweep.reset();
}

namespace {
void mapInfo(bridge::Response& reply, const shell::Config& c) {
  json j;
  hub::hubDo(c, "GET", "/api/world/mapinfo", hub::NoBody{}, &j);
  bool on = false;
  std::string attribution;
  int64_t maxZoom = 0;
  readJSON(j, "on", on);
  readJSON(j, "attribution", attribution);
  readJSON(j, "maxZoom", maxZoom);
  reply.add("on", on);
  reply.add("attribution", clip(attribution, 700));
  reply.add("maxZoom", maxZoom);
}

void mapTile(const fs::path& G, bridge::Response& reply, const shell::Config& c, const bridge::Request& req) {
  int64_t z, x, y;
  // Comes before anything uses the three numbers, which may be unset after a refusal.
  if (!mapTileAddress(req, kMapMaxZoom, z, x, y)) throw Error("bad map tile request");
  fs::path file = worldMapTileFile(G, z, x, y);
  // The same path as worldMapTileFile, seen from the exchange folder; the two formats must change
  // together.
  std::string rel = fmt::format("world/map/{}/{}_{}.dds", z, x, y);
  if (mapRegular(file)) {
    // Marks the tile as just used, so the sweep takes tiles nobody asks for first.
    touchNow(file);
  } else {
    auto& s = mapState();
    std::shared_future<void> wait;
    std::promise<void> done;
    {
      // Looking up and entering happen under one lock, so of several requests for a tile exactly
      // one becomes the builder.
      std::scoped_lock l(s.mu);
      if (auto it = s.builders.find(file); it != s.builders.end())
        wait = it->second;
      else
        s.builders.emplace(file, done.get_future().share());
    }
    // Valid only if another request's entry was found; the builder's own stays empty.
    if (wait.valid()) {
      wait.wait();
      // A failed build also wakes its waiters. They see only that the file is missing, while the
      // real error goes to the request that built it.
      if (!mapRegular(file)) throw Error("map picture not ready");
    } else {
      struct Leave {  // on every way out: the entry goes, then the waiters wake
        MapState& s;
        fs::path file;
        std::promise<void>& done;
        ~Leave() {
          {
            std::scoped_lock l(s.mu);
            // Erased before the waiters wake, so a request that comes after a failed build starts
            // a new one instead of joining the finished one.
            s.builders.erase(file);
          }
          done.set_value();
        }
      } leave{s, file, done};
      buildMapTile(file, z, x, y, c);
      bool sweep = false;
      {
        // This block must end before Leave's destructor runs, which takes the same non-recursive
        // mutex.
        std::scoped_lock l(s.mu);
        auto now = mapsNow();
        if (!s.lastSweep || now - *s.lastSweep > kMapSweepGap) {
          // Noted before the sweep starts, so another build finishing meanwhile does not start a
          // second one.
          s.lastSweep = now;
          sweep = true;
        }
      }
      // The folder is copied into the job, because the request's reference may be gone by the time
      // the thread runs.
      if (sweep) mapsSpawn([G] { worldMapSweep(G, kMapFolderLimit); });
    }
  }
  reply.add("state", "ready");
  reply.add("dds", rel);
}
}  // namespace
}  // namespace ov::tile

namespace ov::world {
// Any kind other than the two named is treated as a tile request and refused there if its z, x and
// y do not fit.
void handleWorldMap(const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                    const bridge::Request& req) {
  if (req.Kind == "worldAerial") return tile::handleWorldAerial(G, reply, settings, req);
  if (req.Kind == "worldMapInfo") return tile::mapInfo(reply, settings);
  tile::mapTile(G, reply, settings, req);
}
}  // namespace ov::world
