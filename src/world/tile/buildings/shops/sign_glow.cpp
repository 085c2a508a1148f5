// Night glow of shop signs: a halo larger than the sign for the night pass and, on bars,
// cafés and food shops, a neon outline of one lit colour.
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

void w3Ctx::signGlow(const w3B& b, const std::string& kind, int64_t salt, const w3F& f, double a0, double a1,
                     double y0, double y1, double off) {
  const double L = a1 - a0, H = y1 - y0;
  if (!ex || !(L >= 0.4)) return;
  halo(ex, f, a0 - 0.15 * L, a1 + 0.15 * L, y0 - 0.6 * H, y1 + 0.6 * H, off + 0.035);
  const bool bar = kind == "bar", food = kind == "food";
  if (!bar && !food && kind != "cafe") return;
  const int64_t cell = 5 + w3TruncI(5 * b.h(salt + 1200)) % 5;
  const float u = float(2 + (double(cell) + 0.5) / 16);
  auto lit = get("windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500);
  const double o = off + 0.06;
  auto strip = [&](double s0, double s1, double t0, double t1) {
    w3Quad(*lit, {f.at(s1, t0, o), f.at(s0, t0, o), f.at(s0, t1, o), f.at(s1, t1, o)},
           {w3UV{u, 0.5f}, w3UV{u, 0.5f}, w3UV{u, 0.5f}, w3UV{u, 0.5f}}, {f.nx, 0, f.nz});
  };
  const double A = a0 - 0.1, B = a1 + 0.1, F = y0 - 0.1, E = y1 + 0.1;
  strip(A, B, E - 0.035, E);
  strip(A, B, F, F + 0.035);
  strip(A, A + 0.035, F, E);
  strip(B - 0.035, B, F, E);
  if (bar) {
    strip(a0 - 0.05, a1 + 0.05, y1 + 0.05 - 0.028, y1 + 0.05);
    strip(a0 - 0.05, a1 + 0.05, y0 - 0.05, y0 - 0.05 + 0.028);
  }
  if (bar || food) strip(a0, a1, y0 - 0.32, y0 - 0.32 + 0.035);
}

}  // namespace ov::tile
