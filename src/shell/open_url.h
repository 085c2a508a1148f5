// Opening web addresses, the game-launch address and our own files with the
// desktop's default handler.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
namespace ov::shell {
// The folders the program opens as its own. Each feature adds the folders it opens
// (configuration, game, mods, tiles, downloads, ...) once at start-up; the source is
// asked at each open, so a folder found later (the game's) counts from then on.
using OpenFolders = std::function<std::vector<std::filesystem::path>()>;
void addOpenFolders(std::string feature, OpenFolders folders);
void clearOpenFolders();  // tests
// The canonical registered folder that holds `path` (itself included), or an empty
// path when none does.
std::filesystem::path ownFolderOf(const std::filesystem::path& path);

// Opens http(s) addresses, the game-launch addresses "steam://rungameid/<digits>",
// "steam://run/<digits>" and "com.epicgames.launcher://apps/<ids>?action=launch&silent=true",
// and absolute paths of existing files or folders inside a registered folder (after
// links are resolved). Anything else, an argument that
// begins with "-" or text with control characters is refused with
// "refusing to open <address>" (the address clipped to 80 characters), so a page or
// a remote text can never hand the desktop a command or an option. A handler that
// fails gives "couldn't open <address> (<reason>)". Throws ov::Error.
void openURLNative(const std::string& address);
// The PC's default browser; the same rules and errors.
void openBrowser(const std::string& address);
}  // namespace ov::shell
