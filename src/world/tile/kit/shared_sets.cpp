// What the stages hold of the shared sheet set: the names stored upside down, the sheets
// they ask the set to encode, and the set itself through the hook its builder fills
// (driver/shared_sets.cpp).
#include "world/tile/kit/shared_sets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "base/error.h"
#include "base/fnv.h"
#include "world/tile/kit/work_pool.h"

namespace ov::tile {
namespace {
struct FlipState {
  std::mutex mu;
  std::set<std::string, std::less<>> flip{
      "bld3_surf",    "bld3_parts",   "bld3_signs",   "bld3_flat",   "walk3",        "street3",     "lamp_lit",
      "lm3_atlas",    "signs_atlas",  "hnum3",        "tower3txt",   "strip3_atlas", "strip3_lit",  "bld3_cityA",
      "bld3_cityB",   "bld3_cityG",   "bld3_cityA_g", "bld3_cityB_g", "bld3_cityG_g", "bld3_cityC", "bld3_cityC_g",
      "deco3",        "deco3_fall",   "deco3_winter", "deco3_snow",  "deco3_dust",
      "ra3_atlas",    "ra3_bed",      "ra3_lit",      "ra3_veh",     "ra3_vehlit",  "names3_atlas", "hwy3_atlas",
      "brd3_atlas",   "wa3_atlas",    "wa3_lit",      "wa3_mod",     "wa3_modlit",  "wa3_beam",
      "shopnames3",   "shopnames3p"};
  std::vector<std::string> extra;
};
FlipState& flipState() {
  static FlipState f;
  return f;
}
}  // namespace

const std::set<std::string, std::less<>>& wl3FlipSet() { return flipState().flip; }
void wl3FlipAdd(std::string name) {
  std::scoped_lock lk(flipState().mu);
  flipState().flip.insert(std::move(name));
}
void wl3ExtraSheetAdd(std::string name) {
  std::scoped_lock lk(flipState().mu);
  flipState().extra.push_back(std::move(name));
}
std::vector<std::string> wl3ExtraSheets() {
  std::scoped_lock lk(flipState().mu);
  return flipState().extra;
}

std::string wl3SetFileName(const std::string& name) {
  return name.find('.') != std::string::npos ? name : name + ".dds";
}

namespace {
// A set folder's file, read into dst[0, size) only when it is a regular file of that size.
void readSetFileInto(const fs::path& p, char* dst, size_t size) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw wl3SetFileGone("the shared sheet file " + p.filename().string() + " can't be read");
  struct stat sb {};
  bool ok = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && size_t(sb.st_size) == size;
  if (ok) {
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, dst + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    ok = got == size;
  }
  ::close(fd);
  if (!ok) throw wl3SetFileGone("the shared sheet file " + p.filename().string() + " is not the one the set made");
}
std::string readSetFile(const fs::path& p, size_t size) {
  std::string out(size, '\0');
  readSetFileInto(p, out.data(), size);
  return out;
}

// FNV-1a 64 of s on two chains at once: the check of the bytes from *check and a hash
// that goes on from *on. The two chains are independent, so the core works them side by
// side in about the time of one (each step waits on its multiply).
void fnv1a64Both(std::string_view s, uint64_t* check, uint64_t* on) {
  uint64_t a = *check, b = *on;
  for (char ch : s) {
    const uint64_t c = static_cast<unsigned char>(ch);
    a = (a ^ c) * 1099511628211ull;
    b = (b ^ c) * 1099511628211ull;
  }
  *check = a, *on = b;
}

// The same file handed to put a piece at a time, so it is never held whole; the check of
// its bytes comes once all are fed (a caller that writes them on drops what it wrote).
// With `on`, no put: the pieces' bytes go on the hash *on instead, in the check's pass.
void feedSetFile(const fs::path& p, const std::pair<size_t, uint64_t>& mark,
                 const std::function<void(std::string_view)>& put, uint64_t* on = nullptr) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw wl3SetFileGone("the shared sheet file " + p.filename().string() + " can't be read");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat sb {};
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || size_t(sb.st_size) != mark.first)
    throw wl3SetFileGone("the shared sheet file " + p.filename().string() + " is not the one the set made");
  std::string buf(std::min(mark.first, size_t(1) << 20), '\0');
  uint64_t h = kFnv1a64Basis;
  size_t got = 0;
  while (got < mark.first) {
    const ssize_t n = ::read(fd, buf.data(), std::min(buf.size(), mark.first - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view piece(buf.data(), size_t(n));
    got += size_t(n);
    if (on) {
      fnv1a64Both(piece, &h, on);
      continue;
    }
    h = fnv1a64(piece, h);
    put(piece);
  }
  if (got != mark.first || h != mark.second)
    throw wl3SetFileGone("the shared sheet file " + p.filename().string() + " is not the one the set made");
}
}  // namespace

namespace {
// A file's bytes at a place in an open file: [at, at + size), of FNV-1a 64 hash fnv.
struct FileSpot {
  uint64_t at = 0, size = 0, fnv = 0;
};
}  // namespace

// Where the let-go bytes are: the size and hash of each file; its copy outside memory,
// in the spill folder or at its place in an open memo file; and the set folder every file
// is read from once one holds them all (readFrom).
struct wtSetFiles::Away {
  std::mutex mu;
  Marks marks;
  bool marked = false;  // marks taken (of the held bytes, before they go)
  fs::path spill;
  std::set<std::string, std::less<>> spilled;  // each in its own file in the spill
  std::shared_ptr<const wtOpenFile> file;
  std::map<std::string, FileSpot, std::less<>> placed;  // each at its place in the file
  fs::path folder;  // readFrom: every file is read from there
  // Where name is read from, under mu: the folder, the memo file, the spill; or held.
  enum class From { held, folder, file, spill };
  From from(std::string_view name) const {
    if (!folder.empty()) return From::folder;
    if (placed.count(name)) return From::file;
    if (spilled.count(name)) return From::spill;
    return From::held;
  }
  // The same without the folder: where the set keeps its own copy.
  From copyFrom(std::string_view name) const {
    if (placed.count(name)) return From::file;
    if (spilled.count(name)) return From::spill;
    return folder.empty() ? From::held : From::folder;
  }
};

namespace {
// The bytes at a place in an open file handed to put a piece at a time (with `on`, no
// put: they go on the hash *on), checked against the place's hash once all are read.
void feedPlaced(const wtOpenFile& file, const FileSpot& place, const std::string& name,
                const std::function<void(std::string_view)>& put, uint64_t* on = nullptr) {
  std::string buf(size_t(std::min<uint64_t>(place.size, uint64_t(1) << 20)), '\0');
  uint64_t h = kFnv1a64Basis;
  for (uint64_t done = 0; done < place.size;) {
    const size_t n = size_t(std::min<uint64_t>(buf.size(), place.size - done));
    if (!file.read(place.at + done, buf.data(), n))
      throw wl3SetFileGone("the shared sheet file " + wl3SetFileName(name) + " can't be read back from the memo");
    const std::string_view piece(buf.data(), n);
    done += n;
    if (on) {
      fnv1a64Both(piece, &h, on);
      continue;
    }
    h = fnv1a64(piece, h);
    put(piece);
  }
  if (h != place.fnv)
    throw wl3SetFileGone("the shared sheet file " + wl3SetFileName(name) + " is not the one the set made");
}
}  // namespace

std::shared_ptr<wtSetFiles::Away> wtSetFiles::newAway() { return std::make_shared<Away>(); }

wtSetFiles::wtSetFiles(const wtSetFiles& o) : wtFiles(o) {
  if (o.away_) {
    std::scoped_lock lk(o.away_->mu);
    away_->marks = o.away_->marks;
    away_->marked = o.away_->marked;
    away_->spill = o.away_->spill;
    away_->spilled = o.away_->spilled;
    away_->file = o.away_->file;
    away_->placed = o.away_->placed;
    away_->folder = o.away_->folder;
  }
}
wtSetFiles& wtSetFiles::operator=(const wtSetFiles& o) {
  if (this != &o) *this = wtSetFiles(o);
  return *this;
}

bool wtSetFiles::held() const {
  if (!away_) return true;
  std::scoped_lock lk(away_->mu);
  return away_->folder.empty() && away_->spilled.empty() && away_->placed.empty();  // none let go
}

// Where a let-go file of the set is read, taken under the set's lock: a file of a folder
// with its mark, or a place in an open file; or its bytes are held.
struct wtSetFiles::Reach {
  Away::From from = Away::From::held;
  fs::path path;
  std::pair<size_t, uint64_t> mark;
  std::shared_ptr<const wtOpenFile> file;
  FileSpot place;
};

wtSetFiles::Reach wtSetFiles::reach(const std::string& name, bool copy) const {
  Reach out;
  if (!away_) return out;
  std::scoped_lock lk(away_->mu);
  const Away::From from = copy ? away_->copyFrom(name) : away_->from(name);
  if (from == Away::From::held) return out;
  if (from == Away::From::file) {
    out.from = from;
    out.file = away_->file;
    out.place = away_->placed.at(name);
    return out;
  }
  const auto m = away_->marks.find(name);
  if (m == away_->marks.end()) return out;  // no mark: never let go
  out.from = from;
  out.path = (from == Away::From::folder ? away_->folder : away_->spill) / wl3SetFileName(name);
  out.mark = m->second;
  return out;
}

std::string wtSetFiles::bytesAt(const Reach& a, const std::string& name) {
  if (a.file) {
    std::string got;
    got.reserve(size_t(a.place.size));
    feedPlaced(*a.file, a.place, name, [&](std::string_view piece) { got += piece; });
    return got;
  }
  std::string got = readSetFile(a.path, a.mark.first);
  if (fnv1a64(got) != a.mark.second)
    throw wl3SetFileGone("the shared sheet file " + wl3SetFileName(name) + " is not the one the set made");
  return got;
}

std::string wtSetFiles::bytes(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no file " + std::string(name));
  const Reach a = reach(it->first, false);
  return a.from == Away::From::held ? it->second : bytesAt(a, it->first);
}

std::string wtSetFiles::copyBytes(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no file " + std::string(name));
  const Reach a = reach(it->first, true);
  if (a.from == Away::From::held) return it->second;
  if (a.from == Away::From::folder)
    throw wl3SetFileGone("the shared sheet file " + wl3SetFileName(it->first) + " is not the one the set made");
  return bytesAt(a, it->first);
}

bool wtSetFiles::hasCopy(std::string_view name) const {
  if (!away_) return true;
  std::scoped_lock lk(away_->mu);
  return away_->copyFrom(name) != Away::From::folder;
}

void wtSetFiles::feed(std::string_view name, const std::function<void(std::string_view)>& put) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no file " + std::string(name));
  const Reach a = reach(it->first, false);
  if (a.from == Away::From::held) return put(it->second);
  if (a.file) return feedPlaced(*a.file, a.place, it->first, put);
  feedSetFile(a.path, a.mark, put);
}

uint64_t wtSetFiles::hashOn(std::string_view name, uint64_t h) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no file " + std::string(name));
  const Reach a = reach(it->first, false);
  if (a.from == Away::From::held) return fnv1a64(it->second, h);
  if (a.file) feedPlaced(*a.file, a.place, it->first, nullptr, &h);
  else feedSetFile(a.path, a.mark, nullptr, &h);
  return h;
}

size_t wtSetFiles::sizeOf(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) return 0;
  if (away_) {
    std::scoped_lock lk(away_->mu);
    if (away_->from(it->first) != Away::From::held)
      if (const auto m = away_->marks.find(it->first); m != away_->marks.end()) return m->second.first;
  }
  return it->second.size();
}

namespace {
wtSetFiles::Marks marksOf(const wtFiles& files) {
  wtSetFiles::Marks m;
  for (const auto& [name, b] : files) m[name] = {b.size(), fnv1a64(b)};
  return m;
}
}  // namespace

wtSetFiles::Marks wtSetFiles::marks() const {
  if (!away_) return marksOf(*this);
  std::scoped_lock lk(away_->mu);
  // Once made, the set is only read: the marks of its held bytes are taken once (beside
  // those of the files let go one by one while it was painted).
  if (!away_->marked) {
    for (const auto& [name, b] : *this)
      if (!away_->marks.count(name)) away_->marks[name] = {b.size(), fnv1a64(b)};
    away_->marked = true;
  }
  return away_->marks;
}

void wtSetFiles::letGoOne(const fs::path& folder, const std::string& name) {
  const auto it = find(name);
  if (it == end() || !away_) return;
  std::scoped_lock lk(away_->mu);
  if (!away_->spill.empty() && away_->spill != folder) throw Error("the shared set's files are let go to two folders");
  away_->spill = folder;
  away_->marks[name] = {it->second.size(), fnv1a64(it->second)};
  away_->spilled.insert(name);
  std::string().swap(it->second);
}

void wtSetFiles::addLetGo(const fs::path& folder, const std::string& name, size_t size, uint64_t hash) {
  if (!away_) return;
  std::scoped_lock lk(away_->mu);
  if (!away_->spill.empty() && away_->spill != folder) throw Error("the shared set's files are let go to two folders");
  std::string().swap((*this)[name]);
  away_->spill = folder;
  away_->marks[name] = {size, hash};
  away_->spilled.insert(name);
}

void wtSetFiles::readFromFile(std::shared_ptr<const wtOpenFile> file, const std::string& name, uint64_t at,
                              uint64_t size, uint64_t fnv) {
  const auto it = find(name);
  if (it == end() || !away_ || !file) return;
  std::scoped_lock lk(away_->mu);
  if (away_->file && away_->file != file) throw Error("the shared set's files are read from two files");
  away_->file = std::move(file);
  away_->placed[name] = {at, size, fnv};
  away_->marks[name] = {size_t(size), fnv};  // the entry is the file's bytes
  away_->spilled.erase(name);
  std::string().swap(it->second);
}

void wtSetFiles::readFrom(const fs::path& folder) const {
  // The set is shared read-only once made; letting its bytes go changes only the values,
  // which every reader reaches through bytes() under the mutex.
  auto& self = const_cast<wtSetFiles&>(*this);
  if (!away_) return;  // moved from: nothing to let go
  std::scoped_lock lk(away_->mu);
  if (!away_->marked) {
    for (const auto& [name, b] : self)
      if (!away_->marks.count(name)) away_->marks[name] = {b.size(), fnv1a64(b)};
    away_->marked = true;
  }
  for (auto& entry : self) std::string().swap(entry.second);
  away_->folder = folder;
}

wtOpenFile::~wtOpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool wtOpenFile::read(uint64_t at, char* dst, size_t n) const {
  while (n > 0) {
    const ssize_t r = ::pread(fd_, dst, n, off_t(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;  // a failed read, or the file cut short
    dst += r, at += uint64_t(r), n -= size_t(r);
  }
  return true;
}

// Where the let-go pixels are: the folder, and the size and hash of each picture's; or,
// for a picture read from an open file, its place there.
struct wtSetPictures::Away {
  std::mutex mu;
  fs::path dir;
  std::map<std::string, std::pair<size_t, uint64_t>, std::less<>> marks;
  struct Place {
    uint64_t at = 0, size = 0, skip = 0, fnv = 0;
  };
  std::shared_ptr<const wtOpenFile> file;
  std::map<std::string, Place, std::less<>> placed;
};

std::shared_ptr<wtSetPictures::Away> wtSetPictures::newAway() { return std::make_shared<Away>(); }

wtSetPictures::wtSetPictures(const wtSetPictures& o) : wtPictures(o) {
  if (o.away_) {
    std::scoped_lock lk(o.away_->mu);
    away_->dir = o.away_->dir;
    away_->marks = o.away_->marks;
    away_->file = o.away_->file;
    away_->placed = o.away_->placed;
  }
}
wtSetPictures& wtSetPictures::operator=(const wtSetPictures& o) {
  if (this != &o) *this = wtSetPictures(o);
  return *this;
}

bool wtSetPictures::held(std::string_view name) const {
  if (find(name) == end()) return false;
  if (!away_) return true;
  std::scoped_lock lk(away_->mu);
  return away_->marks.find(name) == away_->marks.end() && away_->placed.find(name) == away_->placed.end();
}

size_t wtSetPictures::heldCount() const {
  if (!away_) return size();
  std::scoped_lock lk(away_->mu);
  size_t n = 0;
  for (const auto& entry : *this)
    n += away_->marks.find(entry.first) == away_->marks.end() && away_->placed.find(entry.first) == away_->placed.end();
  return n;
}

wtPicture wtSetPictures::picture(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no picture " + std::string(name));
  fs::path dir;
  std::pair<size_t, uint64_t> mark;
  std::shared_ptr<const wtOpenFile> file;
  Away::Place place;
  {
    if (!away_) return it->second;
    std::scoped_lock lk(away_->mu);
    if (const auto p = away_->placed.find(name); p != away_->placed.end()) {
      file = away_->file;
      place = p->second;
    } else {
      const auto m = away_->marks.find(name);
      if (m == away_->marks.end()) return it->second;
      dir = away_->dir;
      mark = m->second;
    }
  }
  // The pixels are read straight into the picture (a picture is megabytes: one block and
  // one pass over it, not a second copy), then checked against the hash they had.
  wtPicture pic{it->second.W, it->second.H};
  const auto pixels = [&] { return std::string_view(reinterpret_cast<const char*>(pic.Pix.data()), pic.Pix.size()); };
  if (file) {
    // The entry whole is hashed: its head, then its pixels.
    std::string head(size_t(place.skip), '\0');
    if (pic.Pix.size() != place.size - place.skip || !file->read(place.at, head.data(), head.size()) ||
        !file->read(place.at + place.skip, reinterpret_cast<char*>(pic.Pix.data()), pic.Pix.size()) ||
        fnv1a64(pixels(), fnv1a64(head)) != place.fnv)
      throw wl3SetFileGone("the shared picture " + it->first + " can't be read back from the memo it was read from");
    return pic;
  }
  if (pic.Pix.size() != mark.first)
    throw wl3SetFileGone("the shared picture " + it->first + " is not the one the set made");
  readSetFileInto(dir / it->first, reinterpret_cast<char*>(pic.Pix.data()), mark.first);
  if (fnv1a64(pixels()) != mark.second)
    throw wl3SetFileGone("the shared picture " + it->first + " is not the one the set made");
  return pic;
}

void wtSetPictures::feed(std::string_view name, const std::function<void(std::string_view)>& put) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no picture " + std::string(name));
  const auto held = [&] { put(std::string_view(reinterpret_cast<const char*>(it->second.Pix.data()), it->second.Pix.size())); };
  fs::path dir;
  std::pair<size_t, uint64_t> mark;
  {
    if (!away_) return held();
    std::unique_lock lk(away_->mu);
    if (away_->placed.count(name)) {  // read back from a memo: whole, checked there
      lk.unlock();
      const wtPicture pic = picture(name);
      return put(std::string_view(reinterpret_cast<const char*>(pic.Pix.data()), pic.Pix.size()));
    }
    const auto m = away_->marks.find(name);
    if (m == away_->marks.end()) return held();
    dir = away_->dir;
    mark = m->second;
  }
  if (mark.first != size_t(std::max(it->second.W, 0)) * size_t(std::max(it->second.H, 0)) * 4)
    throw wl3SetFileGone("the shared picture " + it->first + " is not the one the set made");
  feedSetFile(dir / it->first, mark, put);
}

void wtSetPictures::letGoOne(const fs::path& folder, const std::string& name) {
  const auto it = find(name);
  if (it == end() || !away_) return;
  std::scoped_lock lk(away_->mu);
  if (!away_->dir.empty() && away_->dir != folder) throw Error("the shared set's pictures are let go to two folders");
  away_->dir = folder;
  const std::string_view pix(reinterpret_cast<const char*>(it->second.Pix.data()), it->second.Pix.size());
  away_->marks[name] = {pix.size(), fnv1a64(pix)};
  std::vector<uint8_t>().swap(it->second.Pix);
}

void wtSetPictures::addLetGo(const fs::path& folder, const std::string& name, int W, int H, uint64_t hash) {
  if (!away_) return;
  std::scoped_lock lk(away_->mu);
  if (!away_->dir.empty() && away_->dir != folder) throw Error("the shared set's pictures are let go to two folders");
  wtPicture& pic = (*this)[name];
  pic.W = W, pic.H = H;
  std::vector<uint8_t>().swap(pic.Pix);
  away_->dir = folder;
  away_->marks[name] = {size_t(std::max(W, 0)) * size_t(std::max(H, 0)) * 4, hash};
}

void wl3PaintEach(size_t n, int atOnce, const std::function<void(size_t, const wl3SheetSink&)>& job,
                  const wl3SheetSink& sink) {
  std::mutex mu;
  const wl3SheetSink put = [&](wl3FinishedSheet&& sheet) {
    std::scoped_lock lk(mu);
    sink(std::move(sheet));
  };
  const int at = std::clamp(atOnce, 1, std::max(1, wtWorkers()));
  wtPoolRun(int(n), at - 1, [&](int i) { job(size_t(i), put); });
}

void wtSetPictures::readFromFile(std::shared_ptr<const wtOpenFile> file, const std::string& name, uint64_t at,
                                 uint64_t size, uint64_t skip, uint64_t fnv) {
  const auto it = find(name);
  if (it == end() || !away_ || !file || skip > size) return;
  std::scoped_lock lk(away_->mu);
  if (away_->file && away_->file != file) throw Error("the shared set's pictures are read from two files");
  away_->file = std::move(file);
  away_->placed[name] = {at, size, skip, fnv};
  away_->marks.erase(name);
  std::vector<uint8_t>().swap(it->second.Pix);
}

std::function<SharedSetPtr()>& wl3SharedSheetsHook() {
  static std::function<SharedSetPtr()> hook;
  return hook;
}

SharedSetPtr wl3SharedSheets() {
  const auto& hook = wl3SharedSheetsHook();
  if (!hook) throw Error("tile build: no builder of the shared sheet set is set (wtInstallStages)");
  return hook();
}

std::function<SharedSetPtr()>& wl3SharedSheetsMadeHook() {
  static std::function<SharedSetPtr()> hook;
  return hook;
}

SharedSetPtr wl3SharedSheetsMade() {
  const auto& hook = wl3SharedSheetsMadeHook();
  if (!hook) throw Error("tile build: no builder of the shared sheet set is set (wtInstallStages)");
  return hook();
}

namespace {
bool setLends(const wl3SharedSet* set, const std::vector<std::string>& names) {
  if (!set) return false;
  for (const auto& n : names) {
    const auto it = set->src.find(n);
    if (it == set->src.end() || it->second.W <= 0 || !set->files.count(n)) return false;
  }
  return true;
}
template <class Table>
bool borrow(Table& texs, const wl3SharedSet* set, const std::vector<std::string>& names) {
  if (!setLends(set, names)) return false;
  for (const auto& n : names) texs[n] = wl3FromSet();
  return true;
}
}  // namespace

bool wl3BorrowFromSet(wtPictures& texs, const wl3SharedSet* set, const std::vector<std::string>& names) {
  return borrow(texs, set, names);
}
bool wl3BorrowFromSet(std::map<std::string, ddsImage>& texs, const wl3SharedSet* set,
                      const std::vector<std::string>& names) {
  return borrow(texs, set, names);
}
}  // namespace ov::tile
