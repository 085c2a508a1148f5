/*
 * Finds the pictures in the game's screenshot folders and hands them out by bare file name: as
 * lists, as phone rows with previews, and as staged copies for uploads. Both the listing and the
 * lookup accept only names that pass atsShotOK and regular files that are not links. Nothing is
 * cached between calls except the notice state, which atsShotsTick keeps behind its own mutex.
 * That pass must run repeatedly: its first run sets the mark that later pictures are compared
 * with.
 */
#include "games/ats/apps/screenshots.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include "base/base64.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/videos.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/neighbours.h"
#include "games/ats/services.h"
#include "games/ats/session.h"
#include "games/ats/settings.h"
#include "games/beamng/shots.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr const char* kShotBadName = "that picture can't be sent";
constexpr const char* kShotGone = "that screenshot isn't there any more";

// With no documents folder the result is empty, so lists come out empty instead of failing.
std::vector<fs::path> shotDirsDefault() {
  std::string docs = atsDocsDir(atsEnv ? atsEnv() : atsSystemEnv(), atsGames()[0]);
  if (docs.empty()) return {};
  return {fs::path(docs) / "screenshot"};
}

// lstat of a regular file: links are not followed, so a link is no screenshot.
bool shotRegular(const fs::path& p, struct stat& st) {
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
// Nanoseconds are cut down to whole milliseconds: 1700000000 s and 5999999 ns give 1700000000005.
int64_t shotMs(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000; }

// Reads errno, so it has to be called right after the failing call, before another one changes it.
std::string shotErrno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

struct ShotFd {  // closes the screenshot on every way out
  int fd;
  ~ShotFd() { ::close(fd); }
};
}  // namespace

std::function<std::vector<fs::path>()> atsShotDirs = shotDirsDefault;

// The name is later joined to a folder, so it has to be a single path component: separators, a
// colon and ".." are refused. The length is in bytes and includes the extension.
bool atsShotOK(std::string_view name) {
  if (name.empty() || name.size() > kShotNameMax) return false;
  if (name.find_first_of("/\\:") != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
  // The last dot decides, so "a.png.gif" counts as a gif and is refused.
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext = toLowerASCII(name.substr(dot));
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

namespace {
std::vector<atsShot> shotListIn(const std::vector<fs::path>& dirs) {
  std::vector<atsShot> rows;
  for (const auto& dir : dirs) {
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: its loop ends, and
    // the rows found so far and the other folders still count.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      struct stat st {};
      if (!atsShotOK(name) || !shotRegular(it->path(), st)) continue;
      rows.push_back({name, int64_t(st.st_size), shotMs(st)});
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const atsShot& a, const atsShot& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.name < b.name;  // equal times in a fixed order
  });
  // Cut only after sorting, so the oldest pictures are the ones dropped.
  if (rows.size() > kShotsMax) rows.resize(kShotsMax);
  return rows;
}
}  // namespace

std::vector<atsShot> atsShotList() { return shotListIn(atsShotDirs()); }

json atsShotsAll() {
  json out = json::array();
  for (const auto& r : atsShotList()) out.push_back({{"name", r.name}, {"size", r.size}, {"time", r.time}});
  return out;
}

// Looks at the disk, not at the list, so a picture beyond the newest kShotsMax is still found. The
// first folder holding a regular file of that name wins.
std::string atsShotPath(const std::string& name) {
  if (!atsShotOK(name)) throw Error(kShotBadName);
  for (const auto& dir : atsShotDirs()) {
    struct stat st {};
    if (shotRegular(dir / name, st)) return (dir / name).string();
  }
  throw Error(kShotGone);
}

json atsShotsForPhone(int n) {
  json out = json::array();
  auto rows = atsShotList();
  // A negative n becomes 0 before the cast; as a size_t it would turn into a huge limit.
  for (size_t i = 0; i < rows.size() && i < size_t(std::max(n, 0)); ++i) {
    json row = {{"name", rows[i].name}, {"time", rows[i].time}};
    // The picture may vanish between the listing and this lookup, and then atsShotPath throws; one
    // such picture must not cost the phone the other rows.
    try {
      fs::path thumb = beamng::shotThumb(atsShotPath(rows[i].name), 160);
      auto bytes = readRegularPrefix(thumb, kShotPreviewMax * 6 + 1);
      // A preview over 25600 bytes is left out, not cut short. At the limit its base64 text has
      // 34136 characters.
      if (bytes && bytes->size() <= kShotPreviewMax) {
        row["mime"] = "image/jpeg";
        row["b64"] = base64Encode(*bytes);
      }
    } catch (const std::exception&) {
      // No preview: the row keeps its name and time.
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::string atsStageShot(const fs::path& exchange, const std::string& name) {
  fs::path src = atsShotPath(name);
  // The file can change after the lookup: O_NOFOLLOW refuses a link put in its place, and
  // O_NONBLOCK keeps the open from waiting for a writer if it became a FIFO. The fstat below then
  // checks the file that was really opened.
  int in = ::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) throw Error(shotErrno("open"));
  ShotFd inGuard{in};
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) throw Error(kShotGone);
  fs::path dir = exchange / "atsshots";
  fs::create_directories(dir);
  // Staged copies are only needed for the upload they were made for.
  auto cutoff = std::chrono::system_clock::now() - std::chrono::hours(24);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat es {};
    // Links and folders are passed over, whatever their age.
    if (!shotRegular(it->path(), es)) continue;
    if (std::chrono::system_clock::from_time_t(es.st_mtim.tv_sec) < cutoff) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
  fs::path target = dir / bridge::safeName(name);
  // The same name gives the same target, so a new staging replaces the earlier copy; O_TRUNC keeps
  // the tail of a longer old picture from staying behind a shorter new one.
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) throw Error(shotErrno("create"));
  std::string err;
  char buf[65536];
  // Bounds the copy to 1024 full buffers, so the loop ends even if the source keeps growing.
  int64_t left = kShotCopyMax;
  while (left > 0 && err.empty()) {
    ssize_t r = ::read(in, buf, size_t(std::min<int64_t>(left, sizeof buf)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = shotErrno("read");
    if (r <= 0) break;
    // write may take fewer bytes than asked: if it takes 40000 of 65536, the next turn writes the
    // remaining 25536.
    for (ssize_t done = 0; done < r && err.empty();) {
      ssize_t w = ::write(out, buf + done, size_t(r - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) err = shotErrno("write");
      else
        done += w;
    }
    left -= r;
  }
  // close can report a write failure that showed up late, so its result counts too, but an earlier
  // error keeps its text.
  if (::close(out) != 0 && err.empty()) err = shotErrno("close");
  if (!err.empty()) {
    std::error_code rm;
    fs::remove(target, rm);
    throw Error(err);
  }
  std::string path = fs::absolute(target).string();
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::mutex& atsShotNoticeMu() {
  static std::mutex m;
  return m;
}
// Hold atsShotNoticeMu for as long as the returned reference is used.
atsShotNotice& atsShotNoticeLocked() {
  static atsShotNotice n;
  return n;
}

// Takes the mutex in short stretches, so the folder lookup and the listing run without it and
// others can add to announced meanwhile.
void atsShotsTick() {
  const auto now = atsNow();
  const bool active = atsActive();
  std::vector<fs::path> dirs;
  bool look = false;
  {
    std::scoped_lock l(atsShotNoticeMu());
    auto& n = atsShotNoticeLocked();
    // Compares with the previous pass, so wasActive may only be updated after this line; otherwise
    // the moment of connecting would never be seen.
    look = !n.dirsTaken || now - n.dirsAt >= kShotDirsRecheck || (active && !n.wasActive);
    n.wasActive = active;
    if (!look) dirs = n.dirs;
  }
  if (look) {
    dirs = atsShotDirs();
    std::scoped_lock l(atsShotNoticeMu());
    auto& n = atsShotNoticeLocked();
    n.dirs = dirs;
    n.dirsAt = now;
    n.dirsTaken = true;
  }
  auto rows = shotListIn(dirs);
  if (rows.size() > 5) rows.resize(5);
  std::scoped_lock l(atsShotNoticeMu());
  auto& n = atsShotNoticeLocked();
  // Zero marks the first pass. The mark becomes the current time or the newest picture's time,
  // whichever is later, so pictures already there are not announced even if their time lies ahead
  // of the clock.
  if (n.lastSeen == 0) {
    n.lastSeen = atsSecToMs(atsUnixNow());
    for (const auto& r : rows) n.lastSeen = std::max(n.lastSeen, r.time);
    return;
  }
  std::vector<const atsShot*> fresh;
  for (const auto& r : rows)
    if (r.time > n.lastSeen && !n.announced.count(r.name)) fresh.push_back(&r);
  if (fresh.empty()) return;
  const atsShot* newest = fresh.front();  // the rows are newest first
  // All fresh pictures are marked, though the notice names only the newest. This comes before the
  // check of the setting and the connection, so a picture saved while the game is away is not
  // announced later.
  for (const atsShot* r : fresh) {
    n.lastSeen = std::max(n.lastSeen, r->time);
    n.announced.insert(r->name);
  }
  if (!atsLoad().ShotsOff && active)
    atsPush("notify", {{"title", "New screenshot"},
                       {"body", "Post it? On your phone: Acrefolio > What's on your mind?"},
                       {"app", "photos"},
                       {"shot", newest->name}});
}
}  // namespace ov::ats
