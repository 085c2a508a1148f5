// What the buildings framework asks of the detail-3 building generator, the game
// models, shops, city plans and the tile's extras.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "world/tile/buildings/building_input.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/tier_plan.h"
namespace ov::tile {
struct w3St;

int64_t wu3HomeBI(const wtTileIn& t, double mpu);    // −1 for none
void wl3Building(const wl2GetFn& get, wtGround& grid, wl3In& in);
// Party-wall covers per building (then per part), and the two front-cover lists.
std::vector<std::vector<double>> wl3CityPlan(const wtTileIn& t, wtGround& grid, double mpu);
struct wl3Fronts {
  std::vector<std::vector<double>> far, near;  // per building, one height per wall
};
wl3Fronts wl3FrontCover(const wtTileIn& t, wtGround& grid, double mpu);
void wl3Pieces(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out,
               const std::vector<std::vector<wl2P>>& streets, const std::vector<double>& streetHW, int64_t tier,
               double mpu, const std::vector<std::vector<double>>& covers);

// Game models standing in for a building.
// One ready-made model: its footprint box and scale range in its own frame (y up).
struct gbModel {
  std::string id, path;
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  std::string front;  // "+x", "-x", "+z" or "-z": where its entrance faces
  double levels = 1;
  std::string kind;
  double minS = 1, maxS = 1;
};
// A placed model: origin (x, z) in tile metres, rotation ry about the vertical, scale s.
struct gbFit {
  gbModel m;
  double x = 0, z = 0, ry = 0, s = 1;
};
struct gbRequest {
  std::string kind;
  int64_t levels = 0;  // 0: storeys unknown
  std::string shopK, shopN;
  bool shop = false;
  int64_t tier = 0;
  std::vector<std::string> avoid;
};
std::optional<gbFit> gbPick(const std::vector<wl2P>& poly, int64_t doorWall, int64_t seed, const gbRequest& req);
// Ids of the models already placed within 32 m of the footprint's centroid.
std::vector<std::string> gbAvoid(const wl2Out& out, const std::vector<wl2P>& poly);
// The tile.xml line of a placed model.
std::string gbLine(const gbModel& m, double x, double z, double ry, double s, double y);
// The getter for the shell of a building a game model stands in for.
wl2GetFn gbGet(const wl2GetFn& get);

// (the tile's extras record, its dense flag and rooftop lines: kit/night.h)

}  // namespace ov::tile
