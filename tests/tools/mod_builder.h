// Mods made at test time from a small description: zips and folders with a modDesc.xml,
// extra files and folder entries, optionally stored with "\" separators; and the
// hostile archives a mod reader must survive (names that climb out, lying sizes and
// checksums, encrypted and link entries, an entry that inflates to gigabytes, more
// entries than any mod has), written byte by byte so nothing repairs them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>
namespace testmod {
namespace fs = std::filesystem;

struct File {
  std::string name;  // "/" separators; stored with "\" when the mod asks for it
  std::string content;
};

struct Mod {
  std::string version = "1.0.0.0";  // left out of modDesc.xml when empty
  std::string title = "Test mod";
  std::string author = "Ostrevane";
  int descVersion = 92;
  std::vector<std::pair<std::string, std::string>> fields;  // more elements: name, inner XML
  std::optional<std::string> modDesc;  // the whole modDesc.xml text instead of the fields
  bool withModDesc = true;
  std::vector<File> files;             // extra entries
  std::vector<std::string> folders;    // folder entries ("xml" is stored as "xml/")
  bool backslashes = false;            // zip entry names with "\" separators
};

std::string modDescXML(const Mod& m);
// Throws std::runtime_error on failure.
void buildZip(const fs::path& zipPath, const Mod& m);
void buildFolder(const fs::path& dir, const Mod& m);

// One entry of a hand-written archive. Sizes and checksum default to the true ones.
struct RawEntry {
  std::string name;  // any bytes, also NUL, "../x" or "/etc/x"
  std::string data;
  bool deflate = false;
  std::optional<uint32_t> crc;
  std::optional<uint32_t> size;  // stated uncompressed size
  uint16_t flags = 0x0800;       // UTF-8 names; bit 0 marks the entry encrypted
  uint32_t externalAttr = 0;     // Unix mode in the high 16 bits (made by Unix)
};
void writeRawZip(const fs::path& zipPath, const std::vector<RawEntry>& entries);
// One deflated entry that inflates to `bytes` zeros (built from repeated blocks, so a
// gigabyte costs a megabyte on disk and little time); its stated size is the truth.
void bombZip(const fs::path& zipPath, const std::string& name, uint64_t bytes);
// `n` tiny stored entries (zip64 end records past 65,535).
void manyEntriesZip(const fs::path& zipPath, size_t n);
}  // namespace testmod
