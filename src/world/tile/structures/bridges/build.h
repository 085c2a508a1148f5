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
}  // namespace ov::tile
