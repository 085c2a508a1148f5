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

// Where the let-go bytes are: the folder, and the size and hash of each file.
struct wtSetFiles::Away {
  std::mutex mu;
  fs::path dir;  // empty while the bytes are held
  Marks marks;
  bool marked = false;  // marks taken (of the held bytes, before they go)
  bool allGone = false;  // readFrom: every file is read from dir
  std::set<std::string, std::less<>> gone;  // else the files let go one by one (letGoOne)
  bool away(std::string_view name) const { return !dir.empty() && (allGone || gone.count(name)); }
};

std::shared_ptr<wtSetFiles::Away> wtSetFiles::newAway() { return std::make_shared<Away>(); }

wtSetFiles::wtSetFiles(const wtSetFiles& o) : wtFiles(o) {
  if (o.away_) {
    std::scoped_lock lk(o.away_->mu);
    away_->dir = o.away_->dir;
    away_->marks = o.away_->marks;
    away_->marked = o.away_->marked;
    away_->allGone = o.away_->allGone;
    away_->gone = o.away_->gone;
  }
}
wtSetFiles& wtSetFiles::operator=(const wtSetFiles& o) {
  if (this != &o) *this = wtSetFiles(o);
  return *this;
}

bool wtSetFiles::held() const {
  if (!away_) return true;
  std::scoped_lock lk(away_->mu);
  return away_->dir.empty();  // none let go
}

std::string wtSetFiles::bytes(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no file " + std::string(name));
  fs::path dir;
  std::pair<size_t, uint64_t> mark;
  {
    if (!away_) return it->second;
    std::scoped_lock lk(away_->mu);
    const auto m = away_->marks.find(it->first);
    if (!away_->away(it->first) || m == away_->marks.end()) return it->second;
    dir = away_->dir;
    mark = m->second;
  }
  std::string got = readSetFile(dir / wl3SetFileName(it->first), mark.first);
  if (fnv1a64(got) != mark.second)
    throw wl3SetFileGone("the shared sheet file " + wl3SetFileName(it->first) + " is not the one the set made");
  return got;
}

void wtSetFiles::feed(std::string_view name, const std::function<void(std::string_view)>& put) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no file " + std::string(name));
  fs::path dir;
  std::pair<size_t, uint64_t> mark;
  {
    if (!away_) return put(it->second);
    std::scoped_lock lk(away_->mu);
    const auto m = away_->marks.find(it->first);
    if (!away_->away(it->first) || m == away_->marks.end()) return put(it->second);
    dir = away_->dir;
    mark = m->second;
  }
  feedSetFile(dir / wl3SetFileName(it->first), mark, put);
}

uint64_t wtSetFiles::hashOn(std::string_view name, uint64_t h) const {
  const auto it = find(name);
  if (it == end()) throw Error("the shared set has no file " + std::string(name));
  fs::path dir;
  std::pair<size_t, uint64_t> mark;
  {
    if (!away_) return fnv1a64(it->second, h);
    std::scoped_lock lk(away_->mu);
    const auto m = away_->marks.find(it->first);
    if (!away_->away(it->first) || m == away_->marks.end()) return fnv1a64(it->second, h);
    dir = away_->dir;
    mark = m->second;
  }
  feedSetFile(dir / wl3SetFileName(it->first), mark, nullptr, &h);
  return h;
}

size_t wtSetFiles::sizeOf(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) return 0;
  if (away_) {
    std::scoped_lock lk(away_->mu);
    if (const auto m = away_->marks.find(it->first); away_->away(it->first) && m != away_->marks.end())
      return m->second.first;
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
  if (!away_->dir.empty() && away_->dir != folder) throw Error("the shared set's files are let go to two folders");
  away_->dir = folder;
  away_->marks[name] = {it->second.size(), fnv1a64(it->second)};
  away_->gone.insert(name);
  std::string().swap(it->second);
}

void wtSetFiles::addLetGo(const fs::path& folder, const std::string& name, size_t size, uint64_t hash) {
  if (!away_) return;
  std::scoped_lock lk(away_->mu);
  if (!away_->dir.empty() && away_->dir != folder) throw Error("the shared set's files are let go to two folders");
  std::string().swap((*this)[name]);
  away_->dir = folder;
  away_->marks[name] = {size, hash};
  away_->gone.insert(name);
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
  away_->dir = folder;
  away_->allGone = true;
  away_->gone.clear();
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
