// The tile sweep: budget, LRU order and the OneDrive storage note.
#include "world/tile/driver/tile_sweep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>
#include <fmt/format.h>

#include "base/text.h"
#include "base/files.h"
#include "shell/state.h"
#include "world/tile/driver/bus_handlers.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/driver/tile_cache.h"

namespace ov::tile {
namespace {
using Clock = std::chrono::system_clock;
// Equal to six hours. wtInUse compares with a strict "less than", so a mark exactly this old has
// already lapsed.
constexpr auto kInUseFor = std::chrono::seconds(21600);
// Grace for build folders whose writer cannot be checked from here; wtBuildUnderWay counts it from
// the folder's modification time.
constexpr auto kBuildAge = std::chrono::hours(1);

// mu guards at. A later mark overwrites the earlier one, and lapsed marks stay in the map: wtInUse
// judges the age when it reads.
struct Marks {
  std::mutex mu;
  std::map<std::string, Clock::time_point> at;
};
Marks& marks() {
  static Marks m;
  return m;
}
// Purely textual, the disk is not asked: "/a/b/../c//15_1_1" and "/a/c/15_1_1" give one key, but a
// link and its target give two.
std::string markKey(const fs::path& p) { return p.lexically_normal().generic_string(); }

// substr cuts at the end of s, so an s shorter than p compares unequal instead of reading past its
// end.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Size of the entries directly inside a folder; links and unreadable entries count nothing,
// sub-folders count their own entry only.
int64_t folderBytes(const fs::path& dir) {
  int64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  // An error while stepping ends the walk, and the bytes summed so far are the answer. Errors of a
  // single entry go to e2, so they skip that entry alone.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (e2 || fs::is_symlink(st)) continue;
    if (fs::is_regular_file(st)) {
      auto n = it->file_size(e2);
      if (!e2) total += int64_t(n);
    } else if (fs::is_directory(st)) {
      // a sub-folder counts its own entry, which holds no bytes of its own here
    }
  }
  return total;
}

// Entries of a folder that are real folders (not links to one).
std::vector<fs::path> realFolders(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a dir that is a link gives an empty list, as does
  // a missing one.
  auto st = fs::symlink_status(dir, ec);
  if (ec || !fs::is_directory(st)) return out;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    auto s = it->symlink_status(e2);
    if (!e2 && fs::is_directory(s) && !fs::is_symlink(s)) out.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes each sweep visit folders in the same order,
  // which also settles ties between equal times.
  std::sort(out.begin(), out.end());
  return out;
}

// On failure the returned time is the clock's epoch, which would pass for a very old folder, so
// callers must look at ok before using it.
Clock::time_point mtimeOf(const fs::path& p, bool& ok) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  ok = !ec;
  if (ec) return {};
  return fileTimeToSystem(t);
}

// Removes a folder tree without following links: a link inside is removed as a link.
bool removeTree(const fs::path& p) {
  std::error_code ec;
  // Refuses p when it is itself a link or a plain file. False can also mean that the tree was
  // removed only in part.
  auto st = fs::symlink_status(p, ec);
  if (ec || fs::is_symlink(st) || !fs::is_directory(st)) return false;
  fs::remove_all(p, ec);
  return !ec;
}
}  // namespace

void wtInUseMarkAt(const fs::path& folder, Clock::time_point when) {
  auto& m = marks();
  std::scoped_lock lk(m.mu);
  m.at[markKey(folder)] = when;
}
void wtInUseMark(const fs::path& folder) { wtInUseMarkAt(folder, Clock::now()); }

bool wtInUse(const fs::path& folder) {
  auto& m = marks();
  std::scoped_lock lk(m.mu);
  auto it = m.at.find(markKey(folder));
  // A mark set in the future through wtInUseMarkAt gives a negative age and so counts as in use.
  return it != m.at.end() && Clock::now() - it->second < kInUseFor;
}

// Worked out once per process, at the first call. The filter drops the dashes and the newline of
// the boot id, which leaves 32 lower-case hex digits.
const std::string& wtBuildPlace() {
  static const std::string place = [] {
    std::string boot;
    if (auto text = readFile("/proc/sys/kernel/random/boot_id"))
      for (char c : *text)
        if (std::isxdigit(static_cast<unsigned char>(c))) boot += char(std::tolower(static_cast<unsigned char>(c)));
    struct stat ns {};
    // With an empty place, wtBuildWriter names no writer at all and build folders are judged by
    // age alone.
    if (boot.size() != 32 || ::stat("/proc/self/ns/pid", &ns) != 0) return std::string();
    return boot + "-" + std::to_string(uint64_t(ns.st_ino));
  }();
  return place;
}

fs::path wtBuildFolder(const fs::path& target) {
  static std::atomic<uint64_t> count{0};
  fs::path p = target;
  // += lengthens the last path component instead of adding one, so "g3/15_1_1" becomes
  // "g3/15_1_1.build42-1-..." beside its target. The counter is atomic, so threads building the
  // same tile get different folders.
  p += fmt::format(".build{}-{}", ::getpid(), count.fetch_add(1) + 1);
  if (!wtBuildPlace().empty()) p += "-" + wtBuildPlace();
  return p;
}

namespace {
// ".build<pid>-<n>", and after it "-<boot id>-<pid namespace>" from programs that name
// their place: the pid and the place ("" for none); nothing for any other name.
struct BuildName {
  int64_t pid = 0;
  // Points into the name given to parseBuildName, so it must not outlive that string.
  std::string_view place;
};
std::optional<BuildName> parseBuildName(std::string_view name) {
  // The last ".build" counts, so a target whose own name holds that text still parses.
  const size_t at = name.rfind(".build");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(at + 6);
  // The length limit comes before any conversion: ten digits cannot overflow the int64_t that
  // stoll's result goes into.
  const auto digits = [](std::string_view d, size_t most) {
    return !d.empty() && d.size() <= most && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !digits(rest.substr(0, dash), 10)) return std::nullopt;
  const int64_t pid = std::stoll(std::string(rest.substr(0, dash)));
  // An id no process can have names no writer of ours.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  rest.remove_prefix(dash + 1);
  const size_t placeAt = rest.find('-');
  // Without a second dash placeAt is npos and substr takes all that is left, so "42-7" is checked
  // as "7" and yields a pid with an empty place.
  if (!digits(rest.substr(0, placeAt), 20)) return std::nullopt;
  if (placeAt == std::string_view::npos) return BuildName{pid, {}};
  const std::string_view place = rest.substr(placeAt + 1);
  // The place must be 32 lower-case hex digits, a dash at index 32, then digits from index 33 to
  // the end; anything trailing, such as an "x", rejects the whole name.
  const size_t nsAt = place.find('-');
  if (nsAt != 32 || !std::all_of(place.begin(), place.begin() + 32, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      }) || !digits(place.substr(33), 20))
    return std::nullopt;
  return BuildName{pid, place};
}
}  // namespace

std::optional<int64_t> wtBuildWriter(std::string_view name) {
  const auto b = parseBuildName(name);
  // The test for an empty place matters where wtBuildPlace is empty too: the two would compare
  // equal, and a pid from elsewhere would be looked up among the processes here.
  if (!b || b->place.empty() || b->place != wtBuildPlace()) return std::nullopt;
  return b->pid;
}

bool wtBuildUnderWay(std::string_view name, Clock::time_point written, const ProcessStartFn& started) {
  const auto writer = wtBuildWriter(name);
  return writer ? !writerGone(*writer, written, started) : Clock::now() - written < kBuildAge;
}

int wtSweepDeadBuilds(const fs::path& root, const ProcessStartFn& started) {
  int removed = 0;
  const auto consider = [&](const fs::path& p) {
    const std::string name = p.filename().string();
    // Names that do not parse, finished tiles among them, are left alone here.
    if (!parseBuildName(name)) return;
    bool ok = false;
    const auto written = mtimeOf(p, ok);
    // A folder whose time cannot be read stays, since its age and its writer's start cannot be
    // compared.
    if (ok && !wtBuildUnderWay(name, written, started) && removeTree(p)) ++removed;
  };
  for (auto& scale : realFolders(root))
    for (auto& e : realFolders(scale)) {
      const auto name = e.filename().string();
      // These four folders hold tiles one level further down; any other folder directly below a
      // scale is itself taken as a tile.
      if (name == "g2" || name == "g3" || name == "far" || name == "farb") {
        for (auto& t : realFolders(e)) consider(t);
      } else {
        consider(e);
      }
    }
  return removed;
}

void wtSweepDeadBuildsOnce(const fs::path& root) {
  static std::mutex mu;
  static std::set<std::string> swept;
  {
    std::scoped_lock lk(mu);
    // The root is recorded before the sweep and the lock is released first, so a second caller
    // returns at once instead of waiting for the first one's removals.
    if (!swept.insert(markKey(root)).second) return;
  }
  if (const int n = wtSweepDeadBuilds(root); n > 0)
    shell::logf("World: removed {} unfinished map piece folders that an earlier run left", n);
}

int worldTileSweep(const fs::path& gameFolder, int64_t budget) {
  struct Cand {
    fs::path p;
    int64_t size;
    Clock::time_point mt;
  };
  fs::path root = worldTilesRoot(gameFolder);
  // Goes first so that dead build folders do not weigh on the total; they are not part of the
  // returned count.
  wtSweepDeadBuilds(root);
  std::vector<Cand> cands;
  int64_t total = 0;
  auto consider = [&](const fs::path& p) {
    bool ok = false;
    auto mt = mtimeOf(p, ok);
    if (!ok) return;
    const std::string name = p.filename().string();
    // Looser than parseBuildName on purpose of coverage: ".build123" matches here as well. A build
    // under way is neither counted nor removed, an abandoned one competes like any tile.
    if (name.find(".build") != std::string::npos && wtBuildUnderWay(name, mt)) return;
    int64_t n = folderBytes(p);
    cands.push_back({p, n, mt});
    total += n;
  };
  auto scales = realFolders(root);
  for (auto& scale : scales) {
    for (auto& e : realFolders(scale)) {
      auto name = e.filename().string();
      if (name == "g2" || name == "g3" || name == "far" || name == "farb") {
        for (auto& t : realFolders(e)) {
          auto tn = t.filename().string();
          if (startsWith(tn, "_s3_") || startsWith(tn, "_s3u_")) continue;  // swept with the sheet sets
          consider(t);
        }
      } else {
        consider(e);
      }
    }
  }
  int removed = 0;
  if (total > budget) {
    std::stable_sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.mt < b.mt; });
    // Nine tenths without forming budget * 9, which could overflow: 1505 gives 150 * 9 + 5 * 9 /
    // 10 = 1350 + 4 = 1354.
    const int64_t goal = budget / 10 * 9 + (budget % 10) * 9 / 10;
    for (auto& c : cands) {
      if (total <= goal) break;
      // Spared folders stay in the total, so younger ones may go in their stead and the total may
      // end above the goal.
      if (wtInFlightHas(c.p) || wtInUse(c.p)) continue;
      if (removeTree(c.p)) {
        total -= c.size;
        ++removed;
      }
    }
  }
  // Runs whether or not the budget was exceeded, and after the tile removals.
  for (auto& scale : scales) wl3SharedSweep(scale / "g3");
  return removed;
}

std::string oneDriveRoot(const std::string& path) {
  if (path.empty()) return "";
  std::string clean = fs::path(path).lexically_normal().string();
  while (clean.size() > 1 && (clean.back() == '/' || clean.back() == '\\')) clean.pop_back();
  std::string low = toLowerASCII(clean);
  for (const char* var : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string cv = fs::path(v).lexically_normal().string();
    while (cv.size() > 1 && (cv.back() == '/' || cv.back() == '\\')) cv.pop_back();
    std::string lv = toLowerASCII(cv);
    // The character after the prefix must be a separator, or "...\cloudy" would count as inside
    // "...\cloud". The answer keeps the variable's spelling, not the path's.
    if (low == lv || (startsWith(low, lv) && low.size() > lv.size() && (low[lv.size()] == '\\' || low[lv.size()] == '/')))
      return cv;
  }
  // Split by hand at both separators, because fs::path does not treat a backslash as one on Linux.
  std::vector<std::string> parts;
  std::string cur;
  for (char ch : clean) {
    if (ch == '/' || ch == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  for (size_t i = 0; i < parts.size(); ++i) {
    // A prefix match, so "OneDrive - Firm" is found too; the outermost matching part wins. The
    // parts are rejoined with backslashes: "/home/ann/onedrive/docs" gives "home\ann\onedrive".
    if (startsWith(toLowerASCII(parts[i]), "onedrive")) {
      std::string out;
      for (size_t j = 0; j <= i; ++j) out += (j ? "\\" : "") + parts[j];
      return out;
    }
  }
  return "";
}

std::pair<std::string, std::string> oneDriveNote(const fs::path& gameFolder) {
  if (gameFolder.empty()) return {};
  std::string root = worldTilesRoot(gameFolder).string();
  if (oneDriveRoot(root).empty()) return {};
  static std::mutex mu;
  static std::set<std::string> logged;
  bool first;
  {
    std::scoped_lock lk(mu);
    // Only the log line is limited to once per root; the note itself is returned on each call.
    first = logged.insert(root).second;
  }
  if (first)
    shell::logf("World map pieces are in a OneDrive folder ({}). OneDrive may hold them while syncing; Vorn retries. "
                "See Settings > Game folder for what you can do.",
                root);
  return {"Your map pieces are saved inside a OneDrive folder (the game keeps its files in Documents, which OneDrive "
          "syncs). OneDrive can hold a piece while it uploads it, which can make the World load slowly or leave a gap. "
          "Ostrevane Vorn does not change OneDrive's settings. If you see this, you can: right-click the folder below in "
          "File Explorer and choose \"Always keep on this device\" (and don't use \"Free up space\" on it), or pause "
          "OneDrive syncing while you play (OneDrive icon by the clock > Pause syncing).",
          root};
}
}  // namespace ov::tile
