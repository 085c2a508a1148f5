// What the buildings framework asks of the detail-3 building generator, the game
// models, shops, city plans and the tile's extras.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "world/tile/buildings/building_input.h"
#include "world/tile/gen2_core.h"
namespace ov::tile {
struct w3St;

int64_t wl3PlanTier(const wtTileIn& t, double mpu);  // 0..4
// The geometry cost of the tile's buildings at one tier, in the plan's units.
double wl3Estimate(const wtTileIn& t, int64_t tier, double mpu);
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

// The detail-3 acorn street lamp standing on the ground height y at (x, z); it records
// its own lamp.
void acorn3r(w3St& st, double x, double y, double z);

// Game models standing in for a building.
struct gbModel {
  std::string id, path;
};
struct gbFit {
  gbModel model;
  double x = 0, z = 0, yaw = 0, scale = 1;
};
struct gbRequest {
  std::string kind;
  int64_t levels = 1;
  std::string shopK, shopN;
  bool shop = false;
  int64_t tier = 0;
  std::vector<std::string> avoid;
};
std::optional<gbFit> gbPick(const std::vector<wl2P>& poly, int64_t doorWall, int64_t seed, const gbRequest& req);
// Ids of the models already placed within 32 m of the footprint's centroid.
std::vector<std::string> gbAvoid(const wl2Out& out, const std::vector<wl2P>& poly);
// The tile.xml line of a placed model.
std::string gbLine(const gbModel& m, double x, double z, double yaw, double scale, double y);
// The getter for the shell of a building a game model stands in for.
wl2GetFn gbGet(const wl2GetFn& get);

// The tile's extras record (none below detail 3), its dense flag and rooftop lines.
wu3Tile* wu3TileOf(const wtTileIn& t, wl2Out& out);
void wu3MarkDense(wu3Tile& ex, bool dense);
std::vector<std::string> wu3TakeProps(wu3Tile& ex);

}  // namespace ov::tile
