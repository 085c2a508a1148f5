// The Hedgetalk picture cache ("hedgetalk" in the player's exchange folder): snap and
// story pictures fetched once for the player at this PC, pruned to what the latest
// sync lists, forgotten when a snap is opened, and copied into the phone's Photos.
#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include "shell/config.h"
namespace ov::phone::social {
namespace fs = std::filesystem;
inline constexpr size_t kHtPictureBytes = 12 * 1024 * 1024;
inline constexpr size_t kHtCopyBytes = 30 * 1024 * 1024;

// ^[0-9a-f]{12}$
bool isHtID(std::string_view id);
// "hedgetalk/<id>_<w>x<h>.png", fetched from the Hub on first use. Throws "bad id",
// "picture: %d", or the transport, decoding or writing error.
std::string htPicture(const fs::path& D, std::string_view id, const shell::Config& c);
// Deletes every cached PNG whose name is not kept. Never fails.
void htPrune(const fs::path& D, const std::set<std::string>& keep);
// Deletes the cached pictures of one id (any other id does nothing). Never fails.
void htForget(const fs::path& D, std::string_view id);
// Copies the cached picture into photos; the saved file's name.
std::string htSavePhoto(const fs::path& D, const fs::path& photos, std::string_view id);
}  // namespace ov::phone::social
