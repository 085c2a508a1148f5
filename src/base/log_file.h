// A file others keep writing (the game's logs, crash dumps) opened for reading: only a
// regular file, the last path element not followed when it is a link, opened without
// waiting (a FIFO in its place cannot stall the reader). Reads are positioned, so a
// file that grows meanwhile is read as it stood.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
namespace ov {
namespace fs = std::filesystem;

class LogFile {
 public:
  explicit LogFile(const fs::path& p);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  bool ok() const { return fd_ >= 0; }  // opened, and a regular file
  int64_t size() const { return size_; }
  std::chrono::system_clock::time_point modified() const { return mtime_; }
  int64_t modifiedNanos() const { return mtimeNs_; }  // Unix nanoseconds
  // Up to n bytes from offset (fewer at the end). Throws ov::Error on a read error.
  std::string readAt(int64_t offset, size_t n) const;
  // Into buf, up to n bytes; the count read (0 at the end). Throws ov::Error.
  size_t readInto(int64_t offset, char* buf, size_t n) const;

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  int64_t mtimeNs_ = 0;
  std::chrono::system_clock::time_point mtime_{};
};
}  // namespace ov
