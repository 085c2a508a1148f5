// The per-user folder for what a program may lose and make again (painted pictures,
// downloads it can fetch again): $XDG_CACHE_HOME when it holds an absolute path, else
// ~/.cache. "" when no home is known.
#pragma once
#include <filesystem>
namespace ov::platform {
std::filesystem::path cacheFolder();
}  // namespace ov::platform
