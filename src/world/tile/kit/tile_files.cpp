/*
 * Reads, writes and replaces tile files that another process may hold for a moment. Operations go
 * through the current TileFileLayer, which is the POSIX one until setTileFileLayer swaps it, and a
 * failed system call becomes a FileError with a Windows code. wtRetry asks wtHeld about the error
 * and tries again after a growing wait. Writes fill a temporary file beside the target and then
 * rename it over the target, so a reader of the target's path meets the old file or the finished
 * new one.
 */
#include "world/tile/kit/tile_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/shapes_file.h"

namespace ov::tile {
namespace {

// The Windows code a Linux error stands for, so that held files are judged alike.
int windowsCode(int err) {
  // Codes 5, 32 and 33 make wtHeld answer true and so lead to a retry; 2 and 0 do not.
  switch (err) {
    case EACCES:
    case EPERM: return 5;
    case EBUSY:
    case ETXTBSY: return 32;
    case ENOLCK:
    case EDEADLK: return 33;
    case ENOENT: return 2;
    default: return 0;
  }
}

// err arrives by value, so the caller's errno is read before the formatting here can change it.
[[noreturn]] void fail(std::string_view op, const fs::path& p, int err) {
  throw FileError(fmt::format("{} {}: {}", op, p.string(), std::strerror(err)), windowsCode(err));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct PosixFile : TileFile {
  Fd f;
  fs::path path;
  // pread takes its own offset and leaves the descriptor's position alone. It may return fewer
  // bytes than asked, hence the loop; with n of 0 nothing is read.
  void readAt(uint64_t off, void* buf, size_t n) override {
    auto* b = static_cast<char*>(buf);
    while (n > 0) {
      ssize_t r = ::pread(f.fd, b, n, off_t(off));
      if (r < 0) {
        if (errno == EINTR) continue;
        fail("read", path, errno);
      }
      // Code 0 keeps wtRetry from repeating a read past the end, which waiting would not cure.
      if (r == 0) throw FileError(fmt::format("read {}: unexpected end of file", path.string()), 0);
      b += r;
      n -= size_t(r);
      off += uint64_t(r);
    }
  }
};

struct PosixLayer : TileFileLayer {
  std::string readFile(const fs::path& p) override {
    auto f = open(p);
    struct stat st;
    // The size comes from the open descriptor, not the path, so size and bytes belong to the same
    // file even if another is renamed over p meanwhile. The cast holds because open above makes a
    // PosixFile.
    if (::fstat(static_cast<PosixFile&>(*f).f.fd, &st) != 0) fail("stat", p, errno);
    std::string out(size_t(st.st_size), '\0');
    f->readAt(0, out.data(), out.size());
    return out;
  }
  std::unique_ptr<TileFile> open(const fs::path& p) override {
    auto f = std::make_unique<PosixFile>();
    f->path = p;
    f->f.fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (f->f.fd < 0) fail("open", p, errno);
    return f;
  }
  TileStat stat(const fs::path& p) override {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) fail("stat", p, errno);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec)};
  }
  void writeFile(const fs::path& p, std::string_view bytes) override {
    Fd f;
    f.fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (f.fd < 0) fail("open", p, errno);
    const char* b = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
      ssize_t w = ::write(f.fd, b, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        fail("write", p, errno);
      }
      b += w;
      n -= size_t(w);
    }
    // The descriptor is taken out of f before closing, so that ~Fd does not close it a second time
    // when fail throws. The result is checked because a file system may report a delayed write
    // error only here.
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) fail("close", p, errno);
  }
  // A large file is filled where it is mapped, so its bytes are not made in memory of
  // their own and then copied into the file by one thread. Its blocks are reserved
  // first: a full disk is an error of the reservation, never a fault while filling.
  void writeFileFilled(const fs::path& p, size_t size, const std::function<void(char*)>& fill) override {
    // Below 1 MiB (1,048,576 bytes) the base version makes the bytes in memory and calls
    // writeFile.
    if (size < (size_t(1) << 20)) return TileFileLayer::writeFileFilled(p, size, fill);
    Fd f;
    f.fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (f.fd < 0) fail("open", p, errno);
    int r;
    while ((r = ::fallocate(f.fd, 0, 0, off_t(size))) != 0 && errno == EINTR) {
    }
    // Not every file system can reserve blocks. The fallback opens p again with O_TRUNC, so it
    // starts from an empty file.
    if (r != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) return TileFileLayer::writeFileFilled(p, size, fill);
    if (r != 0) fail("write", p, errno);
    // fallocate with mode 0 has already grown the file to size; touching a mapped page beyond the
    // end of a file would raise SIGBUS.
    void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, f.fd, 0);
    if (m == MAP_FAILED) return TileFileLayer::writeFileFilled(p, size, fill);
    // Declared after f, so when fill throws the mapping goes first and the descriptor after it.
    struct Unmap {
      void* m;
      size_t n;
      ~Unmap() { ::munmap(m, n); }
    } unmap{m, size};
    fill(static_cast<char*>(m));
    // A mapping outlives its descriptor, so closing here is allowed; unmap runs on return, before
    // the caller renames the file.
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) fail("close", p, errno);
  }
  void rename(const fs::path& from, const fs::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) fail("rename", from, errno);
  }
  void remove(const fs::path& p) noexcept override { ::unlink(p.c_str()); }
  void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

PosixLayer gPosix;
// Not an owner: a layer set here must outlive its use.
std::atomic<TileFileLayer*> gLayer{&gPosix};

// += appends to the name without a separator: "a/tile.i3d" gives "a/tile.i3d.tmp". Staying in the
// same folder matters because rename cannot cross file systems.
fs::path tmpName(const fs::path& p) {
  fs::path t = p;
  t += ".tmp";
  return t;
}

std::string lower(std::string_view s) {
  std::string o(s);
  for (char& c : o)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return o;
}

}  // namespace

void TileFileLayer::writeFileFilled(const fs::path& p, size_t size, const std::function<void(char*)>& fill) {
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  fill(bytes.get());
  writeFile(p, {bytes.get(), size});
}

TileFileLayer& tileFileLayer() { return *gLayer.load(); }
void setTileFileLayer(TileFileLayer* layer) { gLayer.store(layer ? layer : &gPosix); }

// The code decides first. The text check serves errors that carry no such code, and it works on a
// lower-case copy, so the phrases here must be lower case.
bool wtHeld(const std::exception& e) {
  if (auto* fe = dynamic_cast<const FileError*>(&e); fe && (fe->Code == 5 || fe->Code == 32 || fe->Code == 33)) return true;
  std::string t = lower(e.what());
  return t.find("being used by another process") != std::string::npos ||
         t.find("locked a portion of the file") != std::string::npos;
}

// op can run several times, so it must be repeatable from the start. Six held tries wait 150 + 300
// + ... + 900 = 3150 ms together.
void wtRetry(const std::function<void()>& op) {
  for (int k = 1;; ++k) {
    try {
      op();
      return;
    } catch (const std::exception& e) {
      if (!wtHeld(e)) throw;
      tileFileLayer().sleepMs(k * 150);
      if (k == 6) throw;
    }
  }
}

std::string wtReadFileRetry(const fs::path& p) {
  std::string out;
  wtRetry([&] { out = tileFileLayer().readFile(p); });
  return out;
}

std::unique_ptr<TileFile> wtOpenRetry(const fs::path& p) {
  std::unique_ptr<TileFile> f;
  wtRetry([&] { f = tileFileLayer().open(p); });
  return f;
}

TileStat wtStatRetry(const fs::path& p) {
  TileStat st;
  wtRetry([&] { st = tileFileLayer().stat(p); });
  return st;
}

namespace {
// Runs write(layer, temporary name of p), with retries while the file is held, and moves
// the temporary file over p.
void writeAndMove(const fs::path& p, const std::function<void(TileFileLayer&, const fs::path&)>& write) {
  wsShapesForget(p);  // whatever kind of file it is, its cached shapes count is stale now
  TileFileLayer& fsl = tileFileLayer();
  const fs::path tmp = tmpName(p);
  try {
    // Each try writes the temporary file anew from its first byte, so a partial earlier try leaves
    // nothing behind in it.
    wtRetry([&] { write(fsl, tmp); });
  } catch (...) {
    fsl.remove(tmp);
    throw;
  }
  // Only the move is repeated here; the finished temporary file stays in place between tries.
  for (int k = 1;; ++k) {
    try {
      fsl.rename(tmp, p);
      return;
    } catch (...) {
      fsl.sleepMs(k * 150);  // any error: the game may be scanning the folder
      if (k == 6) {
        fsl.remove(tmp);
        throw;
      }
    }
  }
}

}  // namespace

void wtWriteFile(const fs::path& p, std::string_view bytes) {
  writeAndMove(p, [&](TileFileLayer& fsl, const fs::path& tmp) { fsl.writeFile(tmp, bytes); });
}

void wtWriteFileFilled(const fs::path& p, size_t size, const std::function<void(char*)>& fill) {
  writeAndMove(p, [&](TileFileLayer& fsl, const fs::path& tmp) { fsl.writeFileFilled(tmp, size, fill); });
}

void writeDDS(const fs::path& path, const ddsView& pic, int workers) {
  // Encoding comes before any file is touched, so an error in it leaves the folder as it was.
  // Unlike writeAndMove, neither the write nor the move is retried.
  std::string bytes = encodeDDS(pic, workers);
  TileFileLayer& fsl = tileFileLayer();
  const fs::path tmp = tmpName(path);
  try {
    fsl.writeFile(tmp, bytes);
    fsl.rename(tmp, path);
  } catch (...) {
    fsl.remove(tmp);  // never leave a half-made texture beside the real one
    throw;
  }
}

}  // namespace ov::tile
