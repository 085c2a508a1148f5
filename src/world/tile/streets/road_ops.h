// What the generation-2 core asks of the street subsystem: the detail-3 street pass,
// surface and road-line extras, and the small road-edge rules it shares.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "world/tile/kit/stage_types.h"
namespace ov::tile {

using wl2Has = std::function<bool(const std::string&)>;

// The detail-3 street pass over the road lines.
void wl3Streets(const wtTileIn& t, wtGround& grid, const std::vector<wl2Line>& lines, const wl2GetFn& get, wl2Out& out,
                double mpu);
// Detail-3 surface kind of a road ("" for none), road-line extras, surface text.
std::string ws3SurfOf(const wtTileIn& t, int64_t road);
std::string w3RoadXMLExtra(const wtTileIn& t, int64_t road);
std::string ws3XMLRough(const wtTileIn& t, int64_t road);
std::string ws3XMLSurf(const wtTileIn& t, int64_t road);
// Street sheets and surface fallbacks of a detail-3 tile's own textures.
void wl3StreetTextures(std::map<std::string, ddsImage>& texs, const wl2Has& has);
void ws3Textures(std::map<std::string, ddsImage>& texs, const wl2Has& has);

struct w3St;
// Whether (x, y, z) lies on the surface of a street road other than input road i.
bool onOtherRoad(const w3St& st, int64_t i, double x, double y, double z);

// Height of a detail-3 road-edge vertex: follows the ground down to 0.5 m below the
// centre line, blended over 20 m toward a bridge-deck end.
double w3EdgeYOn(const wl2Line& line, double s, double T, double h, double lift, double g);
// Start and end of non-bridge lines lying on a bridge-deck end.
void wl3MarkDeckEnds(std::vector<wl2Line>& lines);
struct w3BorderCut {
  bool ok = false;
  wl2P first{}, second{};
};
// Edge points of a road end on the tile border, laid along the border.
w3BorderCut w3BorderEnd(double hw, double S, double x, double z, double nx, double nz);
// A dense centre line with a point put in (flagged) wherever it crosses an edge of the
// tile's square [0, S]², each lying on that edge exactly, its height interpolated. The
// ribbon and the street model take a section there, laid along the edge as at a road end
// on the border: the walk fix cuts the road there, and the neighbour's road begins with
// the same section, from the ground both tiles hold along their shared edge, so the two
// meet at one height. (Cut between sections, the road's height at the edge would come
// partly from a section past it, where the tile's ground is its border's, clamped.)
struct w3CrossedLine {
  std::vector<wl2P> p;
  std::vector<double> y;
  std::vector<bool> edge;
};
w3CrossedLine w3EdgeCrossings(const std::vector<wl2P>& dp, const std::vector<double>& dy, double S);
// One detail-3 road cross-section: centre, edge and centre heights, v, centre vertex.
struct w3Sec {
  wl2P c{};
  double yL = 0, yC = 0, yK = 0, v = 0;
  int64_t ci = -1;  // centre vertex, made only when needed
};
bool w3SecFlat(const w3Sec& prev, const w3Sec& cur);

}  // namespace ov::tile
