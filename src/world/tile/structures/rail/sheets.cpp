// The rail and airfield sheets (atlas, track bed, lights), painted once per process, and
// what the stage gives the shared sheet set.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stroke_font.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/structures/rail/vehicle_kit.h"
#include "world/tile/structures/rail/vehicle_sheets.h"
#include "world/tile/structures/sheets.h"
namespace ov::tile {
namespace ra3_sheets_impl {

using Paint = std::function<w3RGB(double, double)>;
// Base grey plus noise scaled by amp, then a fixed shift per channel: base 150 with shifts 0, -4,
// -8 gives 150, 146, 142 where the noise is 0. The values are captured by copy, so the painter can
// outlive this call.
Paint grain(int64_t seed, double base, double amp, double dr, double dg, double db) {
  return [=](double u, double v) {
    double c = base + amp * w3Fbm(8, 8, 3, seed, u, v);
    return w3RGB{c + dr, c + dg, c + db};
  };
}
Paint lens(w3RGB col) {
  return [col](double u, double v) {
    double r = std::hypot(u - 0.5, v - 0.5);
    // Beyond radius 0.46 lies a dark surround; inside, brightness falls from 1.15 at the centre to
    // about 0.87 at the rim.
    if (r > 0.46) return w3RGB{24, 24, 26};
    double k = 1.15 - 0.6 * r;
    return w3RGB{col.r * k, col.g * k, col.b * k};
  };
}
const char kGlyphChars[] = "0123456789LCRH";

ddsImage paintAtlas() {
  w3Img im = newW3Img(512, 512);
  im.fill(0, 0, 128, 128, grain(901, 150, 30, 0, -4, -8));
  im.fill(128, 0, 128, 128, grain(902, 156, 22, 0, -2, -6));
  im.fill(256, 0, 128, 128, grain(903, 58, 12, -6, 6, 0));
  im.fill(384, 0, 128, 128, grain(904, 22, 6, 0, 0, 2));
  im.fill(0, 128, 128, 128, grain(905, 228, 14, 0, 0, -4));
  im.fill(128, 128, 128, 128, [](double u, double v) {
    double n = w3Fbm(8, 8, 3, 906, u, v);
    return w3RGB{226 + 12 * n, 184 + 10 * n, 48};
  });
  im.fill(256, 128, 128, 128, grain(907, 62, 14, 0, 0, 2));
  im.fill(384, 128, 128, 128, grain(908, 84, 14, 0, 0, 0));
  // On a 256 by 64 panel 0.02 of the width and 0.08 of the height both come to about 5 pixels, so
  // the frame is even.
  auto panel = [](double u, double v) {
    return (u < 0.02 || v < 0.08 || u > 0.98 || v > 0.92) ? w3RGB{20, 20, 22} : w3RGB{240, 240, 236};
  };
  im.fill(0, 256, 256, 64, panel);
  w3Text(im, 10, 256 + 8, 236, 48, "RAILROAD", {16, 16, 18});
  im.fill(256, 256, 256, 64, panel);
  w3Text(im, 256 + 10, 256 + 8, 236, 48, "CROSSING", {16, 16, 18});
  im.fill(0, 320, 256, 64, [](double u, double v) {
    // Eight stripes across, each leaning by half a stripe, 16 pixels, over the height; even k is
    // red.
    int64_t k = w3FloorI(8 * u + 0.5 * v);
    return k % 2 != 0 ? w3RGB{238, 238, 234} : w3RGB{200, 30, 30};
  });
  im.fill(256, 320, 64, 64, lens({110, 24, 22}));
  im.fill(320, 320, 64, 64, lens({150, 150, 140}));
  im.fill(384, 320, 64, 64, lens({30, 96, 42}));
  im.fill(448, 320, 64, 64, grain(909, 170, 20, 0, 0, 0));
  for (int j = 0; j < 14; ++j) {
    // Glyphs fill two rows of eight cells, at y 384 and 448: L has index 10, so its cell starts at
    // (128, 448). Reordering kGlyphChars moves the cells.
    const int x = 64 * (j % 8), y = 384 + 64 * (j / 8);
    im.fill(x, y, 64, 64, grain(907, 62, 14, 0, 0, 2));
    w3Text(im, x + 4, y + 2, 56, 60, std::string_view(&kGlyphChars[j], 1), {236, 236, 232});
  }
  return im.nrgba();
}

ddsImage paintBed() {
  w3Img im = newW3Img(128, 256);
  im.fill(0, 0, 128, 256, [](double u, double v) {
    // Four repeats along v, each with a darker bar from t 0.3 to 0.7, about 26 of its 64 pixels.
    double t = 4 * v - std::floor(4 * v);
    if (u > 0.13 && u < 0.87 && t > 0.3 && t < 0.7) {
      double d = 62 + 14 * w3Fbm(4, 64, 2, 912, u, v);
      return w3RGB{d, d - 10, d - 18};
    }
    double c = 98 + 40 * w3Fbm(16, 32, 3, 911, u, v);
    return w3RGB{c, c - 6, c - 12};
  });
  return im.nrgba();
}

ddsImage paintLit() {
  const w3RGB cols[4] = {{255, 40, 30}, {255, 250, 228}, {60, 255, 100}, {70, 110, 255}};
  w3Img im = newW3Img(128, 128);
  for (int j = 0; j < 4; ++j)
    im.fill(64 * (j % 2), 64 * (j / 2), 64, 64, [c = cols[j]](double u, double v) {
      double k = std::max(0.55, 1 - 0.5 * std::hypot(u - 0.5, v - 0.5));
      return w3RGB{c.r * k, c.g * k, c.b * k};
    });
  return im.nrgba();
}
}  // namespace ra3_sheets_impl
using namespace ra3_sheets_impl;

const ra3Sheets& ra3Textures() {
  static std::once_flag once;
  static ra3Sheets sheets;
  // The first call paints; callers on other threads wait for it and then share the same sheets.
  // The returned reference stays valid while the process runs.
  std::call_once(once, [] { sheets = {paintAtlas(), paintBed(), paintLit()}; });
  return sheets;
}
}  // namespace ov::tile

namespace ov::tile {
namespace ra3_sheets_impl {
constexpr uint8_t kVehShapesSeed = 0x5c;  // the model file's shapes seed, the same in every process
struct SharedFiles {
  wtFiles files;
  wtPictures src;
};
}  // namespace ra3_sheets_impl
using namespace ra3_sheets_impl;

std::vector<std::string> ra3AddShared(wl3SharedSet& set) {
  static std::once_flag once;
  static SharedFiles made;
  // Encoding and model writing run once, and later calls only copy from made. ra3Textures has a
  // once flag of its own, so calling it in here doesn't deadlock.
  std::call_once(once, [] {
    const auto& sh = ra3Textures();
    const auto& veh = ra3VehTextures();
    for (auto [name, pic] : {std::pair{"ra3_atlas", &sh.atlas}, std::pair{"ra3_bed", &sh.bed}, std::pair{"ra3_lit", &sh.lit},
                             std::pair{"ra3_veh", &veh.diffuse}, std::pair{"ra3_vehlit", &veh.glow}}) {
      made.files[name] = encodeDDS(wtWrittenRows(name, true, *pic));
      // Keeps the picture as painted beside its encoded bytes, so src holds the five sheets but
      // not the two model files.
      made.src[name] = *pic;
    }
    auto meshes = ra3VehMeshes();
    wsMaterial mat;
    mat.Name = "ra3_veh";
    mat.Texture = "ra3_veh.dds";
    mat.Glow = "ra3_vehlit.dds";
    mat.Spec = "0.45 1 0";
    std::vector<wsNode> nodes;
    for (const auto& m : meshes) {
      wsNode n;
      n.Mesh = m;
      n.Material = 0;
      n.Shadows = true;
      // These names must match the ones in ra3VehMeshes; a renamed plane would drop to 2500
      // without an error.
      n.ClipDist = (m->Name == "ra3_jet" || m->Name == "ra3_rj") ? 9000 : 2500;
      nodes.push_back(std::move(n));
    }
    // This key must equal the shapes name passed to writeTileI3D on the next line, as the model
    // refers to its shapes by it.
    made.files["ra3_veh.i3d.shapes"] = writeI3DShapesBytes(meshes, kVehShapesSeed);
    made.files["ra3_veh.i3d"] = writeTileI3D("ovwRailAirModels", "ra3_veh.i3d.shapes", {mat}, nodes);
  });
  std::vector<std::string> names;
  for (const auto& [name, bytes] : made.files) {
    // Replaces an entry of the same name already in the set.
    set.files[name] = bytes;
    names.push_back(name);
  }
  for (const auto& [name, pic] : made.src) set.src[name] = pic;
  // Gives callers the same order whatever order wtFiles iterates in.
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace ov::tile
