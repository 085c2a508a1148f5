// What the file bus calls in the phone's social apps: the photo filter and style.
// A handler adds its output to the reply and reports failure by throwing ov::Error.
#pragma once
#include <filesystem>
#include "bridge/bus.h"
#include "bridge/kind_entry.h"
#include "shell/config.h"
namespace ov::phone {
namespace fs = std::filesystem;

// photoFilter
void handlePhotoFilter(const fs::path& G, bridge::Response& reply, const bridge::Request& req);
// photoStyle
void handlePhotoStyle(const fs::path& G, bridge::Response& reply, const bridge::Request& req);

// The bus kinds these handlers answer, sorted by kind (the program puts every
// feature's rows into the one bus kind table, app/bus_kinds.cpp).
inline constexpr bridge::KindEntry kSocialBusKinds[] = {
    OV_BUS_KIND("photoFilter", false, ov::phone::handlePhotoFilter, c.G, c.reply, c.req),
    OV_BUS_KIND("photoStyle", false, ov::phone::handlePhotoStyle, c.G, c.reply, c.req),
};
}  // namespace ov::phone
