// The street pass: the street model of a detail-3 tile and its stages in their fixed order.
#include <climits>
#include <cmath>
#include <algorithm>
#include <limits>
#include <set>

#include "base/error.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
// One table serves both the read-only list and the slots that w3StageRun hands out. Row order is
// run order, and the two null rows must be filled before wl3Streets runs, or it throws.
std::vector<w3Stage>& stageTable() {
  static std::vector<w3Stage> stages{
      {"junctions", &w3St::junctions},     {"junctionRules", &w3St::junctionRules},
      {"parking", &w3St::parking},         {"driveways", &w3St::driveways},
      {"sidewalks", &w3St::sidewalks},     {"hwyPrep", &w3St::hwyPrep},
      {"markings", &w3St::markings},       {"hwyPaint", &w3St::hwyPaint},
      {"furniture", &w3St::furniture},     {"streetFx", &w3St::streetFx},
      {"streetNames", &w3St::streetNames}, {"lifeXML", &w3St::lifeXML},
      {"parkedCars", &w3St::parkedCars},   {"roadLife", &w3St::roadLife},
      {"wildflowers", nullptr},            {"deco", nullptr},
  };
  return stages;
}
}  // namespace

const std::vector<w3Stage>& w3Stages() { return stageTable(); }

// Returns the slot itself, so assigning to the result installs a stage for later runs; an unknown
// name throws.
w3StageFn& w3StageRun(std::string_view name) {
  for (auto& s : stageTable())
    if (s.name == name) return s.run;
  throw Error("no street stage " + std::string(name));
}

void w3St::count(const std::string& name, int64_t k) {
  if (n) (*n)[name] += k;
}

// Rebuilds the road grid and the 25 m building cells from rds and bl. The cells hold raw pointers
// into bl, and bdense points at the cells of bgrid, so run it again after either list changes.
void w3St::index() {
  roadGrid.build(rds);
  bgrid.clear(), bdense.clear();
  // Floor, not truncation: a centre at x -0.1 belongs to cell -1, not 0.
  for (auto& b : bl) bgrid[{w3FloorI(b->c[0] / 25), w3FloorI(b->c[1] / 25)}].push_back(b.get());
  // Zero sizes mean there is no dense table, and both early returns leave it that way.
  bnx = bnz = 0;
  if (bgrid.empty()) return;
  // Keys sort by x first, so the first and last give the x range; z needs the scan.
  int64_t x0 = bgrid.begin()->first.first, x1 = bgrid.rbegin()->first.first;
  int64_t z0 = INT64_MAX, z1 = INT64_MIN;
  for (auto& [k, v] : bgrid) z0 = std::min(z0, k.second), z1 = std::max(z1, k.second);
  // Computed in double, as the integer product could overflow for buildings very far apart.
  double cells = (double(x1) - double(x0) + 1) * (double(z1) - double(z0) + 1);
  if (!(cells <= 1 << 20)) return;  // far-flung buildings: the map alone
  bx0 = x0, bz0 = z0, bnx = x1 - x0 + 1, bnz = z1 - z0 + 1;
  bdense.assign(size_t(bnx * bnz), nullptr);
  // Rows run along z. With cells (-1, 0) and (1, 1) the table is 3 by 2, and the second lands at 2
  // * 2 + 1 = 5. Cells without buildings stay null.
  for (auto& [k, v] : bgrid) bdense[size_t((k.first - x0) * bnz + (k.second - z0))] = &v;
}

// Points the state at another output. The getter holds o by reference, so o must outlive its use.
void w3St::reseat(wl2Out& o) {
  out = &o;
  n = &o.street3;
  get = [&o](const std::string& nm, const std::string& tex, const std::string& spec, bool st, bool sh, int64_t clip) {
    return o.wl2Get(nm, tex, spec, st, sh, clip);
  };
}

std::vector<std::unique_ptr<w3Bl>> w3Bldgs(const wtTileIn& t, double mpu) {
  static const std::set<std::string> shops{"retail", "commercial", "shop", "supermarket", "office"};
  static const std::set<std::string> houses{"house", "detached", "residential", "semidetached_house", "bungalow"};
  static const std::set<std::string> backs{"barn",     "shed",     "church",  "garage",    "hangar",
                                           "school",   "garages",  "parking", "stadium",   "hospital",
                                           "cathedral", "warehouse", "industrial", "farm_auxiliary"};
  std::vector<std::unique_ptr<w3Bl>> out;
  for (size_t j = 0; j < t.Bld.size(); ++j) {
    const auto& b = t.Bld[j];
    // Written as a negation so that a NaN height is skipped too.
    if (b.Pts.size() < 3 || !(b.Height > 0) || b.Height > 900) continue;
    auto r = std::make_unique<w3Bl>();
    r->poly.reserve(b.Pts.size());
    for (auto& p : b.Pts) r->poly.push_back({p[0] * mpu, p[1] * mpu});
    double a = 0;
    for (size_t k = 0; k < r->poly.size(); ++k) {
      const auto& p = r->poly[k];
      const auto& q = r->poly[(k + 1) % r->poly.size()];
      a += p[0] * q[1] - q[0] * p[1];
    }
    // A negative shoelace sum means the opposite winding; reversing gives the kept outlines one
    // orientation.
    if (a * 0.5 < 0) std::reverse(r->poly.begin(), r->poly.end());
    // The index in t.Bld, which differs from the position in the result once a building is
    // skipped.
    r->bi = int64_t(j);
    r->kind = b.Kind;
    r->levels = b.Levels;
    r->shop = shops.count(b.Kind) > 0;
    r->house = houses.count(b.Kind) > 0;
    // Apartments 12 m high get a front with 4 levels but not with 3; a 20 m garage gets none.
    if (!backs.count(b.Kind)) r->front = r->shop || (!r->house && (b.Height >= 13 || b.Levels >= 4));
    if (r->shop) r->front = true;
    double inf = std::numeric_limits<double>::infinity();
    r->lo = {inf, inf}, r->hi = {-inf, -inf};
    double sx = 0, sz = 0;
    for (auto& p : r->poly) {
      sx += p[0], sz += p[1];
      r->lo = {std::min(r->lo[0], p[0]), std::min(r->lo[1], p[1])};
      r->hi = {std::max(r->hi[0], p[0]), std::max(r->hi[1], p[1])};
    }
    // The mean of the corners, not the centroid of the area; index() files the building under it.
    r->c = {sx / double(r->poly.size()), sz / double(r->poly.size())};
    out.push_back(std::move(r));
  }
  return out;
}

void wl3Streets(const wtTileIn& t, wtGround& grid, const std::vector<wl2Line>& lines, const wl2GetFn& get, wl2Out& out,
                double mpu) {
  auto st = std::make_shared<w3St>();
  st->photo = wta3PhotoOf(t, mpu);
  // The state keeps plain pointers to the input, ground and output, and lives on in out.st3, so
  // these must stay valid while it is used.
  st->t = &t, st->mpu = mpu, st->g = &grid, st->get = get, st->out = &out;
  st->size = t.Units * mpu;
  st->drives = out.drives;
  out.street3.clear();
  st->n = &out.street3;

  int64_t points = 0;
  for (const auto& line : lines) {
    if (line.p.size() < 2) continue;
    // Counted before densifying, so a hostile line cannot make the work first.
    int64_t k = wl2DenseCount(line.p, 4);
    if (k > kWl2DenseMax) continue;  // no street road: wl2Dense gives nothing for it
    // Checked before w3NewRd does the work; the sum then grows by the real section count.
    if (points + k > kW3MaxStreetPoints) throw Error("tile too large");
    auto rd = w3NewRd(t, line, grid);
    if (!(rd->length >= 1)) continue;
    points += int64_t(rd->c.size());
    st->rds.push_back(std::move(rd));
  }
  st->bl = w3Bldgs(t, mpu);
  // Only now are both lists complete, which the grids need.
  st->index();

  for (auto& rp : st->rds) {
    w3Rd& r = *rp;
    int samples = 0, walks = 0;
    for (double s = 5; s < r.length; s += 20) {
      ++samples;
      if (r.hasWalk(*st, s)) ++walks;
    }
    // A 50 m road is sampled at 5, 25 and 45: two walks make it urban (4 >= 3), one does not (2 <
    // 3). A road of 5 m or less has no sample and depends on town alone.
    r.urban = r.town || (samples > 0 && 2 * walks >= samples);
  }

  for (const auto& stage : w3Stages()) {
    if (!stage.run) throw Error("tile build: the street pass's row " + std::string(stage.name) + " is not filled (wtInstallStages)");
    ((*st).*(stage.run))();
  }
  for (const auto& l : st->lights) out.xmlMore.push_back(l);
  out.trees3.insert(out.trees3.end(), st->trees3.begin(), st->trees3.end());
  // Set last, so a stage that throws does not publish a half-built state here.
  out.st3 = st;
}

}  // namespace ov::tile
