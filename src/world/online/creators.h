// Creators' mod codes: a code "OV-XXXX-XXXX" in a mod's ostrevane_creator.txt (or given
// by the game) is reported to the Hub as its SHA-256 digest only, never as itself.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
namespace ov::world {
namespace fs = std::filesystem;

// "^[A-Za-z0-9_-]{1,80}$".
bool wcModName(std::string_view name);
// The first creator code in the text, "" when none.
std::string wcFindCode(std::string_view text);
// SHA-256 of the code without white space, in upper case, as 64 hex characters.
std::string wcCodeHash(std::string_view code);
// The code of a mod: from its folder when dir names it, else from its zip in the mods folder.
std::string wcReadCodeFile(const fs::path& game, const std::string& mod, const std::string& dir);
std::string wcReadCodeFileIn(const std::string& modsFolder, const std::string& mod);
}  // namespace ov::world
