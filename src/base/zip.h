// Zip archives (libzip). A Reader lists the entries and reads one entry at a time with
// a cap on the bytes it decompresses, so a small archive cannot unpack into gigabytes;
// a Writer builds an archive with the time and mode of each entry chosen by the caller.
// An entry name is only a name: "\" is read as "/", and `safe` is false for a name that
// could leave the folder it is unpacked into. Neither class is safe to share between
// threads.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "base/error.h"
namespace ov::zip {
namespace fs = std::filesystem;

// More entries than this and the archive is refused like one that cannot be opened:
// the listing alone would cost more memory than any mod needs.
inline constexpr uint64_t kMaxEntries = 200000;

struct Entry {
  std::string name;  // UTF-8 (names without the UTF-8 flag read as CP437), "\" turned into "/"
  uint64_t index = 0;
  uint64_t size = 0;            // uncompressed size the archive states (not trusted for caps)
  uint64_t compressedSize = 0;
  bool dir = false;        // the name ends in "/"
  bool safe = false;       // safeEntryName(name)
  bool encrypted = false;  // unreadable
  bool link = false;       // a symbolic link (Unix mode in the external attributes): unreadable
  bool backslash = false;  // the stored name held "\" (readers that must refuse it look here)
  uint32_t unixMode = 0;   // file type and permission bits when a Unix packer stored them, else 0
};

// A relative name that stays inside its target folder: not empty, no NUL or
// backslash, no leading "/", no drive letter, no "." or ".." step, valid UTF-8.
bool safeEntryName(std::string_view name);

// libzip turns every entry's DOS time into local time when it opens an archive, and with
// TZ unset glibc looks at /etc/localtime again for each of them (a system call per entry,
// most of the time of opening a mod). Call once at start, before any thread: when TZ is
// unset it names that same zone file, which glibc then reads once.
void readLocalZoneOnce();
// Where an entry unpacks below `folder`: the name cleaned lexically ("\" read as "/")
// must stay inside; nullopt for an absolute name, a drive letter, NUL or a climb out.
std::optional<fs::path> pathInside(const fs::path& folder, std::string_view name);

class Reader {
 public:
  // Opens a regular file (a symbolic link is refused). Throws ov::Error: "zip: not a
  // valid zip file" for other data, "zip: too many entries" past kMaxEntries, else
  // "open <path>: <reason>".
  explicit Reader(const fs::path& path);
  // The same over bytes in memory, which must outlive the reader (nothing is copied).
  // Throws ov::Error "zip: not a valid zip file", "zip: too many entries".
  static std::unique_ptr<Reader> fromBytes(std::string_view bytes);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  // The first entry whose whole name matches (ASCII letter case ignored when asked).
  const Entry* find(std::string_view name, bool ignoreCase = false) const;
  // At most cap bytes of the entry's content. *cut tells whether more followed. An
  // entry read to its end has its checksum and size verified; a mismatch, a damaged
  // stream, an unknown method, an encrypted entry or a link throws ov::Error
  // "read <name>: <reason>". The bytes counted are the decompressed ones.
  std::string read(const Entry& e, size_t cap, bool* cut = nullptr) const;
  // The same handed to sink piece by piece (nothing kept); sink returning false ends the
  // read with the error "read <name>: stopped".
  void readTo(const Entry& e, uint64_t cap, const std::function<bool(std::string_view)>& sink,
              bool* cut = nullptr) const;

 private:
  struct InMemory {};
  Reader(std::string_view bytes, InMemory);
  void listEntries();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<Entry> entries_;
};

struct EntryOptions {
  // Modification time stored for the entry; unset: the time of writing.
  std::optional<std::chrono::system_clock::time_point> time;
  // Date and time fields of the entry's headers are zero (for archives that must not
  // depend on when or where they were made); wins over `time`. Written by close(),
  // which then refuses archives past the classic format's limits (zip64).
  bool zeroTime = false;
  // Unix permission bits stored for the entry (e.g. 0644); unset: none stored.
  std::optional<uint32_t> mode;
  bool store = false;  // no compression
  // Deflate at this level (1..9) even where storing would be smaller; unset: the
  // library's choice (Deflate, or stored when that is smaller).
  std::optional<int> deflateLevel;
  // addFile only: at most this many bytes of the file are taken, counted when close()
  // reads it (a file that grew since it was added is cut there, not refused), and the
  // file is then opened without following a symbolic link.
  std::optional<uint64_t> maxBytes;
};

// close() of a Writer with a byte limit, for an archive that would be larger: the write
// stopped at the first byte past the limit, before it reached the disk.
struct TooLarge : Error {
  using Error::Error;
};

class Writer {
 public:
  // The archive appears at `path` only when close() succeeds (libzip writes a
  // temporary file beside it and renames it); an archive already there is replaced.
  explicit Writer(const fs::path& path);
  // The same written through a limit: the temporary file beside `path` never holds more
  // than maxBytes bytes. close() throws TooLarge at the first byte past them, removes
  // the temporary file and leaves what was at `path` as it was. A new archive is
  // readable by the user alone; one that replaces a file takes that file's mode.
  Writer(const fs::path& path, uint64_t maxBytes);
  ~Writer();  // without close(), nothing is written
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Names must pass safeEntryName; throws ov::Error "zip: bad entry name <name>".
  void add(std::string_view name, std::string data, const EntryOptions& opt = {});
  void addFile(std::string_view name, const fs::path& source, const EntryOptions& opt = {});
  void addDir(std::string_view name, const EntryOptions& opt = {});  // "name/" is stored
  // Throws ov::Error "zip: write <path>: <reason>".
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
}  // namespace ov::zip
