/*
 * Builds the app list that one player sees. An override file must pass fwDecodeSiteFile for its
 * types and fwCheckSites for its content; otherwise fwLoadSites decodes the built-in text instead.
 * The result is cached under a mutex as a shared document that nobody changes. fwApps copies its
 * sites, adds the player's own and fills Open and Hidden on the copies, and fwAppByID searches
 * that list after two kinds of app that are not in it.
 */
#include "browser/sites.h"

#include <sys/stat.h>

#include <mutex>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "browser/policy.h"
#include "hub/hub_request.h"
#include "browser/live_tv.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
// The override must be smaller than this: 1048575 bytes are read, 1048576 are not.
constexpr size_t kOverrideCap = 1048576;

bool idChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool isListID(std::string_view s) {  // ^[a-z0-9_]{1,24}$
  if (s.empty() || s.size() > 24) return false;
  for (char c : s)
    if (!idChar(c)) return false;
  return true;
}
bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Strict member readers: a missing or null member keeps the value.
bool strField(const json& j, const char* k, std::string& out) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
bool boolField(const json& j, const char* k, bool& out) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}
bool intField(const json& j, const char* k, int64_t& out) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return true;
  return readJSON(j, k, out);
}

bool folderFromJSON(const json& j, fwFolder& f) {
  // A null entry becomes a folder with empty fields. Decoding lets it through, and fwCheckSites
  // then refuses it for its empty id.
  if (j.is_null()) return true;
  return j.is_object() && strField(j, "id", f.ID) && strField(j, "name", f.Name) && strField(j, "icon", f.Icon) &&
         strField(j, "color", f.Color);
}

// mu guards both doc and key, which are set together.
struct Cache {
  std::mutex mu;
  std::shared_ptr<const fwSiteFile> doc;
  // The override's modification time in nanoseconds; 0 stands for no usable file and -1 for
  // nothing loaded yet, so the first call always loads.
  int64_t key = -1;
};
Cache& cache() {
  static Cache c;
  return c;
}
}  // namespace

bool fwIsIcon(std::string_view s) {
  // The four characters of the prefix and 1 to 24 more give the range 5 to 28.
  if (s.size() < 5 || s.size() > 28 || s.substr(0, 4) != "uiL_") return false;
  for (char c : s.substr(4))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}
bool fwIsColor(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (char c : s.substr(1))
    if (!hexDigit(c)) return false;
  return true;
}

bool fwSiteFromJSON(const json& j, fwSite& s) {
  if (j.is_null()) return true;
  return j.is_object() && intField(j, "n", s.N) && strField(j, "id", s.ID) && strField(j, "name", s.Name) &&
         strField(j, "folder", s.Folder) && strField(j, "kind", s.Kind) && strField(j, "url", s.URL) &&
         strField(j, "icon", s.Icon) && strField(j, "color", s.Color) && strField(j, "needsDrm", s.NeedsDrm) &&
         strField(j, "note", s.Note) && boolField(j, "custom", s.Custom) && strField(j, "open", s.Open) &&
         strField(j, "hidden", s.Hidden);
}

// Empty Kind, Note, Open and Hidden and a false Custom are left out. fwSiteFromJSON keeps the
// defaults for missing fields, so reading the result back gives the same record.
ojson fwSiteToJSON(const fwSite& s) {
  ojson o;
  o["n"] = s.N;
  o["id"] = s.ID;
  o["name"] = s.Name;
  o["folder"] = s.Folder;
  if (!s.Kind.empty()) o["kind"] = s.Kind;
  o["url"] = s.URL;
  o["icon"] = s.Icon;
  o["color"] = s.Color;
  o["needsDrm"] = s.NeedsDrm;
  if (!s.Note.empty()) o["note"] = s.Note;
  if (s.Custom) o["custom"] = true;
  if (!s.Open.empty()) o["open"] = s.Open;
  if (!s.Hidden.empty()) o["hidden"] = s.Hidden;
  return o;
}

bool fwDecodeSiteFile(std::string_view text, fwSiteFile& out, std::string* err) {
  std::string e;
  json j = parseJSON(text, &e);
  auto fail = [&](std::string m) {
    if (err) *err = std::move(m);
    return false;
  };
  if (j.is_discarded()) return fail(e);
  if (!j.is_object()) return fail("not an object");
  // Everything is decoded into f and moved to out only at the end, so a failure leaves the
  // caller's value as it was.
  fwSiteFile f;
  if (!intField(j, "version", f.Version)) return fail("bad version");
  if (auto it = j.find("folders"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return fail("bad folders");
    for (const auto& x : *it) {
      fwFolder fo;
      if (!folderFromJSON(x, fo)) return fail("bad folder");
      f.Folders.push_back(std::move(fo));
    }
  }
  if (auto it = j.find("sites"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return fail("bad sites");
    for (const auto& x : *it) {
      fwSite s;
      if (!fwSiteFromJSON(x, s)) return fail("bad site");
      f.Sites.push_back(std::move(s));
    }
  }
  out = std::move(f);
  return true;
}

std::string fwCheckSites(int64_t, const std::vector<fwFolder>& folders, const std::vector<fwSite>& sites) {
  if (folders.empty() || folders.size() > 20 || sites.empty() || sites.size() > 300) return "no sites";
  // Folders come first because each site must name a folder id collected here. A failed insert
  // means a duplicate id.
  std::set<std::string> folderIDs, siteIDs;
  for (const auto& f : folders) {
    if (!isListID(f.ID) || f.Name.empty() || f.Name.size() > 24 || !fwIsIcon(f.Icon) || !fwIsColor(f.Color) ||
        !folderIDs.insert(f.ID).second)
      return "bad folder " + f.ID;
  }
  for (const auto& s : sites) {
    if (!isListID(s.ID) || !siteIDs.insert(s.ID).second) return "bad site id " + s.ID;
    if (s.Name.empty() || s.Name.size() > 24 || !folderIDs.count(s.Folder) || !fwIsIcon(s.Icon) || !fwIsColor(s.Color) ||
        s.Note.size() > 240)
      return "bad site " + s.ID;
    if (s.NeedsDrm != "none" && s.NeedsDrm != "widevine" && s.NeedsDrm != "playready") return "bad needsDrm " + s.ID;
    if (!s.Kind.empty() && s.Kind != "browser") return "bad kind " + s.ID;
    // fwResolve joins the part after "hub:" directly to the hub's address. The slash keeps it a
    // path there: without one, the text could run on into the host name.
    if (s.URL.rfind("hub:", 0) == 0) {
      if (s.URL.rfind("hub:/", 0) != 0 || s.URL.find("..") != std::string::npos ||
          s.URL.find_first_of(" \\") != std::string::npos)
        return "bad hub address " + s.ID;
    } else if (!fwURLAllowed(s.URL) || s.URL == "about:blank") {
      return "bad address " + s.ID;
    }
  }
  return "";
}

fs::path fwSitesOverridePath() { return shell::configDir() / "fs25web_sites.json"; }

std::shared_ptr<const fwSiteFile> fwLoadSites() {
  const fs::path p = fwSitesOverridePath();
  int64_t key = 0;
  std::string text;
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) < kOverrideCap) {
    auto r = readRegularFile(p, kOverrideCap - 1);
    if (r.outcome == ReadOutcome::ok) {
      // Set only after a successful read. An override that cannot be read keeps key 0 and counts
      // as absent, while an empty one gets its own key and leads to the built-in list without a
      // log line.
      key = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      if (key == 0) key = 1;  // a file dated at the epoch still differs from no file
      text = std::move(r.data);
    }
  }
  Cache& c = cache();
  // Taken only now, so the file is not read under the lock.
  std::unique_lock l(c.mu);
  if (c.doc && c.key == key) return c.doc;
  auto doc = std::make_shared<fwSiteFile>();
  bool have = false;
  if (!text.empty()) {
    std::string err;
    if (fwDecodeSiteFile(text, *doc, &err) && fwCheckSites(doc->Version, doc->Folders, doc->Sites).empty()) {
      have = true;
    } else {
      // Logged once per change of the file: the cache keeps the fallback under this key.
      l.unlock();
      // Logging runs without the cache lock. That is possible because doc is still local and is
      // stored only at the end.
      shell::logf("browser: apps: {} is not valid - using the built-in list", p.string());
      l.lock();
    }
  }
  // doc may hold an override that decoded but failed the check, so it is emptied first. If the
  // built-in text does not decode, the throw leaves the cache unchanged.
  if (!have) {
    std::string err;
    *doc = fwSiteFile{};
    if (!fwDecodeSiteFile(fwBuiltinSites(), *doc, &err)) throw std::logic_error("fs25web_sites.json: " + err);
  }
  c.doc = doc;
  c.key = key;
  return doc;
}

std::string fwResolve(std::string_view url, const shell::Config& cfg) {
  std::string u(url);
  if (u.rfind("hub:", 0) == 0) {
    std::string hub = hub::hubURL(cfg);
    if (hub.empty()) return "";
    u = hub + u.substr(4);
  }
  return fwURLAllowed(u) ? u : "";
}

fwAppList fwApps(const fwDRM& drm, const std::vector<fwSite>& mine, const shell::Config& cfg) {
  auto doc = fwLoadSites();
  fwAppList out;
  out.Sites.reserve(doc->Sites.size() + mine.size());
  auto add = [&](const fwSite& src) {
    // Works on a copy, since the loaded document is shared with the cache.
    fwSite s = src;
    s.Open = fwResolve(s.URL, cfg);
    if (s.Open.empty()) {
      // A missing address outranks DRM: such a site is marked "hub" or "url" and its DRM need is
      // not looked at. Hidden sites stay in the list with their reason.
      s.Hidden = s.URL.rfind("hub:", 0) == 0 ? "hub" : "url";
    } else if (s.NeedsDrm == "widevine" || s.NeedsDrm == "playready") {
      bool has = s.NeedsDrm == "widevine" ? drm.Widevine : drm.PlayReady;
      if (!drm.Checked) s.Hidden = "drmUnknown";
      else if (!has) s.Hidden = "drm";
    }
    out.Sites.push_back(std::move(s));
  };
  for (const auto& s : doc->Sites) add(s);
  for (const auto& s : mine) add(s);
  out.Folders = doc->Folders;
  if (!mine.empty()) out.Folders.push_back({"mine", "My sites", "uiL_star", "#0091FF"});
  return out;
}

std::optional<fwSite> fwAppByID(const fwDRM& drm, const std::vector<fwSite>& mine, const shell::Config& cfg,
                                std::string_view id) {
  // These ids are tried before the list, so a listed site with the same id is not reached.
  if (auto s = fwLiveTVApp(id)) return s;
  if (id == "dchat") {
    fwSite s;
    s.ID = "dchat";
    s.Name = "Discord";
    s.Kind = "desktop";
    s.URL = s.Open = "https://discord.com/app";
    s.Icon = "uiL_chat";
    s.Color = "#3E63DD";
    s.NeedsDrm = "none";
    return s;
  }
  // The loop keeps the temporary list alive until it ends, and s is copied on return. Hidden sites
  // are found too, so the caller has to look at Hidden before opening one.
  for (auto& s : fwApps(drm, mine, cfg).Sites)
    if (s.ID == id) return s;
  return std::nullopt;
}
}  // namespace ov::browser
