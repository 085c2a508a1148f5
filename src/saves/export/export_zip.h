// The finished map mod packed into one archive, and the archive read back whole before
// it is handed to the player.
#pragma once
#include <filesystem>
namespace ov::saves {
// One Deflate entry per regular file below root (no folder entries; links and other
// kinds left out), named by its relative path with "/" and sorted by bytes, carrying
// the file's time and mode. Throws ov::Error.
void zipFolder(const std::filesystem::path& root, const std::filesystem::path& archive);
// Every entry read to its end (size and checksum checked); every ".xml" and ".i3d"
// entry parsed. Throws ov::Error "ZIP validation failed: ...".
void checkZip(const std::filesystem::path& archive);
}  // namespace ov::saves
