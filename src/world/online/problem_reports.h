// Problem reports of the online World: a preview of the game log's lines that concern
// the family's mods and errors (scrubbed of personal data, under a token), then the
// player's text and exactly those lines to the Hub.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
namespace ov::world {
namespace fs = std::filesystem;

inline constexpr size_t kWprLogBytes = 4 * 1024 * 1024;
inline constexpr size_t kWprLinesMax = 300;
// The kept lines of the game folder's log.txt; throws "the game's log.txt wasn't found".
std::vector<std::string> wprReadLines(const fs::path& game);
// The kept lines of a log's text (already scrubbed and cut at a line start).
std::vector<std::string> wprKeepLines(std::string_view text);
// The text with every line that can't be kept turned into an empty line (runs of them
// into one), so that only lines that may be kept pay for the scrub.
std::string wprCandidates(std::string_view text);
// 16 hex characters from the lines and the time.
std::string wprToken(const std::vector<std::string>& lines);
// Every preview forgotten (tests).
void resetWorldProblems();
}  // namespace ov::world
