/*
 * Answers requests for a square aerial picture by stitching map tiles into a DDS file in the
 * background. handleWorldAerial checks the request, chooses a zoom and names the file; an existing
 * file is reported as ready, otherwise a job starts or waits for a slot and the reply says
 * building. Each job fetches its tiles through the raw cache, stitches, writes and sweeps old
 * files. Facts, running builds, recent failures and the waiting queue share one mutex, which is
 * not held during fetches or builds. The same facts and source pictures also feed the ground photo
 * hooks.
 */
#include "world/maps/aerial_pictures.h"
#include "world/tile/ground/photo_fetch.h"
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <fmt/format.h>
#include "base/error.h"
#include "base/files.h"
#include "base/image.h"
#include "base/json.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "world/maps/map_pictures.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {
using Clock = std::chrono::steady_clock;

// Holds everything by value, since a job outlives the request that made it and may sit in the
// queue first.
struct AerialJob {
  fs::path G, file;
  std::string name, key;
  int px = 0, z = 0;
  double cu = 0, cv = 0, hu = 0;
  std::vector<aerialTile> tiles;
  shell::Config c;
};
struct AerialFailure {
  Clock::time_point at;
  std::string error;
};
// The aerial lock: the facts cache, the names being built (running or waiting for a
// slot), the failure records and the builds waiting.
struct AerialState {
  std::mutex mu;
  std::optional<Clock::time_point> factsAt;
  AerialFacts facts;
  // A name stays here from the request until its build ends, queued time included, so repeated
  // requests don't start a second build.
  std::set<std::string> building;
  std::map<std::string, AerialFailure> failed;
  // Slots in use, not jobs known: waiting jobs are not counted.
  int running = 0;
  std::deque<AerialJob> waiting;
};
AerialState& aerialState() {
  static AerialState s;
  return s;
}

void aerialStart(AerialJob job);

// Runs one build, then records its end and starts the next waiting build in its slot.
void aerialRun(AerialJob job) {
  std::string err;
  try {
    aerialBuild(job.G, job.key, job.file, job.px, job.z, job.cu, job.cv, job.hu, job.tiles, job.c);
  } catch (const std::exception& e) {
    err = e.what();
    // An empty err means success below, so an exception without a message needs some text.
    if (err.empty()) err = "map picture failed";
  }
  auto& s = aerialState();
  std::optional<AerialJob> next;
  {
    std::scoped_lock l(s.mu);
    s.building.erase(job.name);
    if (err.empty())
      s.failed.erase(job.name);
    else
      s.failed[job.name] = {mapsNow(), err};
    // A waiting job takes over the slot, so running stays the same; it drops only when nobody
    // waits. The next job is started after the lock is released.
    if (!s.waiting.empty()) {
      next = std::move(s.waiting.front());
      s.waiting.pop_front();
    } else {
      s.running--;
    }
  }
  if (next) aerialStart(std::move(*next));
}

void aerialStart(AerialJob job) {
  // mapsSpawn must not run the job on the calling thread: handleWorldAerial calls this while
  // holding the mutex that aerialRun locks at its end.
  mapsSpawn([job = std::move(job)]() mutable { aerialRun(std::move(job)); });
}

bool aerialRegular(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a picture does not count as one.
  return fs::is_regular_file(fs::symlink_status(p, ec));
}
}  // namespace

fs::path aerialRoot(const fs::path& gameFolder) { return shell::vornFolder(gameFolder) / "world" / "aerial"; }

AerialFacts aerialInfoGround(const shell::Config& c) {
  auto& s = aerialState();
  {
    std::scoped_lock l(s.mu);
    if (s.factsAt && mapsNow() - *s.factsAt < kAerialFactsFor) return s.facts;
  }
  json j;
  // Asked without the lock, so a slow Hub doesn't block other requests. Two callers who both find
  // the facts stale may both ask, and the later answer stays.
  hub::hubDo(c, "GET", "/api/world/mapinfo", hub::NoBody{}, &j);
  AerialFacts f;
  readJSON(j, "on", f.on);
  readJSON(j, "attribution", f.attribution);
  readJSON(j, "ground", f.ground);
  std::scoped_lock l(s.mu);
  // The age counts from the arrival of the answer. If hubDo throws, this is not reached and the
  // old entry stays as it was.
  s.factsAt = mapsNow();
  s.facts = f;
  return f;
}

AerialFacts aerialInfo(const shell::Config& c) { return aerialInfoGround(c); }

std::string aerialKey(std::string_view attribution) { return wta3Key(std::string(attribution)); }

std::optional<ddsImage> aerialPicture(const fs::path& G, const std::string& key, int64_t z, int64_t x, int64_t y,
                                      const shell::Config& c) {
  fs::path raw = worldMapRoot(G) / "raw" / key / std::to_string(z) / fmt::format("{}_{}.pic", x, y);
  std::string bytes;
  auto cached = readRegularFile(raw, kMapPictureBody);
  if (cached.outcome == ReadOutcome::ok) {
    touchNow(raw);
    bytes = std::move(cached.data);
  } else {
    try {
      bytes = worldMapFetch(z, x, y, c);
    } catch (const std::exception& e) {
      // The only sign of a missing picture is this piece of the error text, so it has to match the
      // wording worldMapFetch uses.
      if (std::string_view(e.what()).find("said 404") != std::string_view::npos) return std::nullopt;
      throw;
    }
    auto info = pictureInfo(bytes);
    // Checked before storing, so an answer that is no picture never enters the raw cache.
    if (info.format == PictureFormat::None || info.width <= 0 || info.height <= 0) return std::nullopt;
    // A raw copy that cannot be stored only costs a fetch next time.
    std::error_code ec;
    fs::create_directories(raw.parent_path(), ec);
    try {
      writeFileAtomic(raw, bytes);
    } catch (const std::exception&) {
    }
  }
  Picture pic;
  try {
    pic = decodePicture(bytes);
  } catch (const std::exception&) {
    std::error_code ec;
    // The header looked right but the pixels don't decode. Removing the raw copy makes the next
    // call fetch it again instead of failing on the same bytes.
    fs::remove(raw, ec);
    return std::nullopt;
  }
  return wmScale256(pic);
}

int aerialZoom(int highest, double u) {
  if (!(u > 0)) return highest;
  // A source pixel at zoom z covers 2^(19-z) units. For u = 14 this is ceil(19 - 3.81 - 0.3) = 15,
  // whose 16-unit pixel is 1.14 output pixels wide; the 0.3 allows up to about 1.23 before going
  // one zoom finer.
  double z = std::ceil(19 - std::log2(u) - 0.3);
  if (z > highest) return highest;
  // Written as a negation so that NaN also ends here instead of reaching the cast.
  if (!(z >= 0)) return 0;
  return int(z);
}

namespace {
struct TileSpan {
  int64_t row0, row1, col0, col1;
};
// Inclusive tile bounds of the square. Rows are cut at the top and bottom of the world; columns
// are left unwrapped and may be negative or beyond n - 1. At zoom 16 a tile is 2048 units wide, so
// cu = 1000 and hu = 2000 give columns -1 to 1.
TileSpan aerialSpan(int z, double cu, double cv, double hu) {
  int64_t n = int64_t(1) << z;
  double f = kWorldUnits / double(n);
  return {std::max<int64_t>(w3FloorI((cv - hu) / f), 0), std::min<int64_t>(w3FloorI((cv + hu) / f), n - 1),
          w3FloorI((cu - hu) / f), w3FloorI((cu + hu) / f)};
}
}  // namespace

uint64_t aerialTileCount(int z, double cu, double cv, double hu) {
  auto s = aerialSpan(z, cu, cv, hu);
  // A square wholly above or below the world has its rows cut to an inverted range, which counts
  // as no tiles.
  if (s.row1 < s.row0 || s.col1 < s.col0) return 0;
  return uint64_t(s.row1 - s.row0 + 1) * uint64_t(s.col1 - s.col0 + 1);
}

std::vector<aerialTile> aerialTiles(int z, double cu, double cv, double hu) {
  auto s = aerialSpan(z, cu, cv, hu);
  int64_t n = int64_t(1) << z;
  std::vector<aerialTile> out;
  if (aerialTileCount(z, cu, cv, hu) > (uint64_t(1) << 20)) return out;  // far beyond any picture's use
  // The remainder is taken twice because % keeps the sign: column -1 at zoom 16 becomes 65535. A
  // span wider than the world lists the same tile more than once.
  for (int64_t r = s.row0; r <= s.row1; r++)
    for (int64_t k = s.col0; k <= s.col1; k++) out.push_back({z, ((k % n) + n) % n, r});
  return out;
}

ddsImage aerialStitch(int px, int z, const AerialLookup& lookup, double cu, double cv, double hu) {
  ddsImage out(px, px);
  if (px <= 0) return out;
  // s is the units per source pixel and g the units per output pixel. W is the width of the whole
  // world in source pixels at this zoom.
  double s = std::ldexp(1.0, 19 - z), g = 2 * hu / px;
  int64_t W = int64_t(256) << z;
  // Per output column (and row): the two neighbouring source pixels as the index of
  // their tile among the tiles met and the pixel inside it, and the blend weight.
  struct Axis {
    std::vector<int64_t> tiles;             // tile column (row) numbers met, in first-met order
    std::vector<uint32_t> t0, t1, q0, q1;  // tile index and pixel within it, both neighbours
    std::vector<double> f;
  };
  auto axis = [&](double lo, bool wrap) {
    Axis a;
    std::map<int64_t, uint32_t> index;
    auto put = [&](int64_t p, std::vector<uint32_t>& t, std::vector<uint32_t>& q) {
      // Columns wrap around the world, rows repeat the edge pixel. Either way p ends up within 0
      // to W - 1, so the division and remainder by 256 below are valid.
      p = wrap ? ((p % W) + W) % W : std::clamp<int64_t>(p, 0, W - 1);
      auto [it, fresh] = index.emplace(p / 256, uint32_t(a.tiles.size()));
      if (fresh) a.tiles.push_back(p / 256);
      t.push_back(it->second);
      q.push_back(uint32_t(p % 256));
    };
    for (int i = 0; i < px; i++) {
      // Works from pixel centres, hence both halves. With lo = 0 and g = s, output pixel 0 gives
      // sp = 0, an exact copy. With g = 2s it gives 0.5, the mean of source pixels 0 and 1.
      double sp = (lo + (i + 0.5) * g) / s - 0.5;
      int64_t p0 = w3FloorI(sp);
      a.f.push_back(sp - double(p0));
      put(p0, a.t0, a.q0);
      put(p0 + 1, a.t1, a.q1);
    }
    return a;
  };
  Axis ax = axis(cu - hu, true), ay = axis(cv - hu, false);
  // One lookup per tile; a tile without a 256 × 256 picture shows the "no picture" colour.
  std::vector<const ddsImage*> grid(ax.tiles.size() * ay.tiles.size());
  for (size_t r = 0; r < ay.tiles.size(); r++)
    for (size_t k = 0; k < ax.tiles.size(); k++) {
      const ddsImage* p = lookup({z, ax.tiles[k], ay.tiles[r]});
      if (p && (p->W != 256 || p->H != 256 || p->Pix.size() < 256 * 256 * 4)) p = nullptr;
      // Row-major by first-met index, not by tile number; pixel() below must index it the same
      // way.
      grid[r * ax.tiles.size() + k] = p;
    }
  static const uint8_t kNone[4] = {13, 20, 33, 255};
  auto pixel = [&](uint32_t tc, uint32_t qx, uint32_t tr, uint32_t qy) -> const uint8_t* {
    const ddsImage* t = grid[size_t(tr) * ax.tiles.size() + tc];
    return t ? t->Pix.data() + (size_t(qy) * 256 + qx) * 4 : kNone;
  };
  // Rows are disjoint, so workers give the same bytes as one thread.
  m3Par(0, px, [&](int64_t row) {
    int i = int(row);
    size_t I = size_t(i);
    double fy = ay.f[I];
    for (int j = 0; j < px; j++) {
      size_t J = size_t(j);
      double fx = ax.f[J];
      const uint8_t* p00 = pixel(ax.t0[J], ax.q0[J], ay.t0[I], ay.q0[I]);
      const uint8_t* p10 = pixel(ax.t1[J], ax.q1[J], ay.t0[I], ay.q0[I]);
      const uint8_t* p01 = pixel(ax.t0[J], ax.q0[J], ay.t1[I], ay.q1[I]);
      const uint8_t* p11 = pixel(ax.t1[J], ax.q1[J], ay.t1[I], ay.q1[I]);
      uint8_t* o = out.at(j, i);
      for (int k = 0; k < 3; k++) {
        // Blends along x within both source rows, then along y between them. The four neighbours
        // may lie in up to four different tiles, so no seam shows where tiles meet.
        double v = (1 - fy) * ((1 - fx) * p00[k] + fx * p10[k]) + fy * ((1 - fx) * p01[k] + fx * p11[k]);
        // Adding 0.5 before the floor rounds to the nearest value.
        o[k] = uint8_t(std::clamp<int64_t>(w3FloorI(v + 0.5), 0, 255));
      }
      o[3] = 255;
    }
  });
  return out;
}

void aerialBuild(const fs::path& G, const std::string& key, const fs::path& file, int px, int z, double cu, double cv,
                 double hu, const std::vector<aerialTile>& tiles, const shell::Config& c) {
  std::mutex mu;  // the build lock: the table, the first error and the next tile
  std::map<aerialTile, std::optional<ddsImage>> table;
  std::optional<std::string> firstError;
  size_t next = 0;
  // Each worker takes the next tile under the lock but fetches without it, so the fetches overlap.
  // After an error, fetches already under way still finish and are recorded.
  auto worker = [&] {
    for (;;) {
      aerialTile t;
      {
        std::scoped_lock l(mu);
        // Tiles go out in list order; after the first error no more go out.
        if (firstError || next >= tiles.size()) return;
        t = tiles[next++];
      }
      std::optional<ddsImage> pic;
      std::optional<std::string> err;
      try {
        pic = aerialPicture(G, key, t.z, t.x, t.y, c);
      } catch (const std::exception& e) {
        err = e.what();
      }
      std::scoped_lock l(mu);
      if (err && !firstError) firstError = err;
      table[t] = std::move(pic);
    }
  };
  std::vector<std::thread> ws;
  for (int i = 0; i < kAerialWorkers; i++) ws.emplace_back(worker);
  // All workers must have ended before firstError and table are read without the lock below.
  for (auto& w : ws) w.join();
  if (firstError) throw Error("map pictures busy: " + *firstError);
  ddsImage pic = aerialStitch(
      px, z,
      [&](const aerialTile& t) -> const ddsImage* {
        auto it = table.find(t);
        // The pointer leads into table, which no longer changes, so it stays valid for the whole
        // stitch.
        return it != table.end() && it->second ? &*it->second : nullptr;
      },
      cu, cv, hu);
  fs::create_directories(file.parent_path());
  writeDDS(file, pic);
  // Runs after the write, so the new picture takes part in the count as one of the newest.
  aerialSweep(G, kAerialKeep);
}

// Sorts by time, newest first, and removes what lies past keep: with 6 files and keep 4 the two
// oldest go. Since a ready picture is touched whenever it is asked for, the time reflects last use
// rather than creation. Links and other file types are left alone.
void aerialSweep(const fs::path& G, int keep) {
  struct Noted {
    fs::file_time_type when;
    fs::path path;
  };
  std::vector<Noted> files;
  std::error_code ec;
  fs::directory_iterator it(aerialRoot(G), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (e2 || !fs::is_regular_file(st) || it->path().extension() != ".dds") continue;
    auto when = it->last_write_time(e2);
    if (!e2) files.push_back({when, it->path()});
  }
  std::sort(files.begin(), files.end(), [](const Noted& a, const Noted& b) {
    return a.when != b.when ? a.when > b.when : a.path < b.path;
  });
  for (size_t i = size_t(std::max(keep, 0)); i < files.size(); i++) {
    std::error_code e3;
    fs::remove(files[i].path, e3);  // a file that will not go is left for the next build
  }
}

// Accepts a centre row inside the world, a half-width from 100 to 4194304 units, and a power of
// two from 256 to 4096 for px. The bit test finds powers of two: 1024 & 1023 is 0, 1000 & 999 is
// not. The column centre has no range check, since columns wrap.
void handleWorldAerial(const fs::path& G, bridge::Response& reply, const shell::Config& c,
                       const bridge::Request& req) {
  double cu = 0, cv = 0, hu = 0;
  int64_t px = 0;
  // parseDouble takes finite numbers only, so NaN and ±infinity are refused.
  if (!parseDouble(req.get("cu"), cu) || !parseDouble(req.get("cv"), cv) || !parseDouble(req.get("hu"), hu) ||
      !parseInt(req.get("px"), px) || cv < 0 || cv > kWorldUnits || hu < 100 || hu > 4194304 || px < 256 ||
      px > 4096 || (px & (px - 1)) != 0)
    throw Error("bad map picture request");
  AerialFacts facts = aerialInfo(c);
  if (!facts.on) throw Error("no world map yet");
  // Starts at the zoom that suits the resolution and goes coarser until the tiles fit the limit.
  // With px = 4096 and hu = 24576 a pixel covers 12 units, which gives zoom 16; away from the top
  // and bottom edges that needs 25 × 25 = 625 tiles, so zoom 15 with 13 × 13 = 169 is used.
  int z = aerialZoom(kAerialMaxZoom, 2 * hu / double(px));
  while (z > 0 && aerialTileCount(z, cu, cv, hu) > kAerialMaxTiles) z--;
  std::string key = aerialKey(facts.attribution);
  // Positions are rounded to whole units, so requests that differ by less can share a file. The
  // key ties the name to the attribution: when that changes, new pictures are built.
  std::string name = fmt::format("{}_{}_{}_{}_{}_{}", key, w3RoundI(cu), w3RoundI(cv), w3RoundI(hu), px, z);
  fs::path file = aerialRoot(G) / (name + ".dds");
  if (aerialRegular(file)) {
    // Marks the picture as recently used, so aerialSweep removes others first.
    touchNow(file);
    reply.add("state", "ready");
    reply.add("dds", "world/aerial/" + name + ".dds");
    reply.add("zoom", int64_t(z));
    reply.add("attribution", clip(facts.attribution, 200));
    return;
  }
  auto& s = aerialState();
  std::scoped_lock l(s.mu);  // held to the end of the reply; it never waits for a build
  auto tiles = aerialTiles(z, cu, cv, hu);
  if (!s.building.count(name)) {
    // A recent failure is repeated to the caller instead of starting another build; once the
    // period is over, the next request tries again.
    if (auto f = s.failed.find(name); f != s.failed.end() && mapsNow() - f->second.at < kAerialFailFor)
      throw Error(f->second.error);
    s.building.insert(name);
    AerialJob job{G, file, name, key, int(px), z, cu, cv, hu, tiles, c};
    if (s.running < kAerialBuildsAtOnce) {
      // The slot is taken here under the lock, not when the job begins to run, so requests
      // arriving close together can't exceed the limit.
      s.running++;
      aerialStart(std::move(job));
    } else {
      s.waiting.push_back(std::move(job));
    }
  }
  reply.add("state", "building");
  reply.add("tiles", int64_t(tiles.size()));
}

void aerialReset() {
  auto& s = aerialState();
  std::scoped_lock l(s.mu);
  s.factsAt.reset();
  s.failed.clear();
  s.building.clear();
  s.waiting.clear();
  // A build still under way would later lower this below zero and so open an extra slot, which is
  // why none may be running.
  s.running = 0;
}
// The hooks pass failures as text in the last field instead of throwing. For a picture, none with
// an empty text means that there is no picture, and none with a text means that the fetch failed.
void installGroundPhotoSource() {
  auto& hooks = wta3Hooks();
  hooks.info = [](const shell::Config& c) {
    try {
      const AerialFacts f = aerialInfoGround(c);
      return aerialFacts{f.on, f.attribution, f.ground, ""};
    } catch (const std::exception& e) {
      return aerialFacts{false, "", false, e.what()};
    }
  };
  hooks.picture = [](const fs::path& gameFolder, const std::string& key, int64_t z, int64_t x, int64_t y,
                     const shell::Config& c) {
    try {
      return aerialPic{aerialPicture(gameFolder, key, z, x, y, c), ""};
    } catch (const std::exception& e) {
      return aerialPic{std::nullopt, e.what()};
    }
  };
}

}  // namespace ov::tile
