// Windows paths that the game or the mod write (the game runs under Proton/Wine)
// turned into paths of this system.
#pragma once
#include <string>
#include <string_view>
namespace ov::bridge {
// "C:\..." maps into the Wine prefix that holds the game folder (its drive_c), "Z:\..."
// to "/", another letter through the prefix's dosdevices; backslashes become "/" and
// the result is cleaned. A path that is already absolute here is only cleaned. ""
// when it cannot be mapped (a drive path with no prefix around the game folder, or a
// relative path).
std::string protonPath(std::string_view windowsPath, std::string_view gameFolder);
}  // namespace ov::bridge
