// Road life of detail-3 tiles: the plan the street pass fills and the late stage turns
// into lines and nodes, the three road-life sheets and their cells, the small mesh
// makers every road-life builder shares, and what it adds to the streets' road lines.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {
struct wtTileIn;

// What road life built for one tile: meshes by node name (made on first use), finished
// tile.xml lines in the order they were made, and counters of what was placed.
struct rl3Plan {
  std::map<std::string, std::shared_ptr<wsMesh>> m;
  std::vector<std::string> xml;
  std::map<std::string, int64_t> n;
  wsMesh& mesh(const std::string& name);
  bool empty() const;  // no mesh and no line
  // A base-prop spawn line at p, height y, facing f, while the plan holds fewer than
  // kRlMaxBaseProps; answers whether it was taken. bpWD adds a pickup weekday.
  bool bp(const std::string& k, int64_t v, double y, std::array<double, 2> p, std::array<double, 2> f);
  bool bpWD(const std::string& k, int64_t v, int64_t wd, double y, std::array<double, 2> p, std::array<double, 2> f);
};
inline constexpr int64_t kRlMaxBaseProps = 2500;

// The node names a plan's meshes may carry, in the order the stage turns them into
// nodes, with their materials.
struct rl3NodeKind {
  const char* name;
  const char* tex;
  const char* glow;
  const char* spec;
  bool isStatic, shadows, blend;
  int64_t clip;
};
const std::array<rl3NodeKind, 7>& rl3NodeKinds();

// A cell of a road-life sheet: x, y, width, height in the sheet's cell units (4 pixels on
// "rl3_atlas" and "rl3_lit", 1 pixel on "rl3_decal").
using rl3Cell = std::array<int, 4>;
rl3Cell rl3Fill(int i);  // the sixteen flat fills of the atlas
// Atlas cells.
inline constexpr rl3Cell kRlWorksSign{0, 128, 128, 128}, kRlLaneClosedSign{128, 128, 128, 128},
    kRlBusSign{256, 128, 64, 128}, kRlTrailBoard{320, 128, 128, 64}, kRlRestBoard{320, 192, 128, 64},
    kRlClosedBoard{0, 256, 256, 64}, kRlStripes{256, 256, 128, 64}, kRlWeighBoard{384, 256, 128, 64},
    kRlBarrelBands{0, 320, 128, 64}, kRlConeBand{128, 320, 64, 64}, kRlTimetable{192, 320, 128, 64};
// Decal cells.
inline constexpr rl3Cell kRdWear{0, 0, 128, 256}, kRdRumble{128, 0, 64, 256}, kRdPatch{192, 0, 128, 128},
    kRdFaded{192, 128, 128, 128}, kRdCrack{320, 0, 64, 256}, kRdManhole{384, 0, 64, 64}, kRdDrain{448, 0, 64, 64},
    kRdBrown{384, 64, 64, 64}, kRdOil{448, 64, 64, 64}, kRdLeaves{0, 256, 256, 128}, kRdSlush{256, 256, 256, 128},
    kRdSnow{256, 384, 256, 128}, kRdScale{0, 384, 128, 128};
// Self-lit cells.
inline constexpr rl3Cell kRlOpen{0, 0, 128, 64}, kRlClosed{0, 64, 128, 64};

// Texture point inside a cell at fractions u (left to right) and v (top to bottom), one
// unit inside the cell's border.
w3UV rlUV(const rl3Cell& c, double u, double v);

// The sheets, painted once per process: "rl3_atlas", "rl3_decal", "rl3_lit".
const std::map<std::string, ddsImage>& rl3Sheets();
ddsImage rl3DrawAtlas();
ddsImage rl3DrawDecal();
ddsImage rl3DrawLit();
// The three at once, as rl3Sheets paints them: the same pixels as the three painters'.
struct rl3SheetSet {
  ddsImage atlas, decal, lit;
};
rl3SheetSet rl3DrawSheets();
void rl3DrawSigns(ddsImage& pic);
// Noisy flat fill of a pixel rectangle (alpha always 255).
void rlFill(ddsImage& pic, int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b, double amplitude, int64_t seed);
void rlDiamond3(ddsImage& pic, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b);
void rlStripe3(ddsImage& pic, int x0, int y0, int x1, int y1);
void rlBusIcon(ddsImage& pic, int x0, int y0, int x1, int y1);

// Mesh makers. Directions on the ground are (dx, dz); local box points (a, y, b) lie at
// origin + a·A + b·B.
void rlSpot(wsMesh& m, const rl3Cell& c, double y, double along, double across, double x, double z, double dx, double dz);
void rlBox(wsMesh& m, const rl3Cell& c, w3V2 o, w3V2 A, w3V2 B, double a0, double a1, double y0, double y1, double b0,
           double b1);
void rlPic(wsMesh& m, const rl3Cell& c, bool back, w3V2 o, w3V2 A, w3V2 B, double a0, double a1, double y0, double y1,
           double b);
// A surface turned about the vertical through (x, z); profile points are (height, radius).
void rlLathe(wsMesh& m, const std::vector<std::array<double, 2>>& profile, int n, const rl3Cell& c, double x, double y,
             double z);
void rlCone3(wsMesh& m, double x, double y, double z);
void rlBarrel3(wsMesh& m, double x, double y, double z);
// A post with a sign plate facing (dx, dz): base y, plate lower edge h above it, w wide, t tall.
void rlPostSign(wsMesh& m, const rl3Cell& c, double x, double y, double z, double h, double w, double t, double dx,
                double dz);

// The surface-height and nearest-road queries of the street state answered by testing
// every road's grown line box in road order (the street state's own answers come through
// its road grid and must equal these).
struct w3St;
struct w3RoadHit;
double rlYScan(const w3St& st, double x, double z);
w3RoadHit rlNearRoadScan(const w3St& st, double reach, double x, double z);

// The extra attributes of road i's line, each with a leading blank: ` br` (the road-life
// block's text for the road), ` cz` (a lane closure on it) and ` rs` (rumble strips of a
// motorway or trunk), in that order; empty below detail 3 or for an index out of range.
std::string rl3RoadXML(const wtTileIn& t, int64_t i);

// Bounded work: records read from each road-life list, and the points of a polyline or
// outline beyond which it is skipped.
inline constexpr size_t kRlMaxRecords = 5000;
inline constexpr size_t kRlMaxPoints = 100000;

}  // namespace ov::tile
