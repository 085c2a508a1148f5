// The land pass's share of the shared sheet set: the atlas, the small land sheets, the
// crop stage sheets, the weather looks of the shared ground, pavement and building
// sheets, and the land models file. (lx3AddShared, declared in land/stages.h, hands
// them to the set, which keeps them.)
#pragma once
#include <string>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
// The weather look "snow", "dust" or "frost" of a picture; any other look a copy.
ddsImage lx3Look(const ddsImage& src, const std::string& look, int64_t seed);
// Every land file (name → bytes) and the source pictures of the sheets, the looks
// derived from the sheets of set; encoded on wtWorkers() workers, the bytes the same
// for any count.
struct lx3LandShared {
  wtFiles files;
  wtPictures src;
};
lx3LandShared lx3LandSheets(const wl3SharedSet& set);
// The same, each sheet handed to sink (with its picture) as soon as it is encoded, the
// land models file last: on N workers at most N sheets are in flight.
void lx3LandSheetsEach(const wl3SharedSet& set, const wl3SheetSink& sink);
}  // namespace ov::tile
