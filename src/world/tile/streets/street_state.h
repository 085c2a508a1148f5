// The street model of one detail-3 tile: its roads, buildings, junctions, sidewalk
// runs and corner pads, and the state every stage of the street pass works on. The
// state stays reachable from the tile output (st3) for the later stages of the build.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/stage_types.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/streets/lanes.h"
namespace ov::tile {
struct w3Blades;

struct w3St;
struct w3Run;
struct w3Corner;
struct hw3Plan;   // motorway plan, owned by the markings stages
struct w3SigArm;  // signal mast arm, owned by the street furniture
struct w3Places;  // the tile's historic and park outlines, owned by the street furniture
struct wu3Quad;
struct w3Occ;   // the parking pass's occupancy grid
struct w3Site;  // one rectangular parking site
struct w3Stall; // one kerbside stall
struct rl3Plan; // the road-life plan of the tile
struct rl3In;   // the road-life block of the tile input
struct rl3ST;   // one road site of that block

using w3Span = std::array<double, 2>;  // lower station, upper station

// A road's surface or edge at a station: height, plan point and (for edges) the unit
// direction away from the road.
struct w3EdgeAt {
  double y = 0;
  wl2P p{};
  wl2P o{};
};
struct w3SurfAt {
  double y = 0;
  wl2P p{};
};
struct w3ProjAt {
  double s = 0, dist = 0, side = 0;
};

// The nearest point of one segment of a polyline to p: its fraction along the segment,
// the point and its distance.
struct w3SegAt {
  double f = 0, h = 0;
  wl2P q{};
};
// Measures segment i → i + 1 of line from p, unless its nearest point plainly lies
// farther than bound (false): the squared distance is compared first, with a margin far
// above its rounding, so a segment passed over is never as near as bound. Every
// nearest-point search over street lines measures segments here, so they all agree.
inline bool w3SegNear(const std::vector<wl2P>& line, size_t i, wl2P p, double bound, w3SegAt& m) {
  const wl2P& a = line[i];
  const double dx = line[i + 1][0] - a[0], dz = line[i + 1][1] - a[1];
  const double dd = dx * dx + dz * dz;
  m.f = dd > 0 ? std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / dd, 0.0, 1.0) : 0;
  m.q = {a[0] + m.f * dx, a[1] + m.f * dz};
  const double ux = m.q[0] - p[0], uz = m.q[1] - p[1];
  if (ux * ux + uz * uz > bound * bound * (1 + 1e-9) + std::numeric_limits<double>::min()) return false;
  m.h = std::hypot(ux, uz);
  return true;
}

// One street road: the core's road line densified to 4 m with its edges and heights.
struct w3Rd {
  wl2Line l;  // its own copy: the core's line list dies before the state does
  int64_t i = 0;
  std::string kind;
  double w = 0, hw = 0;
  int64_t lanes = 0;
  bool oneWay = false;
  double speed = 0;
  bool town = false, urban = false, paint = false;
  int rank = 0;
  std::vector<double> s;
  std::vector<wl2P> c, L, R;
  std::vector<double> yl, yr, yc;
  double length = 0;
  std::vector<w3Span> lineEx;
  std::array<std::vector<w3Span>, 2> edgeEx;
  std::array<bool, 2> endOn{false, false};
  std::vector<double> edgeS;  // stations of the sections on the tile's edges (w3EdgeCrossings), ascending
  std::array<std::vector<w3Span>, 2> cuts;
  std::array<std::vector<std::unique_ptr<w3Run>>, 2> runs;
  std::map<int64_t, bool> walkCache;
  std::shared_ptr<w3Lanes> lp;
  std::array<wl2P, 2> endOut{};
  std::array<double, 2> cJ{0, 0};
  std::array<bool, 2> cJok{false, false};

  std::pair<int64_t, double> seg(double st) const;
  wl2P mid(double st) const;
  wl2P dir(double st) const;
  w3EdgeAt edge(double st, double side) const;
  w3SurfAt surf(double st, double off) const;
  // The nearest point of the line to p (the first segment's of equally near ones): station,
  // distance and side (+1 when p lies to the right). Only a point nearer than limit
  // counts; with none, dist is infinite.
  w3ProjAt project(wl2P p, double limit = std::numeric_limits<double>::infinity()) const;
  // What project() answers when segment i, measured as m, holds the nearest point.
  w3ProjAt projectAt(size_t i, const w3SegAt& m, wl2P p) const;
  std::pair<double, double> pastEnd(double st, wl2P p) const;  // along, across
  bool hasWalk(w3St& st, double at);
};

// One street building: footprint in metres, counter-clockwise.
struct w3Bl {
  int64_t bi = 0;
  std::vector<wl2P> poly;
  std::string kind;
  bool shop = false, house = false, front = false;
  int64_t levels = 0;
  wl2P c{}, lo{}, hi{};
};

struct w3Arm {
  w3Rd* rd = nullptr;
  double sJ = 0, dir = 0;
  wl2P d{};
  double ang = 0, back = 0, clr = 0;
  bool approach = false, stop = false, signal = false, green = false;
  int cross = 0;
  double cwAt = 0, barAt = 0, avail = 0;
};
struct w3JEnt {
  w3Rd* rd = nullptr;
  double s = 0;
};
struct w3Jn {
  wl2P p{};
  double y = 0;
  std::vector<w3JEnt> ents;
  std::vector<std::unique_ptr<w3Arm>> arms;  // by angle
  bool signal = false, urban = false;
  w3Rd* major = nullptr;
};

// One sidewalk sample: the walk's cross-section at a station.
struct w3Smp {
  double s = 0;
  wl2P e{}, n{};
  double ye = 0, mono = 0, W = 0, drop = 0, ramp = 0;
  bool dt = false, special = false;
  double cT = 0, oi = 0, wi = 0, wo = 0, g15 = 0, gi = 0, gOut = 0;
};
struct w3Run {
  w3Rd* rd = nullptr;
  double side = 0, a = 0, b = 0;
  int endA = 0, endB = 0;  // 0 plain, 1 corner, 2 ramp
  std::vector<w3Smp> smp;
  w3Corner* cA = nullptr;
  w3Corner* cB = nullptr;
};
// A stretch of one road side where no run may lie.
struct w3Ex {
  double lo = 0, hi = 0;
  int kind = 0;
  w3Corner* c = nullptr;
};
struct w3Corner {
  w3Jn* jn = nullptr;
  w3Arm* A = nullptr;
  w3Arm* B = nullptr;
  double sideA = 0, sideB = 0, endA = 0, endB = 0;
  wl2P C{};
  w3Run* ra = nullptr;
  w3Run* rb = nullptr;
  double oA = 0, oB = 0;
  std::vector<wl2P> fill;
  // The fill's box (x0, z0, x1, z1): every plane when a corner is not finite.
  std::array<double, 4> fillBox{-INFINITY, -INFINITY, INFINITY, INFINITY};
};

// Parking records the parking stages leave in the state.
struct w3Aisle {
  std::array<wl2P, 4> q{};
  std::vector<wl2P> lot;
};
struct wd3Isle {
  std::array<wl2P, 4> q{};
  double y = 0;
};

struct w3WalkKind {
  bool front = false;
  double mono = 0, width = 0;
};
struct w3RoadHit {
  w3Rd* rd = nullptr;
  double s = 0, side = 0;
};

// Roads filed by their line boxes (grown by the half width) in square cells, so the
// scans that ask "every road in order" look only at the roads near a point and still
// see them in road order. Beside them the roads' segments are filed the same way, so
// that a query near a long road measures only the stretch of it near the point.
class w3RoadGrid {
 public:
  void build(const std::vector<std::unique_ptr<w3Rd>>& rds);
  // Indices of every road whose grown box may come within r of p, ascending.
  std::vector<size_t> near(wl2P p, double r) const;

  // Segment seg → seg + 1 of road `road`.
  struct Seg {
    uint32_t road, seg;
  };
  // Each segment is filed in the cells its box reaches when grown by its road's half
  // width and kSegSlack, which is far above the rounding of a nearest point; a road
  // with a point that is not finite or lies beyond kSegFar is filed nowhere (a segment
  // wide road). A point beyond kSegFar, or not finite, has no cell (false).
  static constexpr double kSegSlack = 1e-3, kSegFar = 1e9;
  bool segCell(wl2P p, int64_t& ix, int64_t& iz) const;
  // The cells (clamped to the grid) of the square within r of p: x0, z0, x1, z1.
  std::array<int64_t, 4> segCells(wl2P p, double r) const;
  // The segments filed in a cell, by road and then segment.
  std::span<const Seg> segs(int64_t ix, int64_t iz) const;
  // The segments filed in the cells of the square within r of p, by road and then
  // segment, each once: the one cell's list, or the cells' lists gathered in scratch.
  // Needs a point with a cell (segCell).
  std::span<const Seg> segsNear(wl2P p, double r, std::vector<Seg>& scratch) const;
  // The segment wide roads, ascending.
  const std::vector<uint32_t>& segWide() const { return segWide_; }

 private:
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells_;
  std::vector<size_t> wide_;  // roads over too many cells: always candidates
  size_t count_ = 0;
  double sx0_ = 0, sz0_ = 0, sCell_ = 1;
  int64_t snx_ = 0, snz_ = 0;
  std::vector<uint32_t> sStart_, segWide_;
  std::vector<Seg> sIds_;
};

// What R.project(p, limit) answers when every segment of R nearer than limit is among
// segs (R's, ascending).
w3ProjAt w3ProjectIn(const w3Rd& R, std::span<const w3RoadGrid::Seg> segs, wl2P p, double limit);

// The roads of segs (by road, as segs() and segsNear() give them) and the segment wide
// roads together, in road order: fn(road, its segments in segs) for a filed road, and
// fn(road, {}) for a segment wide one, which is measured whole. Stops at the first fn
// that returns true, and then returns true.
template <class Fn>
bool w3EachRoadOf(std::span<const w3RoadGrid::Seg> segs, const std::vector<uint32_t>& wide, Fn&& fn) {
  for (size_t a = 0, w = 0; a < segs.size() || w < wide.size();) {
    const bool whole = w < wide.size() && (a == segs.size() || wide[w] < segs[a].road);
    const size_t ri = whole ? wide[w++] : segs[a].road;
    size_t e = a;
    while (!whole && e < segs.size() && segs[e].road == ri) ++e;
    if (fn(ri, segs.subspan(a, e - a))) return true;
    a = e;
  }
  return false;
}

struct w3St {
  const wtTileIn* t = nullptr;
  double mpu = 0;
  wtGround* g = nullptr;
  wl2GetFn get;
  wl2Out* out = nullptr;
  double size = 0;
  std::vector<std::unique_ptr<w3Rd>> rds;
  std::vector<std::unique_ptr<w3Bl>> bl;
  std::vector<std::unique_ptr<w3Jn>> jn;
  std::map<std::pair<int64_t, int64_t>, std::vector<w3Bl*>> bgrid;
  std::vector<wl2P> lamps;
  mutable int64_t lampScans = 0;  // lamps visited by lampFree, for the benchmarks
  std::vector<std::string> lights;
  std::vector<std::unique_ptr<w3Corner>> pads;
  std::vector<w3Drive> drives;
  std::map<std::string, int64_t>* n = nullptr;  // the output's street counters
  // Signal pole feet (x, z, gy) and mast arms per junction, keyed by the junction's
  // index in jn so that no address decides an order.
  std::map<size_t, std::vector<std::array<double, 3>>> sigAt;
  std::map<size_t, std::vector<std::shared_ptr<w3SigArm>>> sigArm;
  std::optional<wta3Photo> photo;
  std::vector<wd3Isle> isles;
  std::shared_ptr<hw3Plan> hwy;
  std::vector<w3Aisle> aisles;
  // Trees the street pass plants (lot islands), rows like the input's: x, z in tile
  // units, height, kind. Kept here, never in the input, which a rebuild may reuse.
  std::vector<std::vector<double>> trees3;
  w3RoadGrid roadGrid;
  std::shared_ptr<const w3Places> places;  // made on the first place test
  // The filled building cells as a dense table over their extent, for fast lookups.
  std::vector<const std::vector<w3Bl*>*> bdense;
  int64_t bx0 = 0, bz0 = 0, bnx = 0, bnz = 0;

  w3St() = default;
  w3St(const w3St&) = delete;
  w3St& operator=(const w3St&) = delete;

  void count(const std::string& name, int64_t k = 1);
  // Index of the junction in jn, or SIZE_MAX for one not held there.
  size_t jnIndex(const w3Jn* j) const;
  // Files bl into the building grid (and its dense table) and rds into the road grid.
  void index();
  // After the output moved: points out, n and get at the output that now holds it.
  void reseat(wl2Out& o);

  // Stages of the street pass, in the order w3Stages lists them.
  void junctions();
  void junctionRules();
  void parking();
  void driveways();
  void sidewalks();
  void hwyPrep();
  void markings();
  void hwyPaint();
  void furniture();
  void streetFx();
  void streetNames();
  void lifeXML();
  void parkedCars();
  void roadLife();
  void wildflowers();
  void deco();

  // Road queries.
  std::shared_ptr<wsMesh> asphalt();
  bool bldNear(const std::function<bool(const w3Bl&)>& accept, double r, wl2P p) const;
  bool builtUp(wl2P p, double r) const;
  int photoWalk(const w3Rd& rd, double s, int (*cls)(double, double, double) = nullptr) const;
  // The first road in road order whose surface reaches within r of p (past its ends by
  // less than r; a deck only within 1.2 m of the ground's height): station and side.
  w3RoadHit onRoad(double r, wl2P p) const;
  // The same answer from every road near p measured whole (the reference of onRoad).
  w3RoadHit onRoadScan(double r, wl2P p) const;
  bool inFill(double r, wl2P p) const;
  // A spot r clear of every road and corner pad: p pushed off the roads it lies on (six
  // pushes at most), else the first clear point on rings of 1 … 12 m around p.
  std::pair<bool, wl2P> offRoadsOK(double r, wl2P p) const;
  // The pushes alone. A caller that only takes p itself (or a point a few centimetres
  // off) asks this: the rings never give such a point.
  std::pair<bool, wl2P> pushOffRoads(double r, wl2P p) const;
  bool underDeck(double h, wl2P p) const;
  bool lampFree(double r, wl2P p) const;
  // Whether the tile's square holds p: its west and north edges, not the east and south
  // ones, which are its neighbours'. A lamp, sign or signal pole whose foot stands past
  // the square is the neighbour's to build, whose input holds the same roads.
  bool holds(wl2P p) const { return p[0] >= 0 && p[0] < size && p[1] >= 0 && p[1] < size; }
  void light(int c, double x, double y, double z, double r);
  // A two-sided street-name blade centred at (x, y, z) along (dx, dz) showing the atlas
  // box; answers its length in metres.
  double blade(wsMesh& m, const w3Blades& at, double x, double y, double z, std::array<int, 4> box, double dx,
               double dz);
  bool armInOther(const w3Arm& a, double d1, double d2) const;
  // On the surface of a road other than the one of input index i.
  bool onOtherRoad(int64_t i, double x, double y, double z) const;

  // Street furniture and lights. Points are (x, y, z) in metres; d is the horizontal
  // unit direction from a light's foot towards the road.
  // One "<lamp>" line now and one light line (0.15 m lower) for the end of the pass.
  void lampXML(double r, int c, std::array<double, 3> p);
  // A lit quad on lampsLit in the flat colour of cell 0..3 of the lit-lamp sheet.
  void glow(int cell, const wu3Quad& q);
  // One street light of a style code (any unknown code builds a cobra-head; 4 builds nothing).
  void streetLight(int64_t code, const w3Rd* rd, bool front, double x, double y, double z, wl2P d);
  bool historicAt(double x, double z);
  bool parkAt(double x, double z);
  void cobra(double x, double y, double z, double H, double R, wl2P d);
  void resPole(double x, double y, double z, wl2P d);
  void acorn(double x, double y, double z);
  void postTop(double x, double y, double z);
  void ornate(double x, double y, double z, wl2P d);
  // The cobra-head luminaire whose back is at tip; answers its light point.
  std::array<double, 3> cobraHead(bool drop, double s, std::array<double, 3> tip, wl2P d);
  void cobra3(double x, double y, double z, double H, double R, wl2P d);
  void resPole3(double x, double y, double z, wl2P d);
  void crook3(double x, double y, double z, wl2P d);
  // Junction furniture: the stop sign of a stop-ruled arm, the traffic signal of a
  // signalled approach, and the lens node of a signal plan's state.
  void stopSign(const w3Arm& a);
  // Where the signal pole of arm a stands (first false: no room); found apart from
  // building it, as it only reads the roads and pads, so the workers can look.
  std::pair<bool, wl2P> signalSpot(const w3Jn& jn, const w3Arm& a) const;
  void signal(const w3Jn& jn, const w3Arm& a, std::pair<bool, wl2P> spot);
  std::function<double(double)> sigPole3(double x, double z, double gy);
  std::pair<std::function<double(double)>, std::function<double(double)>> mastArm3(double x, double z, double A,
                                                                                   double p, double L, wl2P out);
  void sigLuminaire3(double x, double z, double gy, wl2P u);
  wsMesh& sigMeshP(const std::string& plan, const std::string& state);
  bool headOverLeft(const w3Jn& jn, const w3Arm& a, wl2P H, wl2P face) const;
  void sigLenses(const w3Jn& jn, const w3Arm& a, wl2P H, wl2P out, wl2P face, double T);
  // The pedestrian heads and push buttons at both ends of a signalled crosswalk at station s.
  void walkHeads(const w3Jn& jn, const std::string& plan, const w3Arm& a, double s);

  // Off-street parking: the occupancy grid (none for a tile too large for one), the
  // claiming of a site's ground, the clearing of trees around it, and the free, access and
  // candidate tests of sites.
  std::unique_ptr<w3Occ> occupancy();
  // The road corridors of occupancy(): each segment's cells within its reach, found in
  // the segment's own box. A segment's reach: half the road and its walk's or verge's room.
  void markRoads(w3Occ& g);
  double roadReach(w3Rd& rd, size_t segment);
  void mark(w3Occ& g, const w3Site& s) const;
  void unmark(w3Occ& g, const w3Site& s) const;
  bool siteFree(const w3Occ& g, const w3Site& s) const;
  bool siteAccess(const w3Occ& g, w3Site& s, bool endsOnly) const;
  std::vector<std::unique_ptr<w3Site>> sites(const w3Occ& g, const std::vector<std::array<double, 2>>& sizes,
                                             bool endsOnly) const;
  double siteBase(const w3Site& s) const;
  // Surface lots, their kerbs and drives, and mapped lot paving.
  double lotY(wl2P p) const;
  void curbLineEx(std::vector<wl2P> pts, const std::function<double(wl2P)>& Y, double extStart, double extEnd,
                  double lift);
  void siteCurb(const w3Site& s);
  void siteDrive(const w3Site& s, const std::function<double(wl2P)>& Y, double w);
  void lotPoly(const std::vector<wl2P>& poly);
  void buildLot(const w3Site& s);
  double lotSurf(const w3Site& s, double u, double v) const;
  void flatPaint(const w3Site& s, int cell, double uLo, double uHi, double vLo, double vHi);
  // Stalls, islands and aisles of a mapped lot, and the pieces the surface lots share.
  void lotPolyStalls(const std::vector<wl2P>& poly);
  void lotIsland(const w3Site& f, double ua, double ub, double va, double vb);
  void lotAccessible(const w3Site& s, double u, double va, double vb);
  void flatPaintY(const w3Site& f, int cell, double ua, double ub, double va, double vb);
  double lotCellY(double x, double z) const;
  // The three-deck garage on a claimed site; a site reached from its far end is turned
  // round first, so the caller's record then describes it from the other corner.
  void buildGarage(w3Site& s);
  // Kerbside stalls of one road side (−1 left, +1 right) in station order, empty ones
  // included; their lines; a parking meter beside the stall at p on a frontage walk.
  std::vector<w3Stall> stalls(const w3Rd& rd, double side) const;
  void stallLines(const w3Rd& rd, const std::vector<w3Stall>& stalls, double side);
  bool meter(const w3Rd& rd, int sideIndex, double side, wl2P p);

  // Road life: a decal strip on a road's surface from station s0 to s1 between lateral
  // offsets o0 and o1 (cell of "rl3_decal" or "rl3_atlas", repeated every repeat metres
  // along); the road surface or ground height at a point; the nearest road within reach
  // (rd null when none); whether a point lies in a dense block.
  void rlStrip(wsMesh& m, const w3Rd& rd, const std::array<int, 4>& cell, double s0, double s1, double o0, double o1,
               double lift, double repeat) const;
  double rlY(double x, double z) const;
  w3RoadHit rlNearRoad(double reach, double x, double z) const;
  bool rlDense(double x, double z) const;
  // Road-life builders that need the street model, each adding to the plan.
  void rlBillboards(rl3Plan& plan, const rl3In& in);
  void rlTrails(rl3Plan& plan, const rl3In& in);
  // Carriageway decals of one road (rumble, wear, patches, faded paint, slush), with the
  // tile's wear and slush budgets; drains at corner ends of runs; manholes at junctions and
  // mapped ones, collecting vent points (x, y, z); stains on front walks.
  void rlRoadDecals(rl3Plan& plan, const w3Rd& rd, int64_t& wear, int64_t& slush);
  void rlDrains(rl3Plan& plan);
  void rlManholes(rl3Plan& plan, const rl3In& in, std::vector<std::array<double, 3>>& vents);
  void rlStains(rl3Plan& plan);
  // A lane closure in the middle of a road; a closed street along a polyline in tile units.
  void rlLaneWork(rl3Plan& plan, const w3Rd& rd, const std::string& kind);
  void rlClosedZone(rl3Plan& plan, const std::vector<std::array<double, 2>>& P);
  // A bus stop beside the kerb of the nearest road: sign, optional shelter, bench and bin.
  void rlBusStop(rl3Plan& plan, const std::string& name, const std::string& routes, bool shelter, bool bench, wl2P p);
  // Property props: mailboxes and waste carts before houses; graves, farm stands,
  // playgrounds, construction sites and mapped benches and picnic tables.
  void houseProps(rl3Plan& plan);
  // A rest area, truck stop or weigh station of the road-life block.
  void rlSite(rl3Plan& plan, const rl3ST& site);
  void siteProps(rl3Plan& plan);

  // Driveways.
  w3RoadHit driveRoad(wl2P p, wl2P d);
  void driveStrip(const w3Rd& rd, double w, double s, double side, wl2P q, wl2P d);

  // Sidewalks.
  w3WalkKind walkKind(const w3Rd& rd, double s, double side) const;
  void buildRun(w3Run& run);
  w3Smp sample(const w3Run& run, bool special, double s) const;
  void walkHeights(w3Smp& m) const;
  void runMesh(const w3Run& run);
  void shopApron(const w3Run& run);
  void cornerPad(w3Corner& k);
  void padFan(const w3Corner& k, wsMesh& m, const std::array<std::array<double, 3>, 13>& ring, wl2P G, double hG,
              wl2P PA, wl2P PB, const w3Smp& sA, const w3Smp& sB, double minX, double minZ, double Q);
  void cornerCurb(w3Corner& k, const std::array<wl2P, 11>& K, const std::array<double, 11>& y, double hG, double yC,
                  const std::array<double, 11>& p, wl2P G);
};

// The stages of the street pass in their fixed order. The rows of the later ground
// stages the pass runs (the wild flowers and the decoration, land/) are filled by the
// build driver through w3StageRun (wtInstallStages); the pass fails on a row not filled.
using w3StageFn = void (w3St::*)();
struct w3Stage {
  const char* name;
  w3StageFn run;
};
const std::vector<w3Stage>& w3Stages();
// The run of the row of that name (an error for no such row).
w3StageFn& w3StageRun(std::string_view name);

// Road kinds: the rank table (0 for other kinds) and the town-road set.
int w3RankOf(const std::string& kind);
bool w3TownKind(const std::string& kind);

// Densified street points a tile may hold; past it the tile is too large to build.
inline constexpr int64_t kW3MaxStreetPoints = 1000000;
// Road meetings kept per tile; the rest are dropped.
inline constexpr size_t kW3MaxHits = 200000;

std::unique_ptr<w3Rd> w3NewRd(const wtTileIn& t, const wl2Line& line, const wtGround& g);
std::vector<std::unique_ptr<w3Bl>> w3Bldgs(const wtTileIn& t, double mpu);
wl2P unit2(wl2P v);
// Lateral offset of the centre of an arm's arriving lanes and their width.
std::pair<double, double> w3ArriveLanes(const w3Arm& a);

struct w3CrossAt {
  bool ok = false;
  double t = 0, u = 0;
  wl2P q{};
};
w3CrossAt w3Cross(wl2P p1, wl2P d1, wl2P p2, wl2P d2);
bool w3PassThrough(const w3Jn& j);
int w3MouthSides(const w3Jn& j, const w3Arm& a);

double w3PolyDist(const std::vector<wl2P>& poly, wl2P p);
double w3RayPoly(const std::vector<wl2P>& poly, wl2P o, wl2P d);
bool w3PadBandOK(const std::array<wl2P, 11>& inner, const std::array<wl2P, 11>& outer);

// Where two roads meet (a comes before b in the road list), with their stations.
struct w3Hit {
  wl2P p{};
  size_t a = 0, b = 0;
  double sa = 0, sb = 0;
};
// Every meeting of the state's roads, in pair order; the plain pair scan is kept to
// check the segment grid against, and both stop at kW3MaxHits.
std::vector<w3Hit> w3Meetings(const w3St& st, bool pairScan);

}  // namespace ov::tile
