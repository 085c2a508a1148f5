// The map picture of the live map: found in a map mod or among the game's installed
// files, read within a size limit, decoded (DDS, PNG, JPEG, GIF) and cropped and scaled
// down for sending. The decoder also serves the character editor's item icons.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include "base/image.h"
#include "shell/config.h"
namespace ov::phone::commerce {
namespace fs = std::filesystem;
inline constexpr size_t kLivePictureCap = 100663296;  // 96 MiB
inline constexpr int kLiveSideMax = 2048;

// The bytes of the picture the game names by path. Throws ov::Error.
std::string liveMapBytes(const fs::path& G, const std::string& path, const shell::Config& c);
// The game's installation folder, or empty; replaceable (tests).
extern std::function<std::string(const shell::Config&)> liveGameDir;
// DDS (DXT1, DXT5) by its "DDS " start, else PNG, JPEG or GIF. Throws ov::Error.
Picture liveDecode(std::string_view bytes);
// The crop (fractions of the sides, bounded by the caller) scaled down by the smallest
// whole factor that keeps both sides at most 2048, each pixel the block's mean; opaque.
Picture liveCropScale(const Picture& pic, double scale, double offX, double offZ);
}  // namespace ov::phone::commerce
