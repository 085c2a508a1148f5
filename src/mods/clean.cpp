/*
 * Finds what can be tidied in the mods folder and moves chosen mods to a set-aside folder or back;
 * nothing is deleted. A scan lists the mods, reads the saves for the names they use, hashes zips
 * of equal size and lets clnAnalyze group copies and choose one to keep. Moves take plain file
 * names from the page, check them again and refuse to replace what is there. Scans run through one
 * shared OneScan, and file hashes stay in a cache that worker threads share.
 */
#include "mods/clean.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/files.h"
#include "base/http.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/zip.h"
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "mods/log_helpers.h"
#include "mods/mod_files.h"
#include "mods/one_scan.h"
#include "mods/services.h"
#include "mods/set_aside.h"
#include "shell/guards.h"
#include "shell/no_game_folder.h"
#include "updates/mods_folder.h"
namespace ov::mods {
// Both hooks can be replaced and are asked anew for a scan or a move, so a changed game folder is
// picked up without a restart.
std::function<std::string()> clnGame = [] { return bridge::sgGame().string(); };
std::function<bool()> clnGameRunning = [] { return bridge::gameRunningNow(); };

namespace {
constexpr size_t kCleanDescCap = 524288;
constexpr size_t kCleanMaxRows = 3000;
// 500 MiB (500 x 1048576); a mod of this size or more is marked big.
constexpr int64_t kCleanBig = 524288000;
constexpr size_t kCleanCareerCap = 8 << 20;
constexpr size_t kHashCacheMax = 5000;
constexpr size_t kMoveBodyLimit = 64 * 1024;
constexpr size_t kMaxMoveNames = 500;

// clnEntryName decides what may be listed and moved, clnValidName is stricter and its failure
// merely sets badName. "FS25_X (2)" passes the first and fails the second because of the space and
// brackets.
OV_RE(clnEntryName, R"(^[A-Za-z0-9_][A-Za-z0-9_\- ()']{0,120}$)")
OV_RE(clnValidName, R"(^[A-Za-z][A-Za-z0-9_]*$)")
OV_RE(clnTitleEn, R"((?s)<title>\s*<en>(.*?)</en>)")
OV_RE(clnTitlePlain, R"((?s)<title>([^<]+)</title>)")
OV_RE(clnVersion, R"((?s)<version>\s*([^<]*?)\s*</version>)")
OV_RE(clnAuthor, R"((?s)<author>\s*([^<]*?)\s*</author>)")
OV_RE(clnMap, R"(<maps>|<map\s)")
OV_RE(clnSlot, R"(^savegame(\d+)$)")
OV_RE(clnSaveMod, R"re(<mod\s+modName="([^"]+)"(?:\s+title="([^"]*)")?)re")
OV_RE(clnCopyNo, R"(\s*\(\d+\)$)")
OV_RE(clnVerTail, R"((?i)(?:[\s_\-]+v?\d+(?:[._]\d+){1,4}|[\s_\-]*v\d+(?:[._]\d+){0,4})$)")

std::mutex gHashMu;
// Keyed by path, size and mtime together, so a changed file gets a new key and its old hash is no
// longer found. Guarded by gHashMu.
std::map<std::string, std::string> gHashes;
// Counts files opened and read for hashing; an answer from the cache doesn't add to it.
std::atomic<int> gHashReads{0};

int64_t clnUnixSeconds(const struct stat& st) { return int64_t(st.st_mtime); }

// No match leaves the result empty, which lets clnScanDir try the next pattern.
std::string clnGroup1(std::string_view text, const RE2& re) {
  std::string g;
  RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re, &g);
  return g;
}

// One state for the whole program, so requests that overlap meet in the same OneScan.
OneScan<clnReport>& cleanState() {
  static OneScan<clnReport> s;
  return s;
}
}  // namespace

// Flags are written when true and otherwise left out. A group of 0 means the mod has no copies, as
// group numbers start at 1.
nlohmann::ordered_json clnMod::toJSON() const {
  nlohmann::ordered_json j;
  j["file"] = File;
  j["name"] = Name;
  if (Folder) j["folder"] = true;
  j["title"] = Title;
  j["version"] = Version;
  j["author"] = Author;
  if (Map) j["map"] = true;
  j["size"] = Size;
  j["mtime"] = Mod;
  if (Big) j["big"] = true;
  if (unused) j["unused"] = true;
  if (BadName) j["badName"] = true;
  j["group"] = Group;
  if (Keep) j["keep"] = true;
  if (!Why.empty()) j["why"] = Why;
  return j;
}

nlohmann::ordered_json clnGroup::toJSON() const {
  return {{"id", ID}, {"reasons", Reasons}, {"keep", Keep}, {"files", Files}, {"save", Save}};
}

// A report that failed early still has its lists and counts, with error added, so the page reads
// one shape.
nlohmann::ordered_json clnReport::toJSON() const {
  nlohmann::ordered_json j;
  j["ok"] = OK;
  if (!Error.empty()) j["error"] = Error;
  j["running"] = Running;
  j["modsDir"] = ModsDir;
  j["count"] = Count;
  j["total"] = Total;
  j["saves"] = Saves;
  auto list = [](const auto& v) {
    auto a = nlohmann::ordered_json::array();
    for (const auto& x : v) a.push_back(x.toJSON());
    return a;
  };
  j["mods"] = list(Mods);
  j["groups"] = list(Groups);
  j["removed"] = list(Removed);
  j["removedSize"] = RemSize;
  j["could"] = Could;
  j["left"] = Left;
  return j;
}

// Adds up regular files. A file whose size can't be read is skipped, and an error while walking
// ends the count with the sum so far; a missing folder gives 0.
int64_t clnDirSize(const fs::path& dir) {
  int64_t total = 0;
  std::error_code ec;
  // links are neither followed nor entered
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code e2;
    if (it->symlink_status(e2).type() != fs::file_type::regular) continue;
    auto n = it->file_size(e2);
    if (!e2) total += int64_t(n);
  }
  return total;
}

// The second value tells whether a modDesc.xml was read. A broken zip or a failed read throws
// inside and comes out as false, so one bad archive doesn't end the scan.
std::pair<std::string, bool> clnReadDesc(const fs::path& dir, const std::string& entry, bool folder) {
  try {
    if (folder) {
      modFS m;
      m.dir = (dir / entry).string();
      return {m.read("modDesc.xml", kCleanDescCap), true};
    }
    zip::Reader zr(dir / entry);
    const zip::Entry* e = zr.find("modDesc.xml");
    if (!e) return {"", false};
    return {zr.read(*e, kCleanDescCap), true};
  } catch (const std::exception&) {
    return {"", false};
  }
}

// A non-null left marks the scan of the mods folder and collects the names that were left out. The
// set-aside folder is scanned with null, which also keeps mods there whose description doesn't
// parse.
std::vector<clnMod> clnScanDir(const fs::path& dir, bool skipFolderSizes, std::vector<std::string>* left) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  // Directory order isn't fixed. Sorting gives the same rows each time, and with them the same
  // choice where clnAnalyze finds two copies equal.
  std::sort(names.begin(), names.end());
  std::vector<clnMod> out;
  for (const auto& entry : names) {
    if (out.size() >= kCleanMaxRows) break;
    struct stat st {};
    // lstat doesn't follow links, so a link is neither folder nor regular file and is passed over
    // without going into left.
    if (::lstat((dir / entry).c_str(), &st) != 0) continue;
    const bool folder = S_ISDIR(st.st_mode);
    std::string name = entry;
    if (!folder) {
      const auto dot = entry.rfind('.');
      if (!S_ISREG(st.st_mode) || dot == std::string::npos || toLowerASCII(entry.substr(dot)) != ".zip") continue;
      // The ending was matched in any letter case and is four characters long, so "X.ZIP" becomes
      // "X".
      name = entry.substr(0, entry.size() - 4);
    }
    auto leaveOut = [&] {
      // Hidden entries aren't reported as left out.
      if (left && !entry.starts_with(".")) left->push_back(entry);
    };
    if (!RE2::FullMatch(name, clnEntryName()) || name.find("..") != std::string::npos) {
      leaveOut();
      continue;
    }
    auto [desc, ok] = clnReadDesc(dir, entry, folder);
    // In the mods folder a mod whose modDesc.xml doesn't read as XML doesn't load either:
    // it is left out with the others the game skips (set-aside rows stay, to be put back).
    if (!ok || (left && !mdDescError(desc).empty())) {
      leaveOut();
      continue;
    }
    clnMod m;
    m.File = entry;
    m.Name = name;
    m.Folder = folder;
    // Tries the English title, then a plain one, then falls back to the file name, so a row has
    // something to show.
    std::string t = mdText(clnGroup1(desc, clnTitleEn()));
    if (t.empty()) t = mdText(clnGroup1(desc, clnTitlePlain()));
    if (t.empty()) t = name;
    m.Title = clip(t, 80);
    m.Version = clip(mdText(clnGroup1(desc, clnVersion())), 30);
    m.Author = clip(mdText(clnGroup1(desc, clnAuthor())), 60);
    m.Map = RE2::PartialMatch(desc, clnMap());
    m.BadName = !RE2::FullMatch(name, clnValidName());
    m.Mod = clnUnixSeconds(st);
    // A folder's size needs a walk through its files. When that is skipped the size stays 0 and
    // the caller has to fill it in.
    m.Size = folder ? (skipFolderSizes ? 0 : clnDirSize(dir / entry)) : int64_t(st.st_size);
    out.push_back(std::move(m));
  }
  return out;
}

// Returns the mod names found in the saves and how many saves could be read. The count matters by
// itself: at 0, clnAnalyze marks nothing as unused.
std::pair<std::set<std::string>, int> clnUsed(const fs::path& game) {
  std::set<std::string> used;
  int saves = 0;
  std::error_code ec;
  for (fs::directory_iterator it(game, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::error_code e2;
    // Takes real folders named savegame plus digits, such as savegame3; other names and links are
    // passed over.
    if (!RE2::FullMatch(n, clnSlot()) || it->symlink_status(e2).type() != fs::file_type::directory) continue;
    auto r = readRegularFile(it->path() / "careerSavegame.xml", kCleanCareerCap);
    if (r.outcome != ReadOutcome::ok) continue;
    saves++;
    re2::StringPiece in(r.data);
    std::string name, title;
    while (RE2::FindAndConsume(&in, clnSaveMod(), &name, &title)) used.insert(toLowerASCII(xmlUnescape(name)));
  }
  return {used, saves};
}

// Gives "" when the file can't be opened or read, which clnAnalyze takes as "no match". The lock
// is held for the lookup and the store but not while reading, so several threads can hash at once.
std::string clnHash(const fs::path& path, int64_t size, int64_t mtime) {
  const std::string key = path.string() + "|" + std::to_string(size) + "|" + std::to_string(mtime);
  {
    std::scoped_lock l(gHashMu);
    if (auto it = gHashes.find(key); it != gHashes.end()) return it->second;
  }
  // O_NOFOLLOW refuses a link in the last place of the path. O_NONBLOCK keeps the open from
  // waiting if the name has become a pipe, which the fstat check then turns away.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "";
  }
  gHashReads++;
  Sha256 h;
  std::string buf(1 << 20, '\0');
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    // A failed read isn't cached, so the next scan tries the file again.
    if (n < 0) {
      ::close(fd);
      return "";
    }
    if (n == 0) break;
    h.update(buf.data(), size_t(n));
  }
  ::close(fd);
  std::string hex = hexLower(h.final());
  std::scoped_lock l(gHashMu);
  // Emptying the cache costs no more than reading the files again.
  if (gHashes.size() > kHashCacheMax) gHashes.clear();
  gHashes[key] = hex;
  return hex;
}

int clnHashReads() { return gHashReads; }

void clnHashSameSizes(const fs::path& mods, const std::vector<clnMod>& rows) {
  // The zips that share their size with another one are the ones the grouping hashes;
  // their hashes go into the cache on a few threads first, as reading and hashing
  // gigabytes one file after another leaves the other cores idle.
  std::map<int64_t, int> sizes;
  for (const auto& m : rows)
    if (!m.Folder && m.Size > 0) ++sizes[m.Size];
  std::vector<const clnMod*> todo;
  for (const auto& m : rows)
    if (!m.Folder && m.Size > 0 && sizes[m.Size] > 1) todo.push_back(&m);
  // hardware_concurrency may return 0 when the number is unknown, so it is raised to 1. Four
  // threads is the ceiling, and there are no more threads than files.
  const size_t workers = std::min<size_t>({todo.size(), 4, std::max(1u, std::thread::hardware_concurrency())});
  // With a single worker nothing is gained; clnAnalyze then hashes the files itself through its
  // callback.
  if (workers < 2) return;
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (size_t w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      // The shared counter hands each index to one thread. The returned hash is dropped here, as
      // filling the cache is the point.
      for (size_t i; (i = next++) < todo.size();) clnHash(mods / todo[i]->File, todo[i]->Size, todo[i]->Mod);
    });
  for (auto& t : pool) t.join();
}

// Reduces a name to what its versions share. "FS25_Tractor_v1_2 (2)" is lower-cased, loses " (2)",
// then "_v1_2", and ends as "fs25_tractor", the key of a plain FS25_Tractor too. A single number
// without a v stays: "FS25_Tractor_2" keeps its "_2".
std::string clnKey(std::string_view name) {
  std::string k = toLowerASCII(trimSpace(name));
  // Repeats up to three times because removing one tail can uncover another.
  for (int round = 0; round < 3; ++round) {
    std::string n = k;
    RE2::Replace(&n, clnCopyNo(), "");
    RE2::Replace(&n, clnVerTail(), "");
    while (!n.empty() && (n.back() == ' ' || n.back() == '_' || n.back() == '-' || n.back() == '.' || n.back() == '\t'))
      n.pop_back();
    // A name that is nothing but a version, such as "v1_0", would become empty; it keeps its last
    // form, so such names don't all fall under one key.
    if (n == k || n.empty()) break;
    k = n;
  }
  return k;
}

// Compares number by number, not as text: "1.10.0" splits into 1, 10, 0 and "1.9.5" into 1, 9, 5,
// and 10 beats 9 because it has more digits. Returns -1, 0 or 1.
int clnVerCmp(std::string_view a, std::string_view b) {
  auto pieces = [](std::string_view s) {
    std::string t = trimSpace(s);
    std::vector<std::string> out;
    std::string cur;
    bool inDigits = true;
    for (char c : t) {
      if (c >= '0' && c <= '9') {
        if (!inDigits) {
          out.push_back(cur);
          cur.clear();
          inDigits = true;
        }
        cur += c;
      } else {
        // A run of other characters is one separator, however long; the next digit closes the
        // number before it.
        inDigits = false;
      }
    }
    out.push_back(cur);
    return out;
  };
  auto pa = pieces(a), pb = pieces(b);
  auto cmp = [](const std::string& x, const std::string& y) {
    // whole numbers of any length: leading zeros off, then length, then digits
    std::string_view u = x, v = y;
    while (!u.empty() && u.front() == '0') u.remove_prefix(1);
    while (!v.empty() && v.front() == '0') v.remove_prefix(1);
    if (u.size() != v.size()) return u.size() < v.size() ? -1 : 1;
    return u < v ? -1 : u > v ? 1 : 0;
  };
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    // A missing number counts as zero, so "1.0" equals "1", and an empty version equals "0".
    int c = cmp(i < pa.size() ? pa[i] : "", i < pb.size() ? pb[i] : "");
    if (c) return c;
  }
  return 0;
}

// Joins copies in three passes: same name, same bytes, same name apart from the version. Joined
// sets merge, so if A matches B by bytes and B matches C by version, the three form one group. The
// hash callback gets a row's index, so rows must keep their order until this returns.
std::vector<clnGroup> clnAnalyze(std::vector<clnMod>& rows, const std::set<std::string>& used, int saves,
                                 const std::function<std::string(size_t)>& hash) {
  const size_t n = rows.size();
  std::vector<size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](size_t x) {
    while (parent[x] != x) {
      // Points x at its grandparent on the way up, which keeps the chains short.
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  auto join = [&](size_t a, size_t b) { parent[find(b)] = find(a); };
  // Separate bits, so a mod can carry several reasons at once; 3 means zip and folder as well as
  // same file.
  enum { kZipFolder = 1, kSameFile = 2, kVersions = 4 };
  std::vector<int> why(n, 0);

  // X.zip and a folder X both have the name X. The map keeps the first row of a name, and later
  // ones are joined to it.
  std::map<std::string, size_t> firstByName;
  for (size_t i = 0; i < n; ++i) {
    auto [it, fresh] = firstByName.emplace(toLowerASCII(rows[i].Name), i);
    if (!fresh) {
      join(it->second, i);
      why[it->second] |= kZipFolder;
      why[i] |= kZipFolder;
    }
  }
  // Zips of different sizes can't have the same bytes, so a size that occurs once needs no
  // hashing. Folders and empty files are left out.
  std::map<int64_t, std::vector<size_t>> bySize;
  for (size_t i = 0; i < n; ++i)
    if (!rows[i].Folder && rows[i].Size > 0) bySize[rows[i].Size].push_back(i);
  for (const auto& [size, idx] : bySize) {
    if (idx.size() < 2) continue;
    std::map<std::string, size_t> firstByHash;
    for (size_t i : idx) {
      std::string h = hash(i);
      // Without this, two files that couldn't be read would match each other on the empty hash.
      if (h.empty()) continue;
      auto [it, fresh] = firstByHash.emplace(h, i);
      if (!fresh) {
        join(it->second, i);
        why[it->second] |= kSameFile;
        why[i] |= kSameFile;
      }
    }
  }
  std::map<std::string, size_t> firstByKey;
  for (size_t i = 0; i < n; ++i) {
    const std::string k = clnKey(rows[i].Name);
    if (k.empty()) continue;
    auto [it, fresh] = firstByKey.emplace(k, i);
    // Equal names have equal keys too and were joined in the first pass, so they aren't marked as
    // versions here.
    if (!fresh && toLowerASCII(rows[it->second].Name) != toLowerASCII(rows[i].Name)) {
      join(it->second, i);
      why[it->second] |= kVersions;
      why[i] |= kVersions;
    }
  }

  std::map<size_t, std::vector<size_t>> sets;
  for (size_t i = 0; i < n; ++i) sets[find(i)].push_back(i);
  std::vector<std::pair<clnGroup, std::vector<size_t>>> groups;
  for (auto& [root, members] : sets) {
    if (members.size() < 2) continue;
    std::sort(members.begin(), members.end());
    size_t keep = members[0];
    // The higher version wins. At equal versions a zip goes before a folder, then a valid name
    // before a bad one, then the later file time; if these are equal too, the earlier row stays. A
    // folder with 1.1 thus beats a zip with 1.0.
    for (size_t k = 1; k < members.size(); ++k) {
      const clnMod &c = rows[members[k]], &best = rows[keep];
      int v = clnVerCmp(c.Version, best.Version);
      bool better = v > 0;
      if (v == 0) {
        if (c.Folder != best.Folder) better = !c.Folder;
        else if (c.BadName != best.BadName) better = !c.BadName;
        else better = c.Mod > best.Mod;
      }
      if (better) keep = members[k];
    }
    clnGroup g;
    int all = 0;
    for (size_t i : members) {
      all |= why[i];
      g.Files.push_back(rows[i].File);
      // What moving the other copies frees: with sizes 100, 80 and 60 and the first one kept, Save
      // is 140.
      if (i != keep) g.Save += rows[i].Size;
    }
    if (all & kZipFolder) g.Reasons.push_back("zip and folder");
    if (all & kSameFile) g.Reasons.push_back("same file");
    if (all & kVersions) g.Reasons.push_back("versions");
    std::sort(g.Files.begin(), g.Files.end());
    g.Keep = rows[keep].File;
    for (size_t i : members) {
      clnMod& m = rows[i];
      m.Keep = i == keep;
      m.Why.clear();
      if (m.Keep) continue;
      // Gives one reason per copy, the first that fits. An older version is named as such even
      // when the mod is also the zip or folder twin of another.
      if (clnVerCmp(m.Version, rows[keep].Version) < 0) m.Why = {"older version"};
      else if (why[i] & kSameFile) m.Why = {"the same file twice"};
      else if (why[i] & kZipFolder) m.Why = {"zip and folder of one mod"};
      else m.Why = {"another copy"};
    }
    groups.emplace_back(std::move(g), members);
  }
  // The largest saving comes first, and groups with equal savings keep their order. Numbers are
  // given after this, so ID 1 is the group that frees the most.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first.Save > b.first.Save; });
  std::vector<clnGroup> out;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    groups[gi].first.ID = int(gi + 1);
    for (size_t i : groups[gi].second) rows[i].Group = int(gi + 1);
    out.push_back(std::move(groups[gi].first));
  }
  for (auto& m : rows) {
    m.Big = m.Size >= kCleanBig;
    // With no readable save there is nothing to judge by, so nothing is marked unused.
    m.unused = saves > 0 && !used.count(toLowerASCII(m.Name));
  }
  return out;
}

// The result is a report even on failure: with no game folder or no mods folder, Error is filled
// and the scan stops there.
clnReport clnScan(const std::string& game) {
  clnReport r;
  if (game.empty()) {
    r.Error = shell::kNoGameFolderHelp;
    return r;
  }
  const fs::path mods = updates::modsFolder(game);
  r.ModsDir = mods.string();
  r.Running = clnGameRunning();
  if (!dirExists(mods)) {
    r.Error = "Your mods folder wasn't found";
    return r;
  }
  r.Mods = clnScanDir(mods, false, &r.Left);
  auto [used, saves] = clnUsed(game);
  r.Saves = saves;
  // Has to come before clnAnalyze, which then finds these hashes in the cache and needn't read the
  // files one by one.
  clnHashSameSizes(mods, r.Mods);
  r.Groups = clnAnalyze(r.Mods, used, saves, [&](size_t i) { return clnHash(mods / r.Mods[i].File, r.Mods[i].Size, r.Mods[i].Mod); });
  for (const auto& m : r.Mods) {
    r.Total += m.Size;
    // Everything in a group except the copy to keep, the same sum as the groups' Save added up.
    if (m.Group && !m.Keep) r.Could += m.Size;
  }
  r.Count = int(r.Mods.size());
  // Must wait until clnAnalyze is done, since its callback finds rows by index. The groups name
  // their files and the rows carry their group number, so both survive the new order.
  std::stable_sort(r.Mods.begin(), r.Mods.end(), [](const clnMod& a, const clnMod& b) { return a.Size > b.Size; });
  r.Removed = clnScanDir(removedDir(game), true);
  for (auto& m : r.Removed) {
    // Fills in the folder sizes that the scan above was told to skip.
    if (m.Folder) m.Size = clnDirSize(removedDir(game) / m.File);
    r.RemSize += m.Size;
  }
  // Reached when neither early return with an Error was taken.
  r.OK = true;
  return r;
}

// Returns the bytes moved and "", or 0 and a message for the page. The name comes from a request,
// so it has to pass the scan's name pattern and contain no separator, colon or ".." before it is
// joined to a path.
std::pair<int64_t, std::string> clnMove(const fs::path& from, const fs::path& to, const std::string& name) {
  std::string base = name;
  if (auto dot = name.rfind('.'); dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos &&
                                  toLowerASCII(name.substr(dot)) == ".zip")
    base = name.substr(0, dot);
  const bool zipName = base.size() != name.size();
  if (name.empty() || !RE2::FullMatch(base, clnEntryName()) || name.find("..") != std::string::npos ||
      name.find_first_of("/\\:") != std::string::npos)
    return {0, "that isn't a mod"};
  struct stat st {};
  if (::lstat((from / name).c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
    return {0, name + " isn't there any more"};
  // A folder called X.zip is refused; clnScanDir doesn't list one either, because of the dot in
  // its name.
  if (S_ISDIR(st.st_mode) && zipName) return {0, "that isn't a mod"};
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec || !dirExists(to)) return {0, "the folder couldn't be made"};
  struct stat there {};
  if (::lstat((to / name).c_str(), &there) == 0) return {0, name + " is already there - nothing moved"};
  // Measured before the move, as the source path is gone afterwards.
  const int64_t size = S_ISDIR(st.st_mode) ? clnDirSize(from / name) : int64_t(st.st_size);
  try {
    moveNoReplace(from / name, to / name);  // never replaces what appeared meanwhile
  } catch (const std::exception& e) {
    // Tells the case apart by the end of the message, so it depends on the wording that
    // moveNoReplace throws.
    if (std::string_view(e.what()).ends_with("file exists")) return {0, name + " is already there - nothing moved"};
    return {0, name + " couldn't be moved (is it open somewhere?)"};
  }
  listModsForget();
  return {size, ""};
}

// Moves the picked names one at a time, to the set-aside folder when outward is true and back when
// false. The game folder, a running game and the number of names (1 to 500) are checked before the
// first move.
nlohmann::ordered_json clnMoveAll(const std::string& game, const std::vector<std::string>& names, bool outward) {
  if (game.empty()) return {{"ok", false}, {"error", shell::kNoGameFolder}};
  if (clnGameRunning()) return {{"ok", false}, {"error", "Close Farming Simulator 25 first"}};
  if (names.empty() || names.size() > kMaxMoveNames) return {{"ok", false}, {"error", "Pick the mods first"}};
  const fs::path mods = updates::modsFolder(game), aside = removedDir(game);
  std::vector<std::string> moved, errors;
  int64_t bytes = 0;
  for (const auto& n : names) {
    auto [size, err] = outward ? clnMove(mods, aside, n) : clnMove(aside, mods, n);
    if (err.empty()) {
      moved.push_back(n);
      bytes += size;
    } else {
      errors.push_back(err);
    }
  }
  std::string joined;
  for (const auto& e : errors) joined += (joined.empty() ? "" : "; ") + e;
  // One success is enough for ok. If two of three mods move and the third is already there, ok is
  // true, moved has two names and error tells about the third, so the page has to look at both.
  return {{"ok", !moved.empty()}, {"moved", moved}, {"bytes", bytes}, {"errors", errors}, {"error", joined}};
}

namespace {
void cleanReply(http::Response& res, const nlohmann::ordered_json& j) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  // File names may hold bytes that aren't UTF-8, on which dump would throw by default; here they
  // are replaced, so one odd name doesn't cost the whole reply.
  res.body = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void cleanMoveRoute(const http::Request& req, http::Response& res, bool outward) {
  std::vector<std::string> names;
  std::string raw;
  // Through the limit: a longer body reads as no names, answered like any empty pick.
  const http::BodyRead got = http::readBody(req, kMoveBodyLimit, [&](std::string_view d) {
    raw.append(d);
    return true;
  });
  // bodyFailed has the response in hand, so nothing more is written to it here.
  if (http::bodyFailed(got, res)) return;
  // A body over the limit becomes a null value, gives no names and is answered with "Pick the mods
  // first". An item of files that isn't a string becomes an empty name, which clnMove refuses with
  // a message while the others go on.
  auto body = got == http::BodyRead::Done ? nlohmann::json::parse(raw, nullptr, false) : nlohmann::json();
  if (body.is_object())
    if (auto it = body.find("files"); it != body.end() && it->is_array())
      for (const auto& f : *it) names.push_back(f.is_string() ? f.get<std::string>() : std::string());
  cleanReply(res, clnMoveAll(clnGame(), names, outward));
}
}  // namespace

void modCleanRoutes(http::Mux& mux) {
  mux.handle("/api/modclean", [](const http::Request&, http::Response& res) {
    auto [r, busy] = cleanState().run([] { return clnScan(clnGame()); });
    // No report means a scan is under way elsewhere, so the page is told to wait instead of
    // starting a second one.
    if (!r) return cleanReply(res, {{"ok", false}, {"busy", true}, {"error", "Still looking at your mods..."}});
    cleanReply(res, r->toJSON());
  });
  http::RouteRule moveRule = shell::postRule(kMoveBodyLimit);
  moveRule.streamBody = true;  // the route reads through its limit and answers in JSON
  mux.handle("/api/modclean/move", [](const http::Request& q, http::Response& r) { cleanMoveRoute(q, r, true); },
             moveRule);
  mux.handle("/api/modclean/back", [](const http::Request& q, http::Response& r) { cleanMoveRoute(q, r, false); },
             moveRule);
}
}  // namespace ov::mods
