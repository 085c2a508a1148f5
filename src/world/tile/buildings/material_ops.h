// Building pictures the generation-2 texture pass asks for.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <optional>
#include "world/tile/kit/dds.h"
namespace ov::tile {
// The ribbed metal cladding picture of panel colour i mod 8; none when it cannot be decoded.
std::optional<ddsImage> w3RealMetalWall(int64_t i);
ddsImage w3SolarTex();
ddsImage w3HouseNumTex();
struct wl3SharedSet;
// The building and city sheets a tile's nodes use, added to its own textures: as marks
// borrowed from the lender (kit/shared_sets.h wl3FromSet) where it holds them all, else
// as copies of the painted pictures.
void wl3Textures(std::map<std::string, ddsImage>& texs, const std::function<bool(const std::string&)>& has,
                 const wl3SharedSet* lender = nullptr);
void ctTextures(std::map<std::string, ddsImage>& texs, const std::function<bool(const std::string&)>& has,
                const wl3SharedSet* lender = nullptr);
}  // namespace ov::tile
