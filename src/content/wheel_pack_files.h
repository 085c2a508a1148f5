// The community wheel-pack folder of the universal-wheels mod: which names inside a
// downloaded pack are safe to write for a game that runs on Windows, and the
// unpacking of a pack's archive, checked whole before anything is written.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
namespace ov::content {
namespace fs = std::filesystem;

inline constexpr size_t kGyMaxEntries = 300;
inline constexpr size_t kGyMaxName = 160;
inline constexpr int kGyMaxSlashes = 6;
inline constexpr uint64_t kGyMaxFile = 200ull << 20;
inline constexpr uint64_t kGyMaxTotal = 400ull << 20;

// The cleaned name, or "" when the name is unsafe (too long, characters Windows
// refuses, a leading "/", control characters, a climb out, too deep, a device name).
std::string gySafePath(std::string_view name);
// The file type, lower case with its "." (".i3d.shapes" counted whole), or "".
std::string gyExt(std::string_view name);
bool gyAllowedExt(std::string_view ext);

// Checks the whole archive, then writes its files below target (a fresh folder the
// caller made and removes on failure). Returns the number of files written. Throws
// ov::Error with the reason; a refused archive writes nothing.
size_t gyUnpack(std::string_view archive, const fs::path& target);
}  // namespace ov::content
