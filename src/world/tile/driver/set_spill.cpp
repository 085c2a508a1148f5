// The spill of a painting of the shared set: a private folder per painting, each file
// written into it only where the disk's margin stays free, and the sweep of those left.
#include "world/tile/driver/set_spill.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include "base/files.h"
#include "base/fnv.h"
#include "shell/state.h"
#include "world/tile/driver/tile_sweep.h"
#include "world/tile/kit/sheet_memo.h"

namespace ov::tile {
namespace {
// The spill folders of this process, for its way out.
struct LiveSpills {
  std::mutex mu;
  std::set<std::string> dirs;
};
LiveSpills& liveSpills() {
  static auto* l = new LiveSpills;  // never destroyed: the way out may ask at any time
  return *l;
}

// mkdtemp's part of a name: a dot and six letters or digits.
bool tempTail(std::string_view tail) {
  return tail.size() == 7 && tail[0] == '.' &&
         std::all_of(tail.begin() + 1, tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}
}  // namespace

fs::path newPaintingFolder(const fs::path& root, std::string_view head) {
  std::error_code ec;
  fs::create_directories(root, ec);
  std::string pattern = wtBuildFolder(root / std::string(head)).string() + ".XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};  // mode 0700, a name no one else has
  return pattern;
}

bool paintingUnderWay(std::string_view name, std::chrono::system_clock::time_point written) {
  if (name.size() > 7 && tempTail(name.substr(name.size() - 7))) name.remove_suffix(7);
  return wtBuildUnderWay(name, written);
}

int sweepPaintings(const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(std::string(kSpillHead) + ".") && !name.starts_with(std::string(kApartHead) + ".")) continue;
    std::error_code e2;
    if (!fs::is_directory(it->symlink_status(e2))) continue;  // a link is never entered
    const auto t = fs::last_write_time(it->path(), e2);
    if (!e2 && !paintingUnderWay(name, fileTimeToSystem(t))) gone.push_back(it->path());
  }
  int removed = 0;
  for (const auto& p : gone) {
    std::error_code e2;
    fs::remove_all(p, e2);
    removed += !e2;
  }
  return removed;
}

SetSpill::~SetSpill() {
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::scoped_lock lk(liveSpills().mu);
  liveSpills().dirs.erase(dir.string());
}

std::shared_ptr<SetSpill> newSetSpill(const fs::path& at) {
  fs::path root = at;
  std::error_code ec;
  if (root.empty()) root = fs::temp_directory_path(ec);
  if (root.empty()) return nullptr;
  sweepPaintings(root);
  const fs::path dir = newPaintingFolder(root, kSpillHead);
  if (dir.empty()) return nullptr;
  auto spill = std::make_shared<SetSpill>();
  spill->dir = dir;
  {
    std::scoped_lock lk(liveSpills().mu);
    liveSpills().dirs.insert(dir.string());
  }
  fs::create_directory(dir / "files", ec);
  if (!ec) fs::create_directory(dir / "pictures", ec);
  if (ec) return nullptr;  // goes with the spill
  return spill;
}

void dropLiveSpills() {
  auto& l = liveSpills();
  std::scoped_lock lk(l.mu);
  for (const auto& d : l.dirs) {
    std::error_code ec;
    fs::remove_all(d, ec);
  }
}

namespace {
// Writes bytes into a file of the spill, whole or not at all (false): only where the
// disk's margin stays free after it.
bool spillWrite(const fs::path& file, std::string_view bytes) {
  if (!wtRoomLeavesMargin(file.parent_path(), bytes.size())) return false;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else bytes.remove_prefix(size_t(n));
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(file.c_str());
  return ok;
}

// A spill write failed or found no room: all that follows stays held, said once.
void spillFailed(SetSpill& spill) {
  if (spill.noRoom.exchange(true)) return;
  shell::logf("World: no room in {} for the shared textures being painted; they are held in memory",
              spill.dir.parent_path().string());
}
}  // namespace

void spillOne(wl3SharedSet& set, SetSpill& spill, const std::string& name) {
  if (const auto f = set.files.find(name); f != set.files.end() && !f->second.empty() && !spill.noRoom) {
    if (spillWrite(spill.fileOf(name), f->second)) set.files.letGoOne(spill.dir / "files", name);
    else spillFailed(spill);
  }
  if (const auto p = set.src.find(name); p != set.src.end() && !p->second.Pix.empty() && !spill.noRoom) {
    const std::string_view pix(reinterpret_cast<const char*>(p->second.Pix.data()), p->second.Pix.size());
    if (spillWrite(spill.pictureOf(name), pix)) set.src.letGoOne(spill.dir / "pictures", name);
    else spillFailed(spill);
  }
}

void spillHeld(wl3SharedSet& set, SetSpill& spill) {
  std::set<std::string> names;
  for (const auto& entry : set.files) names.insert(entry.first);
  for (const auto& entry : set.src) names.insert(entry.first);
  for (const auto& n : names) spillOne(set, spill, n);
}

void HandedOver::take(wl3FinishedSheet&& sheet) {
  std::scoped_lock lk(mu_);
  // A name handed over twice would leave the set to whichever came last.
  if (!names_.insert(sheet.name).second) throw Error("the shared sheet " + sheet.name + " was handed over twice");
  const bool fresh = !set_.files.count(sheet.name) && !set_.src.count(sheet.name);
  const auto spilled = [&](const fs::path& file, std::string_view bytes) {
    if (!fresh || !spill_ || spill_->noRoom) return false;
    if (spillWrite(file, bytes)) return true;
    spillFailed(*spill_);
    return false;
  };
  if (spilled(spill_ ? spill_->fileOf(sheet.name) : fs::path(), sheet.bytes))
    files_.push_back({sheet.name, sheet.bytes.size(), fnv1a64(sheet.bytes)});
  else
    heldFiles_[sheet.name] = std::move(sheet.bytes);
  if (!sheet.pic) return;
  const wtPicture& pic = *sheet.pic;
  const std::string_view pix(reinterpret_cast<const char*>(pic.Pix.data()), pic.Pix.size());
  if (spilled(spill_ ? spill_->pictureOf(sheet.name) : fs::path(), pix))
    pictures_.push_back({sheet.name, pic.W, pic.H, fnv1a64(pix)});
  else
    heldPictures_[sheet.name] = std::move(*sheet.pic);
}

void HandedOver::storeInto(wl3SharedSet& set) {
  std::scoped_lock lk(mu_);
  for (const auto& f : files_) set.files.addLetGo(spill_->dir / "files", f.name, f.size, f.hash);
  for (auto& [name, bytes] : heldFiles_) set.files[name] = std::move(bytes);
  for (const auto& p : pictures_) set.src.addLetGo(spill_->dir / "pictures", p.name, p.W, p.H, p.hash);
  for (auto& [name, pic] : heldPictures_) set.src[name] = std::move(pic);
  files_.clear(), heldFiles_.clear(), pictures_.clear(), heldPictures_.clear();
}
}  // namespace ov::tile
