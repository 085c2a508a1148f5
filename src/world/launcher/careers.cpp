#include "world/launcher/careers.h"
#include <algorithm>
#include <sys/stat.h>
#include <atomic>
#include <map>
#include <mutex>
#include <cmath>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <re2/re2.h>
#include "base/files.h"
#include "base/text.h"
#include "base/xml_comments.h"
#include "mods/mod_files.h"
#include "mods/set_aside.h"
#include "updates/mods_folder.h"
namespace ov::world {

nlohmann::ordered_json worldSave::toJSON() const {
  return {{"slot", slot},         {"name", name},   {"map", map},     {"money", money},
          {"hours", hours},       {"playTime", playTime}, {"saved", saved}, {"savedAt", savedAt}};
}
nlohmann::ordered_json worldMod::toJSON() const {
  return {{"id", id}, {"name", name}, {"file", file}, {"version", version}};
}
nlohmann::ordered_json worldMissing::toJSON() const { return {{"name", name}, {"title", title}}; }

namespace {
constexpr uintmax_t kCareerCap = 4194304;

double careerNumber(const pugi::xml_node& n) {
  double v = 0;
  if (!parseDouble(trimSpace(n.text().get()), v)) return 0;
  return v;
}
std::string careerText(const pugi::xml_node& n) { return trimSpace(n.text().get()); }
}  // namespace

namespace {
bool readCareer(const pugi::xml_document& d, std::string_view digits, worldSave& out) {
  pugi::xml_node root = d.document_element();
  if (!root) return false;
  pugi::xml_node set = root.child("settings"), stats = root.child("statistics");
  const double minutes = careerNumber(stats.child("playTime"));
  out.money = careerNumber(stats.child("money"));
  out.name = careerText(set.child("savegameName"));
  if (out.name.empty()) out.name = "Savegame " + std::string(digits);
  out.saved = careerText(set.child("saveDateFormatted"));
  if (out.saved.empty()) out.saved = careerText(set.child("saveDate"));
  out.name = clip(out.name, 60);
  out.map = clip(careerText(set.child("mapTitle")), 60);
  out.saved = clip(out.saved, 40);
  out.hours = std::isfinite(minutes) ? std::trunc(minutes / 6) / 10 : 0;
  out.playTime = playTimeText(minutes);
  return true;
}

// The list reads every career on each call (the page asks every 15 s): the file's own
// buffer is parsed in place instead of copied once more.
// Comments are cut out first: the parser would scan them byte by byte only to drop them.
bool parseCareerInPlace(std::string& xml, std::string_view digits, worldSave& out) {
  xmlDropCommentBodies(xml);
  pugi::xml_document d;
  if (!d.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return false;
  return readCareer(d, digits, out);
}
}  // namespace

bool parseCareer(std::string_view xml, std::string_view digits, worldSave& out) {
  std::string copy(xml);  // the parser would copy it too
  return parseCareerInPlace(copy, digits, out);
}

namespace {
// One career folder of the listing, in directory order.
struct careerEntry {
  fs::path file;
  std::string digits;
  int64_t slot = 0;
};

// What identifies one state of a career file: a rewrite changes its ctime (which no
// one can set back) even when size and modification time stay the same.
struct careerStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  bool operator==(const careerStamp&) const = default;
};
std::optional<careerStamp> stampOf(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return careerStamp{st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

std::optional<worldSave> readListedCareer(const careerEntry& e) {
  try {
    // careers sit in a folder the game writes: a regular file only, capped before reading
    auto r = readRegularFile(e.file, kCareerCap);
    if (r.outcome != ReadOutcome::ok) return std::nullopt;
    worldSave s;
    s.slot = e.slot;
    if (!parseCareerInPlace(r.data, e.digits, s)) return std::nullopt;
    std::error_code ec;
    auto t = fs::last_write_time(e.file, ec);
    if (ec) return std::nullopt;
    s.savedAt = std::chrono::duration_cast<std::chrono::seconds>(fileTimeToSystem(t).time_since_epoch()).count();
    return s;
  } catch (const std::exception&) {
    return std::nullopt;  // left out like any unreadable career
  }
}

// The page asks for the list every 15 s and careers change only when the game saves:
// a career whose file is as it was is not read and parsed again. Entries of folders
// gone from the listing are dropped.
struct careerCache {
  struct entry {
    careerStamp stamp;
    std::optional<worldSave> save;  // a file that didn't parse stays left out
  };
  std::mutex mu;
  std::map<std::string, entry> byFile;
};
fs::path folderKey(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_parent_path()) n = n.parent_path();
  return n;
}
careerCache& careers() {
  static careerCache c;
  return c;
}
}  // namespace

std::vector<worldSave> worldSaves(const fs::path& gameFolder) {
  std::vector<worldSave> out;
  if (gameFolder.empty()) return out;
  static const RE2 folderRule(R"(savegame(\d+))");
  std::vector<careerEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(gameFolder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    careerEntry e;
    std::string name = it->path().filename().string();
    std::error_code dec;
    if (!it->is_directory(dec) || !RE2::FullMatch(name, folderRule, &e.digits)) continue;
    if (!parseInt(e.digits.substr(0, 18), e.slot)) continue;
    e.file = it->path() / "careerSavegame.xml";
    entries.push_back(std::move(e));
  }
  std::vector<std::optional<worldSave>> found(entries.size());
  std::vector<std::optional<careerStamp>> stamps(entries.size());
  std::vector<size_t> toRead;
  {
    auto& c = careers();
    std::scoped_lock l(c.mu);
    for (size_t i = 0; i < entries.size(); ++i) {
      stamps[i] = stampOf(entries[i].file);
      auto at = c.byFile.find(entries[i].file.string());
      if (stamps[i] && at != c.byFile.end() && at->second.stamp == *stamps[i]) {
        found[i] = at->second.save;
        if (found[i]) found[i]->slot = entries[i].slot;
      } else {
        toRead.push_back(i);
      }
    }
  }
  // A career can be megabytes of XML: a few threads share what must be parsed; each
  // result keeps its directory place, so the order stays as one thread would give it.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < toRead.size();) found[toRead[k]] = readListedCareer(entries[toRead[k]]);
  };
  const size_t helpers = std::min<size_t>({3, std::max(1u, std::thread::hardware_concurrency()) - 1, toRead.size() / 8});
  std::vector<std::thread> pool;
  for (size_t i = 0; i < helpers; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one does the rest
    }
  }
  work();
  for (auto& t : pool) t.join();
  {
    auto& c = careers();
    std::scoped_lock l(c.mu);
    // this folder's entries are replaced (another game folder's stay)
    const fs::path here = folderKey(gameFolder);
    for (auto it = c.byFile.begin(); it != c.byFile.end();)
      it = folderKey(fs::path(it->first).parent_path().parent_path()) == here ? c.byFile.erase(it) : std::next(it);
    for (size_t i = 0; i < entries.size(); ++i) {
      // the stamp from before the read: a write during it changes the ctime, so the
      // next listing reads the file again
      if (stamps[i]) c.byFile.insert_or_assign(entries[i].file.string(), careerCache::entry{*stamps[i], found[i]});
    }
  }
  for (auto& s : found)
    if (s) out.push_back(std::move(*s));
  std::stable_sort(out.begin(), out.end(), [](const worldSave& a, const worldSave& b) {
    if (a.savedAt != b.savedAt) return a.savedAt > b.savedAt;
    return a.slot < b.slot;
  });
  return out;
}

std::vector<worldMod> worldMods(const fs::path& gameFolder) {
  static const struct {
    const char *id, *name, *folder;
  } kFamily[] = {{"ostrevane", "Ostrevane", "QM25_Ostrevane_Mod"},
                 {"pets", "Ostrevane Pet Expansion", "QM25_Ostrevane_Pets"},
                 {"world", "Ostrevane World (jobs, police, traffic)", "QM25_Ostrevane_World"}};
  std::vector<worldMod> out;
  const std::string mods = gameFolder.empty() ? std::string() : updates::modsFolder(gameFolder.string());
  for (const auto& f : kFamily) {
    worldMod m{f.id, f.name, "", ""};
    if (!gameFolder.empty()) std::tie(m.file, m.version) = mods::modVersionIn(mods, f.folder);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<worldMissing> missingFromCareer(std::string_view career, const std::vector<std::string>& installed) {
  static const RE2 modRule(R"re(<mod\s+modName="([^"]+)"(?:\s+title="([^"]*)")?)re");
  std::set<std::string> have(installed.begin(), installed.end()), reported;
  std::vector<std::pair<std::string, worldMissing>> found;
  re2::StringPiece in(career.data(), career.size());
  std::string g1, g2;
  while (RE2::FindAndConsume(&in, modRule, &g1, &g2)) {
    std::string name = mods::xmlUnescape(g1), key = mods::foldCase(name);
    if (reported.count(key) || have.count(key) || key.starts_with("pdlc_")) continue;
    std::string title = mods::xmlUnescape(g2);
    if (title.empty()) title = name;
    reported.insert(key);
    found.push_back({mods::foldCase(title), {name, title}});
    g2.clear();
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<worldMissing> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::vector<worldMissing> worldMissingMods(const fs::path& gameFolder, int64_t slot) {
  auto r = readRegularFile(gameFolder / fmt::format("savegame{}", slot) / "careerSavegame.xml", kCareerCap);
  if (r.outcome != ReadOutcome::ok) return {};
  std::vector<std::string> installed;
  std::error_code ec;
  fs::directory_iterator it(updates::modsFolder(gameFolder.string()), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    std::error_code dec;
    if (it->is_directory(dec))
      installed.push_back(mods::foldCase(n));
    else if (n.size() >= 4 && toLowerASCII(n.substr(n.size() - 4)) == ".zip")
      installed.push_back(mods::foldCase(n.substr(0, n.size() - 4)));
  }
  return missingFromCareer(r.data, installed);
}
}  // namespace ov::world
