// The per-mesh and per-picture operations behind the size passes of the tile build.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/kit/collision.h"  // wl3MeshOK, wl3ColSimplify
#include "world/tile/kit/dds.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

// Folds vertices inside flat, linearly textured regions onto a neighbour, in place.
void wl3FlatFold(wsMesh& m, double planeTol, double borderTol);

// The clip distance after the minimum of the first table row matching the name.
int64_t wl3ClipFor(std::string_view name, int64_t clip);

// True when every pixel's alpha is 255; false for no picture.
bool wl3Opaque(const ddsView& p);
std::array<uint8_t, 3> wl3MeanColour(const ddsImage& p);

// Cuts the used regions of an atlas into a smaller picture. The remap step maps the
// meshes' coordinates onto it and must run only after the picture was written.
struct wl3Packed {
  std::function<void()> remap;
  std::optional<ddsImage> pic;
};
wl3Packed wl3Pack(const ddsImage& src, const std::vector<std::shared_ptr<wsMesh>>& meshes);

// Gives every distinct mesh of the list, in node order, the next shape number from 1.
void wl3Renumber(std::vector<wsNode>& nodes);

// The name of piece n (from 1) of a cut mesh: the name, then "b", "c", … "z", then "z27", …
std::string wl3PieceName(const std::string& name, size_t n);

}  // namespace ov::tile
