// Reading zip archives (libzip). A Reader lists the entries and reads one entry at a
// time with a cap on the bytes it decompresses, so a small archive cannot unpack into
// gigabytes. Entry names are checked: `safe` is false for a name that could leave the
// folder it is unpacked into. A Reader is not safe to share between threads.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
namespace ov::zip {
namespace fs = std::filesystem;

struct Entry {
  std::string name;  // as stored, converted to UTF-8 (names without the UTF-8 flag read as CP437)
  uint64_t index = 0;
  uint64_t size = 0;            // uncompressed size the archive states (not trusted for caps)
  uint64_t compressedSize = 0;
  bool dir = false;   // the name ends in "/"
  bool safe = false;  // safeEntryName(name)
};

// A relative name that stays inside its target folder: not empty, no NUL or
// backslash, no leading "/", no drive letter, no "." or ".." step, valid UTF-8.
bool safeEntryName(std::string_view name);

class Reader {
 public:
  // Opens a regular file (a symbolic link is refused). Throws ov::Error: "zip: not a
  // valid zip file" for other data, else "open <path>: <reason>".
  explicit Reader(const fs::path& path);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  // The first entry whose whole name matches (ASCII letter case ignored when asked).
  const Entry* find(std::string_view name, bool ignoreCase = false) const;
  // At most cap bytes of the entry's content. *cut tells whether more followed. An
  // entry read to its end has its checksum verified; a mismatch, a damaged stream or
  // an unknown method throws ov::Error "read <name>: <reason>".
  std::string read(const Entry& e, size_t cap, bool* cut = nullptr) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<Entry> entries_;
};
}  // namespace ov::zip
