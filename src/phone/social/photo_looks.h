// The picture work of the photo style tool: the working picture (straight 8-bit RGBA,
// opaque), fitting by area average, the colour filters and the frames with their
// drawing helpers. Pure computation on pictures in memory.
#pragma once
#include <cstdint>
#include <string_view>
#include "base/image.h"
namespace ov::phone::social {
using PstPicture = Picture;  // straight samples, alpha 255 everywhere
struct PstColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const PstColour&) const = default;
};
struct PstCaption;

inline constexpr std::string_view kPstFilters[] = {"none", "warm", "cool", "bw", "vintage", "vivid", "grain", "vignette"};
inline constexpr std::string_view kPstFrames[] = {"none", "instant", "barn", "field", "film"};

// A fixed generator with its own uniform mapping, so the grain and the barn speckles
// are the same on every machine and with every standard library.
class PstRandom {
 public:
  explicit PstRandom(uint64_t seed) : s_(seed) {}
  uint64_t next();
  double real();              // [0, 1)
  uint64_t below(uint64_t n);  // 0 .. n - 1, n > 0
 private:
  uint64_t s_;
};

PstPicture pstNRGBA(const Picture& decoded);
PstPicture pstFit(const PstPicture& pic, int m);
PstPicture pstResize(const PstPicture& pic, int nw, int nh);
void pstFilter(PstPicture& pic, std::string_view filter, uint64_t seed);
// The frame's unit: 3.5 % of the shorter side, at least 6 px.
int pstUnit(int w, int h);
PstPicture pstFrame(const PstPicture& pic, std::string_view frame, const PstCaption& cap);
// [x0, x1) × [y0, y1), corners sorted, clipped to the picture.
void pstFill(PstPicture& pic, int x0, int y0, int x1, int y1, PstColour c);
void pstPaste(PstPicture& target, const PstPicture& source, int x, int y);
PstColour pstMix(PstColour a, PstColour b, double t);
void pstWheat(PstPicture& pic, int x, int y, int height, PstColour c);
uint8_t pstByte(double v);  // 0 at or below 0, 255 at or above 255, else rounded
PstColour pstAt(const PstPicture& pic, int x, int y);
}  // namespace ov::phone::social
