// Hidden and blocked people, hides, follows and unblocks, and saving the full photo
// of a social post into the phone's Photos.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include "base/image.h"
#include "shell/config.h"
namespace ov::phone::social {
namespace fs = std::filesystem;
// People of each list of s6.xml that get their avatar.
inline constexpr size_t kHiddenAvatars = 40;
// Caps of the full picture from the Hub, of the local copy, and the saved copy's longer side.
inline constexpr size_t kFullPictureBytes = 16 * 1024 * 1024;
inline constexpr size_t kCachedPictureBytes = 30 * 1024 * 1024;
inline constexpr int kSavedSide = 1600;

// The picture id of a post-photo cache file "crof/<16 hex>[_<w>x<h>].png", else nullopt.
std::optional<std::string> crofPhotoID(std::string_view file);

struct Saved {
  std::string name;
  bool already = false;
};
// Saves the post photo named by file (relative to D) into photos.
Saved savePhoto(const fs::path& D, const fs::path& photos, std::string_view file, const shell::Config& c);
// The full-size post picture from the Hub (no token is sent with it).
Picture fetchFull(std::string_view id, const shell::Config& c);
}  // namespace ov::phone::social
