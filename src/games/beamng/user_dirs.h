// BeamNG's user folders: where the phone mod reads its token file, and where the
// screenshots, mods and content folders live. Found from the configured folder, BeamNG's
// own ini files and the usual places, for the native build and for a Proton prefix.
#pragma once
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "shell/config.h"
namespace ov::beamng {
namespace fs = std::filesystem;

using FileReader = std::function<std::optional<std::string>(const fs::path&)>;

// The value of the first "key = value" line whose key is one of keys (letter case
// ignored), trimmed of blanks and surrounding double quotes; "" when none.
std::string iniValue(std::string_view text, std::initializer_list<std::string_view> keys);
// The user folder a BeamNG folder stands for: its "current", else its highest version
// sub-folder ("0.32"), else itself when it holds settings or mods; "" when none.
fs::path userDirIn(const fs::path& folder);
// The uncached search below one local application data folder (may be empty) and the
// configured folder (may be empty); each folder once, the configured one first.
std::vector<fs::path> beamUserDirs(const fs::path& localAppData, const fs::path& configured,
                                   const FileReader& read);
// The application data folders searched: LOCALAPPDATA when set; else the native build's
// data folder ($XDG_DATA_HOME, ~/.local/share) and BeamNG's Proton prefix in every Steam
// library.
std::vector<fs::path> beamLocalRoots();
// Forgets the cached folder list (tests, and a changed BeamNG folder setting).
void resetBeamDirsCache();
}  // namespace ov::beamng
