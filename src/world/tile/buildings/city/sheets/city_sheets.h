// The four shared city facade sheets ("bld3_cityA", "bld3_cityB", "bld3_cityG",
// "bld3_cityC", 2048 × 4096, one band per facade kind) and their half-size gloss
// companions (the name plus "_g": smoothness, occlusion, metalness), painted once per
// process and then only read.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "world/tile/kit/shared_sets.h"
namespace ov::tile {

// The eight pictures, painted on the first call; concurrent first callers wait for that
// one painting and every caller gets the same pictures. Held until the shared set takes
// them (ctTextures(wtPictures&)), and painted again when asked for after that: tile code
// asks through ctTextures, which borrows them from the set. The reference stays good only
// until the set takes them over: tests and benchmarks only.
const wtPictures& ctSheets();
// The eight pictures painted afresh, the rows of all twenty bands as jobs of a few rows
// on the tile workers (wtWorkers() threads, no nested parallel calls).
wtPictures ctPaintSheets();
// One sheet and its companion at scale s (2048 s × 4096 s and half that), fully painted;
// empty for a name that is not a city sheet.
wtPictures ctSheetQ(const std::string& sheet, double s);
struct ctPix;
// The sheet pixel (RGBA) of a painter's answer: glass is pulled half way towards
// (34, 42, 50) and gets alpha 140, everything else alpha 255.
std::array<uint8_t, 4> ctSheetPixel(const ctPix& p);
// Paints kind's band into its sheet and companion of t (found by name) at scale s, its
// rows as jobs on the tile workers.
void ctDrawBandQ(int64_t kind, wtPictures& t, double s);

}  // namespace ov::tile
