/*
 * Reads zip archives under limits and builds new ones, on top of libzip. A Reader lists the
 * entries once when it opens, flags links, encrypted entries and names that could lead out of a
 * folder, and later unpacks one entry at a time in pieces. A Writer only registers entries;
 * close() pulls in the bytes of buffers and files, so these have to last until then, and without
 * close() the target stays as it was. LimitedFile and CappedFile are callbacks through which
 * libzip writes the archive and reads a source file within a byte limit. Zeroed times are patched
 * into the finished file.
 */
#include "base/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <cstring>
#include <deque>
#include <optional>

#include "base/error.h"
#include "base/text.h"

namespace ov::zip {
namespace {
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}
std::string sysText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = lowerASCII(s[0]);
  return s;
}
// Copies the text, since libzip keeps it in the error object and zip_error_fini frees it.
std::string errText(zip_error_t* e) {
  std::string s = zip_error_strerror(e);
  return toLowerASCII(s);
}
std::string codeText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string msg = errText(&e);
  zip_error_fini(&e);
  return msg;
}
}  // namespace

bool safeEntryName(std::string_view name) {
  if (name.empty() || !validUTF8(name)) return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  if (name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // "C:..." would name a drive elsewhere
  size_t start = 0;
  // For a/b/ the steps are a, b and an empty one ending at the name's end, which passes; in a//b
  // the empty step ends at the second slash and is refused. The test start <= size is what lets
  // that last empty step be looked at.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view step = name.substr(start, end - start);
    if (step == "." || step == "..") return false;
    // an empty step is only allowed as the trailing "/" of a folder entry
    if (step.empty() && end != name.size()) return false;
    start = end + 1;
  }
  return true;
}

std::optional<fs::path> pathInside(const fs::path& folder, std::string_view name) {
  // Unlike safeEntryName this resolves the name: a/../b gives folder/b, while ../b and a/../../b
  // are refused as soon as a step would climb above the folder. The work is on the text alone;
  // links on disk are not looked at.
  if (name.empty() || name.find('\0') != std::string_view::npos || !validUTF8(name)) return std::nullopt;
  std::string n(name);
  for (auto& c : n)
    if (c == '\\') c = '/';
  if (n.front() == '/' || n.find(':') != std::string::npos) return std::nullopt;  // absolute, drive or stream
  // The steps are views into n, which must not change or go away before the path is built.
  std::vector<std::string_view> steps;
  std::string_view rest = n;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (steps.empty()) return std::nullopt;
      steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  if (steps.empty()) return std::nullopt;
  fs::path out = folder;
  for (auto s : steps) out /= fs::path(std::string(s));
  return out;
}

void readLocalZoneOnce() {
  // With TZ unset glibc checks /etc/localtime again on later time conversions; a TZ that names the
  // file spares that. setenv must not run while other threads read the environment, so this
  // belongs before threads start.
  if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

struct Reader::Impl {
  ::zip_t* za = nullptr;
  ~Impl() {
    if (za) zip_discard(za);
  }
};

Reader::Reader(const fs::path& path) : impl_(std::make_unique<Impl>()) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer, O_NOFOLLOW refuses a link
  // as the last step of the path. The type is then checked on the open descriptor, so it is the
  // very file libzip reads.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Error("open " + path.string() + ": " + sysText(errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error("open " + path.string() + ": not a regular file");
  }
  int zerr = 0;
  impl_->za = zip_fdopen(fd, ZIP_RDONLY, &zerr);  // owns fd from here on success
  if (!impl_->za) {
    ::close(fd);
    if (zerr == ZIP_ER_NOZIP || zerr == ZIP_ER_INCONS) throw Error("zip: not a valid zip file");
    throw Error("open " + path.string() + ": " + codeText(zerr));
  }
  listEntries();
}

Reader::Reader(std::string_view bytes, InMemory) : impl_(std::make_unique<Impl>()) {
  // libzip takes no bytes at all for an empty archive; a download of nothing is not one.
  if (bytes.empty()) throw Error("zip: not a valid zip file");
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The source borrows the bytes: the caller keeps them alive for the reader's life.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
  if (!src) {
    std::string msg = errText(&zerr);
    zip_error_fini(&zerr);
    throw Error("zip: " + msg);
  }
  impl_->za = zip_open_from_source(src, ZIP_RDONLY, &zerr);
  if (!impl_->za) {
    // The archive takes over the source only when the open succeeds; after a failure it has to be
    // freed here.
    zip_source_free(src);
    int code = zip_error_code_zip(&zerr);
    std::string msg = errText(&zerr);
    zip_error_fini(&zerr);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) throw Error("zip: not a valid zip file");
    throw Error("zip: " + msg);
  }
  zip_error_fini(&zerr);
  listEntries();
}

std::unique_ptr<Reader> Reader::fromBytes(std::string_view bytes) {
  return std::unique_ptr<Reader>(new Reader(bytes, InMemory{}));
}

void Reader::listEntries() {
  zip_int64_t n = zip_get_num_entries(impl_->za, 0);
  if (n < 0 || uint64_t(n) > kMaxEntries) throw Error("zip: too many entries");
  entries_.reserve(size_t(n));
  for (zip_int64_t i = 0; i < n; i++) {
    zip_stat_t s;
    zip_stat_init(&s);
    // A skipped entry shifts the later ones in entries_, so libzip must be asked by Entry::index
    // and not by the position in the list.
    if (zip_stat_index(impl_->za, zip_uint64_t(i), 0, &s) != 0 || !(s.valid & ZIP_STAT_NAME)) continue;
    Entry e;
    e.name = s.name;
    for (auto& c : e.name)
      if (c == '\\') {
        c = '/';  // some packers write Windows separators
        e.backslash = true;
      }
    e.index = zip_uint64_t(i);
    e.size = (s.valid & ZIP_STAT_SIZE) ? s.size : 0;
    e.compressedSize = (s.valid & ZIP_STAT_COMP_SIZE) ? s.comp_size : 0;
    e.dir = !e.name.empty() && e.name.back() == '/';
    // Judged after the separators were swapped: a name with two dots and a backslash now starts
    // with ../ and gets false. The entry is still listed, so a caller has to look at the flag.
    e.safe = safeEntryName(e.name);
    e.encrypted = (s.valid & ZIP_STAT_ENCRYPTION_METHOD) && s.encryption_method != ZIP_EM_NONE;
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(impl_->za, e.index, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX) {
      // Unix archivers put st_mode in the upper half: 0xA1FF0000 gives 0120777, a symbolic link
      // with mode 0777.
      e.unixMode = attr >> 16;
      e.link = (e.unixMode & S_IFMT) == S_IFLNK;
    }
    entries_.push_back(std::move(e));
  }
}

Reader::~Reader() = default;

// Names are compared in their swapped form with "/". Of several entries with one name the first
// wins, and the pointer stays good as long as the reader, whose list is filled at construction.
const Entry* Reader::find(std::string_view name, bool ignoreCase) const {
  for (const auto& e : entries_)
    if (ignoreCase ? iequals(e.name, name) : e.name == name) return &e;
  return nullptr;
}

std::string Reader::read(const Entry& e, size_t cap, bool* cut) const {
  std::string out;
  readTo(e, cap, [&](std::string_view piece) {
    out.append(piece);
    return true;
  }, cut);
  return out;
}

// The sink gets pieces before the size and checksum are checked at the end, so what it has stored
// counts only once this returns without throwing. A sink that returns false also ends in an Error.
void Reader::readTo(const Entry& e, uint64_t cap, const std::function<bool(std::string_view)>& sink, bool* cut) const {
  if (cut) *cut = false;
  if (e.encrypted) throw Error("read " + e.name + ": encrypted entry");
  if (e.link) throw Error("read " + e.name + ": symbolic link");
  zip_file_t* f = zip_fopen_index(impl_->za, e.index, 0);
  if (!f) throw Error("read " + e.name + ": " + errText(zip_get_error(impl_->za)));
  // The message is taken before zip_fclose, which frees the error it comes from.
  auto fail = [&](const std::string& why) {
    std::string msg = why.empty() ? errText(zip_file_get_error(f)) : why;
    zip_fclose(f);
    throw Error("read " + e.name + ": " + msg);
  };
  uint64_t done = 0;
  char buf[65536];
  bool ended = false;
  while (done < cap) {
    // With a cap of 100000 and an entry of 200000 bytes the first read asks for 65536 and, if that
    // came full, the second for the 34464 left of the cap; the probe below then finds more and
    // sets cut.
    size_t want = size_t(std::min<uint64_t>(sizeof buf, cap - done));
    zip_int64_t got = zip_fread(f, buf, want);
    if (got < 0) fail("");
    if (got == 0) {
      ended = true;
      break;
    }
    done += uint64_t(got);
    if (done > e.size) fail("size mismatch");  // more than the archive states
    if (!sink(std::string_view(buf, size_t(got)))) fail("stopped");
  }
  // An entry exactly cap bytes long also gets here, and the probe's 0 tells it apart from a cut
  // one.
  if (!ended) {
    // one byte more tells whether the entry goes on; reaching the end checks the CRC
    zip_int64_t got = zip_fread(f, buf, 1);
    if (got < 0) fail("");
    if (got > 0) {
      if (done + 1 > e.size) fail("size mismatch");
      if (cut) *cut = true;
    } else {
      ended = true;
    }
  }
  // A cut entry is left out: its tail was not read, so neither its size nor its checksum is known
  // to be right.
  if (ended && done != e.size) fail("size mismatch");
  zip_fclose(f);
}

namespace {
uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// libzip always stores a real DOS date (a zero date comes back as 1979-11-30), so the
// fields are cleared in the written file: in the central directory and in each local
// header it points to. Classic archives only (what libzip writes below 65,535 entries
// and 4 GiB).
void zeroTimes(const fs::path& path, const std::vector<uint64_t>& which) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) throw Error("reopen for the times");
  f.seekg(0, std::ios::end);
  const uint64_t size = uint64_t(f.tellg());
  // The end record is 22 bytes and a comment of at most 65535, so it lies within this tail.
  const uint64_t tailLen = std::min<uint64_t>(size, 22 + 65535);
  std::string tail(tailLen, '\0');
  f.seekg(std::streamoff(size - tailLen));
  f.read(tail.data(), std::streamsize(tailLen));
  size_t eocd = std::string::npos;
  // Searches backwards from the last place a whole record fits: with a tail of 100 bytes i runs
  // from 78 down to 0. Under 22 bytes the loop does not run and the missing record is reported.
  for (size_t i = tailLen >= 22 ? tailLen - 22 + 1 : 0; i-- > 0;)
    if (le32(tail, i) == 0x06054b50) {
      eocd = i;
      break;
    }
  if (eocd == std::string::npos) throw Error("no end record");
  const uint16_t count = le16(tail, eocd + 10);
  const uint32_t cdSize = le32(tail, eocd + 12), cdOff = le32(tail, eocd + 16);
  // The values with all bits set mean that the real ones are in zip64 records. The sum is made in
  // 64 bits, so it cannot wrap.
  if (count == 0xffff || cdOff == 0xffffffffu || uint64_t(cdOff) + cdSize > size) throw Error("zip64 archive");
  std::string cd(cdSize, '\0');
  f.seekg(cdOff);
  f.read(cd.data(), std::streamsize(cdSize));
  const std::string zero(4, '\0');
  size_t at = 0;
  for (uint64_t i = 0; i < count; i++) {
    if (at + 46 > cd.size() || le32(cd, at) != 0x02014b50) throw Error("bad central directory");
    const uint32_t local = le32(cd, at + 42);
    const size_t next = at + 46 + le16(cd, at + 28) + le16(cd, at + 30) + le16(cd, at + 32);
    // i is compared with the index libzip gave when the entry was added, so the directory has to
    // be in the order of adding.
    if (std::find(which.begin(), which.end(), i) != which.end()) {
      if (local == 0xffffffffu || uint64_t(local) + 30 > size) throw Error("zip64 archive");
      // Time and date are two bytes each, side by side: at 12 in the directory record, at 10 in
      // the local header.
      f.seekp(std::streamoff(uint64_t(cdOff) + at + 12));
      f.write(zero.data(), 4);
      f.seekp(std::streamoff(uint64_t(local) + 10));
      f.write(zero.data(), 4);
    }
    at = next;
  }
  f.flush();
  if (!f) throw Error("write the times");
}
}  // namespace

namespace {
// The archive's file, written through a byte limit: libzip writes the whole archive
// through this source (into a temporary file beside the target, renamed over it at
// commit), and the first write that would take the file past the limit is refused, so
// a large archive never fills the disk before it is found too large. A refused or
// failed write leaves no temporary file. Like libzip's own file source it does not
// flush to the disk at commit: after a power cut the target may be missing or short,
// never a mix of two archives (the rename is the only step that replaces it).
struct LimitedFile {
  // tmp is empty when there is no temporary file, fd is -1 when none is open; dropTemp relies on
  // both and can be called again without effect.
  std::string path, tmp;
  uint64_t limit = 0;
  bool* over = nullptr;  // set when a write was refused for the limit
  int fd = -1;
  uint64_t pos = 0, size = 0;
  zip_error_t err{};

  zip_int64_t fail(int code, int sys) {
    zip_error_set(&err, code, sys);
    return -1;
  }
  void dropTemp() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!tmp.empty()) ::unlink(tmp.c_str());
    tmp.clear();
  }
  zip_int64_t beginWrite() {
    dropTemp();
    std::string t = path + ".XXXXXX";
    fd = ::mkstemp(t.data());
    if (fd < 0) return fail(ZIP_ER_TMPOPEN, errno);
    tmp = t;
    // The mode the target had; a new archive stays readable by the user alone.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
    pos = size = 0;
    return 0;
  }
  zip_int64_t write(const void* data, zip_uint64_t n) {
    if (fd < 0) return fail(ZIP_ER_INTERNAL, 0);
    // Written as a subtraction because pos + n could wrap; the first test keeps limit - pos from
    // wrapping in turn. With limit 100 and pos 90 a write of 20 is refused whole, and none of it
    // reaches the file.
    if (pos > limit || n > limit - pos) {
      if (over) *over = true;
      return fail(ZIP_ER_WRITE, EFBIG);
    }
    const char* p = static_cast<const char*>(data);
    for (zip_uint64_t done = 0; done < n;) {
      // pwrite may take fewer bytes than asked, so the loop goes on with the rest. pos moves only
      // after the last byte, and after a seek back size keeps the highest end reached.
      const ssize_t k = ::pwrite(fd, p + done, size_t(n - done), off_t(pos + done));
      if (k < 0) {
        if (errno == EINTR) continue;
        return fail(ZIP_ER_WRITE, errno);
      }
      done += zip_uint64_t(k);
    }
    pos += n;
    size = std::max(size, pos);
    return zip_int64_t(n);
  }
  zip_int64_t commit() {
    if (fd < 0) return fail(ZIP_ER_INTERNAL, 0);
    // close() can still report a failed write, so it comes before the rename that replaces the
    // target. fd is cleared at once so that dropTemp does not close it again, and errno is saved
    // before dropTemp can change it.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
      const int e = errno;
      dropTemp();
      return fail(ZIP_ER_WRITE, e);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      const int e = errno;
      dropTemp();
      return fail(ZIP_ER_RENAME, e);
    }
    tmp.clear();
    return 0;
  }

  static zip_int64_t cb(void* ud, void* data, zip_uint64_t n, zip_source_cmd_t cmd) {
    auto* f = static_cast<LimitedFile*>(ud);
    switch (cmd) {
      // libzip takes ZIP_ER_READ with ENOENT as a file that does not exist and, with ZIP_CREATE,
      // starts an empty archive.
      case ZIP_SOURCE_STAT:
        // Never read: a new archive every time (the target is replaced).
        return f->fail(ZIP_ER_READ, ENOENT);
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_READ:
      case ZIP_SOURCE_SEEK:
        return f->fail(ZIP_ER_OPNOTSUPP, 0);
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_TELL:
        return 0;
      case ZIP_SOURCE_BEGIN_WRITE:
        return f->beginWrite();
      case ZIP_SOURCE_WRITE:
        return f->write(data, n);
      case ZIP_SOURCE_TELL_WRITE:
        return zip_int64_t(f->pos);
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(f->pos, f->size, data, n, &f->err);
        if (to < 0) return -1;
        f->pos = uint64_t(to);
        return 0;
      }
      case ZIP_SOURCE_COMMIT_WRITE:
        return f->commit();
      case ZIP_SOURCE_ROLLBACK_WRITE:
        f->dropTemp();
        return 0;
      case ZIP_SOURCE_REMOVE:
        // an archive left without entries: libzip removes it rather than write it empty
        if (::unlink(f->path.c_str()) != 0 && errno != ENOENT) return f->fail(ZIP_ER_REMOVE, errno);
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->err, data, n);
      case ZIP_SOURCE_FREE:
        f->dropTemp();
        zip_error_fini(&f->err);
        delete f;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_REMOVE,
            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_WRITE,
            ZIP_SOURCE_SUPPORTS, -1);
      default:
        return f->fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }
};
}  // namespace

struct Writer::Impl {
  fs::path path;
  ::zip_t* za = nullptr;
  std::optional<uint64_t> limit;
  bool overLimit = false;  // a write of the limited source was refused
  // A deque leaves earlier strings where they are when one is added; a vector could move them, and
  // with them the bytes of short strings that libzip already points to.
  std::deque<std::string> data;  // libzip reads the buffers only at close
  std::vector<uint64_t> zeroed;  // entries whose date and time close() sets to zero
  // Runs before the members go, so the buffers and overLimit still exist while libzip lets go of
  // its sources.
  ~Impl() {
    if (za) zip_discard(za);
  }
  void fail(const std::string& why) { throw Error("zip: write " + path.string() + ": " + why); }
  void finish(zip_int64_t idx, const EntryOptions& opt, bool dir) {
    if (opt.store && !dir && zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0) != 0)
      fail(errText(zip_get_error(za)));
    if (opt.deflateLevel && !opt.store && !dir &&
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, zip_uint32_t(*opt.deflateLevel)) != 0)
      fail(errText(zip_get_error(za)));
    if (opt.zeroTime) {
      zeroed.push_back(uint64_t(idx));
    } else if (opt.time) {
      time_t t = std::chrono::system_clock::to_time_t(*opt.time);
      if (zip_file_set_mtime(za, zip_uint64_t(idx), t, 0) != 0) fail(errText(zip_get_error(za)));
    }
    if (opt.mode) {
      // A file with mode 0644 gives 0100644, in hex 0x81A4, shifted to 0x81A40000; listEntries
      // takes it apart the same way.
      zip_uint32_t attr = ((*opt.mode & 07777) | (dir ? S_IFDIR : S_IFREG)) << 16;
      if (zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, attr) != 0)
        fail(errText(zip_get_error(za)));
    }
  }
};

Writer::Writer(const fs::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  int err = 0;
  impl_->za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!impl_->za) impl_->fail(codeText(err));
}

Writer::Writer(const fs::path& path, uint64_t maxBytes) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->limit = maxBytes;
  auto* f = new LimitedFile{.path = path.string(), .limit = maxBytes, .over = &impl_->overLimit};
  zip_error_init(&f->err);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_function_create(&LimitedFile::cb, f, &err);
  if (!src) {
    zip_error_fini(&f->err);
    delete f;
    const std::string why = errText(&err);
    zip_error_fini(&err);
    impl_->fail(why);
  }
  impl_->za = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!impl_->za) {
    zip_source_free(src);  // frees f too
    const std::string why = errText(&err);
    zip_error_fini(&err);
    impl_->fail(why);
  }
  zip_error_fini(&err);
}

Writer::~Writer() = default;

void Writer::add(std::string_view name, std::string data, const EntryOptions& opt) {
  if (!safeEntryName(name) || name.back() == '/') throw Error("zip: bad entry name " + goQuote(name));
  auto& kept = impl_->data.emplace_back(std::move(data));
  zip_source_t* src = zip_source_buffer(impl_->za, kept.data(), kept.size(), 0);
  if (!src) impl_->fail(errText(zip_get_error(impl_->za)));
  // Without ZIP_FL_OVERWRITE a name already in the archive makes this fail. src changes hands only
  // on success.
  zip_int64_t idx = zip_file_add(impl_->za, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(src);
    impl_->fail(errText(zip_get_error(impl_->za)));
  }
  impl_->finish(idx, opt, false);
}

namespace {
// The first `cap` bytes of a file, read when the archive is written. The length is fixed
// at the first look (stat or open), so the size libzip is told and the bytes it reads
// agree however the file changes meanwhile.
struct CappedFile {
  std::string path;
  uint64_t cap = 0;
  std::optional<uint64_t> len;
  uint64_t done = 0;
  int fd = -1;
  zip_error_t err{};

  bool fix(int f) {
    struct stat st {};
    if (::fstat(f, &st) != 0) return fail(ZIP_ER_OPEN, errno);
    if (!S_ISREG(st.st_mode)) return fail(ZIP_ER_OPEN, EINVAL);
    // Only the first look sets the length: if 800 bytes were found at stat and the file has 5000
    // at open, the limit for reading stays 800.
    if (!len) len = std::min<uint64_t>(uint64_t(st.st_size), cap);
    return true;
  }
  bool fail(int code, int sys) {
    zip_error_set(&err, code, sys);
    return false;
  }
  int openFile() { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

  static zip_int64_t cb(void* ud, void* data, zip_uint64_t n, zip_source_cmd_t cmd) {
    auto* c = static_cast<CappedFile*>(ud);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        c->fd = c->openFile();
        // fail returns false, which as 0 would mean success to libzip, hence the -1 after the
        // comma.
        if (c->fd < 0) return c->fail(ZIP_ER_OPEN, errno), -1;
        if (!c->fix(c->fd)) return -1;
        c->done = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const uint64_t want = std::min<uint64_t>(n, *c->len - c->done);
        if (want == 0) return 0;
        const ssize_t got = ::read(c->fd, data, size_t(want));
        if (got < 0) return c->fail(ZIP_ER_READ, errno), -1;
        c->done += uint64_t(got);  // a file cut short meanwhile ends early; libzip counts what came
        return got;
      }
      case ZIP_SOURCE_CLOSE:
        if (c->fd >= 0) ::close(c->fd);
        c->fd = -1;
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        if (!c->len) {
          const int f = c->openFile();
          if (f < 0) return c->fail(ZIP_ER_OPEN, errno), -1;
          const bool ok = c->fix(f);
          ::close(f);
          if (!ok) return -1;
        }
        st->size = *c->len;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&c->err, data, n);
      case ZIP_SOURCE_FREE:
        if (c->fd >= 0) ::close(c->fd);
        zip_error_fini(&c->err);
        delete c;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        return c->fail(ZIP_ER_OPNOTSUPP, 0), -1;
    }
  }
};
}  // namespace

// The file's bytes are read during close(), so it has to stay in place until then.
void Writer::addFile(std::string_view name, const fs::path& source, const EntryOptions& opt) {
  if (!safeEntryName(name) || name.back() == '/') throw Error("zip: bad entry name " + goQuote(name));
  zip_source_t* src = nullptr;
  if (opt.maxBytes) {
    auto* c = new CappedFile{.path = source.string(), .cap = *opt.maxBytes};
    zip_error_init(&c->err);
    src = zip_source_function(impl_->za, &CappedFile::cb, c);
    if (!src) {
      zip_error_fini(&c->err);
      delete c;
    }
  } else {
    src = zip_source_file(impl_->za, source.c_str(), 0, -1);
  }
  if (!src) impl_->fail(errText(zip_get_error(impl_->za)));
  zip_int64_t idx = zip_file_add(impl_->za, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(src);
    impl_->fail(errText(zip_get_error(impl_->za)));
  }
  impl_->finish(idx, opt, false);
}

void Writer::addDir(std::string_view name, const EntryOptions& opt) {
  std::string n(name);
  while (!n.empty() && n.back() == '/') n.pop_back();
  if (!safeEntryName(n)) throw Error("zip: bad entry name " + goQuote(name));
  zip_int64_t idx = zip_dir_add(impl_->za, n.c_str(), ZIP_FL_ENC_UTF_8);
  if (idx < 0) impl_->fail(errText(zip_get_error(impl_->za)));
  impl_->finish(idx, opt, true);
}

void Writer::close() {
  if (!impl_->za) impl_->fail("already closed");
  // A failed zip_close leaves the archive open, so za stays set and the destructor discards it.
  if (zip_close(impl_->za) != 0) {
    if (impl_->overLimit)
      throw TooLarge("zip: write " + impl_->path.string() + ": larger than " + std::to_string(*impl_->limit) + " bytes");
    impl_->fail(errText(zip_get_error(impl_->za)));
  }
  // zip_close has freed the archive; a null za keeps the destructor from doing so again and makes
  // a second close() throw.
  impl_->za = nullptr;
  impl_->data.clear();
  // The dates can be patched only in the finished file. Four bytes are overwritten in place, so
  // the size does not change and a limit still holds; if patching fails, removal of the archive is
  // tried so that it is not left half done.
  if (!impl_->zeroed.empty()) {
    try {
      zeroTimes(impl_->path, impl_->zeroed);
    } catch (const std::exception& e) {
      std::error_code ec;
      fs::remove(impl_->path, ec);
      impl_->fail(e.what());
    }
  }
}
}  // namespace ov::zip
