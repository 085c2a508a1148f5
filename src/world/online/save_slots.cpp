/*
 * Finds, adopts and reports the save slots that belong to online play, the World save (ws) and the
 * online saves per map (ol). A slot belongs to one of them when it holds the marker file and its
 * career is on the right map. wsBegin notes the time and the slots empty at that moment in a small
 * JSON record; after the game has made a career, wsAdopt looks through those slots and marks the
 * new one. olAdopt does the same with its own record and marker. The folders are read anew on each
 * call, and the records hold what must outlast the program.
 */
#include "world/online/save_slots.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <system_error>
#include <pugixml.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/zip.h"
#include "shell/config.h"
#include "shell/state.h"
#include "world/launcher/hooks.h"
namespace ov::world {
using nlohmann::json;
using nlohmann::ordered_json;

namespace {
constexpr size_t kSlotCareerCap = 8388608;
constexpr size_t kZipEntryCap = 1048576;
constexpr size_t kRecordCap = 1048576;
// Empty slots are looked for, and saves adopted, from 1 to this number.
constexpr int kEmptySlotsUpTo = 20;

constexpr const char* kWorldMarkerText =
    "Ostrevane World save, made with Ostrevane Vorn.\r\n"
    "Join (Play Online) starts this career straight into Ostrevane World.\r\n"
    "Want this slot for a farm? Delete this whole save in the game as usual: Ostrevane Vorn will never touch it "
    "again.\r\n";
constexpr const char* kOnlineMarkerText =
    "Ostrevane online save, made with Ostrevane Vorn.\r\n"
    "Join on the second server in Ostrevane Vorn starts this career straight into the online map.\r\n"
    "Your other saves on this map stay offline. Want this slot back? Delete this whole save in the game as "
    "usual: Ostrevane Vorn will never touch it again.\r\n";

OV_RE(slotName, R"(^savegame(\d{1,3})$)")
OV_RE(mapDecl, R"(<map\s[^>]*\bid="OstrevaneWorld")")

bool equalFold(std::string_view a, std::string_view b) { return toLowerASCII(a) == toLowerASCII(b); }

// Looked at without following a link: a link in place of a marker or slot counts as something else.
bool isRegularNoFollow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool isDirNoFollow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool existsNoFollow(const fs::path& p) {
  struct stat st {};
  // any failure to look counts as absent
  return ::lstat(p.c_str(), &st) == 0;
}

// Modification time of the career file in Unix seconds; 0 when it can't be read.
int64_t careerTime(const fs::path& slot) {
  // stat follows links, unlike the helpers above. A 0 loses against any readable career of a later
  // time but still counts as a candidate.
  struct stat st {};
  if (::stat((slot / "careerSavegame.xml").c_str(), &st) != 0) return 0;
  return int64_t(st.st_mtim.tv_sec);
}

// Every entry of the folder is no older than `since`; a folder that can't be listed has none.
bool allEntriesSince(const fs::path& dir, int64_t since) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return true;
  for (; it != end; it.increment(ec)) {
    // An entry that can't be checked speaks against the folder, so doubt never leads to adoption.
    if (ec) return false;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) return false;
    if (int64_t(st.st_mtim.tv_sec) < since) return false;
  }
  return !ec;
}

// Creates the marker exclusively, never through a link; false when it exists or can't be written.
bool writeMarker(const fs::path& p, std::string_view text) {
  // O_EXCL makes the test for an existing marker and its creation one step; nothing already there
  // is overwritten.
  const int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take just a part of the text, so it goes on from done, and an interrupted call is
  // repeated.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += size_t(n);
  }
  // A write error can show up as late as close, so its result decides too.
  return ::close(fd) == 0;
}

// The better of two candidates: the latest career time, the lower slot on a tie.
struct Best {
  int slot = 0;
  // Below every time careerTime gives for a missing file, so a slot with time 0 still beats having
  // none.
  int64_t time = -1;
  void offer(int n, int64_t t) {
    if (t > time || (t == time && n < slot)) {
      slot = n;
      time = t;
    }
  }
};

// Null gives no list and is no error. A wrong element sets ok to false and returns what came
// before it: [1,"x",3] gives 1.
std::optional<std::vector<int>> intList(const json& v, bool& ok) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_array()) {
    ok = false;
    return std::nullopt;
  }
  std::vector<int> out;
  for (const auto& e : v) {
    // The range is tested in 64 bits before the value is narrowed to int.
    if (!e.is_number_integer() || e.get<int64_t>() < INT_MIN || e.get<int64_t>() > INT_MAX) {
      ok = false;
      return out;
    }
    out.push_back(int(e.get<int64_t>()));
  }
  return out;
}

// An absent or null key is fine and leaves out at its default; false means a value of the wrong
// type.
bool intField(const json& o, const char* key, int64_t& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}

// Broken text, or JSON that isn't an object, counts as an empty record, so the callers fall back
// to defaults.
json recordJSON(std::string_view text) {
  json v = json::parse(text, nullptr, false);
  return v.is_object() ? v : json::object();
}
// A missing, unreadable or oversized file reads as "", which recordJSON turns into an empty
// record.
std::string readRecord(const fs::path& p) {
  auto r = readRegularFile(p, kRecordCap);
  return r.outcome == ReadOutcome::ok ? std::move(r.data) : std::string();
}

void storeRecord(const fs::path& p, const json& v) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  try {
    // a unique temporary name renamed over the file: a cut write never loses a pending Join
    writeFileAtomic(p, v.dump());
  } catch (const std::exception&) {
    // ignored: the record stays as it was
  }
}

json emptiesJSON(const std::optional<std::vector<int>>& e) { return e ? json(*e) : json(nullptr); }
}  // namespace

// Accepts the map under each mod name of wsMapMods, ignoring outer blanks and ASCII case.
bool wsIsWorldMap(std::string_view mapId) {
  const std::string id = trimSpace(mapId);
  for (const char* m : wsMapMods)
    if (equalFold(id, std::string(m) + ".OstrevaneWorld")) return true;
  return false;
}

fs::path wsSlotDir(const fs::path& gameFolder, int n) { return gameFolder / ("savegame" + std::to_string(n)); }

// Bad XML gives "". A missing element does too, because pugixml's empty nodes can be chained.
std::string careerMapOf(std::string_view xml) {
  pugi::xml_document d;
  if (!d.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return "";
  return d.document_element().child("settings").child("mapId").text().get();
}

std::string wsCareerMap(const fs::path& slotDir) {
  auto r = readRegularFile(slotDir / "careerSavegame.xml", kSlotCareerCap);
  if (r.outcome != ReadOutcome::ok) return "";
  return careerMapOf(r.data);
}

// Sorts a slot into "missing", "empty", "ours" or "taken". Whatever can't be examined is "taken",
// so a doubtful slot is never offered as free.
std::string wsSlotState(const fs::path& gameFolder, int n) {
  const fs::path dir = wsSlotDir(gameFolder, n);
  struct stat st {};
  // Only a name that doesn't exist is "missing"; a refused look, for instance, must not pass for a
  // free slot.
  if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? "missing" : "taken";
  // A link to a folder ends here as well, since lstat doesn't follow it.
  if (!S_ISDIR(st.st_mode)) return "taken";
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return "taken";
  if (it == fs::directory_iterator()) return "empty";
  // The marker alone isn't enough: a marked slot whose career is on another map counts as "taken".
  if (isRegularNoFollow(dir / kWorldMarker) && wsIsWorldMap(wsCareerMap(dir))) return "ours";
  return "taken";
}

std::vector<int> wsEmptySlots(const fs::path& gameFolder) {
  std::vector<int> out;
  for (int n = 1; n <= kEmptySlotsUpTo; ++n) {
    const std::string s = wsSlotState(gameFolder, n);
    if (s == "missing" || s == "empty") out.push_back(n);
  }
  return out;
}

// Lists the folder instead of counting to 20, so a marked World save in savegame35 is found too.
// Returns 0 when there is none.
int wsFindWorldSave(const fs::path& gameFolder) {
  std::error_code ec;
  fs::directory_iterator it(gameFolder, ec), end;
  if (ec) return 0;
  Best best;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    int n = 0;
    // 0 is refused because it stands for "no slot" in the results and records.
    if (!RE2::FullMatch(name, slotName(), &n) || n == 0) continue;
    if (!isDirNoFollow(it->path())) continue;
    if (wsSlotState(gameFolder, n) != "ours") continue;
    best.offer(n, careerTime(it->path()));
  }
  return best.slot;
}

fs::path wsPendingFile() { return shell::configDir() / "world_save.json"; }
fs::path olPendingFile() { return shell::configDir() / "online_save.json"; }
std::chrono::system_clock::time_point wsNow() { return launcherHooks().wall(); }

wsPending wsLoad() { return wsParse(readRecord(wsPendingFile())); }

wsPending wsParse(std::string_view text) {
  wsPending p;
  const json v = recordJSON(text);
  // filled in key order until a value of the wrong type
  if (!intField(v, "at", p.at)) return p;
  if (auto it = v.find("empties"); it != v.end()) {
    bool ok = true;
    p.empties = intList(*it, ok);
    if (!ok) return p;
  }
  intField(v, "slot", p.slot);
  return p;
}

// Replaces the whole record, so a caller must pass on the values it wants to keep.
void wsStore(int64_t at, const std::optional<std::vector<int>>& empties, int64_t slot) {
  json v = json::object();
  v["at"] = at;
  v["empties"] = emptiesJSON(empties);
  v["slot"] = slot;
  storeRecord(wsPendingFile(), v);
}

// Must run before the game creates the career: wsAdopt later considers only slots that were empty
// at this moment.
std::vector<int> wsBegin(const fs::path& gameFolder) {
  const auto empties = wsEmptySlots(gameFolder);
  const wsPending p = wsLoad();
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(wsNow().time_since_epoch()).count();
  // The known slot is carried over; just the time and the list are new.
  wsStore(now, empties, p.slot);
  return empties;
}

// Returns the World save's slot, or 0. An already marked save wins; otherwise the slots noted by
// wsBegin are tried in order and the first that fits is marked.
int wsAdopt(const fs::path& gameFolder) {
  const wsPending p = wsLoad();
  if (const int found = wsFindWorldSave(gameFolder); found > 0) {
    // Written only when something changes. Dropping the list ends the pending start, so no second
    // save gets adopted from it.
    if (found != p.slot || (p.empties && !p.empties->empty())) wsStore(p.at, std::nullopt, found);
    return found;
  }
  // Without a noted start there is no telling a new career from an old one, so nothing is adopted.
  if (p.at == 0 || !p.empties || p.empties->empty()) return 0;
  for (const int n : *p.empties) {
    // The list comes from a file that may hold other numbers, so the range is tested again.
    if (n < 1 || n > kEmptySlotsUpTo) continue;
    const fs::path dir = wsSlotDir(gameFolder, n);
    // The game may have put another map's career in the slot, or none yet.
    if (!isDirNoFollow(dir) || !wsIsWorldMap(wsCareerMap(dir))) continue;
    if (existsNoFollow(dir / kWorldMarker)) continue;
    // Two seconds of slack for coarse file times: with at = 1000, an entry from 998 passes and one
    // from 997 rules the slot out.
    if (!allEntriesSince(dir, p.at - 2)) continue;
    // The marker comes before the record: if it can't be written, the start stays pending for a
    // later call.
    if (!writeMarker(dir / kWorldMarker, kWorldMarkerText)) continue;
    wsStore(p.at, std::nullopt, n);
    shell::logf("Ostrevane World: savegame {} is the World save now", n);
    return n;
  }
  return 0;
}

// Returns the named entry's data or throws. An entry whose stated size is over the cap is passed
// over and ends in the same error as a missing one.
std::string zipEntry(const fs::path& zipPath, const std::string& name) {
  zip::Reader r(zipPath);
  for (const auto& e : r.entries()) {
    if (e.name != name || e.size > kZipEntryCap) continue;
    bool cut = false;
    std::string data = r.read(e, kZipEntryCap, &cut);
    // The stated size may be too small, so the read has its own limit and cut data isn't used.
    if (cut) throw Error("read " + name + ": larger than stated");
    return data;
  }
  throw Error("open " + name + ": file does not exist");
}

// Returns the first mod name whose modDesc.xml declares the World map, or "".
std::string wsMapInstalled(const fs::path& modsFolder) {
  for (const char* name : wsMapMods) {
    std::string bytes;
    auto r = readRegularFile(modsFolder / name / "modDesc.xml", kSlotCareerCap);
    // An unpacked folder goes before the zip; once its file is read, the zip of that name isn't
    // opened, even if the map isn't declared.
    if (r.outcome == ReadOutcome::ok) {
      bytes = std::move(r.data);
    } else {
      try {
        bytes = zipEntry(modsFolder / (std::string(name) + ".zip"), "modDesc.xml");
      } catch (const std::exception&) {
        // A missing or broken zip just means that this name isn't installed.
        continue;
      }
    }
    if (RE2::PartialMatch(bytes, mapDecl())) return name;
  }
  return "";
}

// More than a query: it can adopt a save, and so write a marker and the record.
ordered_json wsStatus(const fs::path& gameFolder, const fs::path& modsFolder) {
  ordered_json out;
  const int slot = wsAdopt(gameFolder);
  out["slot"] = slot;
  out["map"] = !wsMapInstalled(modsFolder).empty();
  out["mapTitle"] = "Ostrevane World (online)";
  // The count of free slots matters only while there is no World save, so "empty" is left out
  // otherwise.
  if (slot == 0) {
    const size_t empty = wsEmptySlots(gameFolder).size();
    out["empty"] = empty;
    if (empty == 0)
      out["noSlot"] = "Free up a save slot to play World. (Or load one of your farms and join from the ONLINE tab.)";
  }
  return out;
}

olPending olLoad() { return olParse(readRecord(olPendingFile())); }

// Reads like wsParse, up to the first value of a wrong type. In "slots" a wrong number skips just
// its own entry.
olPending olParse(std::string_view text) {
  olPending p;
  const json v = recordJSON(text);
  if (!intField(v, "at", p.at)) return p;
  if (auto it = v.find("map"); it != v.end() && !it->is_null()) {
    if (!it->is_string()) return p;
    p.map = it->get<std::string>();
  }
  if (auto it = v.find("empties"); it != v.end()) {
    bool ok = true;
    p.empties = intList(*it, ok);
    if (!ok) return p;
  }
  if (auto it = v.find("slots"); it != v.end() && it->is_object())
    for (auto& [k, n] : it->items())
      if (n.is_number_integer()) p.slots[k] = n.get<int64_t>();
  return p;
}

void olStore(int64_t at, const std::string& map, const std::optional<std::vector<int>>& empties,
             const std::map<std::string, int64_t>& slots) {
  json v = json::object();
  v["at"] = at;
  v["map"] = map;
  v["empties"] = emptiesJSON(empties);
  json s = json::object();
  for (const auto& [k, n] : slots) s[k] = n;
  v["slots"] = s;
  storeRecord(olPendingFile(), v);
}

// Returns the marked save on this map, the latest played first, or 0. Several maps can each have
// their own save, so the marker must be paired with the map.
int olFind(const fs::path& gameFolder, const std::string& mapId) {
  Best best;
  for (int n = 1; n <= kEmptySlotsUpTo; ++n) {
    const fs::path dir = wsSlotDir(gameFolder, n);
    if (!isRegularNoFollow(dir / kOnlineMarker) || !equalFold(wsCareerMap(dir), mapId)) continue;
    best.offer(n, careerTime(dir));
  }
  return best.slot;
}

// Like wsAdopt, but bound to one map: the pending record is used only if it was made for mapId.
int olAdopt(const fs::path& gameFolder, const std::string& mapId) {
  if (const int found = olFind(gameFolder, mapId); found > 0) return found;
  olPending p = olLoad();
  if (p.at == 0 || !p.empties || p.empties->empty() || !equalFold(p.map, mapId)) return 0;
  for (const int n : *p.empties) {
    if (n < 1 || n > kEmptySlotsUpTo) continue;
    const fs::path dir = wsSlotDir(gameFolder, n);
    if (!isDirNoFollow(dir) || !equalFold(wsCareerMap(dir), mapId)) continue;
    // a World save is never taken as an online save
    if (existsNoFollow(dir / kOnlineMarker) || existsNoFollow(dir / kWorldMarker)) continue;
    // The same two seconds of slack as for the World save.
    if (!allEntriesSince(dir, p.at - 2)) continue;
    if (!writeMarker(dir / kOnlineMarker, kOnlineMarkerText)) continue;
    // The key is lowered because map names are compared without case; otherwise one map could get
    // two entries.
    p.slots[toLowerASCII(mapId)] = n;
    // Time 0 and no list end the pending start, while the slots of other maps are written back
    // unchanged.
    olStore(0, p.map, std::nullopt, p.slots);
    shell::logf("Ostrevane World: savegame {} is the online save on {} now", n, oneLine(mapId));
    return n;
  }
  return 0;
}

// Joins the numbers without blanks: 1, 4 and 7 give "1,4,7", and an empty list gives "".
std::string olSlotsText(const std::vector<int>& slots) {
  std::string out;
  for (const int n : slots) {
    if (!out.empty()) out += ",";
    out += std::to_string(n);
  }
  return out;
}
}  // namespace ov::world
