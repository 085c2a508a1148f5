#include "shell/config.h"
#include "base/base64.h"
#include <openssl/evp.h>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <fmt/format.h>
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "platform/cache_folder.h"
#include "shell/cache_dir.h"
#include "platform/platform.h"
#include "shell/partial_json.h"
#include "shell/state.h"
namespace ov::shell {
namespace {

constexpr std::string_view kAppFolder = "DaderururAriz";
constexpr std::string_view kModFolder = "QM25_Ostrevane_Mod";
constexpr std::string_view kOldModFolder = "FS25_Wendlefold";

std::string seal(const std::string& plain) {
  if (plain.empty()) return plain;
  try {
    return std::string(kSealPrefix) + base64Encode(platform::protect(plain));
  } catch (const std::exception& e) {
    // Never fall back to the clear text: the save fails instead.
    throw Error(std::string("save settings: can't seal a secret: ") + e.what());
  }
}

// A sealed value that opens gives its plain text; a plain value is kept as it was
// (older files stored secrets in the clear; the next save seals them). One that does
// not open is emptied and remembered as it stands, for the saves to write back.
void openSecret(Config& c, std::string& v, const std::string& key, const std::string& forHub,
                std::string_view what, std::vector<std::string>& warnings) {
  if (v.rfind(kSealPrefix, 0) != 0) return;
  std::string raw;
  try {
    if (!base64Decode(std::string_view(v).substr(kSealPrefix.size()), raw)) throw Error("bad encoding");
    v = platform::unprotect(raw);
  } catch (const std::exception& e) {
    c.Unopened[key] = {v, forHub};
    v.clear();
    warnings.push_back(fmt::format("settings: the saved {} could not be unsealed and is kept as it was ({})", what,
                                   e.what()));
  }
}

// The text a save writes for a secret: its sealed form, or while it is still empty, the
// sealed text of the file that did not open (as long as it is for the same Hub).
std::string secretOut(const Config& c, const std::string& v, const std::string& key, const std::string& forHub) {
  if (v.empty()) {
    auto it = c.Unopened.find(key);
    if (it != c.Unopened.end() && it->second.forHub == forHub) return it->second.sealed;
  }
  return seal(v);
}

ojson identJSON(const Config& c, const std::string& key, const Ident& id, bool sealSecrets) {
  ojson o = ojson::object();
  o["token"] = sealSecrets ? secretOut(c, id.Token, key, id.For) : id.Token;
  o["id"] = id.ID;
  o["code"] = id.Code;
  o["name"] = id.Name;
  o["farm"] = id.Farm;
  o["for"] = id.For;
  if (!id.Discord.empty()) o["discord"] = id.Discord;
  return o;
}

ojson identsJSON(const Config& c, std::string_view mapKey, const std::map<std::string, Ident>& m,
                 bool sealSecrets) {
  ojson o = ojson::object();
  for (const auto& [k, v] : m)  // std::map: sorted keys
    o[k] = identJSON(c, std::string(mapKey) + "/" + k, v, sealSecrets);
  return o;
}

// Wrong-typed maps or entries keep what they replace.
void readIdents(const json& obj, std::string_view key, std::map<std::string, Ident>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_object()) return;
  std::map<std::string, Ident> m;
  for (const auto& [k, v] : it->items()) {
    if (!v.is_object()) continue;
    Ident id;
    readJSON(v, "token", id.Token);
    readJSON(v, "id", id.ID);
    readJSON(v, "code", id.Code);
    readJSON(v, "name", id.Name);
    readJSON(v, "farm", id.Farm);
    readJSON(v, "for", id.For);
    readJSON(v, "discord", id.Discord);
    m[k] = std::move(id);
  }
  out = std::move(m);
}

std::string_view want(const std::string&) { return "a text"; }
std::string_view want(bool) { return "true or false"; }
std::string_view want(int64_t) { return "a whole number"; }
std::string_view want(double) { return "a number"; }
std::string_view want(const std::vector<std::string>&) { return "a list of texts"; }
std::string_view want(const std::map<std::string, Ident>&) { return "an object"; }

template <class T>
std::string wrongType(std::string_view key, const T& field, const json& v) {
  std::string got = v.is_number() ? v.dump() : std::string(v.type_name());
  if (got.size() > 40) got = got.substr(0, 40) + "...";
  return fmt::format("settings field \"{}\" must be {}, not {}", key, want(field), got);
}

// 1 to 16 ASCII letters, digits or '-'.
bool validKeyPrefix(std::string_view p) {
  if (p.empty() || p.size() > 16) return false;
  for (char ch : p) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-';
    if (!ok) return false;
  }
  return true;
}

void clampConfig(Config& c) {
  if (c.Minutes < 5) c.Minutes = 5;
  if (c.VideoMaxMB < 1) c.VideoMaxMB = 300;
  if (!validKeyPrefix(c.ServerKeyPrefix)) c.ServerKeyPrefix = std::string(kDefaultServerKeyPrefix);
}

fs::path absNormal(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return (ec ? p : a).lexically_normal();
}

// The folder the BeamNG bridge uses when no farm-game folder is known.
bool isBeamFallbackFolder(const fs::path& gameFolder) {
  if (gameFolder.empty()) return false;
  fs::path fb = configDir() / "beamng-data";
  std::error_code ec;
  if (fs::equivalent(gameFolder, fb, ec) && !ec) return true;
  return absNormal(gameFolder) == absNormal(fb);
}

std::mutex& saveMu() {
  static std::mutex mu;
  return mu;
}

void writeConfigFile(const Config& c) {
  std::string text = configJSON(c, true);
  fs::path dir = configDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw WriteFailed(dir, ec.value());
  // The folder holds the key file of the sealed secrets too: owner only.
  fs::permissions(dir, fs::perms::owner_all, ec);
  writeFileAtomic(dir / "config.json", text, fs::perms::owner_read | fs::perms::owner_write);
}
}  // namespace

Config defaultConfig() {
  Config c;
  c.Feeds = {std::string(kDefaultFeed)};
  c.HubURL = std::string(kDefaultHubURL);
  c.ServerKeyPrefix = std::string(kDefaultServerKeyPrefix);
  return c;
}

Config emptyConfig() {
  Config c;
  c.Place.clear();
  c.Lat = 0;
  c.Lon = 0;
  c.Minutes = 0;
  c.Weather = c.Alerts = c.Radar = c.RadarLoop = c.News = false;
  c.AIProvider.clear();
  c.VideoOn = false;
  c.VideoMaxMB = 0;
  c.VoiceCalls = false;
  c.ShareStats = false;
  return c;
}

std::string envOr(const char* name, std::string_view def) {
  const char* v = std::getenv(name);
  if (v && *v) return v;
  return std::string(def);
}

fs::path configDir() {
  if (const char* a = std::getenv("APPDATA"); a && *a) return fs::path(a) / kAppFolder;
  fs::path base = platform::knownFolder(platform::Folder::Config);
  if (base.empty()) {
    // No settings root known: fall back to the usual place under the home folder.
    fs::path home = platform::knownFolder(platform::Folder::Home);
    if (!home.empty()) base = home / ".config";
  }
  return base / kAppFolder;
}

fs::path cacheDir() {
  const fs::path base = platform::cacheFolder();
  return base.empty() ? base : base / kAppFolder;
}

std::string configJSON(const Config& c, bool sealSecrets) {
  auto secret = [&](const std::string& v, const char* key) { return sealSecrets ? secretOut(c, v, key, "") : v; };
  auto kept = [&](const char* key) { return sealSecrets && c.Unopened.count(key); };
  ojson o = ojson::object();
  o["place"] = c.Place;
  if (c.WorldShortcut) o["worldShortcut"] = true;
  o["lat"] = c.Lat;
  o["lon"] = c.Lon;
  o["minutes"] = c.Minutes;
  o["weather"] = c.Weather;
  o["alerts"] = c.Alerts;
  o["radar"] = c.Radar;
  o["radarLoop"] = c.RadarLoop;
  o["radarSite"] = c.RadarSite;
  o["news"] = c.News;
  o["feeds"] = c.Feeds;
  o["gameFolder"] = c.GameFolder;
  if (!c.ModsFolder.empty()) o["modsFolder"] = c.ModsFolder;
  o["autoStart"] = c.AutoStart;
  o["openWithGame"] = c.OpenWithGame;
  o["closeWithGame"] = c.CloseWithGame;
  if (c.NoIdleClose) o["noIdleClose"] = true;
  if (c.NoCrashOffer) o["noCrashOffer"] = true;
  o["gameExe"] = c.GameExe;
  o["aiOn"] = c.AIOn;
  o["aiProvider"] = c.AIProvider;
  o["aiKey"] = secret(c.AIKey, "aiKey");
  o["aiModel"] = c.AIModel;
  o["videoOn"] = c.VideoOn;
  o["videoMaxMB"] = c.VideoMaxMB;
  o["hubURL"] = c.HubURL;
  o["hubToken"] = sealSecrets ? secretOut(c, c.HubToken, "hubToken", c.HubFor) : c.HubToken;
  o["hubID"] = c.HubID;
  o["hubCode"] = c.HubCode;
  o["hubFor"] = c.HubFor;
  o["hubName"] = c.HubName;
  if (!c.HubDiscord.empty()) o["hubDiscord"] = c.HubDiscord;
  if (!c.HubAccounts.empty()) o["hubAccounts"] = identsJSON(c, "hubAccounts", c.HubAccounts, sealSecrets);
  if (c.AllowServerSigned) o["allowServerSigned"] = true;
  if (c.NoSelfUpdate) o["noSelfUpdate"] = true;
  o["voiceCalls"] = c.VoiceCalls;
  o["noImportPictures"] = c.NoImport;
  o["playerName"] = c.PlayerName;
  o["farmName"] = c.FarmName;
  o["shareStats"] = c.ShareStats;
  if (!c.ServerKey.empty() || kept("serverKey")) o["serverKey"] = secret(c.ServerKey, "serverKey");
  if (!c.ServerStatsCode.empty()) o["serverStatsCode"] = c.ServerStatsCode;
  if (!c.ServerExe.empty()) o["serverExe"] = c.ServerExe;
  if (!c.ServerKeyPrefix.empty() && c.ServerKeyPrefix != kDefaultServerKeyPrefix)
    o["serverKeyPrefix"] = c.ServerKeyPrefix;
  if (!c.Ids.empty()) o["ids"] = identsJSON(c, "ids", c.Ids, sealSecrets);
  if (c.BeamOff) o["beamOff"] = true;
  if (c.BeamPort != 0) o["beamPort"] = c.BeamPort;
  if (!c.BeamFolder.empty()) o["beamFolder"] = c.BeamFolder;
  if (c.WebOff) o["webOff"] = true;
  if (!c.Look.empty()) o["look"] = c.Look;
  try {
    return o.dump(2);
  } catch (const nlohmann::json::exception&) {
    throw Error("save settings: a setting holds text that is not valid UTF-8");
  }
}

bool decodeConfigJSON(std::string_view text, Config& c, std::string* err, Decode mode) {
  std::string perr;
  json o = parseJSONPrefix(text, &perr);
  if (err) *err = perr;
  if (!o.is_object()) {
    if (err && perr.empty()) *err = "settings file is not a JSON object";
    return false;
  }
  std::string typeErr;
  // A field present with a type that does not fit: kept as it was (tolerant) or the
  // first such field fails the decode (strict). null counts as absent.
  auto rd = [&](std::string_view key, auto& field) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return;
    if (!readJSON(o, key, field) && typeErr.empty()) typeErr = wrongType(key, field, *it);
  };
  auto rdIdents = [&](std::string_view key, std::map<std::string, Ident>& field) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return;
    if (!it->is_object() && typeErr.empty()) typeErr = wrongType(key, field, *it);
    readIdents(o, key, field);
  };
  rd("place", c.Place);
  rd("worldShortcut", c.WorldShortcut);
  rd("lat", c.Lat);
  rd("lon", c.Lon);
  rd("minutes", c.Minutes);
  rd("weather", c.Weather);
  rd("alerts", c.Alerts);
  rd("radar", c.Radar);
  rd("radarLoop", c.RadarLoop);
  rd("radarSite", c.RadarSite);
  rd("news", c.News);
  rd("feeds", c.Feeds);
  rd("gameFolder", c.GameFolder);
  rd("modsFolder", c.ModsFolder);
  rd("autoStart", c.AutoStart);
  rd("openWithGame", c.OpenWithGame);
  rd("closeWithGame", c.CloseWithGame);
  rd("noIdleClose", c.NoIdleClose);
  rd("noCrashOffer", c.NoCrashOffer);
  rd("gameExe", c.GameExe);
  rd("aiOn", c.AIOn);
  rd("aiProvider", c.AIProvider);
  rd("aiKey", c.AIKey);
  rd("aiModel", c.AIModel);
  rd("videoOn", c.VideoOn);
  rd("videoMaxMB", c.VideoMaxMB);
  rd("hubURL", c.HubURL);
  rd("hubToken", c.HubToken);
  rd("hubID", c.HubID);
  rd("hubCode", c.HubCode);
  rd("hubFor", c.HubFor);
  rd("hubName", c.HubName);
  rd("hubDiscord", c.HubDiscord);
  rdIdents("hubAccounts", c.HubAccounts);
  rd("allowServerSigned", c.AllowServerSigned);
  rd("noSelfUpdate", c.NoSelfUpdate);
  rd("voiceCalls", c.VoiceCalls);
  rd("noImportPictures", c.NoImport);
  rd("playerName", c.PlayerName);
  rd("farmName", c.FarmName);
  rd("shareStats", c.ShareStats);
  rd("serverKey", c.ServerKey);
  rd("serverStatsCode", c.ServerStatsCode);
  rd("serverExe", c.ServerExe);
  rd("serverKeyPrefix", c.ServerKeyPrefix);
  rdIdents("ids", c.Ids);
  rd("beamOff", c.BeamOff);
  rd("beamPort", c.BeamPort);
  rd("beamFolder", c.BeamFolder);
  rd("webOff", c.WebOff);
  rd("look", c.Look);
  if (mode == Decode::Strict && !typeErr.empty()) {
    if (err) *err = typeErr;
    return false;
  }
  return perr.empty();
}

std::vector<std::string> openSecrets(Config& c) {
  std::vector<std::string> w;
  openSecret(c, c.AIKey, "aiKey", "", "aiKey", w);
  openSecret(c, c.HubToken, "hubToken", c.HubFor, "hubToken", w);
  openSecret(c, c.ServerKey, "serverKey", "", "serverKey", w);
  for (auto& [k, id] : c.HubAccounts)
    openSecret(c, id.Token, "hubAccounts/" + k, id.For, "token of hubAccounts " + goQuote(k), w);
  for (auto& [k, id] : c.Ids) openSecret(c, id.Token, "ids/" + k, id.For, "token of ids " + goQuote(k), w);
  return w;
}

Config loadConfig(std::vector<std::string>* warnings) {
  Config c = defaultConfig();
  fs::path dir = configDir();
  auto text = readFile(dir / "config.json");
  if (!text) text = readFile(dir.parent_path() / "QuorlVorn" / "config.json");
  std::vector<std::string> w;
  if (text) {
    // A broken file is no reason to stop: whatever was readable is used.
    decodeConfigJSON(*text, c);
    w = openSecrets(c);
  }
  clampConfig(c);
  if (warnings)
    warnings->insert(warnings->end(), w.begin(), w.end());
  else
    for (auto& line : w) logLine(line);
  return c;
}

namespace {
// A kept sealed value whose field has been given a value since is history now: a later
// clearing of the field (a sign-out) must not bring it back.
void dropFilledKept(Config& c) {
  auto filled = [&](const std::string& key) {
    if (key == "aiKey") return !c.AIKey.empty();
    if (key == "hubToken") return !c.HubToken.empty();
    if (key == "serverKey") return !c.ServerKey.empty();
    auto slash = key.find('/');
    const auto& m = key.starts_with("hubAccounts/") ? c.HubAccounts : c.Ids;
    auto it = m.find(key.substr(slash + 1));
    return it == m.end() || !it->second.Token.empty();
  };
  std::erase_if(c.Unopened, [&](const auto& e) { return filled(e.first); });
}
}  // namespace

void saveCurrentConfig() {
  std::scoped_lock l(saveMu());
  Config c;
  {
    std::scoped_lock sl(state().mu);
    dropFilledKept(state().cfg);
    c = state().cfg;
  }
  writeConfigFile(c);
}

std::optional<Config> saveConfigChange(const std::function<std::optional<Config>(const Config& cur)>& make, Config* was) {
  std::scoped_lock l(saveMu());
  std::optional<Config> next;
  {
    std::scoped_lock sl(state().mu);
    next = make(state().cfg);
  }
  if (!next) return std::nullopt;
  dropFilledKept(*next);
  writeConfigFile(*next);
  // Made again from the settings in force now: what others changed while it was written
  // stays, and is in the file once they save (after this, under the save lock).
  Config inForce;
  {
    std::scoped_lock sl(state().mu);
    Config& cur = state().cfg;
    next = make(cur);
    if (next) {
      dropFilledKept(*next);
      if (was) *was = cur;
      cur = *next;
      return next;
    }
    dropFilledKept(cur);
    inForce = cur;
  }
  // Refused this time (what changed meanwhile conflicts): the file holds a change that is
  // not in force, so the record in force goes back into it before anyone is told.
  writeConfigFile(inForce);
  return std::nullopt;
}

std::string maskKey(std::string_view key) {
  std::string k = trimSpace(key);
  static constexpr std::string_view kBullets = "\u2022\u2022\u2022\u2022";
  if (k.empty()) return "";
  if (k.size() <= 4) return std::string(kBullets);
  // The last 4 bytes, moved forward to a character start so the text stays UTF-8.
  size_t from = k.size() - 4;
  while (from < k.size() && (static_cast<unsigned char>(k[from]) & 0xC0) == 0x80) ++from;
  return std::string(kBullets) + k.substr(from);
}

Config publicCfg(const Config& c) {
  Config p = c;
  p.AIKey = maskKey(c.AIKey);
  p.HubToken = maskKey(c.HubToken);
  p.ServerKey = maskKey(c.ServerKey);
  p.HubAccounts.clear();
  p.Ids.clear();
  return p;
}

void migrateModFolder(const fs::path& gameFolder) {
  fs::path oldDir = gameFolder / "modSettings" / kOldModFolder;
  fs::path newDir = gameFolder / "modSettings" / kModFolder;
  std::error_code ec;
  if (!fs::is_directory(oldDir, ec)) return;
  if (!fs::exists(fs::symlink_status(newDir, ec))) {
    fs::rename(oldDir, newDir, ec);
    if (!ec) {
      logRaw("moved " + oldDir.string() + " -> " + newDir.string());
      return;
    }
  }
  // Both exist (or the rename failed): move over what the new folder lacks; errors
  // are ignored, the old folder keeps whatever could not move.
  fs::create_directories(newDir, ec);
  std::vector<fs::path> names;
  for (fs::directory_iterator it(oldDir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename());
  for (const auto& n : names) {
    std::error_code e2;
    if (fs::exists(fs::symlink_status(newDir / n, e2))) continue;
    fs::rename(oldDir / n, newDir / n, e2);
  }
}

fs::path modDataFolder(const fs::path& gameFolder) {
  static std::atomic<bool> migrated{false};
  // An empty folder names no game; it would point the move at the working folder.
  if (!gameFolder.empty() && !migrated.load() && !isBeamFallbackFolder(gameFolder) && !migrated.exchange(true))
    migrateModFolder(gameFolder);
  return gameFolder / "modSettings" / kModFolder;
}

fs::path vornFolder(const fs::path& gameFolder) { return modDataFolder(gameFolder) / "vorn"; }

bool keepRealFolder(const fs::path& dir, bool make) {
  std::error_code ec;
  if (!make && !fs::exists(fs::symlink_status(dir, ec))) return false;  // missing, and not wanted
  const FolderCheck got = ensureRealFolder(dir);
  if (got == FolderCheck::replaced)
    logf("{} was not a folder (a link or a file): put a folder in its place", oneLine(dir.string()));
  return got != FolderCheck::failed;
}
}  // namespace ov::shell
