// The bridge builder: decks, railings, members under the deck, superstructures, piers,
// abutments and lamps of the spans, into one structure mesh and the tile's lit mesh.
#pragma once
#include <vector>
#include "world/tile/structures/bridges/spans.h"
namespace ov::tile {
// Builds every span in list order; the water model and the lit mesh may be absent.
void l3BuildBridges(const std::vector<l3Bridge>& spans, const wtGround& g, const wl3Water* w, wsMesh& mesh,
                    wsMesh* lit);
// One pier at station s under a structure d deep.
void l3Pier(const l3Bridge& b, const wtGround& g, const wl3Water* w, wsMesh& mesh, double s, double d);
// One glowing quad facing down; nothing without a lit mesh.
void l3LitQuad(wsMesh* lit, double yaw, double hx, double hz, w3V3 c);
// The pier stations of a span that is not hung from towers, after moving off the roads below.
std::vector<double> l3PierStations(const l3Bridge& b);
// The stations of a span's lamps, the first on side +1 and then alternating.
std::vector<double> l3LampStations(const l3Bridge& b);

// Superstructures; the hung styles answer the stations of their towers.
void l3Truss(const l3Bridge& b, wsMesh& mesh);
void l3Arch(const l3Bridge& b, wsMesh& mesh);
void l3DeckArch(const l3Bridge& b, const wtGround& g, wsMesh& mesh);
std::vector<double> l3Stay(const l3Bridge& b, wsMesh& mesh);
std::vector<double> l3Susp(const l3Bridge& b, wsMesh& mesh);
// Panels of a truss, rises of the arches and the towers' height above the deck
// ("susp" or "stay"), the mapped height taken where it is plausible.
int64_t l3TrussPanels(const l3Bridge& b);
double l3ArchRise(const l3Bridge& b);
double l3DeckArchRise(const l3Bridge& b);
double l3TowerH(const l3Bridge& b);
// One portal tower at station x, h above the deck and e below it.
void l3Tower(const l3Bridge& b, wsMesh& mesh, double x, double h, double e);
// The cable anchor blocks, c to either side.
void l3Anchors(const l3Bridge& b, wsMesh& mesh, double c);
// Height of the main cable above the deck at x, towers H high at t1 and t2.
double l3SuspCable(const l3Bridge& b, double H, double t1, double t2, double x);
}  // namespace ov::tile
