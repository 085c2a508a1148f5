// Tile files live where the running game may hold one open for a moment. Reads,
// opens and status queries retry while the file is held; every write goes to
// path + ".tmp" and is renamed over the target as the last step.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
namespace ov::tile {
namespace fs = std::filesystem;

// A file-system error with the Windows system error code it stands for
// (5 access denied, 32 sharing violation, 33 lock violation, 2 not found; 0 none).
struct FileError : Error {
  int Code = 0;
  FileError(const std::string& what, int code) : Error(what), Code(code) {}
};

struct TileStat {
  int64_t Size = 0;
  int64_t MtimeNs = 0;  // nanoseconds since 1970-01-01 UTC
};

// A file opened for reading. readAt reads exactly n bytes or throws.
struct TileFile {
  virtual ~TileFile() = default;
  virtual void readAt(uint64_t off, void* buf, size_t n) = 0;
};

// The file operations tile code uses, replaceable so tests can make files "held".
// Every operation throws FileError on failure.
struct TileFileLayer {
  virtual ~TileFileLayer() = default;
  virtual std::string readFile(const fs::path& p) = 0;
  virtual std::unique_ptr<TileFile> open(const fs::path& p) = 0;
  virtual TileStat stat(const fs::path& p) = 0;
  virtual void writeFile(const fs::path& p, std::string_view bytes) = 0;  // created or truncated
  // Creates or truncates p as the `size` bytes fill(data) puts at data, every one of them;
  // fill may run again when the write is tried again. This one makes the bytes in memory
  // and hands them to writeFile.
  virtual void writeFileFilled(const fs::path& p, size_t size, const std::function<void(char*)>& fill);
  virtual void rename(const fs::path& from, const fs::path& to) = 0;      // replaces `to`
  virtual void remove(const fs::path& p) noexcept = 0;                    // result ignored
  virtual void sleepMs(int ms) = 0;
};

TileFileLayer& tileFileLayer();
// nullptr restores the real file system.
void setTileFileLayer(TileFileLayer* layer);

// Whether the error means another process holds the file.
bool wtHeld(const std::exception& e);
// Runs op up to six times while it fails with a held error, waiting k × 150 ms after
// held try k (also after the sixth); the last error is rethrown.
void wtRetry(const std::function<void()>& op);
std::string wtReadFileRetry(const fs::path& p);
std::unique_ptr<TileFile> wtOpenRetry(const fs::path& p);
TileStat wtStatRetry(const fs::path& p);
// Writes bytes to p + ".tmp" and moves it over p. On failure the old target is
// untouched, no temporary file is left, and the file system's error is thrown.
void wtWriteFile(const fs::path& p, std::string_view bytes);
// The same for a file whose bytes fill makes in place (see writeFileFilled).
void wtWriteFileFilled(const fs::path& p, size_t size, const std::function<void(char*)>& fill);

}  // namespace ov::tile
