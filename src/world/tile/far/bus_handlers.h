// What the file bus calls in the far view: its two request kinds. A handler adds its
// output to the reply and reports failure by throwing ov::Error.
#pragma once
#include "bridge/kind_entry.h"
#include "world/tile/far/far_view.h"
namespace ov::tile {

// The bus kinds the far view answers, sorted by kind (the program puts every feature's
// rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kFarBusKinds[] = {
    OV_BUS_KIND("worldFarBldNeed", true, ov::tile::handleWorldFarBld, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("worldFarNeed", true, ov::tile::handleWorldFar, c.G, c.reply, c.settings, c.req),
};
}  // namespace ov::tile
