/*
 * Keeps backups of the phone's settings as files named after the local time of saving, and hands
 * them back on request. The name carries the order: sorting names as text sorts them by time,
 * which both the pruning after a save and the default choice of a restore rely on. atsPrefsList
 * decides what counts as a backup, and nothing outside its answer is read or deleted. The local
 * file comes first; a Hub failure is only reported beside it.
 */
#include "games/ats/apps/prefs.h"
#include <algorithm>
#include <ctime>
#include <system_error>
#include <fmt/format.h>
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/apps/sharing.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "games/ats/hub_call.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// Eight digits, a dash, six digits and ".json" make 20 characters. Only the shape is checked, so
// 99999999-999999.json passes too, but no name with a slash does.
bool prefsName(const std::string& n) {
  if (n.size() != 20 || n.compare(15, 5, ".json") != 0 || n[8] != '-') return false;
  for (size_t i = 0; i < 15; ++i)
    if (i != 8 && (n[i] < '0' || n[i] > '9')) return false;
  return true;
}

// Zero padding keeps text order equal to time order. In UTC, 1700000000 gives
// 20231114-221320.json. Two saves within one second share a name.
std::string prefsStamp(int64_t unixSec) {
  time_t t = time_t(std::clamp<int64_t>(unixSec, 0, int64_t(253402300799)));  // to the year 9999
  struct tm lt {};
  localtime_r(&t, &lt);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}.json", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                     lt.tm_min, lt.tm_sec);
}

json prefsSave(const std::vector<bridge::Field>& f) {
  std::string data = trimSpace(atsArg(f, "data"));
  // Oversized text is never parsed: it becomes a null value, which fails the object test below and
  // gets the same error.
  json obj = data.size() <= kPrefsMaxBytes ? parseJSON(data) : json();
  if (data.empty() || !obj.is_object()) throw Error("settings must be a JSON object under 32 KB");
  std::string name = prefsStamp(atsUnixNow());
  try {
    fs::create_directories(atsPrefsDir());
    writeFileAtomic(atsPrefsDir() / name, data);
  } catch (const std::exception&) {
    throw Error("couldn't save the backup");
  }
  // Listed again after the write, so the new backup counts towards the ten. A file that can't be
  // removed is skipped and comes up again at the next save.
  auto names = atsPrefsList();
  for (size_t i = kPrefsKept; i < names.size(); ++i) {
    std::error_code ec;
    fs::remove(atsPrefsDir() / names[i], ec);
  }
  json out = {{"backup", name}, {"synced", false}};
  if (atsMoreCfgLoad().prefsSync) {
    try {
      atsXHubJSON("POST", "/api/ats/prefs", json{{"data", obj}});
      out["synced"] = true;
    } catch (const Error& e) {
      out["syncErr"] = e.what();
    }
  }
  return out;
}

// An empty name means the newest backup. The name must be in the list before it becomes part of a
// path, so "../x" is refused; with no backups the empty name fails the same way.
json prefsRestore(const std::vector<bridge::Field>& f) {
  std::string name = atsArg(f, "name");
  auto names = atsPrefsList();
  if (name.empty() && !names.empty()) name = names.front();
  if (std::find(names.begin(), names.end(), name) == names.end()) throw Error("that backup isn't there");
  json v = atsReadDataFile(atsPrefsDir() / name);
  if (v.is_null()) throw Error("couldn't read the backup");
  return {{"name", name}, {"data", std::move(v)}};
}
}  // namespace

fs::path atsPrefsDir() { return atsDataDir() / "prefs"; }

std::vector<std::string> atsPrefsList() {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that can't be opened, as before the first save, sets the error code and gives an
  // empty list.
  for (fs::directory_iterator it(atsPrefsDir(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    std::error_code sec;
    // Links named like backups are not backups: nothing is read through them.
    if (prefsName(n) && it->symlink_status(sec).type() == fs::file_type::regular) names.push_back(n);
  }
  // Sorting ascending through reverse iterators leaves the newest name in front.
  std::sort(names.rbegin(), names.rend());
  return names;
}

json atsXPrefs(const std::vector<bridge::Field>& f) {
  std::string op = atsArg(f, "op");
  if (op == "save") return prefsSave(f);
  if (op == "list") return {{"backups", atsPrefsList()}};
  if (op == "restore") return prefsRestore(f);
  if (op == "pull") return atsXHubJSON("GET", "/api/ats/prefs");
  throw Error("op: save, list, restore or pull");
}
}  // namespace ov::ats
