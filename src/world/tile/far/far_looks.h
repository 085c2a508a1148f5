// The looks of a far tile's ground picture: natural vegetation tones, the climate
// pass with its winter and snow looks, the constant gloss map and the format version.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "world/tile/kit/dds.h"
namespace ov::tile {
struct wfTileIn;
// Recolours greens into vegetation tones; x, y are the far tile's column and row.
void wfNatural(ddsImage* pic, int64_t x, int64_t y);
// Tints dry land, tundra and steep rock and lays summer snow on the picture; answers the
// winter and the snow look, or none when the pass cannot run. heights: n × n metres above hmin.
std::pair<std::optional<ddsImage>, std::optional<ddsImage>> wfClimate(ddsImage* pic, const wfTileIn* in,
                                                                      const std::vector<double>& heights, double S);
std::string wfLooksAttr(const std::optional<ddsImage>& winter, const std::optional<ddsImage>& snow);
// The far format version in a far.xml text: 1 without fv, 0 when it does not read.
int64_t wfRevOf(std::string_view farXml);
}  // namespace ov::tile
