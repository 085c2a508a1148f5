// Small pieces of the mod doctor that other features use: the game folder as the shared
// state knows it, and three helpers for lines of the game's log.txt.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
namespace ov::mods {
// The game user folder when the shared state marks it as found, else "".
std::string modDoctorGame();
// (rest, true) when the line starts with the log's time stamp and its one blank; else (line, false).
std::pair<std::string_view, bool> mdSplit(std::string_view line);
// For display: trimmed; a drive path up to its "mods" folder becomes "mods/", a user's
// profile folder "..."; over 220 bytes cut with "...".
std::string mdShort(std::string_view text);
// The mod a log line blames, or "": the name after a "mods" folder in a path (also a zip
// path ending there), the name quoted after "of mod", a mod named whole ('Name.zip',
// mod 'Name', 'FS25_Name') installed or not, else the first quoted Name.member whose
// lower-cased Name is a key of `installed` (lower-cased name → name as installed).
std::string mdBlame(std::string_view line, const std::map<std::string, std::string>& installed);
// The first rule of mdBlame alone: the folder or zip name right after a "mods" folder, or "".
std::string mdBlameFolder(std::string_view line);
// The one rule of whether the game loads a mod's modDesc.xml, shared by the mod doctor,
// Mod cleanup and the launcher's mods list: "" when it reads as XML, else the reader's
// error (what the doctor's "Broken modDesc.xml" finding quotes).
std::string mdDescError(std::string_view content);
// White space runs as one blank, ends trimmed; over n characters: the first n and "...".
std::string mdClean(std::string_view s, size_t n);
}  // namespace ov::mods
