// Which desktop the program runs on, for the words of the pages: some steps (the Game
// Bar, the firewall's question, the sealing of secrets, the game's .exe) are Windows'
// and read otherwise elsewhere.
#pragma once
#include <string_view>
namespace ov::platform {
#ifdef _WIN32
inline constexpr std::string_view kDesktop = "windows";
#else
inline constexpr std::string_view kDesktop = "linux";
#endif
}  // namespace ov::platform
