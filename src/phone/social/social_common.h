// What the social apps' handlers share: Hub path segments that cannot reach another
// path, the Hub call with an object answer, the game folder and the phone's Photos,
// the saved-copy names and bounded reads of picture files.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>
#include "base/image.h"
#include "shell/config.h"
namespace ov::phone::social {
namespace fs = std::filesystem;
using nlohmann::json;
using shell::Config;

inline constexpr const char* kGuestPictures = "pictures only work for the player running Ostrevane Vorn";
inline constexpr const char* kNoGameFolder = "the game folder isn't set in Ostrevane Vorn";

// An id or action as one escaped path segment. Throws "bad id" for "", "." and "..",
// which would name the folder itself or its parent once the address is read.
std::string hubSeg(std::string_view s);
// A Hub call acting as c; the answer as an object ({} for an empty one).
json hubCall(const Config& c, std::string_view method, std::string_view path);
json hubCall(const Config& c, std::string_view method, std::string_view path, const json& body);

// The wall clock of the social apps (names of saved copies, the feed seed); tests set it.
using WallClock = std::function<std::chrono::system_clock::time_point()>;
WallClock& socialClock();
std::chrono::system_clock::time_point socialNow();
// Local date and time as "YYYYMMDD_HHMMSS".
std::string localStamp(std::chrono::system_clock::time_point t);

// The game folder from the shared state; throws "the game folder isn't set in Ostrevane Vorn".
fs::path gameFolderNow();
// The phone's Photos: "camera" in the mod's data folder.
fs::path photosFolder(const fs::path& G);

// The first name in name order of a regular file in dir that the test accepts.
std::optional<std::string> firstFile(const fs::path& dir, const std::function<bool(std::string_view)>& match);
// A name of the form prefix + "*" + suffix (the star matching anything, empty included).
bool starMatch(std::string_view name, std::string_view prefix, std::string_view suffix);

// A picture file read without following a link, a regular file only and at most cap
// bytes, then decoded under the pixel cap. nullopt when it cannot be opened (missing,
// a link, not a regular file); throws ov::Error "too large" over the cap and the
// decoder's reason for bytes that are not a picture.
std::optional<Picture> readPictureFile(const fs::path& p, size_t cap);
}  // namespace ov::phone::social
