// How the pages and routes say that the game's user folder isn't known yet: one way,
// short where the reply names only the failure, with what to do where there is room.
#pragma once
namespace ov::shell {
inline constexpr const char* kNoGameFolder = "Ostrevane Vorn hasn't found your game folder yet";
inline constexpr const char* kNoGameFolderHelp =
    "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings.";
}  // namespace ov::shell
