/*
 * Keeps installed add-on zips up to date with the website's list, from finding a newer version to
 * swapping it in. addonCheck or addonSeeList stores the list, and addonRefresh compares it with
 * the mods folder, then publishes the rows, notices and addons.xml. addonStageAsync downloads a
 * zip on its own thread into the staging folder and records it as pending. addonApplyAll later
 * moves the old zip to the backup folder and the staged one into place while the game is closed,
 * and checks recent swaps again on later passes. The list, pending installs and swaps are saved to
 * one JSON file, so work left over survives a restart.
 */
#include "mods/addons.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/sync.h"
#include "base/text.h"
#include "base/xml.h"
#include "base/zip.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "mods/catalogue.h"
#include "shell/notif_prefs.h"
#include "shell/desktop_helpers.h"
#include "shell/idle.h"
#include "shell/open_url.h"
#include "shell/state.h"

namespace ov::mods {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// State shared by the loop, the routes and the download threads. The mutex mu guards the fields
// down to xmlSeq, and tasksMu guards the task count. Functions whose names end in Locked expect
// the caller to hold mu. It isn't recursive, so code that holds it must not call functions that
// take it, such as addonSiteFor or addonRefresh.
struct Engine {
  std::mutex mu;  // the add-on lock
  bool loaded = false;
  addonSaved saved;
  std::vector<addonRow> rows;
  // Keyed by lower-case file name. An entry means a download is running, even at 0, and
  // addonStageAsync relies on that to refuse a second one.
  std::map<std::string, double> progress;
  // Also keyed by lower-case file name. An entry goes when a new download of that file starts, and
  // the whole map is emptied when addonCheck gets a fresh list.
  std::map<std::string, std::string> lastError;
  // The last document written, kept with seq and time at 0 so that a comparison sees a change in
  // the rows alone.
  std::string lastXML;
  int64_t xmlSeq = 0;
  // download tasks in flight (tests wait for them)
  std::mutex tasksMu;
  std::condition_variable tasksCV;
  int tasks = 0;
};
Engine& engine() {
  static Engine e;
  return e;
}
// One install or watch pass at a time; a download's rename of its staged file also
// takes it, so it never replaces a file a pass is moving. Taken before the add-on lock.
std::mutex& passMu() {
  static std::mutex m;
  return m;
}

AddonHooks& hooks() { return addonHooks(); }
// The clock goes through a hook, with the system clock as the fallback when none is set.
int64_t nowUnix() { return hooks().now ? hooks().now() : int64_t(std::time(nullptr)); }
void logLine(const std::string& s) {
  if (hooks().log) hooks().log(s);
}
// With no callback given, the game counts as closed.
bool runningNow(const std::function<bool()>& running) { return running ? running() : false; }

// One key for the saved maps, the progress and the errors, so that spellings differing in ASCII
// case share one record.
std::string keyOf(const std::string& file) { return toLowerASCII(file); }

// Counts characters, not bytes, so the cut can't split a UTF-8 sequence. A text of 240 characters
// is returned whole. One of 300 keeps its first 239 and gets the ellipsis as the 240th, at239
// being the byte offset where the cut falls.
std::string cut240(const std::string& s) {
  size_t chars = 0, i = 0, at239 = 0;
  for (; i < s.size(); chars++) {
    if (chars == 239) at239 = i;
    uint32_t cp;
    i += decodeUTF8(s, i, cp);
  }
  if (chars <= 240) return s;
  return s.substr(0, at239) + "…";
}

// Neither follows a symbolic link: a link where a zip should be is not that zip.
bool isRegularNoFollow(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool existsNoFollow(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}
void removeQuiet(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// A move into or inside the mods folder never replaces what is there; a copy whose
// source stays behind loses nothing, so that is only logged.
void moveNoReplaceAnywhere(const fs::path& from, const fs::path& to) {
  if (!moveNoReplaceAnyDrive(from, to)) logLine("add-on: couldn't remove " + from.string());
}

json siteJSON(const addonSite& s) {
  return {{"slug", s.Slug}, {"title", s.Title}, {"file", s.File}, {"fileId", s.FileID},
          {"sha256", s.SHA256}, {"size", s.Size}, {"version", s.Version}};
}
json savedJSON(const addonSaved& st) {
  json j;
  j["hub"] = st.Hub;
  j["checked"] = st.Checked;
  j["site"] = json::array();
  for (const auto& s : st.Site) j["site"].push_back(siteJSON(s));
  j["toasted"] = json::object();
  for (const auto& [k, v] : st.Toasted) j["toasted"][k] = v;
  j["auto"] = json::object();
  for (const auto& [k, v] : st.Auto) j["auto"][k] = v;
  j["pending"] = json::object();
  for (const auto& [k, p] : st.Pending)
    j["pending"][k] = {{"file", p.File}, {"version", p.Version}, {"sha256", p.SHA256}, {"size", p.Size},
                       {"mods", p.Mods}, {"staged", p.Staged}, {"time", p.Time}};
  j["swapped"] = json::object();
  for (const auto& [k, s] : st.Swapped)
    j["swapped"][k] = {{"target", s.Target}, {"backup", s.Backup}, {"version", s.Version}, {"time", s.Time}};
  return j;
}

// A missing key or a wrong type gives an empty string instead of an exception, so one bad field
// doesn't stop the rest of the state from loading.
std::string str(const json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// A missing, textual or fractional value reads as 0. For a pending record's size that is enough to
// have the record dropped.
int64_t num(const json& o, const char* k) {
  auto it = o.find(k);
  if (it == o.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(it->get<uint64_t>());
  return 0;
}

// Hub names name files only after their patterns pass, also when read back.
bool siteOK(const addonSite& s) {
  // An empty file id or checksum passes here, so such an add-on can still be listed and compared.
  // addonStage makes no such exception and refuses to download it.
  return validSlug(s.Slug) && validZipName(s.File) && (s.FileID.empty() || validHexID(s.FileID)) &&
         (s.SHA256.empty() || validSHA256(s.SHA256));
}

// Each record is judged by itself: a bad one is left out and its neighbours are kept. The records
// name files that later code moves or deletes, so their paths are checked here before they enter
// the state.
void decodeSaved(const json& j, addonSaved& st) {
  if (!j.is_object()) return;
  st.Hub = str(j, "hub");
  st.Checked = num(j, "checked");
  if (auto it = j.find("site"); it != j.end() && it->is_array())
    for (const auto& e : *it) {
      if (!e.is_object()) continue;
      addonSite s{str(e, "slug"), str(e, "title"), str(e, "file"), str(e, "fileId"),
                  toLowerASCII(str(e, "sha256")), num(e, "size"), str(e, "version")};
      if (siteOK(s)) st.Site.push_back(std::move(s));
    }
  auto boolMap = [&](const char* key, std::map<std::string, bool>& out) {
    if (auto it = j.find(key); it != j.end() && it->is_object())
      for (auto& [k, v] : it->items())
        if (v.is_boolean()) out[k] = v.get<bool>();
  };
  boolMap("toasted", st.Toasted);
  boolMap("auto", st.Auto);
  // Only entries that are on are kept, as in addonSetAuto, where switching off erases the entry.
  // Erasing inside the loop needs the iterator that erase returns.
  for (auto it = st.Auto.begin(); it != st.Auto.end();) it = it->second ? std::next(it) : st.Auto.erase(it);
  const fs::path staging = addonPendingDir();
  if (auto it = j.find("pending"); it != j.end() && it->is_object())
    for (auto& [k, v] : it->items()) {
      if (!v.is_object()) continue;
      addonPending p{str(v, "file"), str(v, "version"), toLowerASCII(str(v, "sha256")), num(v, "size"),
                     str(v, "mods"),  str(v, "staged"),  num(v, "time")};
      // the staged file must be the staging folder's file of that name, the key its name
      bool ok = validZipName(p.File) && keyOf(p.File) == k && validSHA256(p.SHA256) && p.Size > 0 &&
                fs::path(p.Mods).is_absolute() && fs::path(p.Staged) == staging / p.File;
      if (ok) st.Pending[k] = std::move(p);
    }
  // addonVerifySwap may rename the target and move the backup, so both paths are held tight. The
  // target must be absolute and already normal, so a path with ".." in it is dropped, and its file
  // name must match the key. The backup must lie directly in the backup folder.
  const fs::path backups = addonBackupDir();
  if (auto it = j.find("swapped"); it != j.end() && it->is_object())
    for (auto& [k, v] : it->items()) {
      if (!v.is_object()) continue;
      addonSwap s{str(v, "target"), str(v, "backup"), str(v, "version"), num(v, "time")};
      const fs::path t(s.Target), b(s.Backup);
      bool ok = t.is_absolute() && t.lexically_normal() == t && validZipName(t.filename().string()) &&
                keyOf(t.filename().string()) == k && b.parent_path() == backups &&
                validZipName(b.filename().string());
      if (ok) st.Swapped[k] = std::move(s);
    }
}

void setErrorLocked(const std::string& key, const std::string& err) { engine().lastError[key] = cut240(err); }

void taskBegin() {
  std::scoped_lock l(engine().tasksMu);
  engine().tasks++;
}
// Called last by a download thread, after its final refresh, so a waiter that wakes finds nothing
// left running.
void taskEnd() {
  {
    std::scoped_lock l(engine().tasksMu);
    engine().tasks--;
  }
  engine().tasksCV.notify_all();
}

// The ending is matched in either case, so "A.ZIP" gives "A". A name that is just ".zip" stays as
// it is, since nothing would be left of it.
std::string withoutZip(const std::string& file) {
  return file.size() > 4 && toLowerASCII(file.substr(file.size() - 4)) == ".zip" ? file.substr(0, file.size() - 4)
                                                                                 : file;
}

const char* kStagedNote = "Update ready. It installs the next time you start the game.";
// Used twice: as the note on a folder's row and as the error when someone asks to update it.
const char* kFolderNote = "This add-on is unzipped; update it by hand.";
const char* kNotListed = "that add-on isn't on the Ostrevane website";
const char* kNotInstalled = "that add-on isn't in your mods folder";
}  // namespace

// Returns a writable reference to the one set of hooks, so replacing a function here changes it
// for the whole engine.
AddonHooks& addonHooks() {
  static AddonHooks h = defaultAddonHooks();
  return h;
}

// Some hooks are tested before use and may be left unset, such as log, sleep, note, hold and
// release. Others are called without a test and must be set: configDir, catalogue, modsFolder,
// exchange and fetch here, env and gameRunning in the loop.
AddonHooks defaultAddonHooks() {
  AddonHooks h;
  h.configDir = [] { return shell::configDir(); };
  h.gameRunning = [] { return updates::gameRunning(); };
  h.toastOn = [] { return shell::b3LoadPrefs(); };
  h.catalogue = [](const shell::Config& c) { return moreModsList(c); };
  h.modsFolder = [](const std::string& g) { return updates::modsFolder(g); };
  h.exchange = [](const fs::path& g) { return shell::vornFolder(g); };
  h.note = [](const std::string& title, const std::string& text) { shell::noteToast(title, text); };
  h.browser = [](const std::string& u) { shell::openBrowser(u); };
  h.env = [] { return updates::currentEnv(); };
  h.fetch = [](const std::string& url, const fs::path& part, int64_t size, const std::function<void(int64_t)>& p) {
    return updates::fetchPart(url, part, size, p);
  };
  h.sleep = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
  h.now = [] { return int64_t(std::time(nullptr)); };
  h.hold = [] { return shell::idleHold(); };
  h.release = [] { shell::idleRelease(); };
  h.log = [](const std::string& s) { shell::logLine(s); };
  h.startLoop = [] { addonLoop(); };
  // Cuts the scheme, then the path, then the port, so "host:8080" gives "host". A bracketed IPv6
  // host is returned up to its closing bracket first, because its own colons would be taken for
  // the start of a port.
  h.siteHost = [](const shell::Config& c) {
    std::string u = hub::hubURL(c);
    size_t s = u.find("://");
    std::string host = s == std::string::npos ? u : u.substr(s + 3);
    host = host.substr(0, host.find('/'));
    if (host.starts_with("[")) return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
  };
  return h;
}

// Brings the engine back to its state at start; the next access reads the file again. Running
// downloads are waited for first, since their threads write to the fields cleared here. The wait
// comes before mu is taken because those threads need mu to finish.
void addonReset() {
  addonWaitIdle();
  auto& e = engine();
  std::scoped_lock l(e.mu);
  e.loaded = false;
  e.saved = {};
  e.rows.clear();
  e.progress.clear();
  e.lastError.clear();
  e.lastXML.clear();
  e.xmlSeq = 0;
}

void addonWaitIdle() {
  std::unique_lock l(engine().tasksMu);
  engine().tasksCV.wait(l, [] { return engine().tasks == 0; });
}

// The three paths are built from the configDir hook at each call, so a changed hook moves the
// state file and both folders together.
fs::path addonStateFile() { return hooks().configDir() / "addon_updates.json"; }
fs::path addonPendingDir() { return hooks().configDir() / "pending_addons"; }
fs::path addonBackupDir() { return hooks().configDir() / "addon_backups"; }

// error and note appear only when they have text; the other keys are present in each row.
ordered_json addonRow::toJSON() const {
  ordered_json o{{"slug", Slug}, {"title", Title}, {"file", File}, {"mod", Mod},     {"kind", Kind},
                 {"have", Have}, {"latest", Latest}, {"state", State}, {"update", Update}, {"auto", Auto},
                 {"progress", Progress}};
  if (!Error.empty()) o["error"] = Error;
  if (!Note.empty()) o["note"] = Note;
  return o;
}

// Reads the state file once, at first use. The flag is set before the read, so a missing or
// damaged file isn't tried again and the next save writes over it.
void addonLoadLocked() {
  auto& e = engine();
  if (e.loaded) return;
  e.loaded = true;
  e.saved = {};
  RegularRead r = readRegularFile(addonStateFile(), kAddonStateMax - 1);
  if (r.outcome != ReadOutcome::ok) return;  // missing, not a file or 4 MiB and more: an empty state
  // a damaged file gives what could be read of it; bad records are dropped
  json j = json::parse(r.data, nullptr, false);
  if (j.is_discarded()) return;
  decodeSaved(j, e.saved);
}

void addonSaveLocked() {
  auto& st = engine().saved;
  // Keeps the record of shown notices from growing without end. Clearing it at 501 entries means
  // an update that is still open can be announced once more.
  if (st.Toasted.size() > 500) st.Toasted.clear();
  std::error_code ec;
  fs::create_directories(hooks().configDir(), ec);
  if (ec) return;
  try {
    updates::writeJSONFile(addonStateFile(), savedJSON(st));
  } catch (const std::exception&) {
    // kept in memory; the next save writes it
  }
}

// f runs with the add-on lock held, so it must not call a function that takes it. Nothing is saved
// afterwards; a caller that needs its change on disk has to call addonSaveLocked inside f.
void addonWithState(const std::function<void(addonSaved&)>& f) {
  std::scoped_lock l(engine().mu);
  addonLoadLocked();
  f(engine().saved);
}

// Turns the catalogue into the list the engine works from. An item without a version is left out
// because there is nothing to compare, and so is the main mod's zip. If two items name the same
// file, ignoring case, the first one stays, since both would share one key.
std::vector<addonSite> addonSiteFrom(const std::vector<moreModsItem>& items) {
  std::vector<addonSite> out;
  std::vector<std::string> taken;
  for (const auto& m : items) {
    if (!m.Download || m.Soon || !m.Builtin.empty() || trimSpace(m.Version).empty() || !validZipName(m.File)) continue;
    const std::string key = keyOf(m.File);
    if (key == kMainModZip) continue;
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
    taken.push_back(key);
    out.push_back({m.Slug, m.Title, m.File, m.FileID, toLowerASCII(m.SHA256), m.Size, m.Version});
  }
  return out;
}

// Finds an add-on by file name in either case or by its exact slug. The entry is returned as a
// copy, so it stays usable after the lock is released, even if a new list replaces the old one.
std::optional<addonSite> addonSiteFor(const std::string& name) {
  std::scoped_lock l(engine().mu);
  addonLoadLocked();
  const std::string k = keyOf(name);
  for (const auto& s : engine().saved.Site)
    if (keyOf(s.File) == k || s.Slug == name) return s;
  return std::nullopt;
}

// Gives the rows as the last refresh left them, without looking at the disk. If two rows had the
// same slug, the later one would stay.
std::map<std::string, addonRow> addonRowsBySlug() {
  std::scoped_lock l(engine().mu);
  std::map<std::string, addonRow> out;
  for (const auto& r : engine().rows) out[r.Slug] = r;
  return out;
}

void addonSetAuto(const std::string& name, bool on) {
  // The lookup takes the add-on lock itself, so it has to be done before the lock below.
  auto site = addonSiteFor(name);
  if (!site) throw Error(kNotListed);
  std::scoped_lock l(engine().mu);
  const std::string k = keyOf(site->File);
  if (on) {
    engine().saved.Auto[k] = true;
  } else {
    engine().saved.Auto.erase(k);
  }
  addonSaveLocked();
}

// A folder whose modDesc.xml can't be read gives an empty version, which addonScan treats as no
// update to offer.
std::string folderVersion(const fs::path& dir) {
  RegularRead r = readRegularFile(dir / "modDesc.xml", updates::kModDescCap);
  if (r.outcome != ReadOutcome::ok) return "";
  try {
    return updates::modDescVersionOf(r.data);
  } catch (const std::exception&) {
    return "";
  }
}

// Compares the mods folder with the list and gives one row for each listed add-on found there; one
// that isn't installed gets no row. It uses no shared state, so callers run it without the add-on
// lock while it opens zips.
std::vector<addonRow> addonScan(const std::string& mods, const std::vector<addonSite>& sites) {
  std::vector<addonRow> rows;
  if (mods.empty()) return rows;
  struct Found {
    std::string name;
    bool file = false, dir = false;
  };
  std::map<std::string, Found> index;
  std::error_code ec;
  for (fs::directory_iterator it(mods, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The entry itself is looked at, not what a link points to. A symbolic link is therefore
    // neither file nor folder here and gives no row.
    auto st = it->symlink_status(ec);
    // An entry that can't be read is skipped, and the walk goes on because a successful increment
    // clears ec.
    if (ec) continue;
    Found f{name, fs::is_regular_file(st), fs::is_directory(st)};
    index.emplace(toLowerASCII(name), f);  // the first spelling listed wins
  }
  if (ec && index.empty()) return rows;
  for (const auto& s : sites) {
    addonRow r;
    r.Slug = s.Slug;
    r.Title = s.Title;
    r.File = s.File;
    r.Mod = withoutZip(s.File);
    r.Latest = s.Version;
    auto z = index.find(keyOf(s.File));
    auto d = index.find(toLowerASCII(r.Mod));
    // A zip wins when a folder of the same name lies beside it. The row takes the spelling found
    // on disk, which a case-sensitive drive needs to open the file, and the lower-case key stays
    // the same.
    if (z != index.end() && z->second.file) {
      r.Kind = "zip";
      r.File = z->second.name;
      try {
        r.Have = updates::zipVersion(fs::path(mods) / r.File);
      } catch (const std::exception&) {
        r.Have.clear();
      }
    } else if (d != index.end() && d->second.dir) {
      r.Kind = "folder";
      r.Mod = d->second.name;
      r.Have = folderVersion(fs::path(mods) / r.Mod);
    } else {
      continue;
    }
    // With 1.1 installed and 1.2 listed the comparison is above 0 and the row is an update. An
    // installed version that couldn't be read is empty, so no update is offered and the row says
    // uptodate.
    r.Update = !r.Have.empty() && updates::compareVersions(r.Latest, r.Have) > 0;
    r.State = r.Update ? "update" : "uptodate";
    // A folder's state hides its update from addonCheck, which downloads only for the state
    // "update". The Update flag stays as it was, so addonToastLocked can still announce the new
    // version.
    if (r.Kind == "folder") {
      r.State = "folder";
      r.Note = kFolderNote;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// Adds to freshly scanned rows what the engine knows about them. A staged update comes before a
// running download, and that before an old error. It isn't read-only: it can delete a staged file
// that is no longer needed, and then saves the state.
std::vector<addonRow> addonDecorateLocked(std::vector<addonRow> rows) {
  auto& e = engine();
  bool dropped = false;
  for (auto& r : rows) {
    const std::string k = keyOf(r.File);
    // count is asked first because the index operator would add an entry for a missing key.
    r.Auto = e.saved.Auto.count(k) && e.saved.Auto[k];
    if (r.Kind == "folder") continue;
    auto p = e.saved.Pending.find(k);
    if (p != e.saved.Pending.end()) {
      // The staged zip is kept while it is newer than the installed one, or while the installed
      // version can't be read. If 1.2 is staged and 1.3 has been put in by hand, the staged file
      // and its record are dropped and the row is judged as usual.
      if (r.Have.empty() || updates::compareVersions(p->second.Version, r.Have) > 0) {
        r.State = "staged";
        r.Latest = p->second.Version;
        r.Progress = 1;
        r.Note = kStagedNote;
        continue;
      }
      removeQuiet(p->second.Staged);
      e.saved.Pending.erase(p);
      dropped = true;
    }
    if (auto d = e.progress.find(k); d != e.progress.end()) {
      r.State = "downloading";
      r.Progress = d->second;
    } else if (auto err = e.lastError.find(k); err != e.lastError.end() && r.Update) {
      r.State = "error";
      r.Error = err->second;
    }
  }
  if (dropped) addonSaveLocked();
  return rows;
}

// Announces each file and version pair once, and returns true when Toasted changed so that the
// caller saves it. The hooks run with the add-on lock held, so they must not call back into
// functions that take it.
bool addonToastLocked(const std::vector<addonRow>& rows, const std::function<bool()>& running) {
  if (!hooks().toastOn || !hooks().toastOn()) return false;
  auto& e = engine();
  bool shown = false;
  for (const auto& r : rows) {
    if (!r.Update) continue;
    const std::string key = keyOf(r.File) + "|" + r.Latest;
    if (e.saved.Toasted.count(key)) continue;
    // Asked only when there is something new to announce. Stopping before the entry is marked
    // leaves it for a later refresh.
    if (runningNow(running)) break;  // the rest wait for a refresh after the game
    e.saved.Toasted[key] = true;
    const std::string host = hooks().siteHost ? hooks().siteHost(shell::c0()) : "";
    if (hooks().note) hooks().note("Ostrevane", fmt::format("{} has an update (v{}). Get it on {}.", r.Title, r.Latest, host));
    shown = true;
  }
  return shown;
}

namespace {
XmlElem addonsDoc(const std::vector<addonRow>& rows, int64_t seq, int64_t time) {
  XmlElem root("addons");
  root.attr("seq", seq);
  root.attr("time", time);
  for (const auto& r : rows) {
    XmlElem a("addon");
    a.attr("slug", r.Slug).attr("title", r.Title).attr("file", r.File).attr("mod", r.Mod).attr("kind", r.Kind);
    a.attr("have", r.Have).attr("latest", r.Latest).attr("state", r.State);
    a.attr("update", r.Update ? "true" : "false").attr("auto", r.Auto ? "true" : "false");
    a.attr("progress", r.Progress);
    if (!r.Error.empty()) a.attr("error", r.Error);
    if (!r.Note.empty()) a.attr("note", r.Note);
    root.children.push_back(std::move(a));
  }
  return root;
}
}  // namespace

// Writes addons.xml only when the rows differ from the last successful write. seq and time
// therefore change with the content, not with each refresh. lastXML is set after the write, so a
// failed one is tried again.
void addonWriteXMLLocked(const std::string& game) {
  if (game.empty()) return;
  auto& e = engine();
  std::string body = xmlMarshal(addonsDoc(e.rows, 0, 0));
  if (body == e.lastXML) return;
  const fs::path dir = hooks().exchange(game);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return;
  e.xmlSeq++;  // a failed write still counts
  try {
    bridge::writeXMLFile(dir / "addons.xml", addonsDoc(e.rows, e.xmlSeq, nowUnix()));
    e.lastXML = body;
  } catch (const std::exception&) {
    // tried again at the next refresh
  }
}

// Works in three steps: copy the list under the lock, scan the disk without it, then take it again
// to decorate and publish. Opening many zips under the lock would stall the routes and the
// progress updates. An empty game path gives no rows and writes no XML.
std::vector<addonRow> addonRefresh(const std::string& game, const std::function<bool()>& running) {
  const std::string mods = game.empty() ? "" : hooks().modsFolder(game);
  std::vector<addonSite> sites;
  {
    std::scoped_lock l(engine().mu);
    addonLoadLocked();
    sites = engine().saved.Site;
  }
  std::vector<addonRow> rows = addonScan(mods, sites);
  std::scoped_lock l(engine().mu);
  auto& e = engine();
  e.rows = addonDecorateLocked(std::move(rows));
  if (addonToastLocked(e.rows, running)) addonSaveLocked();
  addonWriteXMLLocked(game);
  return e.rows;
}

// Fetches the list when it is due, refreshes the rows and starts the automatic downloads. A failed
// fetch is returned as text, and the rows are still built from the list already stored.
std::string addonCheck(const std::string& game, const shell::Config& cfg) {
  const std::string hub = hub::hubURL(cfg);
  bool due;
  {
    std::scoped_lock l(engine().mu);
    addonLoadLocked();
    const auto& st = engine().saved;
    // A different hub makes the list due at once; otherwise it is 21600 s, which is 6 hours. More
    // frequent calls just refresh the rows.
    due = !hub::sameHub(st.Hub, hub) || nowUnix() - st.Checked >= 21600;
  }
  std::string result;
  if (due && !hub.empty()) {
    try {
      // The fetch may wait on the network, so it runs before the lock is taken. If it throws,
      // Checked keeps its old value and the next call tries again.
      std::vector<moreModsItem> items = hooks().catalogue(cfg);
      std::vector<addonSite> sites = addonSiteFrom(items);
      std::scoped_lock l(engine().mu);
      auto& e = engine();
      e.saved.Site = std::move(sites);
      e.saved.Hub = hub;
      e.saved.Checked = nowUnix();
      // With the errors gone, a failed row goes back to "update", which gives its automatic
      // download another try in the loop below.
      e.lastError.clear();
      addonSaveLocked();
    } catch (const std::exception& ex) {
      result = ex.what();
    }
  }
  std::vector<addonRow> rows = addonRefresh(game, hooks().gameRunning);
  for (const auto& r : rows) {
    // The state "update" leaves out rows that are staged, downloading or in error. A failed
    // download is therefore not started again at each call, only after the next fetched list or by
    // hand.
    if (!r.Auto || r.State != "update" || r.Kind != "zip") continue;
    try {
      addonStageAsync(game, r.File, cfg);
    } catch (const std::exception&) {
      // shows in the row; tried again after the next list or by hand
    }
  }
  return result;
}

// Takes over a list the caller already has, so the engine needs no fetch of its own. The same list
// from the same hub changes nothing, and Checked then keeps its old time. Unlike addonCheck it
// leaves old errors in place and starts no download.
void addonSeeList(const std::vector<moreModsItem>& items, const shell::Config& cfg) {
  const std::string hub = hub::hubURL(cfg);
  std::vector<addonSite> sites = addonSiteFrom(items);
  {
    std::scoped_lock l(engine().mu);
    addonLoadLocked();
    auto& st = engine().saved;
    if (!(hub::sameHub(st.Hub, hub) && st.Site == sites)) {
      st.Site = std::move(sites);
      st.Hub = hub;
      st.Checked = nowUnix();
      addonSaveLocked();
    }
  }
  updates::Env env = hooks().env ? hooks().env() : updates::Env{};
  addonRefresh(env.game, hooks().gameRunning);
}

// Passes when the file opens as a zip and its version can be read. The version must also equal
// want, as compareVersions sees it, unless want is empty; the checks after a swap pass it empty
// because they ask only whether the zip works.
void addonCheckZip(const fs::path& path, const std::string& want) {
  try {
    zip::Reader z(path);
  } catch (const std::exception&) {
    throw Error("the download isn't a working zip");
  }
  std::string found;
  try {
    found = updates::zipVersion(path);
  } catch (const std::exception&) {
    throw Error("the download has no modDesc.xml");
  }
  if (!want.empty() && updates::compareVersions(found, want) != 0)
    throw Error(fmt::format("the download says version {}, the website says {}", found, want));
}

// Downloads one zip, checks it and records it as pending, all on the caller's thread. Failures are
// thrown, and nothing is recorded before the checks have passed. The add-on lock must be free,
// because the progress callback and the end of this function take it.
void addonStage(const fs::path& target, const std::function<void(double)>& progress, const shell::Config& cfg,
                const addonSite& site) {
  const std::string hub = hub::hubURL(cfg);
  if (hub.empty()) throw Error("not connected to the Ostrevane website");
  if (!validHexID(site.FileID) || !validSHA256(site.SHA256) || site.Size <= 0 || !validZipName(site.File))
    throw Error("the website didn't list a checksum for this download");
  // Only an add-on that is installed as a zip gets an update; this never adds a new one to the
  // mods folder.
  if (!isRegularNoFollow(target)) throw Error(kNotInstalled);
  const fs::path dir = addonPendingDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error("mkdir " + dir.string() + ": " + ec.message());
  const fs::path part = dir / (site.File + ".part");
  const std::string url = hub + "/mods/dl/" + site.FileID;
  std::string lastErr;
  bool done = false;
  for (int attempt = 1; attempt <= 3 && !done; attempt++) {
    // The wait grows with the square of the failed attempts: 10 s before the second and 40 s
    // before the third.
    if (attempt > 1 && hooks().sleep) hooks().sleep(std::chrono::seconds((attempt - 1) * (attempt - 1) * 10));
    updates::PartResult r = hooks().fetch(url, part, site.Size, [&](int64_t held) {
      if (progress) progress(double(held) / double(site.Size));
    });
    if (!r) {
      lastErr = r.errorText();
    } else if (r.held != site.Size) {
      lastErr = fmt::format("the download stopped at {} of {} bytes", r.held, site.Size);
    } else {
      done = true;
    }
  }
  // The part file stays behind when the attempts run out; it is removed only when its checksum or
  // its contents are wrong.
  if (!done) throw Error(lastErr);
  // The finished file is read back from disk and compared by size and hash before it is opened as
  // a zip.
  updates::FileDigest d = updates::fileSHA256(part);
  if (d.bytes != site.Size || toLowerASCII(d.sha256) != toLowerASCII(site.SHA256)) {
    removeQuiet(part);
    throw Error("the download doesn't match the website's checksum, so it wasn't used");
  }
  try {
    addonCheckZip(part, site.Version);
  } catch (...) {
    removeQuiet(part);
    throw;
  }
  const fs::path staged = dir / site.File;
  {
    std::scoped_lock pass(passMu());  // never while a pass moves the staged file
    removeQuiet(staged);
    if (::rename(part.c_str(), staged.c_str()) != 0)
      throw Error("rename " + part.string() + ": " + std::strerror(errno));
    std::scoped_lock l(engine().mu);
    addonLoadLocked();
    // Recorded after the rename, so a pending record doesn't point to an unfinished file. If the
    // program stops in between, an older record for the same name no longer matches the new file's
    // hash, and addonApplyOne drops it. The mods folder is stored as well, so the install goes
    // where the add-on was found.
    engine().saved.Pending[keyOf(site.File)] = {site.File,
                                                site.Version,
                                                toLowerASCII(site.SHA256),
                                                site.Size,
                                                target.parent_path().string(),
                                                staged.string(),
                                                nowUnix()};
    addonSaveLocked();
  }
}

// Refusals are thrown to the caller before a thread starts. Later failures go to the row's error
// and the log. Asking again for a file that is downloading, or staged in the same version, does
// nothing and is no error.
void addonStageAsync(const std::string& game, const std::string& name, const shell::Config& cfg) {
  auto site = addonSiteFor(trimSpace(name));
  if (!site) throw Error(kNotListed);
  const std::string key = keyOf(site->File);
  const std::string mods = hooks().modsFolder(game);
  std::vector<addonRow> rows = addonScan(mods, {*site});
  if (rows.empty()) throw Error(kNotInstalled);
  const addonRow row = rows[0];
  if (row.Kind == "folder") throw Error(kFolderNote);
  if (!row.Update) throw Error("you already have the newest version");
  {
    std::scoped_lock l(engine().mu);
    auto& e = engine();
    if (e.progress.count(key)) return;
    if (auto p = e.saved.Pending.find(key); p != e.saved.Pending.end() && p->second.Version == site->Version) return;
    // Set under the same lock as the test above, so two calls at once can't both start this
    // download.
    e.progress[key] = 0;
    e.lastError.erase(key);
  }
  // Shows the row as downloading before the thread has received a byte.
  addonRefresh(game, hooks().gameRunning);
  const fs::path target = fs::path(mods) / row.File;
  const addonSite s = *site;
  // Counted before the thread exists; otherwise addonWaitIdle could see 0 and return while the
  // thread was just starting.
  taskBegin();
  // The thread is detached and outlives this call, so what it needs is captured by value.
  std::thread([game, cfg, s, key, target] {
    std::string err;
    try {
      addonStage(target, [key](double f) {
        std::scoped_lock l(engine().mu);
        engine().progress[key] = f;
      }, cfg, s);
    } catch (const std::exception& ex) {
      err = ex.what();
      if (err.empty()) err = "the download failed";
    }
    {
      std::scoped_lock l(engine().mu);
      // The progress entry goes before the refresh below; while it exists, the row would say
      // downloading instead of showing the error.
      engine().progress.erase(key);
      if (!err.empty()) setErrorLocked(key, err);
    }
    if (!err.empty()) {
      logLine(fmt::format("add-on update {}: {}", s.File, oneLine(err)));
    } else {
      logLine(fmt::format("add-on update {} v{} is downloaded; it goes in when the game is closed", s.File,
                          oneLine(s.Version)));
    }
    try {
      // The first refresh shows the staged or failed row, the pass installs at once if the game is
      // closed, and the second refresh shows the result.
      addonRefresh(game, hooks().gameRunning);
      addonApplyAll(hooks().gameRunning);
      addonRefresh(game, hooks().gameRunning);
    } catch (const std::exception& ex) {
      logLine("add-on update: " + oneLine(ex.what()));
    }
    taskEnd();
  }).detach();
}

// Builds a name such as Plough_v1.2_, then local date and time, then .zip. The "_v" after the base
// name is what addonPruneBackups looks for. Two backups of one version in the same second get the
// same name, and the move then fails instead of replacing the first.
std::string addonBackupName(const std::string& file, const std::string& have, int64_t unixTime) {
  std::time_t t = std::time_t(unixTime);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
  return withoutZip(file) + "_v" + updates::safeVersion(have.empty() ? "unknown" : have) + "_" + stamp + ".zip";
}

void addonPruneBackups(const fs::path& dir, const std::string& base, size_t keep) {
  struct B {
    fs::path p;
    fs::file_time_type t;
  };
  std::vector<B> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    auto st = it->symlink_status(sec);
    if (sec || fs::is_directory(st)) continue;
    if (!it->path().filename().string().starts_with(base + "_v")) continue;
    auto t = fs::last_write_time(it->path(), sec);
    if (sec) continue;
    found.push_back({it->path(), t});
  }
  // Newest first by the file's modification time, not by the stamp in its name. With keep at 2 and
  // five found, the entries at index 2, 3 and 4 are deleted.
  std::sort(found.begin(), found.end(), [](const B& a, const B& b) { return a.t > b.t; });
  for (size_t i = keep; i < found.size(); i++) removeQuiet(found[i].p);
}

// Installs one staged add-on and returns whether it did, with an error text if something failed.
// Leaving through drop gives the update up and deletes the staged file. A plain return keeps the
// pending record, so a later pass can try again. addonApplyAll calls it with the pass lock held,
// which keeps a new download from replacing the staged file meanwhile.
std::pair<bool, std::string> addonApplyOne(const std::string& key, const std::function<bool()>& running) {
  addonPending p;
  {
    std::scoped_lock l(engine().mu);
    addonLoadLocked();
    auto it = engine().saved.Pending.find(key);
    if (it == engine().saved.Pending.end()) return {false, ""};
    p = it->second;
  }
  auto drop = [&](const std::string& err) -> std::pair<bool, std::string> {
    removeQuiet(p.Staged);
    std::scoped_lock l(engine().mu);
    engine().saved.Pending.erase(key);
    if (!err.empty()) setErrorLocked(key, err);
    addonSaveLocked();
    return {false, err};
  };
  const fs::path target = fs::path(p.Mods) / p.File;
  // Without a regular zip at the target there is nothing to update, so the staged file is dropped
  // without an error.
  if (!isRegularNoFollow(target)) return drop("");
  std::string have;
  try {
    have = updates::zipVersion(target);
  } catch (const std::exception&) {
  }
  // The installed zip may have been replaced since the download. One that is equal or newer stays;
  // one whose version can't be read is replaced.
  if (!have.empty() && updates::compareVersions(p.Version, have) <= 0) return drop("");
  const std::string changed = fmt::format("the downloaded {} changed on disk - update it again", p.File);
  // checked again right before the swap: an unverified file never enters the mods folder
  if (!isRegularNoFollow(p.Staged)) return drop(changed);
  try {
    updates::FileDigest d = updates::fileSHA256(p.Staged);
    if (d.bytes != p.Size || toLowerASCII(d.sha256) != toLowerASCII(p.SHA256)) return drop(changed);
  } catch (const std::exception&) {
    return drop(changed);
  }
  // Asked again because hashing takes time and the game may have started meanwhile. The update
  // stays pending.
  if (runningNow(running)) return {false, ""};
  const fs::path backups = addonBackupDir();
  std::error_code ec;
  fs::create_directories(backups, ec);
  if (ec) return {false, "mkdir " + backups.string() + ": " + ec.message()};
  const fs::path backup = backups / addonBackupName(p.File, have, nowUnix());
  try {
    // The old zip has to leave first, since the second move won't replace it. If this move fails,
    // the old zip is still in place and the update stays pending.
    moveNoReplaceAnywhere(target, backup);
  } catch (const std::exception& e) {
    return {false, fmt::format("couldn't move the old {} aside (is the game or OneDrive using it?): {}", p.File,
                               e.what())};
  }
  try {
    moveNoReplaceAnywhere(p.Staged, target);
  } catch (const std::exception& e) {
    try {
      // Puts the old zip back so that the add-on isn't missing after a failed move.
      moveNoReplaceAnywhere(backup, target);
    } catch (const std::exception&) {
      return {false, fmt::format("the update of {} failed and the old one couldn't be put back - it is in {}: {}",
                                 p.File, backup.string(), e.what())};
    }
    return {false, fmt::format("couldn't put the new {} in place: {}", p.File, e.what())};
  }
  try {
    addonCheckZip(target, "");
  } catch (const std::exception&) {
    // the new zip goes where the staged file was, so nothing of it is lost either
    const fs::path parked = fs::path(p.Staged).string() + ".broken";
    removeQuiet(parked);
    std::error_code mec;
    // Clears the target's name so that the backup can return to it. A rename can't cross file
    // systems, so if the staging folder is on another drive the broken file is deleted instead.
    if (::rename(target.c_str(), parked.c_str()) != 0) fs::remove(target, mec);
    try {
      moveNoReplaceAnywhere(backup, target);
    } catch (const std::exception&) {
      return {false, fmt::format("the new {} is broken and the old one couldn't be put back - it is in {}", p.File,
                                 backup.string())};
    }
    removeQuiet(parked);
    return drop(fmt::format("the new {} was broken, so the old one is back", p.File));
  }
  {
    std::scoped_lock l(engine().mu);
    // The pending record becomes a swap record in one save, so the file on disk holds either the
    // old state or the new one.
    engine().saved.Pending.erase(key);
    engine().saved.Swapped[key] = {target.string(), backup.string(), p.Version, nowUnix()};
    addonSaveLocked();
  }
  addonPruneBackups(backups, withoutZip(p.File), 2);
  logLine(fmt::format("add-on {} v{} installed (the old one is in {})", p.File, oneLine(p.Version), backups.string()));
  return {true, ""};
}

// Looks again at a zip that an earlier pass installed and brings the backup back if it no longer
// opens or has no readable version. The swap record is kept while the check should be repeated.
void addonVerifySwap(const std::string& key, const std::function<bool()>& running) {
  addonSwap s;
  {
    std::scoped_lock l(engine().mu);
    addonLoadLocked();
    auto it = engine().saved.Swapped.find(key);
    if (it == engine().saved.Swapped.end()) return;
    s = it->second;
  }
  if (runningNow(running)) return;
  // Ends the watch on this add-on; the backup file itself stays where it is.
  auto forget = [&] {
    std::scoped_lock l(engine().mu);
    engine().saved.Swapped.erase(key);
    addonSaveLocked();
  };
  const fs::path target(s.Target), backup(s.Backup);
  // With nothing at the target there is nothing to repair, and the backup isn't brought back. A
  // symbolic link counts as present here, but then fails the soundness test.
  if (!existsNoFollow(target)) return forget();
  bool sound = isRegularNoFollow(target);
  if (sound) {
    try {
      addonCheckZip(target, "");
    } catch (const std::exception&) {
      sound = false;
    }
  }
  if (!sound) {
    // Without a backup the broken zip is left in place, as there is nothing better to put there.
    if (!isRegularNoFollow(backup)) return forget();
    // The broken zip is set aside in its own folder, so this rename stays on one drive. It is
    // deleted only after the backup is back, and gets its name back if that move fails.
    const fs::path broken = target.string() + ".broken";
    removeQuiet(broken);
    if (::rename(target.c_str(), broken.c_str()) != 0) return;  // tried again next pass
    try {
      moveNoReplaceAnywhere(backup, target);
    } catch (const std::exception&) {
      ::rename(broken.c_str(), target.c_str());
      return;
    }
    removeQuiet(broken);
    logLine(fmt::format("add-on {} was broken after its update, so the old one is back", target.filename().string()));
    return forget();
  }
  // A sound add-on is watched for 604800 s, which is 7 days, and then forgotten.
  if (nowUnix() - s.Time > 604800) forget();
}

// Looks only at the saved state, so the loop can skip the process list when there is no work.
// Swaps still being watched count as work too.
bool addonApplyWaiting() {
  std::scoped_lock l(engine().mu);
  addonLoadLocked();
  return !engine().saved.Pending.empty() || !engine().saved.Swapped.empty();
}

// Runs one whole pass under the pass lock and returns how many add-ons were installed, which tells
// the loop whether a refresh is needed. The keys are copied first because the calls below take the
// add-on lock themselves and erase entries from these maps.
int addonApplyAll(const std::function<bool()>& running) {
  std::scoped_lock pass(passMu());
  std::vector<std::string> pending, swapped;
  {
    std::scoped_lock l(engine().mu);
    addonLoadLocked();
    for (const auto& [k, v] : engine().saved.Pending) pending.push_back(k);
    for (const auto& [k, v] : engine().saved.Swapped) swapped.push_back(k);
  }
  std::sort(pending.begin(), pending.end());
  // Earlier swaps are checked before new installs, so a broken one gets its backup back first.
  for (const auto& k : swapped) addonVerifySwap(k, running);
  int installed = 0;
  for (const auto& k : pending) {
    // Asked before each install, because the game may start during the pass. What is left stays
    // pending.
    if (runningNow(running)) break;
    if (hooks().hold && !hooks().hold()) break;  // the program is closing
    auto [ok, err] = addonApplyOne(k, running);
    // The hold covers one add-on at a time and is given back whether or not the install worked.
    if (hooks().release) hooks().release();
    if (!err.empty()) logLine("add-on update: " + oneLine(err));
    if (ok) installed++;
  }
  return installed;
}
}  // namespace ov::mods
