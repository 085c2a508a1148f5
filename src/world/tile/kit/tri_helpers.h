// Small plan-triangle and mesh helpers of the corner pads and the clean-up passes.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "world/tile/kit/mesh.h"
namespace ov::tile {

struct wl3V {
  std::array<double, 3> p{}, n{};
  std::array<double, 2> uv{};
};
using wl3P = std::array<double, 2>;

// Triangles of a simple ring of either winding (indices into it); empty on failure.
std::vector<std::array<size_t, 3>> wl3EarClip(const std::vector<wl3P>& ring);
bool wl3TrisOverlap(double margin, const std::array<wl3P, 3>& a, const std::array<wl3P, 3>& b);
bool wg3TriInside(double margin, wl3P p, wl3P a, wl3P b, wl3P c);
// The lengths of a triangle's edges k to k+1: with them made once, a triangle tested
// many times is answered the same without measuring its edges again (a null length
// list: measured as needed).
using wl3Lens = std::array<double, 3>;
wl3Lens wl3EdgeLens(const std::array<wl3P, 3>& t);
bool wl3TrisOverlap(double margin, const std::array<wl3P, 3>& a, const wl3Lens* la, const std::array<wl3P, 3>& b,
                    const wl3Lens* lb);
bool wg3TriInside(double margin, wl3P p, const std::array<wl3P, 3>& t, const wl3Lens& len);
double wl3TriY(double px, double pz, const std::array<wl3P, 3>& t, const std::array<double, 3>& y);
// The x range the plan triangle (x, z pairs) covers between the heights zA <= zB; lo > hi
// when it covers none.
std::pair<double, double> wl3StripSpan(const std::array<wl3P, 3>& t, double zA, double zB);
bool wl3UpTri(const wsMesh& m, size_t k);
// Each vertex's part (the triangles joined by shared vertices; a triangle naming a vertex
// the mesh lacks joins none): the one vertex standing for its part, the same for all of it.
std::vector<size_t> wl3PartRoots(const wsMesh& m);
// Per vertex: whether its part spans less than 0.6 m in height.
std::vector<bool> wl3LowParts(const wsMesh& m);
wl3V wl3VLerp(const wl3V& a, const wl3V& b, double t);
int64_t wl3VAdd(wsMesh& m, const wl3V& v);

}  // namespace ov::tile
