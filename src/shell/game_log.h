// The tail of a log file with user folder names and secret-looking values blanked
// out, for logs that leave this PC (the phone's "send my log", the crash-log upload).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
namespace ov::shell {
namespace fs = std::filesystem;

// The last `most` bytes of the file (all of it when shorter), masked by maskLogText.
// Throws ov::Error(missing) when the file cannot be opened, the read error otherwise.
std::string readLogFile(const fs::path& file, const std::string& missing, int64_t most);
// readLogFile of "log.txt" in the game user folder.
std::string readGameLog(const fs::path& gameFolder, int64_t most);
inline constexpr const char* kNoGameLog = "the game's log.txt wasn't found";
// User folders after "X:\Users\" and "/home/" or "/Users/" become "<user>"; a value
// after token, password or secret becomes "<hidden>", after key one of 12 or more
// name characters.
std::string maskLogText(std::string_view text);
}  // namespace ov::shell
