// The detail-3 building context: the working record of one building (walls as
// frames with lengths, texture offsets and street distances, the salted hash), the
// build context with its mesh getter, detail tier and wall-sheet quarter, and the
// generators and shared builders every building goes through.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "world/tile/buildings/building_input.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/building_kinds.h"
#include "world/tile/kit/poly_area.h"
namespace ov::tile {

// A room box behind a wall, recorded by the shop rooms: the ground corners (a0, near),
// (a1, near), (a1, far), (a0, far) and the height up to which it covers the wall.
struct w3Foot {
  std::array<std::array<double, 2>, 4> p{};
  double top = 0;
};
struct w3RoofQ;
struct ctPickAns;
struct w3Open;

// Working record of one building: its input and the walls, wall i running from
// corner i to corner (i + 1) mod n.
struct w3B {
  wl3In in;
  std::vector<wl2P> poly;
  int64_t n = 0;
  std::vector<w3F> fr;
  std::vector<double> el;
  std::vector<double> uo;  // texture offset of each wall: the lengths before it
  std::vector<double> sd;  // distance from each wall's midpoint to the nearest street
  std::vector<std::vector<w3Hole>> holes;
  double seed = 0, rise = 0;
  int64_t fronts = 0;       // storefronts built so far
  std::vector<bool> deep;   // a room or shop box stands behind this wall; made on first use
  std::vector<w3Foot> feet;
  std::optional<wl2P> hp;   // hash anchor; the first corner when absent
  std::array<bool, 2> cut{};  // gable ends that abut another wing
  bool tight = false;       // the roof touches a neighbour
  // The building's hash for one salt, in 0..1: the same building and salt always
  // give the same value.
  double h(int64_t salt) const;
  // An integer choice among m values from the hash of the salt.
  int64_t pick(int64_t salt, int64_t m) const;
  void setDeep(int64_t wall);
  bool isDeep(int64_t wall) const { return wall >= 0 && size_t(wall) < deep.size() && deep[size_t(wall)]; }

  // Whether the span a0..a1, off metres in front of the wall, lies over a street.
  bool overRoad(const w3F& f, double a0, double a1, double off) const;
  // L shortened until the strip's far end at a along the wall keeps clear of the streets.
  double offStreetL(const w3F& f, double a, double L) const;
  // Depth of a room behind the walls: clamp(0.35 · 2 · area / perimeter, 0.25, max).
  double boxDepth(double max) const;
  // Flat-roof kind from the mapped roof colour or the ground photo; −1 without a colour.
  int64_t flatKind() const;
  // The pieces (a0, a1, y0, y1) of a wall strip that no shop box covers at depth.
  std::vector<std::array<double, 4>> plainWallPieces(const w3F& f, double len, double y0, double y1, double depth) const;
  // How deep a shop room behind a0..a1 may reach from the face offset: up to 5 m while
  // it stays inside the footprint, clear of the recorded rooms and 2.8 m from the other
  // street fronts; the default depth otherwise.
  double shopDepth(const w3F& f, double a0, double a1, double face, double def) const;
  // Whether a room footprint lies inside the footprint, swallows no corner, crosses no
  // wall and overlaps no recorded room.
  bool footFree(const w3Foot& c) const;
  struct Shop {
    std::string kind, text;
    bool ok = false;
  };
  Shop shopFront(int64_t i) const;
  struct ShopLook {
    int64_t pane = 0;
    bool awning = false, black = false, ok = false;
  };
  ShopLook shopStyle(int64_t i, bool food, double r) const;
  // The facts the roof choice reads, with the caller's share of hipped roofs.
  w3RoofQ roofAsk(double hipShare) const;
  // A copy standing on the 4 corners r, its walls rebuilt and its hash the parent's.
  w3B wing(const std::vector<wl2P>& r) const;
};
w3B w3MakeB(const wl3In& in);

// Every edge moved by d against its frame's normal; none when the corners do not
// match the frames, a corner jumps (a spike), the area shrinks below 0.3 of its
// size or flips, or an edge turns round.
std::optional<std::vector<wl2P>> w3InsetRaw(const std::vector<wl2P>& poly, const std::vector<w3F>& fr, double d);
// Every edge moved inward by d (outward when d < 0), whichever way the normals point.
std::optional<std::vector<wl2P>> w3InsetPoly(const std::vector<wl2P>& poly, const std::vector<w3F>& fr, double d);

// The four corners of a footprint's first four points are near right angles (and no
// edge is shorter than 0.05 m).
bool w3IsRect(const std::vector<wl2P>& poly);

// The lowest and highest ground (low, high) along the segment from a to b, and along all
// the walls of a building: exact for the grid's two triangles a cell, the ground being
// linear between the segment's ends and its crossings of the cells' edges and diagonals.
std::array<double, 2> w3GroundRange(const wtGround& g, const wl2P& a, const wl2P& b);
std::array<double, 2> w3WallGround(const w3B& b, const wtGround& g);

// What a pitched roof leaves for the dormers, chimney and roof shapes: the ridge ends
// (x, y, z) on the side of corners 0 and 3 and of corners 1 and 2, the wall top, the
// slope built, the overhang, the ridge edge and the solar go-ahead.
struct w3Pitch {
  w3V3 a{}, b{};
  double y = 0, k = 0, ov = 0;
  int64_t e = 0;
  bool solar = false;
};

// A pixel cell (x, y, width, height) of the parts sheet.
using w3Cell = std::array<int64_t, 4>;

// A cross roof's first wing and its pitched roof; ok when a wing was built.
struct w3CrossAns {
  w3Pitch p;
  w3B first;
  bool ok = false;
};

// Build context of one building.
// Time spent in the second-half parts of the generators (roofs, rooftop gear, room
// boxes, house numbers) and in the shops' rooms and name boards, for the benchmarks; a
// part called inside another counts once. calls counts the outermost entries.
struct w3PartsClock {
  enum Part { kRoofs, kGear, kRooms, kNumbers, kShopRooms, kNameBoards, kParts };
  int64_t ns[kParts] = {};
  int64_t calls[kParts] = {};
  int depth = 0;
};
// Adds the time of its scope to part k of the clock, when there is one.
class w3PartTimer {
 public:
  w3PartTimer(w3PartsClock* c, int k);
  ~w3PartTimer();
  w3PartTimer(const w3PartTimer&) = delete;
  w3PartTimer& operator=(const w3PartTimer&) = delete;

 private:
  w3PartsClock* c_;
  int k_;
  int64_t t0_ = 0;
};

struct w3Ctx {
  wl2GetFn get;
  wtGround* g = nullptr;
  int64_t tier = 0;
  std::shared_ptr<wsMesh> scratch;  // fine details above tier 0 land here and are dropped
  bool reuseScratch = true;         // false: a fresh scratch mesh per call (for comparison)
  std::string q = "0";  // wall-sheet quarter, the suffix of bld3_walls_q and bld3_parts_q
  wu3Tile* ex = nullptr;
  bool home = false;
  w3PartsClock* clock = nullptr;  // benchmarks only

  // The mesh of fine details: "bld3_fine" at tier 0, else the emptied scratch mesh.
  wsMesh& fine();
  // One lit window pane in "windowsLit", one flat colour of the lit sheet.
  void litPane(const w3F& f, double a0, double a1, double y0, double y1, double off);
  void litPaneIn(wsMesh& m, const w3F& f, double a0, double a1, double y0, double y1, double off);
  // The lit mesh of a shop's windows by its lighting and closing hour; none when dark.
  std::shared_ptr<wsMesh> shopLit(const w3B& b, double r);
  // A flat roof over poly at height y whose kind k travels in the u coordinate.
  void flatRoofK(const std::vector<wl2P>& poly, int64_t k, double y);
  // The inner concrete shell of building b from its base up to y.
  void coreWalls(w3B& b, double y);
  // Roof units, vent pipes and a hatch on a flat roof at height y.
  void rooftop(const w3B& b, int64_t units, double y);

  // Generators.
  void house(w3B& b);
  void block(w3B& b, bool shop);
  void tower(w3B& b);
  void cityBuilding(w3B& b);
  void cityHouse(w3B& b);

  // Roofs and their parts.
  w3Pitch pitchedRoof(w3B& b, int64_t i, double y0, double p, double ov, bool hip, int64_t roofBand, int64_t wallBand,
                      const w3Cell& trim);
  void dormers(w3B& b, int64_t wallBand, int64_t roofBand, const w3Cell& trim, const w3Pitch& r,
               const std::vector<int64_t>& styles);
  void windowTrim(const w3B& b, const w3F& f, double a0, double a1, double y0, double y1, bool stone,
                  const w3Cell& trim, bool shutters, const w3Cell& shutter, bool noRight, bool noLeft);
  void chimney(w3B& b, const w3Pitch& r);
  void houseRoof(w3B& b, bool rect, int64_t form, int64_t front, int64_t wallBand, int64_t roofBand, int64_t gableBand,
                 bool brick, double top, double pitch, const w3Cell& trim, const std::vector<int64_t>& styles);
  bool blockRoof(w3B& b, int64_t wallBand, const w3Cell& trim, double top);
  w3CrossAns crossRoof(w3B& b, bool hipped, int64_t roofBand, int64_t gableBand, const w3Cell& trim, double top,
                    double pitch, double ov);
  bool tentRoof(w3B& b, int64_t roofBand, double top, double pitch, double ov);
  void skillionRoof(w3B& b, int64_t wall, int64_t roofBand, int64_t wallBand, const w3Cell& trim, double top,
                    double pitch, double ov);
  // Panels where the ground photo shows them on a gable or hip roof; the count laid.
  int64_t solarPanels(const w3B& b, bool hipped, const w3Pitch& p);
  // Rooftop equipment on a flat roof at height y within the tile's budget.
  void roofExtras(w3B& b, bool city, double y, double area);
  // The large items of a roof of at least 160 m², placed through the shared list; the
  // count placed. The frame's origin is the roof's centre, its direction and normal
  // those of the longest wall.
  int64_t roofBusy(const w3B& b, const std::function<bool(double, double, double)>& fits,
                   const std::function<void(double, double, double)>& record, double y, double area, const w3F& fr,
                   double D, double L);
  // A satellite dish at (x, y, z) facing −z, tilted up 35°.
  void dish(wsMesh& m, double x, double z, const w3F& f, double y, double radius);

  // Entrances and the ground in front of them.
  void porch(w3B& b, int64_t wall, int64_t form, const w3Cell& trim, int64_t roofBand, double fy, double top, double gA,
             double gB, bool garage);
  void stoop(w3B& b, const w3F& f, double c, double fy, bool canopy, const w3Cell& trim, int64_t roofBand);
  void driveway(w3B& b, const w3F& f, double a0, double a1);
  void flatStrip(const w3F& f, double a0, double a1, double o0, double o1);
  double walkAt(const w3B& b, const w3F& f, double a);
  void stoopFlat(w3B& b, const w3F& f, double a);
  void storefront(w3B& b, int64_t wall, int64_t band, int64_t word, double a0, double a1, double top, double H,
                  double r);
  void backOfBlock(w3B& b, const std::vector<bool>& front, bool brick, int64_t storeys, double H);

  // Rooms, glows and plates of the second half of the buildings.
  void roomBox(w3B& b, int64_t salt, int64_t lit, const w3F& f, double a0, double a1, double y0, double y1, double off,
               double depth);
  void lobbyBox(w3B& b, const w3F& f, double a0, double a1, double y0, double y1, double depth);
  // A shop interior of style 0..3 behind a shop window, with its fixtures when asked.
  void shopBox(w3B& b, int64_t style, int64_t salt, bool fixtures, const w3F& f, double a0, double a1, double y0,
               double y1, double off, double depth);
  // The side walls, ceiling and floor of a box whose front lies off along the normal.
  void boxSides(wsMesh& m, const w3Cell& side, const w3F& f, double a0, double a1, double y0, double y1, double off,
                double depth, const w3Cell& ceiling, const w3Cell& floor);
  // The mesh of the room boxes.
  std::shared_ptr<wsMesh> rooms();
  void homePane(const w3F& f, double a0, double a1, double y0, double y1, double off);
  void homePorch(const w3F& f, double a, double y, w3V3 p);
  void houseNumber(const std::string& text, double x, double y, double z, double fx, double fz, double size);
  void w3PaneIn(const w3Cell& inside, const w3Cell& frame, const w3F& f, double a0, double a1, double y0, double y1,
                double off);

  // Shop pieces.
  void awning3(int64_t fabric, bool shape, const w3F& f, double a0, double a1, double y, double proj, double drop,
               double valance);
  void bladeSign(int64_t pic, const w3Cell& cell, const std::shared_ptr<wsMesh>& lit, int64_t colour, const w3F& f,
                 double a, double y0, double y1);
  void fasciaTrim(const w3Cell& cell, const w3F& f, double a0, double a1, double y0, double y1);
  void goldLeaf(const w3B& b, const std::string& kind, const std::string& text, const w3F& f, double a0, double a1,
                double y0, double y1, double off);
  void shopBoxK(w3B& b, const std::string& kind, const std::string& text, int64_t i, bool lit, const w3F& f, double a0,
                double a1, double y0, double y1, double off, double depth, double r);
  bool shopSign(w3B& b, int64_t i, const std::string& kind, const std::string& text, const w3F& f, double m, double W,
                double y0, double y1, const w3SignSt& st, const w3Cell& trim);
  void signGlow(const w3B& b, const std::string& kind, int64_t salt, const w3F& f, double a0, double a1, double y0,
                double y1, double off);
  void signLights(const w3F& f, double a0, double a1, double y);
  // One gooseneck lamp at a along the wall, its base at height y (tier 0 only).
  void gooseneck(const w3F& f, double a, double y);
  // The trim at the corner after wall i: a metal angle, stone quoins or a plain strip.
  void cornerTrim(const w3B& b, int64_t i, bool metal, bool quoins, const w3Cell& c, double y0, double y1);
  // One name board per shop along a downtown ground floor.
  void ctNameBoards(const w3B& b, const w3F& f, double length, double base, double storey);
  w3SignSt signStyle(const w3B& b, int64_t i, const std::string& kind, const std::string& text, bool brick);
  void trimRun(wsMesh& m, const w3B& b, int64_t i, const std::function<bool(int64_t)>& carries,
               const std::function<bool(int64_t)>& isFree, int64_t faces, double y0, double y1, double depth,
               double overhang, double wrap, const w3Cell& cell);
  struct AdPlan {
    int64_t wall = -1;
    bool ok = false;
    double a0 = 0, a1 = 0, y0 = 0, y1 = 0;
  };
  AdPlan w3AdPlan(const w3B& b, const std::vector<bool>& front, bool brick, bool shop, int64_t storeys, double H,
                  double g);
  void wallAd(const w3B& b, int64_t wall, double a0, double a1, double y0, double y1);
  void windowAC(const w3B& b, int64_t salt, const w3F& f, double a0, double a1, double y0, double d);
  void windowNeon(const std::string& text, const std::string& icon, int64_t tc, int64_t ic,
                  const std::shared_ptr<wsMesh>& lit, const w3F& f, double a0, double a1, double y, double off);

  // Zinc mansard with dormers on a city building; false when it cannot be built.
  bool ctMansard(w3B& b, double top);
  // Low shingle mansard with an overhang on a small building; false when it cannot be built.
  bool ffMansard(w3B& b, double top);
  // Bell tower with spire and cross on the door wall of a church, or nothing.
  void steeple(w3B& b);

  // City blocks: the mesh of a facade kind's sheet, the facade pick, openings,
  // rooftops, the city house's hip roof and the crowns (buildings/city/).
  std::shared_ptr<wsMesh> city(int64_t kind);
  ctPickAns ctPick(const w3B& b) const;
  std::shared_ptr<wsMesh> winGlass(const std::string& sheet);
  std::shared_ptr<wsMesh> winSolid(const std::string& sheet);
  void rowBox(const w3Cell& back, const w3Cell& floor, const w3F& f, double L, double y0, double y1, double depth);
  void ctOpenRow(int64_t kind, const std::vector<w3Open>& open, const w3F& f, double L, double snap, double shift,
                 double storey, double base, double r0, double r1, double w0, double w1, double depth);
  double ctUpperOpen(w3B& b, int64_t kind, int64_t rows, const w3F& f, double L, double snap, double shift,
                     double storey, double y0, double top, double depth);
  bool ctGroundOpen(w3B& b, int64_t kind, const w3F& f, double L, double snap, double shift, double base, double top,
                    double storey);
  void coping(int64_t kind, const w3F& f, double C, double K);
  void ctAwnings(w3B& b, int64_t kind, const w3F& f, double C, double lo, double storey);
  void ctPyramid(const w3B& b, double y, double rh, bool masonry);
  void ctRooftop(w3B& b, double y, double area, const ctPickAns& pick);
  void ctTank(double x, double z, double dx, double dz, double nx, double nz, double y);
  void ctHipRoof(w3B& b, double y);
  void lmSpire(w3B& b);
  void lmDome(w3B& b, double base, double d, bool onion, const ctPickAns& pick);
  void lmAirLights(const w3B& b, const w3V3* tip, bool corners, double h);

  std::shared_ptr<wsMesh> roofs();
  std::shared_ptr<wsMesh> parts();
  std::shared_ptr<wsMesh> walls();
  std::shared_ptr<wsMesh> solid();

 private:
  // The shared meshes once asked for: a building asks for them hundreds of times, the
  // getter answers the same mesh each time, and the first request still comes first.
  std::shared_ptr<wsMesh> roofsM_, partsM_, wallsM_, solidM_, fineM_;
  std::string partsQ_, wallsQ_;
};

// The generator for the building's kind, levels and mode, then a small church's steeple.
void w3Build(w3Ctx& c, w3B& b);

// A solid of revolution from (height, radius) points, bottom up, on a cell of the
// 1024 × 2048 parts sheet, standing at (x, y, z); cap closes the top.
void w3Lathe(wsMesh& m, const std::vector<w3V2>& profile, int64_t sides, int64_t cx, int64_t cy, int64_t cw, int64_t ch,
             double x, double y, double z, bool cap);

// The texture rectangle of a house-number character of "0123456789ABCD-/" in "hnum3".
struct w3HNRect {
  bool ok = false;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};
w3HNRect w3HNUV(char c);

// A mailbox on its post at a along the wall and about L − 0.375 out, on ground height gy.
void w3Mailbox(wsMesh& m, const w3F& f, double a, double L, double gy, double r);

// A mapped wall colour ("#RRGGBB") turned into the nearest band of the family of band.
struct w3BandAns {
  int64_t band = 0;
  bool ok = false;
};
w3BandAns w3WallBandOSM(const std::string& colour, int64_t band);

// The roof band by region and the building's hash, unless a mapped or photographed roof
// colour picks one; regions without a row of their own take the US row, or band 13 when
// otherPlain.
int64_t w3RoofBandOf(const w3B& b, bool otherPlain);

// The coordinate hash of two already scaled values.
double w3CoordH(double X, double Z);

// One lit interior of the tile's budget: granted without an extras record, else while
// under its cap (counting it).
bool w3LitGrant(wu3Tile* ex);

// Keep rectangles and other notes for the decoration (nothing without extras).
void w3Keep(wu3Tile* ex, const w3F& f, double a0, double a1, double o0, double o1);

}  // namespace ov::tile
