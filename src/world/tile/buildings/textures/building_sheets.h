// The shared building sheets: the surface sheet of 28 wall and roof bands, the sign
// sheet's frame, the flat-roof sheet, and their band painters.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "world/tile/buildings/textures/real_textures.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// The band painter of surface band b (a picture where one exists).
w3BandPainter w3SurfBand(int64_t b);
w3BandPainter w3SurfProcedural(int64_t b);
w3BandPainter w3Siding(int64_t seed, w3RGB colour);
w3BandPainter w3Brick(bool headers, int64_t seed, w3RGB mortar, w3RGB brick);
w3BandPainter w3Stucco(int64_t seed, w3RGB colour);
w3BandPainter w3Stone(int64_t seed, w3RGB colour);
w3BandPainter w3BlockWall(int64_t seed, w3RGB colour);
w3BandPainter w3Shingles(int64_t seed, w3RGB a, w3RGB b);
w3BandPainter w3BarrelTile(int64_t courses, int64_t across, int64_t seed, w3RGB a, w3RGB b);
w3BandPainter w3Zinc(w3RGB colour, int64_t seed);

// 512 × 4096: band b in rows 128·b .. 128·b + 127 (four bleed rows, the 120-row repeat,
// four bleed rows); rows below band 27 stay black.
w3Img w3SurfImage();
w3Img w3FlatImage();   // 256 × 256, opaque
w3Img w3SignsImage();  // 512 × 2048 with an alpha plane

// The four sheets, painted on first need: name → picture. Held until the shared set takes
// them (wl3Textures(wtPictures&)), painted again when asked for after that; tile code asks
// through wl3Textures, which borrows them from the set. The reference stays good only until
// the set takes them over: tests and benchmarks only.
const std::map<std::string, ddsImage>& wl3BuildingSheets();

}  // namespace ov::tile
