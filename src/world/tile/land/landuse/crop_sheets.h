// The tileable 256 × 256 pictures of the crops' growth stages, painted from the sheet
// name alone (see crop_names.h for the names).
#pragma once
#include <string_view>

#include "world/tile/kit/dds.h"
namespace ov::tile {
// A new picture for the name: soil for "lx3c_soil" or a name that is not crop, layer
// and stage; black for an unknown layer. No state: safe on any thread.
ddsImage lx3DrawCrop(std::string_view name);
}  // namespace ov::tile
