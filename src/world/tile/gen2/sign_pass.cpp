// Signs of generation-2 tiles: place names, speed limits, bridge names and street
// name poles, their faces painted into the tile's sign atlas (kit/signs.h).
#include <algorithm>
#include <cmath>

#include "world/tile/gen2/passes.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/signs.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// Each sign claims its atlas cell first and adds geometry only if that worked, so a text without a
// cell leaves no bare post. The atlas is handed over at the end, once at least one sign stands.
void wl2Signs(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out, double mpu) {
  if (t.Signs.empty()) return;
  const bool d3 = t.detail() >= 3;
  wsgAtlas atlas = newSignAtlasS(d3 ? 3 : 1);
  auto plates = get("signs", "signs_atlas.dds", "0.3 1 0", false, false, 400);
  auto posts = get("signPosts", "steel.dds", "0.5 1 0", true, true, 500);
  const double S = t.Units * mpu;
  // Name cells are 256 by 64 in two columns, inset by 3: k = 3 gives u from 259 to 509 and v from
  // 67 to 125, over 512.
  auto nameUV = [](int k) {
    float X = float(256 * (k % 2)), Y = float(64 * (k / 2));
    return std::array<float, 4>{(X + 3) / 512, (Y + 3) / 512, (X + 253) / 512, (Y + 61) / 512};
  };
  // At detail 3 the plate is 0.75 m high instead of 1.2 m, and the lower edge moves up from 509 to
  // 463.25. Both heights shrink to 0.625, so the digits are not squashed.
  auto speedUV = [&](int k) {
    return std::array<float, 4>{float(64 * k + 3) / 512, 387.0f / 512, float(64 * k + 61) / 512,
                                d3 ? 0.90478515625f : 509.0f / 512};
  };
  auto post = [&](double x, double z, double g, double side, double height) {
    wl2Box(*posts, x, g + height / 2, z, side / 2, height / 2, side / 2, 0, 2);
  };
  int64_t placed = 0;
  for (const auto& sg : t.Signs) {
    const double px = sg.U * mpu, pz = sg.V * mpu;
    // Written as a negated test so that a NaN position is skipped too; the length test below works
    // the same way.
    if (!(px >= 0 && px <= S && pz >= 0 && pz <= S)) continue;
    const double dl = std::hypot(sg.DU, sg.DV);
    if (!(dl >= 0.5) || sg.Text.empty()) continue;
    if (sg.Kind == "street" && d3) continue;  // the street-name stage stands those
    const double g = grid.at(px, pz);
    // D is the unit direction and s is D turned a quarter: (1, 0) gives (0, 1). The paired posts
    // are spread along s and set back against D, behind the plate.
    const double Dx = sg.DU / dl, Dz = sg.DV / dl, sx = -Dz, sz = Dx;
    if (sg.Kind == "place") {
      auto [k, ok] = atlas.name("place", sg.Text);
      if (!ok) continue;
      for (double sd : {-1.0, 1.0}) post(px + sd * 1.0 * sx - 0.09 * Dx, pz + sd * 1.0 * sz - 0.09 * Dz, g, 0.12, 2.4);
      auto uv = nameUV(k);
      signPlate(*plates, *posts, false, px, g + 1.9, pz, Dx, Dz, 2.6, 0.65, uv[0], uv[1], uv[2], uv[3]);
    } else if (sg.Kind == "speed") {
      auto [k, ok] = atlas.speed(sg.Text);
      if (!ok) continue;
      auto uv = speedUV(k);
      if (!d3) {
        post(px - 0.07 * Dx, pz - 0.07 * Dz, g, 0.08, 2.4);
        signPlate(*plates, *posts, false, px, g + 2.0, pz, Dx, Dz, 0.6, 1.2, uv[0], uv[1], uv[2], uv[3]);
      } else {
        post(px - 0.07 * Dx, pz - 0.07 * Dz, g, 0.07, 2.84);
        signPlate(*plates, *posts, false, px, g + 2.505, pz, Dx, Dz, 0.6, 0.75, uv[0], uv[1], uv[2], uv[3]);
      }
    } else if (sg.Kind == "bridge") {
      auto [k, ok] = atlas.name("street", sg.Text);
      if (!ok) continue;
      for (double sd : {-1.0, 1.0}) post(px + sd * 0.85 * sx - 0.09 * Dx, pz + sd * 0.85 * sz - 0.09 * Dz, g, 0.1, 2.0);
      auto uv = nameUV(k);
      signPlate(*plates, *posts, false, px, g + 1.75, pz, Dx, Dz, 2.2, 0.53, uv[0], uv[1], uv[2], uv[3]);
    } else if (sg.Kind == "street") {
      auto [k1, ok1] = atlas.name("street", sg.Text);
      auto [k2, ok2] = atlas.name("street", sg.Text2);  // both texts take cells before the checks
      if (!ok1 || !ok2 || sg.Text2.empty()) continue;
      post(px, pz, g, 0.1, 3.2);
      auto uv = nameUV(k1);
      signPlate(*plates, *posts, true, px, g + 3.05, pz, sx, sz, 1.5, 0.36, uv[0], uv[1], uv[2], uv[3]);
      const double d2 = std::hypot(sg.DU2, sg.DV2);
      // A short second direction costs only the second plate, while an empty second text drops the
      // whole sign. The plates are 0.39 m apart and 0.36 m high, so they do not overlap.
      if (d2 > 0.5) {
        auto uv2 = nameUV(k2);
        signPlate(*plates, *posts, true, px, g + 2.66, pz, -sg.DV2 / d2, sg.DU2 / d2, 1.5, 0.36, uv2[0], uv2[1],
                  uv2[2], uv2[3]);
      }
    } else {
      continue;
    }
    placed++;
  }
  if (placed == 0) return;
  // The atlas colours are scaled by alpha, and this copy divides that out again with rounding: 64
  // at alpha 128 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 has no colour to recover and is set
  // to black.
  ddsImage straight = atlas.img;
  for (size_t i = 0; i + 3 < straight.Pix.size(); i += 4) {
    const unsigned a = straight.Pix[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; c++)
      straight.Pix[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (unsigned(straight.Pix[i + c]) * 255 + a / 2) / a));
  }
  out.texs["signs_atlas"] = std::move(straight);
  out.signs = placed;
}

}  // namespace ov::tile
