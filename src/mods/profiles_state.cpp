// The profiles' state file, the reader of the game's override and the profile list.
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "bridge/proton_path.h"
#include "mods/profiles.h"
#include "mods/set_aside.h"
#include "shell/config.h"
#include "shell/desktop_helpers.h"
#include "updates/mods_folder.h"
#include <fmt/format.h>
namespace ov::mods {
// Code calls these hooks afresh at each use, so a test can swap one at any time, and has to put it
// back because they are shared by the whole process.
std::function<bool()> mpGameRunning = [] { return updates::gameRunning(); };
std::function<fs::path()> mpStatePath = [] { return shell::configDir() / "modprofiles.json"; };
std::function<uint64_t(const fs::path&)> mpDiskFree = [](const fs::path& p) { return shell::diskFree(p); };
std::function<void(const fs::path&, const fs::path&)> mpMoveEntry = moveNoReplace;

namespace {
using ojson = nlohmann::ordered_json;

// The word boundary keeps inactive="true" from matching. Single quotes, capitals or blanks around
// the equals sign don't match either and read as not active.
OV_RE(activeTrueRE, R"(\bactive="true")")
OV_RE(directoryRE, R"#(\bdirectory="([^"]*)")#")

std::string jsonText(const nlohmann::json& j, const char* key) {
  // A missing key or a value of another type gives "", so a file edited by hand can't make the
  // loader throw.
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

bool mpSameName(std::string_view a, std::string_view b) { return toLowerASCII(a) == toLowerASCII(b); }

ojson mpMoveJSON(const MpMove& m) {
  return {{"from", m.from}, {"to", m.to}, {"mods", m.mods}, {"at", m.at}};
}

// Empty parts are left out, so a fresh state is written as {}. The ordered JSON type keeps the
// keys in the order they are added here.
ojson mpStateJSON(const MpState& s) {
  ojson j = ojson::object();
  if (!s.folders.empty()) {
    ojson f = ojson::array();
    for (const auto& d : s.folders) f.push_back({{"name", d.name}, {"dir", d.dir}});
    j["folders"] = std::move(f);
  }
  if (!s.prev.empty()) j["prev"] = s.prev;
  if (s.lastMove) j["lastMove"] = mpMoveJSON(*s.lastMove);
  if (!s.incomplete.empty()) {
    ojson list = ojson::array();
    for (const auto& i : s.incomplete) list.push_back({{"dir", i.dir}, {"made", i.made}});
    j["incomplete"] = std::move(list);
  }
  return j;
}

MpState mpLoadState() {
  MpState s;
  auto data = readFile(mpStatePath());
  if (!data) return s;
  // Parsing without exceptions gives a discarded value for broken text; that is no object, so the
  // state comes back empty and the next save replaces the file.
  auto j = nlohmann::json::parse(*data, nullptr, false);
  if (!j.is_object()) return s;
  if (auto f = j.find("folders"); f != j.end() && f->is_array())
    for (const auto& d : *f)
      if (d.is_object()) s.folders.push_back({jsonText(d, "name"), jsonText(d, "dir")});
  s.prev = jsonText(j, "prev");
  if (auto m = j.find("lastMove"); m != j.end() && m->is_object()) {
    MpMove mv{jsonText(*m, "from"), jsonText(*m, "to"), {}, 0};
    if (auto names = m->find("mods"); names != m->end() && names->is_array())
      for (const auto& n : *names)
        if (n.is_string()) mv.mods.push_back(n.get<std::string>());
    // A time that is no whole number leaves at on 0; the rest of the move is still used.
    if (auto at = m->find("at"); at != m->end() && at->is_number_integer()) mv.at = at->get<int64_t>();
    s.lastMove = std::move(mv);
  }
  if (auto inc = j.find("incomplete"); inc != j.end() && inc->is_array())
    for (const auto& d : *inc) {
      // Rows are matched to these marks by folder, so an entry without one could mark nothing.
      if (!d.is_object() || jsonText(d, "dir").empty()) continue;
      MpIncomplete i{jsonText(d, "dir"), {}};
      if (auto made = d.find("made"); made != d.end() && made->is_array())
        for (const auto& n : *made)
          if (n.is_string()) i.made.push_back(n.get<std::string>());
      s.incomplete.push_back(std::move(i));
    }
  return s;
}

// Built on first use, which C++ makes thread-safe. The mutex isn't recursive: a change passed to
// mpUpdateState must not call mpUpdateState itself.
std::mutex& mpStateLock() {
  static std::mutex mu;
  return mu;
}

// Loads, changes and saves under one lock so that two changes made this way can't overwrite each
// other. If change throws, nothing is saved.
void mpUpdateState(const std::function<void(MpState&)>& change) {
  std::scoped_lock l(mpStateLock());
  MpState s = mpLoadState();
  change(s);
  mpSaveState(s);
}

void mpSaveState(const MpState& s) {
  const fs::path path = mpStatePath();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) throw Error(ec.message());
  // Paths may hold bytes that aren't valid UTF-8; the replace handler writes a substitute
  // character for them where dump would otherwise throw.
  writeFileAtomic(path, mpStateJSON(s).dump(2, ' ', false, ojson::error_handler_t::replace) + "\n");
}

// The boundary after the name keeps a longer one such as modsDirectoryOverrides from matching.
OV_RE(mpOverrideRE, R"((<modsDirectoryOverride\b[^>]*?/?>))")
OV_RE(mpProfileNameRE, R"(^[A-Za-z0-9][A-Za-z0-9 _-]{0,31}$)")

std::pair<bool, std::string> mpReadOverride(std::string_view content) {
  std::string element;
  if (!RE2::PartialMatch(content, mpOverrideRE(), &element)) return {false, ""};
  std::string folder;
  RE2::PartialMatch(element, directoryRE(), &folder);
  // The folder is returned even when the override is off. Entities are decoded before trimming:
  // "C:/Mods &amp; more " becomes "C:/Mods & more".
  return {RE2::PartialMatch(element, activeTrueRE()), trimSpace(xmlUnescape(folder))};
}

std::string mpLocalFolder(const std::string& written, const std::string& gameFolder) {
  if (written.empty()) return written;
  std::string local = bridge::protonPath(written, gameFolder);
  // A path that can't be translated is kept as written, so the list can still show it.
  return local.empty() ? written : local;
}

void mpFill(MpProfile& p) {
  p.exists = dirExists(p.dir);
  // A missing folder keeps the counts the row already had.
  if (!p.exists) return;
  auto mods = mpListMods(p.dir, true);
  p.mods = int(mods.size());
  p.size = 0;
  p.hasOV = false;
  for (const auto& m : mods) {
    p.size += m.size;
    p.hasOV = p.hasOV || m.ov;
  }
}

// Returns "" for a folder that may be used, otherwise the reason without advice; callers add their
// own ending.
std::string mpNotForMods(const fs::path& dir) {
  std::error_code ec;
  const auto st = fs::status(dir, ec);
  if (ec || !fs::exists(st)) return "";  // a folder still to be made
  if (!fs::is_directory(st)) return dir.string() + " is a file, not a folder";
  fs::directory_iterator it(dir, ec);
  if (ec) return dir.string() + " can't be read";
  if (it == fs::directory_iterator() || !mpListMods(dir, false).empty()) return "";
  return dir.string() + " holds other things and no mods";
}

// Tries the base, then "base 2", "base 3" and so on, ignoring case. It ends because the rows are
// finite.
std::string mpFreeName(const std::vector<MpProfile>& rows, const std::string& base) {
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? base : fmt::format("{} {}", base, n);
    bool taken = false;
    for (const auto& r : rows) taken = taken || mpSameName(r.name, name);
    if (!taken) return name;
  }
}

// Rows come in a fixed order of sources: Default, the folders of mods_profiles, registered
// folders, then perhaps one known only from the settings. For registered folders, an earlier row
// wins.
MpList mpProfiles(const std::string& gameFolder, const MpState& s, bool fill) {
  const fs::path game(gameFolder);
  const auto [active, written] = mpReadOverride(readFile(game / "gameSettings.xml").value_or(""));
  MpList out;
  out.rows.push_back({"Default", (game / "mods").string(), "default"});
  std::error_code ec;
  std::vector<fs::path> profiles;
  // Without a mods_profiles folder ec is set and the loop simply doesn't run.
  for (fs::directory_iterator it(game / "mods_profiles", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    const std::string name = it->path().filename().string();
    if (it->is_directory(e2) && RE2::FullMatch(name, mpProfileNameRE())) out.rows.push_back({name, it->path().string(), "profile"});
  }
  for (const auto& f : s.folders) {
    bool twice = false;
    // A registered folder whose name or path is taken is only left off this list; the state isn't
    // changed.
    for (const auto& r : out.rows) twice = twice || mpSameName(r.name, f.name) || mpSamePath(r.dir, f.dir);
    if (!twice) out.rows.push_back({f.name, f.dir, "folder"});
  }
  out.current = "Default";
  const std::string folder = active ? mpLocalFolder(written, gameFolder) : std::string();
  if (!folder.empty()) {
    // Points into out.rows, so it must be used before the push_back below, which may move the
    // rows.
    const MpProfile* hit = nullptr;
    // Default means the override is off, so an active one that names the game's own mods folder
    // still gets a row of its own.
    for (const auto& r : out.rows)
      if (r.kind != "default" && mpSamePath(r.dir, folder)) hit = &r;
    if (hit) {
      out.current = hit->name;
    } else {
      MpProfile own{mpFreeName(out.rows, "Your own folder"), folder, "folder"};
      // Marks a row that only the settings know; mpSwitch registers it when the player leaves it.
      own.own = true;
      out.current = own.name;
      out.rows.push_back(std::move(own));
    }
  }
  for (auto& r : out.rows) {
    r.active = r.name == out.current;
    for (const auto& i : s.incomplete) r.incomplete = r.incomplete || mpSamePath(r.dir, i.dir);
    // Without fill only existence is checked, which spares listing the mods of each folder.
    if (fill) mpFill(r);
    else r.exists = dirExists(r.dir);
  }
  return out;
}

ojson MpProfile::toJSON() const {
  ojson j = {{"name", name}, {"dir", dir},       {"kind", kind},     {"mods", mods},
             {"size", size}, {"hasOV", hasOV}, {"active", active}, {"exists", exists}};
  // Written only when true, so a reader takes a missing key as false.
  if (incomplete) j["incomplete"] = true;
  return j;
}
}  // namespace ov::mods
