// One screenshot of the game's screenshots folder looked up by name, with the checks
// every caller needs (name form, regular file, size).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
namespace ov::shell {
namespace fs = std::filesystem;
inline constexpr int64_t kShotMaxBytes = 62914560;  // 60 MiB
// Whether the name has the screenshot form: 1 to 120 of [A-Za-z0-9_-. ] then .png/.jpg/.jpeg.
bool shotNameOK(const std::string& name);
// The joined path, or a BadErr: "Ostrevane Vorn hasn't found your game folder yet",
// "that picture can't be used", "that screenshot isn't there any more", "that picture is too big".
fs::path b3ShotPath(const fs::path& shotsFolder, const std::string& name);
}  // namespace ov::shell
