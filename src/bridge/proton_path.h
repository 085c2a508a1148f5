// Windows paths that the game or the mod write (the game runs under Proton/Wine)
// turned into paths of this system, and back for paths written for the game.
#pragma once
#include <string>
#include <string_view>
namespace ov::bridge {
// "C:\..." maps into the Wine prefix that holds the game folder (its drive_c), "Z:\..."
// to "/", another letter through the prefix's dosdevices; backslashes become "/" and
// the result is cleaned. Windows names ignore letter case, so a step that does not
// exist as spelled takes the one entry of its folder that matches it ignoring ASCII
// case. A path that is already absolute here is only cleaned. "" when it cannot be
// mapped (a drive path with no prefix around the game folder, or a relative path,
// which would otherwise be read against this program's working folder).
std::string protonPath(std::string_view windowsPath, std::string_view gameFolder);
// The way back: a path inside the prefix's drive_c becomes "C:\...", one inside a
// dosdevices drive "X:\...", any other absolute path "Z:\..." (Wine's view of "/").
// Without a prefix around the game folder (the game runs natively) and for a path that
// is not absolute, the path passes unchanged.
std::string gamePathFor(std::string_view localPath, std::string_view gameFolder);
}  // namespace ov::bridge
