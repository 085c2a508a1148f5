// Opening web addresses, the game-launch address and our own files with the
// desktop's default handler.
#pragma once
#include <string>
namespace ov::shell {
// Opens http(s) addresses, the game-launch addresses "steam://rungameid/<digits>",
// "steam://run/<digits>" and "com.epicgames.launcher://apps/<ids>?action=launch&silent=true",
// and absolute paths of existing files or folders. Anything else, an argument that
// begins with "-" or text with control characters is refused with
// "refusing to open <address>" (the address clipped to 80 characters), so a page or
// a remote text can never hand the desktop a command or an option. A handler that
// fails gives "couldn't open <address> (<reason>)". Throws ov::Error.
void openURLNative(const std::string& address);
// The PC's default browser; the same rules and errors.
void openBrowser(const std::string& address);
}  // namespace ov::shell
