// Names Windows refuses for a file or folder (the game and its players run there).
#pragma once
#include <string_view>
namespace ov::content {
// True when one file or folder name is unsafe on Windows: empty, ending in "." or a
// blank, or a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9) before
// its first "." in any letter case.
bool gyWinBadName(std::string_view name);
}  // namespace ov::content
