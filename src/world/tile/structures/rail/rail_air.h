// The rail and airfield stage's working records: road corridors, prepared tracks and
// their samples, and the output record the track, crossing and airfield passes share.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

using ra3P = std::array<double, 2>;  // (x, z) in tile metres
inline constexpr double kRa3Pi = 3.14159265358979323846;

// A road corridor: the centre line in tile metres with its heights (NaN where unknown).
struct ra3Road {
  std::vector<ra3P> p;
  std::vector<double> y;
  double hw = 0, lift = 0;
  bool oneWay = false, brid = false;
  double minX = 0, minZ = 0, maxX = 0, maxZ = 0;
};
using ra3Roads_t = std::vector<ra3Road>;

struct ra3RoadHit {
  const ra3Road* road = nullptr;
  double top = 0, depth = 0;
};

struct ra3Sample {
  ra3P p{};
  double s = 0, top = 0, bal = 0, deck = 0;
  bool road = false, bare = false;
  double inRdY = 0;
};
using ra3Run = std::vector<ra3Sample>;

struct ra3Track {
  const wl3RailIn* in = nullptr;
  std::vector<ra3Run> runs;
  double g = 0, bt = 0;
  bool st = false;
};

struct ra3Sec {
  ra3P p{}, d{}, n{}, cut{};
  double k = 0;
  // The point at side offset w: square to the track, or along the border at a cut end.
  ra3P at(double w) const {
    if (k > 0) return {p[0] + cut[0] * (w / k), p[1] + cut[1] * (w / k)};
    return {p[0] + n[0] * w, p[1] + n[1] * w};
  }
};

// Records with a point more than this far from the tile, or a height beyond it, are skipped.
inline constexpr double kRa3FarAway = 1e6, kRa3MaxHeight = 1e5;
// A line whose sampling would pass this many samples is skipped.
inline constexpr int64_t kRa3MaxSamples = 100000;

ra3Roads_t ra3Roads(const wtTileIn& t, double mpu);
ra3RoadHit ra3RoadAt(const ra3Roads_t& roads, const wtGround& g, double margin, double x, double z);
// A grid over the corridors' segment boxes: the same answers as ra3RoadAt (ties to the earlier
// road), visiting only the roads whose box lies near the point.
struct ra3RoadIndex {
  double cell = 10, reach = 4.5;  // reach: the margin the cells already allow for
  int64_t nx = 0, nz = 0;
  std::vector<std::vector<uint32_t>> cells;
  ra3RoadIndex() = default;
  ra3RoadIndex(const ra3Roads_t& roads, double size);
  ra3RoadHit at(const ra3Roads_t& roads, const wtGround& g, double margin, double x, double z) const;
};
// Whether the stages look corridors up through the grid (on unless a test or a
// benchmark turns it off to compare with the plain walk over every road).
bool ra3RoadIndexOn();
void ra3SetRoadIndex(bool on);
bool ra3NearTrack(const std::vector<ra3Track>& tracks, double margin, double x, double z);
double ra3Smooth(double x);
// Whether a scaled point lies within reach of the tile (size) for the bounded-work rule.
bool ra3Usable(double x, double z, double size);

std::vector<ra3Track> ra3Tracks(const wtTileIn& t, double mpu, const wtGround& g, const ra3Roads_t& roads,
                                const ra3RoadIndex* index = nullptr);
std::vector<ra3Run> ra3Clip(const std::vector<ra3Sample>& samples, double edge);
ra3P ra3Dir(const ra3Run& run, size_t i);
ra3Sec ra3SecAt(const ra3Run& run, size_t i, double edge);

struct ra3Out {
  const wtTileIn* in = nullptr;
  const wtGround* ground = nullptr;
  NewMeshFn newMesh;
  double size = 0;
  ra3Roads_t roads;
  std::shared_ptr<const ra3RoadIndex> roadIndex;  // none: every road is visited in order
  std::map<std::string, wl2Node> nodes;
  std::vector<std::string> order;
  std::vector<std::string> lines;

  wsMesh& mesh(const std::string& name, const std::string& tex, const std::string& spec, bool isStatic, bool shadows,
               int64_t clip, const std::string& glow);
  bool clear(double margin, double x, double z) const;
  ra3RoadHit roadAt(double margin, double x, double z) const {
    return roadIndex ? roadIndex->at(roads, *ground, margin, x, z) : ra3RoadAt(roads, *ground, margin, x, z);
  }
  bool anyIn(const std::vector<ra3P>& pts) const;
  bool onBuilding(double k, double x, double z) const;

  void track(const ra3Track& tr);
  void crossings(const std::vector<ra3Track>& tracks);
  void airfield();
};

// A runway: centre line in tile metres, heights above HMin, stations from the first point.
struct ra3Rwy {
  const wl3AeroIn* in = nullptr;
  std::vector<ra3P> p;
  std::vector<double> y, s;
  double hw = 0;
  struct Hit {
    double y = 0, d = 0, s = 0;
  };
  struct Along {
    double y = 0;
    ra3P p{}, dir{};
  };
  Hit at(double x, double z) const;
  Along along(double s) const;
  double length() const { return s.back(); }
};
std::vector<ra3Rwy> ra3Runways(const wtTileIn& t, double mpu);
// Designators of the start end and the far end for a runway drawn along (dx, dz).
std::pair<std::string, std::string> ra3Designators(const std::string& ref, double dx, double dz);

// The three sheets, painted once per process: atlas 512 × 512, bed 128 × 256, lights 128 × 128.
struct ra3Sheets {
  ddsImage atlas, bed, lit;
};
const ra3Sheets& ra3Textures();

}  // namespace ov::tile
