// The memo of painted sheets: one file per recipe and build, written entry by entry
// beside its place and renamed in, read back as it comes; made by one process at a time
// under a lock file.
#include "world/tile/kit/sheet_memo.h"

#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "base/fnv.h"
#include "shell/state.h"
namespace ov::tile {
namespace {

constexpr std::string_view kMemoHead = "Ostrevane Vorn sheet memo 3\n";
// No memo of ours comes near this; a larger file is not read.
constexpr size_t kMemoCap = size_t(2) << 30;
// The sum hashes the bytes in blocks of this size, so it is taken as they pass.
constexpr size_t kSumBlock = size_t(1) << 20;

void memoPutU64(char (&b)[8], uint64_t v) {
  for (int i = 0; i < 8; ++i) b[i] = char((v >> (8 * i)) & 0xff);
}

uint64_t memoU64(const char* b) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<unsigned char>(b[i])) << (8 * i);
  return v;
}

// The sum of a memo's bytes, taken piece by piece as they are written or read: each whole
// block of kSumBlock bytes and the rest at the end hashed, the block hashes folded in
// order, then the length. The same however the bytes come cut into pieces.
class MemoSum {
 public:
  void add(std::string_view s) {
    total_ += s.size();
    if (!part_.empty()) {
      const size_t take = std::min(s.size(), kSumBlock - part_.size());
      part_.append(s.substr(0, take));
      s.remove_prefix(take);
      if (part_.size() < kSumBlock) return;
      fold(part_);
      part_.clear();
    }
    for (; s.size() >= kSumBlock; s.remove_prefix(kSumBlock)) fold(s.substr(0, kSumBlock));
    part_.append(s);
  }
  // Bytes to the next block edge: a piece that ends there is hashed in place, not copied.
  size_t toEdge() const { return kSumBlock - size_t(total_ % kSumBlock); }
  uint64_t sum() const {
    uint64_t h = h_;
    if (!part_.empty()) h = (h ^ std::hash<std::string_view>{}(part_)) * 1099511628211ull;
    return (h ^ total_) * 1099511628211ull;
  }

 private:
  void fold(std::string_view block) { h_ = (h_ ^ std::hash<std::string_view>{}(block)) * 1099511628211ull; }
  uint64_t h_ = kFnv1a64Basis, total_ = 0;
  std::string part_;
};

// What a memo write tells of each entry: before(feed) before its bytes go out (it may
// throw to end the write), after(feed, place) once they are out, at their place in the
// file (with their FNV-1a 64 hash where the entry wants to be told, else 0).
struct MemoEntryHooks {
  std::function<void(const wtMemoFeed&)> before;
  std::function<void(const wtMemoFeed&, const wtMemoPlace&)> after;
};

// A memo file's bytes for a key, given piece by piece to out; what is held is the
// entries' feeds alone, never their bytes joined. A feed that gives other than its size
// throws: the file would not read back.
void memoWrite(uint64_t key, const wtMemoFeeds& feeds, const std::function<void(std::string_view)>& out,
               const MemoEntryHooks& hooks = {}) {
  MemoSum sum;
  uint64_t at = 0;
  const auto put = [&](std::string_view s) {
    sum.add(s);
    out(s);
    at += s.size();
  };
  const auto putU64 = [&](uint64_t v) {
    char b[8];
    memoPutU64(b, v);
    put(std::string_view(b, 8));
  };
  put(kMemoHead);
  putU64(key);
  putU64(feeds.size());
  for (const auto& entry : feeds) {
    const wtMemoFeed& v = entry.second;
    if (hooks.before) hooks.before(v);
    putU64(entry.first.size());
    put(entry.first);
    putU64(v.size);
    wtMemoPlace place{at, v.size, kFnv1a64Basis};
    const bool told = hooks.after && v.written;
    uint64_t fed = 0;
    v.feed([&](std::string_view s) {
      fed += s.size();
      if (fed > v.size) throw Error("a memo entry gave more bytes than its size");
      if (told) place.fnv = fnv1a64(s, place.fnv);
      put(s);
    });
    if (fed != v.size) throw Error("a memo entry gave fewer bytes than its size");
    if (told) hooks.after(v, place);
  }
  char b[8];
  memoPutU64(b, sum.sum());
  out(std::string_view(b, 8));  // last, the sum of all before it
}

// Feeds of held files, valid while the files are.
wtMemoFeeds feedsOf(const wtFiles& files) {
  wtMemoFeeds feeds;
  for (const auto& [k, v] : files)
    feeds.emplace_hint(feeds.end(), k,
                       wtMemoFeed{v.size(), [&bytes = v](const std::function<void(std::string_view)>& put) { put(bytes); }});
  return feeds;
}

uint64_t memoSize(const wtMemoFeeds& feeds) {
  uint64_t size = kMemoHead.size() + 24;
  for (const auto& [k, v] : feeds) size += 16 + k.size() + v.size;
  return size;
}

// Where a memo is read from, in order: `left` bytes, pulled n at a time into dst
// (false when the bytes cannot be had).
struct MemoIn {
  uint64_t left = 0;
  std::function<bool(char* dst, size_t n)> pull;
};

// The entries of a memo for the key, read from in as they come: nullopt for anything the
// writer would not have written for that key. Each entry is read straight into its own
// bytes, so what is held is the entries alone; one that `leave` picks is only passed
// through (summed, and hashed for its place) and stays where it is.
std::optional<wtMemoKept> memoReadKept(MemoIn& in, uint64_t key, const std::function<bool(std::string_view)>& leave) {
  const uint64_t total = in.left;
  MemoSum sum;
  // n bytes into dst, summed; in pieces that end on the sum's block edges.
  const auto take = [&](char* dst, size_t n) {
    if (n > in.left) return false;
    while (n > 0) {
      const size_t step = std::min(n, sum.toEdge());
      if (!in.pull(dst, step)) return false;
      in.left -= step;
      sum.add(std::string_view(dst, step));
      dst += step;
      n -= step;
    }
    return true;
  };
  const auto takeU64 = [&](uint64_t& v) {
    char b[8];
    if (!take(b, 8)) return false;
    v = memoU64(b);
    return true;
  };
  // A text of a length first read: never longer than what is left to read.
  const auto takeText = [&](std::string& out) {
    uint64_t n = 0;
    if (!takeU64(n) || n > in.left) return false;
    out.resize(size_t(n));
    return take(out.data(), size_t(n));
  };
  std::string head(kMemoHead.size(), '\0');
  uint64_t got = 0, count = 0;
  if (!take(head.data(), head.size()) || head != kMemoHead) return std::nullopt;
  if (!takeU64(got) || got != key) return std::nullopt;  // another recipe's or build's memo
  if (!takeU64(count) || count > in.left / 16) return std::nullopt;
  // An entry left in place: its bytes pass through a block at a time.
  const auto pass = [&](uint64_t n, wtMemoPlace& place) {
    place.at = total - in.left, place.size = n, place.fnv = kFnv1a64Basis;
    std::string block(size_t(std::min<uint64_t>(n, kSumBlock)), '\0');
    while (n > 0) {
      const size_t step = size_t(std::min<uint64_t>(n, block.size()));
      if (!take(block.data(), step)) return false;
      place.fnv = fnv1a64(std::string_view(block.data(), step), place.fnv);
      n -= step;
    }
    return true;
  };
  wtMemoKept kept;
  std::string last;
  for (uint64_t i = 0; i < count; ++i) {
    std::string name;
    if (!takeText(name)) return std::nullopt;
    // In the writer's order (a map's): each name after the one before.
    if (i > 0 && !(last < name)) return std::nullopt;
    last = name;
    if (leave && leave(name)) {
      uint64_t n = 0;
      wtMemoPlace place;
      if (!takeU64(n) || n > in.left || !pass(n, place)) return std::nullopt;
      kept.left.emplace_hint(kept.left.end(), std::move(name), place);
    } else {
      std::string bytes;
      if (!takeText(bytes)) return std::nullopt;
      kept.held.emplace_hint(kept.held.end(), std::move(name), std::move(bytes));
    }
  }
  // Last, the sum of all before it: a file torn or changed anywhere is not read.
  char b[8];
  if (in.left != 8 || !in.pull(b, 8) || memoU64(b) != sum.sum()) return std::nullopt;
  return kept;
}

std::optional<wtFiles> memoRead(MemoIn& in, uint64_t key) {
  auto kept = memoReadKept(in, key, nullptr);
  if (!kept) return std::nullopt;
  return std::move(kept->held);
}

// The memo bytes in memory as a source.
MemoIn memoInBytes(std::string_view bytes) {
  MemoIn in;
  in.left = bytes.size();
  in.pull = [bytes](char* dst, size_t n) mutable {
    if (n > bytes.size()) return false;
    std::memcpy(dst, bytes.data(), n);
    bytes.remove_prefix(n);
    return true;
  };
  return in;
}

// An open file of `size` bytes as a source.
MemoIn memoInFile(int fd, uint64_t size) {
  MemoIn in;
  in.left = size;
  in.pull = [fd](char* dst, size_t n) {
    while (n > 0) {
      const ssize_t r = ::read(fd, dst, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;  // a failed read, or the file cut short meanwhile
      dst += r;
      n -= size_t(r);
    }
    return true;
  };
  return in;
}


// The GNU build-id notes of one loaded object, appended as hex.
int addBuildIds(dl_phdr_info* info, size_t, void* data) {
  auto& out = *static_cast<std::string*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
    const char* end = p + ph.p_memsz;
    while (size_t(end - p) >= sizeof(ElfW(Nhdr))) {
      ElfW(Nhdr) nh;
      std::memcpy(&nh, p, sizeof nh);
      const size_t nameAt = sizeof nh, descAt = nameAt + ((nh.n_namesz + 3) & ~size_t(3));
      const size_t next = descAt + ((nh.n_descsz + 3) & ~size_t(3));
      if (next > size_t(end - p)) break;
      if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && std::memcmp(p + nameAt, "GNU", 4) == 0) {
        for (size_t k = 0; k < nh.n_descsz; ++k) out += fmt::format("{:02x}", static_cast<unsigned char>(p[descAt + k]));
        out += ';';
      }
      p += next;
    }
  }
  return 0;
}

// Holds an exclusive lock on a file for its lifetime; without one, nothing is held.
class MemoLock {
 public:
  explicit MemoLock(const fs::path& p) : fd_(::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~MemoLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
  }
  MemoLock(const MemoLock&) = delete;
  MemoLock& operator=(const MemoLock&) = delete;

 private:
  int fd_;
};

}  // namespace

uint64_t wtMemoSum(std::string_view bytes) {
  MemoSum sum;
  sum.add(bytes);
  return sum.sum();
}

std::string wtMemoBytes(uint64_t key, const wtFiles& files) {
  std::string out;
  const wtMemoFeeds feeds = feedsOf(files);
  out.reserve(size_t(memoSize(feeds)));
  memoWrite(key, feeds, [&out](std::string_view s) { out += s; });
  return out;
}

std::optional<wtFiles> wtMemoRead(std::string_view in, uint64_t key) {
  MemoIn src = memoInBytes(in);
  return memoRead(src, key);
}

std::optional<wtFiles> wtMemoReadFile(const fs::path& file, uint64_t key) {
  auto kept = wtMemoReadFileLeaving(file, key, nullptr);
  if (!kept) return std::nullopt;
  return std::move(kept->held);
}

std::optional<wtMemoKept> wtMemoReadFileLeaving(const fs::path& file, uint64_t key,
                                                const std::function<bool(std::string_view)>& leave) {
  const RegularOpen got = openRegularFile(file, kMemoCap);
  if (got.outcome != ReadOutcome::ok) return std::nullopt;
  auto open = std::make_shared<const wtOpenFile>(got.fd);  // closes it, whatever happens
  MemoIn src = memoInFile(got.fd, got.size);
  auto kept = memoReadKept(src, key, leave);
  if (kept && !kept->left.empty()) kept->file = std::move(open);
  return kept;
}

std::string wtBuildIds() {
  std::string ids;
  dl_iterate_phdr(addBuildIds, &ids);
  return ids;
}

namespace {
bool lowerHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
// A name the memo folder gives its files: "<tag>-<what>-<key>.memo" or ".lock", the tag 8
// and the key 16 lower-case hex digits. Others' files in the folder have other names.
bool memoFileName(std::string_view name) {
  if (!name.ends_with(".memo") && !name.ends_with(".lock")) return false;
  name.remove_suffix(5);
  return name.size() > 8 + 1 + 1 + 16 + 1 && name[8] == '-' && name[name.size() - 17] == '-' &&
         lowerHex(name.substr(0, 8)) && lowerHex(name.substr(name.size() - 16));
}
// The build ids of this program, and the tag they give the names of its memos ("" for a
// program without ids, which memoises nothing).
const std::string& buildIds() {
  static const std::string ids = wtBuildIds();
  return ids;
}
const std::string& buildTag() {
  static const std::string tag = buildIds().empty() ? "" : fmt::format("{:08x}-", fnv1a64(buildIds()) & 0xffffffffu);
  return tag;
}

// Removes the memos and locks of the program's cache folder (regular files of our two
// kinds) whose name `gone` picks. Errors are skipped: the next write tries again.
void dropMemos(const fs::path& dir, const std::function<bool(std::string_view)>& gone) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  std::vector<fs::path> drop;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool ours = memoFileName(name);
    std::error_code e2;
    if (ours && gone(name) && fs::is_regular_file(it->symlink_status(e2))) drop.push_back(it->path());
  }
  for (const auto& p : drop) fs::remove(p, ec);
}

// A memo write that found no room: the program goes on without it, and says so once.
void noteNoRoom(const fs::path& dir) {
  static std::once_flag once;
  std::call_once(once, [&] {
    shell::logf("World: no room on the disk of {} to keep the painted sheets; the next start paints them again",
                dir.string());
  });
}
bool noRoomError(std::string_view what) {
  for (int e : {ENOSPC, EDQUOT})
    if (what.ends_with(std::strerror(e))) return true;
  return false;
}
}  // namespace

namespace {
// The parts (folder, what) of the wholes being made: their memos are not written
// meanwhile, as the whole's takes their place and would find them in its room.
struct PartsBeingMade {
  std::mutex mu;
  std::multiset<std::pair<std::string, std::string>> parts;
};
PartsBeingMade& partsBeingMade() {
  static auto* p = new PartsBeingMade;  // never destroyed: a prewarm may still paint at exit
  return *p;
}
std::pair<std::string, std::string> partKey(const fs::path& dir, std::string_view what) {
  return {dir.lexically_normal().string(), std::string(what)};
}
bool aPartBeingMade(const fs::path& dir, std::string_view what) {
  auto& p = partsBeingMade();
  std::scoped_lock lk(p.mu);
  return p.parts.count(partKey(dir, what)) > 0;
}
// Notes the parts of a whole for as long as it is made.
class MakingParts {
 public:
  MakingParts(const fs::path& dir, const std::vector<std::string_view>& whats) {
    auto& p = partsBeingMade();
    std::scoped_lock lk(p.mu);
    for (const auto what : whats) at_.push_back(p.parts.insert(partKey(dir, what)));
  }
  ~MakingParts() {
    auto& p = partsBeingMade();
    std::scoped_lock lk(p.mu);
    for (const auto& it : at_) p.parts.erase(it);
  }
  MakingParts(const MakingParts&) = delete;
  MakingParts& operator=(const MakingParts&) = delete;

 private:
  std::vector<std::multiset<std::pair<std::string, std::string>>::iterator> at_;
};
}  // namespace

uint64_t wtMemoMargin(uint64_t capacity) { return std::min(capacity / 10, uint64_t(2) << 30); }

namespace {
std::function<std::optional<wtDiskRoom>(const fs::path&)>& roomSeam() {
  static auto* f = new std::function<std::optional<wtDiskRoom>(const fs::path&)>;  // never destroyed
  return *f;
}
}  // namespace

std::optional<wtDiskRoom> wtRoomOf(const fs::path& dir) {
  if (const auto& seam = roomSeam()) return seam(dir);
  std::error_code ec;
  const fs::space_info room = fs::space(dir, ec);
  if (ec) return std::nullopt;
  return wtDiskRoom{uint64_t(room.capacity), uint64_t(room.available)};
}

bool wtRoomLeavesMargin(const fs::path& dir, uint64_t bytes) {
  const auto room = wtRoomOf(dir);
  return !room || room->available >= bytes + wtMemoMargin(room->capacity);
}

void wtRoomForTest(std::function<std::optional<wtDiskRoom>(const fs::path&)> room) { roomSeam() = std::move(room); }

namespace {
// The temporary files of the memo writes under way in this process.
struct WritesUnderWay {
  std::mutex mu;
  std::set<std::string> files;
};
WritesUnderWay& writesUnderWay() {
  static auto* w = new WritesUnderWay;  // never destroyed: the way out may still ask
  return *w;
}
// Notes a temporary file for as long as its write is under way.
class WriteUnderWay {
 public:
  explicit WriteUnderWay(const fs::path& tmp) : tmp_(tmp.string()) {
    std::scoped_lock lk(writesUnderWay().mu);
    writesUnderWay().files.insert(tmp_);
  }
  ~WriteUnderWay() {
    std::scoped_lock lk(writesUnderWay().mu);
    writesUnderWay().files.erase(tmp_);
  }
  WriteUnderWay(const WriteUnderWay&) = delete;
  WriteUnderWay& operator=(const WriteUnderWay&) = delete;

 private:
  std::string tmp_;
};

// The bytes a memo write takes on its disk beyond what its entries free as they go: all
// its bytes but those of the entries that move, of which one is on the disk twice at a time.
uint64_t memoGrowth(const wtMemoFeeds& feeds) {
  uint64_t moved = 0, largest = 0;
  for (const auto& entry : feeds)
    if (entry.second.moves) moved += entry.second.size, largest = std::max(largest, entry.second.size);
  return memoSize(feeds) - moved + largest;
}

// Writes the memo file beside its place under a temporary name of the atomic writes'
// form (a killed write's is swept at start, removeOrphanAtomicTemps) and renames it in.
// Each entry is written only where the disk's margin stays free after it; once it is
// written, its `written` hears its place in the file, which is held open from the first
// byte. Not waited for on the disk: a memo torn by a power cut fails its sum and is made
// again. False where an entry found no room (the temporary file goes); other failures
// throw WriteFailed.
bool writeMemoFile(const fs::path& file, uint64_t key, const wtMemoFeeds& feeds) {
  const fs::path dir = file.parent_path();
  static std::atomic<uint64_t> count{0};
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = dir / fmt::format(".{}.{}.{}.tmp", file.filename().string(), ::getpid(), count.fetch_add(1));
    fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno != EEXIST) throw WriteFailed(file, errno);
  }
  if (fd < 0) throw WriteFailed(file, EEXIST);
  const auto open = std::make_shared<const wtOpenFile>(fd);  // closes it with its last holder
  const WriteUnderWay underWay(tmp);
  bool noRoom = false;
  try {
    if (::fchmod(fd, 0644) != 0) throw WriteFailed(file, errno);  // the umask narrowed open()'s
    MemoEntryHooks hooks;
    hooks.before = [&](const wtMemoFeed& f) {
      if (wtRoomLeavesMargin(dir, f.size)) return;
      noRoom = true;
      throw WriteFailed(file, ENOSPC);
    };
    hooks.after = [&](const wtMemoFeed& f, const wtMemoPlace& place) { f.written(place, open); };
    memoWrite(
        key, feeds,
        [&](std::string_view s) {
          while (!s.empty()) {
            const ssize_t n = ::write(fd, s.data(), s.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw WriteFailed(file, errno);
            s.remove_prefix(size_t(n));
          }
        },
        hooks);
    if (::rename(tmp.c_str(), file.c_str()) != 0) throw WriteFailed(file, errno);
  } catch (...) {
    ::unlink(tmp.c_str());
    if (noRoom) return false;
    throw;
  }
  return true;
}

// A memo's key and its file's name without the extension, for what and recipe in this
// build; nullopt for a program without build ids (it memoises nothing).
struct MemoName {
  uint64_t key;
  std::string base;
};
std::optional<MemoName> memoName(std::string_view what, std::string_view recipe) {
  const std::string& ids = buildIds();
  if (ids.empty()) return std::nullopt;
  uint64_t key = kFnv1a64Basis;
  for (std::string_view part : {what, std::string_view("\n"), recipe, std::string_view("\n"), std::string_view(ids)})
    key = fnv1a64(part, key);
  // The build's tag leads the name, so the memos of other builds are found by name.
  return MemoName{key, fmt::format("{}{}-{:016x}", buildTag(), what, key)};
}

// The folders whose memos read another's first (wtSheetMemoReadsFirst).
struct ReadsFirst {
  std::mutex mu;
  std::map<std::string, fs::path> of;
};
ReadsFirst& readsFirst() {
  static auto* r = new ReadsFirst;  // never destroyed: a painting may still ask at exit
  return *r;
}
fs::path readsFirstOf(const fs::path& dir) {
  auto& r = readsFirst();
  std::scoped_lock lk(r.mu);
  const auto it = r.of.find(dir.lexically_normal().string());
  return it == r.of.end() ? fs::path() : it->second;
}

// The memo file read back whole, as whole() judges its entries (none: any).
std::optional<wtMemoKept> readWhole(const fs::path& file, uint64_t key, const std::function<bool(std::string_view)>& leave,
                                    const std::function<bool(const wtMemoKept&)>& whole) {
  auto files = wtMemoReadFileLeaving(file, key, leave);
  if (files && (!whole || whole(*files))) return files;
  return std::nullopt;
}
}  // namespace

void wtSheetMemoReadsFirst(const fs::path& dir, const fs::path& first) {
  auto& r = readsFirst();
  std::scoped_lock lk(r.mu);
  if (first.empty()) r.of.erase(dir.lexically_normal().string());
  else r.of[dir.lexically_normal().string()] = first;
}

fs::path wtSheetMemoFile(const fs::path& dir, std::string_view what, std::string_view recipe) {
  const auto name = memoName(what, recipe);
  if (dir.empty() || !name) return {};
  return dir / (name->base + ".memo");
}

std::optional<wtMemoKept> wtSheetMemoLook(const fs::path& dir, std::string_view what, std::string_view recipe,
                                          const std::function<bool(std::string_view)>& leave,
                                          const std::function<bool(const wtMemoKept&)>& whole) {
  const auto name = memoName(what, recipe);
  if (dir.empty() || !name) return std::nullopt;
  return readWhole(dir / (name->base + ".memo"), name->key, leave, whole);
}

void wtSheetMemoAbandonWrites() {
  auto& w = writesUnderWay();
  std::scoped_lock lk(w.mu);
  for (const auto& f : w.files) ::unlink(f.c_str());  // the writes go on into files no one keeps
}

void wtSheetMemoDrop(const fs::path& dir, const std::vector<std::string_view>& whats) {
  if (dir.empty() || buildTag().empty() || whats.empty()) return;
  std::vector<std::string> heads;
  for (const auto what : whats) heads.push_back(buildTag() + std::string(what) + "-");
  dropMemos(dir, [&](std::string_view name) {
    return std::any_of(heads.begin(), heads.end(), [&](const std::string& h) { return name.starts_with(h); });
  });
}

std::optional<wtFiles> wtSheetMemoFedIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                                        const std::function<wtMemoFeeds()>& make, wtMemoKeep keep,
                                        const std::function<bool(const wtFiles&)>& whole, bool* kept,
                                        const std::vector<std::string_view>& parts) {
  auto got = wtSheetMemoFedLeavingIn(
      dir, what, recipe, make, keep, nullptr,
      whole ? std::function<bool(const wtMemoKept&)>([&whole](const wtMemoKept& k) { return whole(k.held); }) : nullptr,
      kept, parts);
  if (!got) return std::nullopt;
  return std::move(got->held);
}

std::optional<wtMemoKept> wtSheetMemoFedLeavingIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                                                  const std::function<wtMemoFeeds()>& make, wtMemoKeep keep,
                                                  const std::function<bool(std::string_view)>& leave,
                                                  const std::function<bool(const wtMemoKept&)>& whole, bool* kept,
                                                  const std::vector<std::string_view>& parts) {
  if (kept) *kept = false;
  const auto name = memoName(what, recipe);
  if (dir.empty() || !name) {
    make();
    return std::nullopt;
  }
  const uint64_t key = name->key;
  const std::string& tag = buildTag();
  const std::string& base = name->base;
  // Where another folder's memo comes first (a painting apart's), one there whole is all
  // it takes: nothing is made, nothing written here.
  if (const fs::path first = readsFirstOf(dir); !first.empty())
    if (auto files = readWhole(first / (base + ".memo"), key, leave, whole)) {
      if (kept) *kept = true;
      return files;
    }
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / (base + ".memo");
  MemoLock lock(dir / (base + ".lock"));
  if (auto files = readWhole(file, key, leave, whole)) {
    if (kept) *kept = true;
    wtSheetMemoDrop(dir, parts);
    return files;
  }
  wtMemoFeeds files;
  {
    const MakingParts making(dir, parts);
    files = make();
  }
  if (keep == wtMemoKeep::thisBuild) dropMemos(dir, [&](std::string_view name) { return !name.starts_with(tag); });
  try {
    // Written entry by entry, the sum taken as it goes; not begun where it would leave
    // less than the margin free (an entry that moves counts once), nor for a part of a
    // whole being made, and ended where an entry would. The parts' memos (made before) go
    // first, whether it is kept or not, so their room is free for it.
    const uint64_t size = memoSize(files);
    wtSheetMemoDrop(dir, parts);
    if (aPartBeingMade(dir, what)) {
      // not kept: the whole takes its place
    } else if (!wtRoomLeavesMargin(dir, memoGrowth(files))) {
      noteNoRoom(dir);
    } else if (size <= kMemoCap) {
      if (writeMemoFile(file, key, files)) {
        if (kept) *kept = true;
      } else {
        noteNoRoom(dir);
      }
    }
  } catch (const std::exception& e) {
    // Only a memo lost: the next process paints again.
    if (noRoomError(e.what())) noteNoRoom(dir);
  }
  // Test trees share a memo folder, each build leaving memos of its own: those of
  // builds gone a day are dropped.
  if (keep == wtMemoKeep::day) removeEntriesOlder(dir, std::chrono::system_clock::now(), std::chrono::hours(24));
  return std::nullopt;
}

wtFiles wtSheetMemoIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                      const std::function<wtFiles()>& make, wtMemoKeep keep,
                      const std::function<bool(const wtFiles&)>& whole, bool* kept,
                      const std::vector<std::string_view>& parts) {
  wtFiles made;
  std::optional<wtFiles> read = wtSheetMemoFedIn(
      dir, what, recipe,
      [&] {
        made = make();
        return feedsOf(made);
      },
      keep, whole, kept, parts);
  return read ? std::move(*read) : std::move(made);
}

namespace {
struct MemoPlace {
  std::mutex mu;
  fs::path dir;
  wtMemoKeep keep = wtMemoKeep::day;
  bool fromEnv = false;
};
MemoPlace& memoPlace() {
  static MemoPlace* p = [] {
    auto* m = new MemoPlace;  // never destroyed: a prewarm may still paint while the process ends
    const char* d = std::getenv("OV_TEST_SHEET_MEMO");
    if (d && *d) m->dir = d, m->fromEnv = true;
    return m;
  }();
  return *p;
}
// The memo folder and its keeping rule as they are set now.
std::pair<fs::path, wtMemoKeep> memoPlaceNow() {
  auto& p = memoPlace();
  std::scoped_lock lk(p.mu);
  return {p.dir, p.keep};
}
}  // namespace

void wtSheetMemoUse(const fs::path& dir) {
  auto& p = memoPlace();
  std::scoped_lock lk(p.mu);
  if (p.fromEnv) return;  // a test tree's memo folder stays
  p.dir = dir;
  p.keep = wtMemoKeep::thisBuild;
}

bool wtSheetMemoOfTests() {
  auto& p = memoPlace();
  std::scoped_lock lk(p.mu);
  return p.fromEnv;
}

bool wtSheetMemoOn() {
  auto& p = memoPlace();
  std::scoped_lock lk(p.mu);
  return !p.dir.empty();
}

std::string wtMemoDigest(std::string_view bytes) {
  return fmt::format("{:x}-{:016x}", bytes.size(), std::hash<std::string_view>{}(bytes));
}

std::string wtMemoDigest(const wtPicture& pic) {
  const std::string_view pix(reinterpret_cast<const char*>(pic.Pix.data()), pic.Pix.size());
  return fmt::format("{}x{}-{:016x}", pic.W, pic.H, std::hash<std::string_view>{}(pix));
}

std::string wtMemoPictureBytes(const wtPicture& pic) {
  std::string out;
  char b[8];
  memoPutU64(b, uint64_t(std::max(pic.W, 0)));
  out.append(b, 8);
  memoPutU64(b, uint64_t(std::max(pic.H, 0)));
  out.append(b, 8);
  out.append(reinterpret_cast<const char*>(pic.Pix.data()), pic.Pix.size());
  return out;
}

namespace {
// A picture's size from its memo bytes, and the pixels left in bytes; false for bytes the
// writer would not have written.
bool memoPictureSize(std::string_view& bytes, uint64_t& w, uint64_t& h) {
  if (bytes.size() < 16) return false;
  w = memoU64(bytes.data());
  h = memoU64(bytes.data() + 8);
  bytes.remove_prefix(16);
  return w <= (1u << 16) && h <= (1u << 16) && bytes.size() == w * h * 4;
}
}  // namespace

bool wtMemoPictureWhole(std::string_view bytes) {
  uint64_t w = 0, h = 0;
  return memoPictureSize(bytes, w, h);
}

std::optional<std::pair<int, int>> wtMemoPictureSizeOf(std::string_view head, uint64_t size) {
  if (head.size() != kMemoPictureHead || size < kMemoPictureHead) return std::nullopt;
  const uint64_t w = memoU64(head.data()), h = memoU64(head.data() + 8);
  if (w > (1u << 16) || h > (1u << 16) || size - kMemoPictureHead != w * h * 4) return std::nullopt;
  return std::pair{int(w), int(h)};
}

std::optional<wtPicture> wtMemoPicture(std::string_view bytes) {
  uint64_t w = 0, h = 0;
  if (!memoPictureSize(bytes, w, h)) return std::nullopt;
  wtPicture pic{int(w), int(h)};
  if (!bytes.empty()) std::memcpy(pic.Pix.data(), bytes.data(), bytes.size());
  return pic;
}

wtPictures wtPictureMemoIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                           const std::function<wtPictures()>& make, wtMemoKeep keep) {
  if (dir.empty()) return make();
  bool whole = true;
  wtFiles raw = wtSheetMemoIn(
      dir, what, recipe,
      [&make] {
        wtFiles f;
        wtPictures painted = make();
        while (!painted.empty()) {  // one picture at a time: never all held twice
          auto it = painted.begin();
          f[it->first] = wtMemoPictureBytes(it->second);
          painted.erase(it);
        }
        return f;
      },
      keep);
  wtPictures out;
  while (!raw.empty()) {
    auto it = raw.begin();
    if (auto pic = wtMemoPicture(it->second)) out[it->first] = std::move(*pic);
    else whole = false;
    raw.erase(it);
  }
  return whole ? out : make();  // a memo of other entries than pictures: painted again
}

wtPictures wtPictureMemo(std::string_view what, std::string_view recipe, const std::function<wtPictures()>& make) {
  auto [dir, keep] = memoPlaceNow();
  return wtPictureMemoIn(dir, what, recipe, make, keep);
}

wtFiles wtSheetMemo(std::string_view what, std::string_view recipe, const std::function<wtFiles()>& make) {
  auto [dir, keep] = memoPlaceNow();
  return wtSheetMemoIn(dir, what, recipe, make, keep);
}

}  // namespace ov::tile
