// The pictures of the character editor: the wardrobe's item icons made into small
// PNGs that the Hub keeps by hash, and the character picture the mod renders, sent
// as a portrait JPEG.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
#include "base/image.h"
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::content {
namespace fs = std::filesystem;

inline constexpr size_t kCeIconsMade = 300, kCeIconsAsked = 600, kCeIconsUp = 300;

// Replaces each catalogue item's icon path "i" by the hash "h" of an icon the Hub holds.
void ceIconsFor(const fs::path& G, nlohmann::json& catalog, const shell::Config& c);
// The icon file's bytes from the mod it lies in. Throws ov::Error.
std::string ceIconBytes(const fs::path& G, const std::string& path);
struct ceIconMade {
  std::string hash, png;
};
// The icon fitted into 96 × 96 as PNG, and its hash. Throws ov::Error.
ceIconMade ceIconPNG(std::string_view bytes);
// Box-averaged, alpha-weighted scale-down into the box; never enlarges.
Picture ceFit(const Picture& pic, int maxW, int maxH);
void ceUploadIcon(const std::string& hash, const std::string& png, const shell::Config& c);
// The centred portrait band (3:4), fitted into 750 × 1000 when taller than 1000.
Picture ceShotCrop(const Picture& pic);
// "charShot": the mod's character picture (or its error) to the Hub. Throws ov::Error.
void charShotOp(const fs::path& G, const shell::Config& c, const bridge::Request& req);
// Empties the icon cache and the known hashes (tests).
void ceIconsReset();
}  // namespace ov::content
