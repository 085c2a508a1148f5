// The vector sign font: faces read from the font blob ("OVVF", version "1"), text
// layout with kerning, tracking and a squeeze, an exact-area coverage rasteriser, the
// fitting of lines into a box, and the painters and rounded boards of sign pictures.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

struct vfGlyph {
  double adv = 0;
  std::vector<std::vector<std::array<double, 2>>> cont;
};
struct vfFont {
  std::string key;
  double upm = 0, capH = 0, xH = 0, asc = 0, desc = 0;
  std::map<uint32_t, vfGlyph> gl;
  std::map<std::pair<uint32_t, uint32_t>, double> kern;

  double width(std::string_view text, double S, double X, double T) const;
  std::pair<double, double> inkBox(std::string_view text, double S, double X, double T) const;
  std::vector<float> raster(int64_t w, int64_t h, std::string_view text, double penX, double baseY, double S, double X,
                            double T) const;
};
using vfFaces = std::map<std::string, vfFont>;

// Faces of a blob; empty when the header is wrong or the blob ends inside a record.
vfFaces vfParse(std::string_view blob);
// Where the process's blob comes from (tests swap it before the first vfFace).
void vfSetBlobSource(std::function<std::string()> source);
// The face of that name, "hwy" for other names, none without faces.
const vfFont* vfFace(const std::string& name);

// Exact-area coverage of directed edges over a w × h raster.
class vfCov {
 public:
  vfCov(int64_t w, int64_t h);
  void line(double x0, double y0, double x1, double y1);
  std::vector<float> done() const;

 private:
  int64_t w_, h_;
  std::vector<float> acc_;
};

using vfPlot = std::function<void(int64_t, int64_t, double)>;
void vfPaint(const vfFont* face, std::array<int64_t, 2> mn, std::array<int64_t, 2> mx, std::string_view text,
             const vfPlot& plot, double penX, double baseY, double S, double X, double T);
// Size and squeeze that fit the lines into W × H at most M tall.
std::pair<double, double> vfFit(const vfFont* face, const std::vector<std::string>& lines, double W, double H, double M,
                                double T);
// Blends R, G, B toward the colour (R in the lowest byte) by the coverage.
vfPlot rgbaBlend(ddsImage& img, uint32_t rgba);
void vfRoundRect(ddsImage& img, uint32_t rgba, double x0, double y0, double x1, double y1, double radius);

}  // namespace ov::tile
