// Sign drawing of the markings-and-signs stages that the generation-2 sign atlas
// uses at detail 3: the stored sign pictures, their glyph text, and vector boards
// and lines.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "world/tile/kit/dds.h"
namespace ov::tile {
struct w3Img;
struct ashPics {
  std::map<std::string, ddsImage> pics;  // "speed", "glyph_white", … when present
};
const ashPics& ashLoad();
// Bilinear, alpha-weighted sample of a picture at (u, v) in 0..1: red, green, blue and
// the covered fraction; all zero where the four texels are transparent.
std::array<double, 4> ashSample(const ddsImage& pic, double u, double v);
// Text in the vector sign font, centred and fitted into the pixel box.
void vfW3Text(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text, const std::string& face,
              double r, double g, double b, bool shadow);
void ashPaste(ddsImage& img, int x0, int y0, int x1, int y1, const ddsImage& pic);
bool ashText(ddsImage& img, std::array<int, 2> mn, std::array<int, 2> mx, const std::string& text, bool dark,
             double size);
void vfSignBoard(ddsImage& img, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                 double radius, double inset, double border, uint32_t borderRGBA);
void vfLinesAlign(ddsImage& img, std::array<int, 2> mn, std::array<int, 2> mx, const std::vector<std::string>& lines,
                  int align, double size, const std::string& face, uint32_t rgba);
}  // namespace ov::tile
