// What the buildings framework asks of the ground and decoration stages.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
namespace ov::tile {
struct wtTileIn;
struct wl2Out;
struct gbModel;
struct ddsImage;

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
// Notes a placed game model for the decoration, so it keeps clear of it.
void wd3NoteGB(const wtTileIn& t, wl2Out& out, int64_t bi, const gbModel& m, double x, double z, double yaw,
               double scale);
}  // namespace ov::tile
