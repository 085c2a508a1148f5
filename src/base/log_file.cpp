/*
 * Opens a path once, takes size and modification time from that descriptor and serves positioned
 * reads from it; a failed open leaves ok() false, while a failed read throws.
 */
#include "base/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
namespace ov {
LogFile::LogFile(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // Asked of the descriptor, not the path, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = st.st_size;
  mtimeNs_ = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  mtime_ = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(mtimeNs_)));
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

size_t LogFile::readInto(int64_t offset, char* buf, size_t n) const {
  size_t got = 0;
  while (got < n) {
    // pread may deliver less than asked, so each round continues behind the bytes already in buf.
    ssize_t r = ::pread(fd_, buf + got, n - got, offset + int64_t(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("read: ") + std::strerror(errno));
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return got;
}

std::string LogFile::readAt(int64_t offset, size_t n) const {
  std::string out(n, '\0');
  out.resize(readInto(offset, out.data(), n));
  return out;
}
}  // namespace ov
