// What the buildings framework asks of the ground and decoration stages.
#pragma once
#include <cstdint>
#include <optional>
#include <array>
#include <string>
#include <vector>
namespace ov::tile {
struct wtTileIn;
struct wl2Out;
struct ddsImage;
struct w3F;

// The tile's ground photo as the stages read it: the picture the tile input carries
// and its pixels per metre. It points into the tile input, which must outlive it.
struct wta3Photo {
  const ddsImage* img = nullptr;
  double px = 0;
  struct Colour {
    bool found = false;
    double r = 0, g = 0, b = 0;
  };
  // The raw colour of the pixel under (x, z) in tile metres; not found (zeros) outside.
  Colour at(double x, double z) const;
};
// The tile's ground photo when it carries a square one of at least 64 pixels and mpu and
// its units are above 0; none otherwise.
std::optional<wta3Photo> wta3PhotoOf(const wtTileIn& t, double mpu);

// A photo pixel's colour after tone correction, channels 0..255.
struct wta3RGB {
  double r = 0, g = 0, b = 0;
};
wta3RGB wta3Tone(double r, double g, double b);
// The class of a toned photo pixel and its weight; class 4 is dark green.
struct wta3Class {
  int cls = 0;
  double weight = 0;
};
wta3Class wta3Kind(double r, double g, double b);
// The painter's blend of a toned photo colour toward the ground palette at the world
// position (x, z) in metres.
wta3RGB wta3Ground(double x, double z, wta3RGB c);
// The photo's answers for the street stages (each as without a photo when absent):
// a pixel's class (2 vegetation, 1 grey paving or sand, 0 other), whether the ground
// before a wall is lawn on both strips, which strip looks more paved (0, 1, −1 for
// neither), and whether a strip is bare soil or sand.
int wta3PixClass(double r, double g, double b);
bool wta3NoDrive(const wta3Photo* ph, const w3F& f, double o0, double o1, double a0, double a1, double b0, double b1);
int wta3DriveSide(const wta3Photo* ph, const w3F& f, double o0, double o1, double a0, double a1, double b0, double b1);
bool wta3Unpaved(const wta3Photo* ph, const w3F& f, double a0, double a1, double o0, double o1);
// Roof colours: a "#RRGGBB" text as a colour, the median photo colour inside a
// footprint at least 1 m from its edges, and the roof band of the surface sheet for
// a colour (of a mapped text: not ok when the text gives none).
struct wta3Colour {
  bool ok = false;
  double r = 0, g = 0, b = 0;
};
wta3Colour w3HexRGB(const std::string& s);
wta3Colour wta3RoofColour(const wta3Photo* ph, const std::vector<std::array<double, 2>>& poly);
int64_t w3RoofBandFor(double r, double g, double b);
struct w3RoofBand {
  int64_t band = 0;
  bool ok = false;
};
w3RoofBand w3RoofBandOSM(const std::string& s);
}  // namespace ov::tile
