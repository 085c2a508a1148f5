// The test processes' memo of painted sheets: one file per recipe and build, written
// whole and renamed into place, made by one process at a time under a lock file.
#include "world/tile/kit/sheet_memo.h"

#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>
#include <fmt/format.h>

#include "base/files.h"
namespace ov::tile {
namespace {

constexpr std::string_view kMemoHead = "Ostrevane Vorn sheet memo 1\n";
// No memo of ours comes near this; a larger file is not read.
constexpr size_t kMemoCap = size_t(2) << 30;

void memoPut(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xff);
}

bool memoTake(std::string_view& in, uint64_t& v) {
  if (in.size() < 8) return false;
  v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<unsigned char>(in[size_t(i)])) << (8 * i);
  in.remove_prefix(8);
  return true;
}

bool memoTakeText(std::string_view& in, std::string& out) {
  uint64_t n = 0;
  if (!memoTake(in, n) || n > in.size()) return false;
  out.assign(in.substr(0, size_t(n)));
  in.remove_prefix(size_t(n));
  return true;
}

uint64_t memoFnv(uint64_t h, std::string_view s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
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

uint64_t wtMemoSum(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

std::string wtMemoBytes(uint64_t key, const wtFiles& files) {
  size_t size = kMemoHead.size() + 24;
  for (const auto& [k, v] : files) size += 16 + k.size() + v.size();
  std::string out;
  out.reserve(size);
  out += kMemoHead;
  memoPut(out, key);
  memoPut(out, files.size());
  for (const auto& [k, v] : files) {
    memoPut(out, k.size());
    out += k;
    memoPut(out, v.size());
    out += v;
  }
  memoPut(out, wtMemoSum(out));
  return out;
}

std::optional<wtFiles> wtMemoRead(std::string_view in, uint64_t key) {
  const std::string_view whole = in;
  uint64_t got = 0, count = 0;
  if (!in.starts_with(kMemoHead)) return std::nullopt;
  in.remove_prefix(kMemoHead.size());
  if (!memoTake(in, got) || got != key) return std::nullopt;  // another recipe's or build's memo
  if (!memoTake(in, count) || count > in.size() / 16) return std::nullopt;
  wtFiles files;
  std::string name, bytes;
  for (uint64_t i = 0; i < count; ++i) {
    if (!memoTakeText(in, name) || !memoTakeText(in, bytes)) return std::nullopt;
    // In the writer's order (a map's): each name after the one before.
    if (!files.empty() && !(files.rbegin()->first < name)) return std::nullopt;
    files.emplace_hint(files.end(), name, std::move(bytes));
  }
  // Last, the sum of all before it: a file torn or changed anywhere is not read.
  uint64_t sum = 0;
  if (!memoTake(in, sum) || !in.empty() || sum != wtMemoSum(whole.substr(0, whole.size() - 8))) return std::nullopt;
  return files;
}

std::string wtBuildIds() {
  std::string ids;
  dl_iterate_phdr(addBuildIds, &ids);
  return ids;
}

namespace {
// Removes what other builds left in the program's cache folder: memos and locks whose
// name does not begin with this build's tag. Errors are skipped: the next write tries again.
void dropOtherBuilds(const fs::path& dir, std::string_view tag) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  std::vector<fs::path> gone;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool ours = name.ends_with(".memo") || name.ends_with(".lock");
    std::error_code e2;
    if (ours && !name.starts_with(tag) && fs::is_regular_file(it->symlink_status(e2))) gone.push_back(it->path());
  }
  for (const auto& p : gone) fs::remove(p, ec);
}
}  // namespace

wtFiles wtSheetMemoIn(const fs::path& dir, std::string_view what, std::string_view recipe,
                      const std::function<wtFiles()>& make, wtMemoKeep keep,
                      const std::function<bool(const wtFiles&)>& whole, bool* kept) {
  if (kept) *kept = false;
  static const std::string ids = wtBuildIds();
  if (dir.empty() || ids.empty()) return make();
  uint64_t key = 14695981039346656037ull;
  for (std::string_view part : {what, std::string_view("\n"), recipe, std::string_view("\n"), std::string_view(ids)})
    key = memoFnv(key, part);
  // The build's tag leads the name, so the memos of other builds are found by name.
  const std::string tag = fmt::format("{:08x}-", memoFnv(14695981039346656037ull, ids) & 0xffffffffu);
  const std::string base = fmt::format("{}{}-{:016x}", tag, what, key);
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / (base + ".memo");
  MemoLock lock(dir / (base + ".lock"));
  const RegularRead got = readRegularFile(file, kMemoCap);
  if (got.outcome == ReadOutcome::ok)
    if (auto files = wtMemoRead(got.data, key); files && (!whole || whole(*files))) {
      if (kept) *kept = true;
      return std::move(*files);
    }
  wtFiles files = make();
  if (keep == wtMemoKeep::thisBuild) dropOtherBuilds(dir, tag);
  try {
    std::string bytes = wtMemoBytes(key, files);
    if (bytes.size() <= kMemoCap) {
      writeFileAtomic(file, bytes, fs::perms(0644), false);
      if (kept) *kept = true;
    }
  } catch (const std::exception&) {
    // Only a memo lost: the next process paints again.
  }
  // Test trees share a memo folder, each build leaving memos of its own: those of
  // builds gone a day are dropped.
  if (keep == wtMemoKeep::day) removeEntriesOlder(dir, std::chrono::system_clock::now(), std::chrono::hours(24));
  return files;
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
  memoPut(out, uint64_t(std::max(pic.W, 0)));
  memoPut(out, uint64_t(std::max(pic.H, 0)));
  out.append(reinterpret_cast<const char*>(pic.Pix.data()), pic.Pix.size());
  return out;
}

namespace {
// A picture's size from its memo bytes, and the pixels left in bytes; false for bytes the
// writer would not have written.
bool memoPictureSize(std::string_view& bytes, uint64_t& w, uint64_t& h) {
  return memoTake(bytes, w) && memoTake(bytes, h) && w <= (1u << 16) && h <= (1u << 16) && bytes.size() == w * h * 4;
}
}  // namespace

bool wtMemoPictureWhole(std::string_view bytes) {
  uint64_t w = 0, h = 0;
  return memoPictureSize(bytes, w, h);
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
