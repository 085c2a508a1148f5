#include "shell/config.h"
#include "base/base64.h"
#include <openssl/evp.h>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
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
// (older files stored secrets in the clear; the next save seals them).
void openSecret(std::string& v, std::string_view what) {
  if (v.rfind(kSealPrefix, 0) != 0) return;
  std::string raw;
  try {
    if (!base64Decode(std::string_view(v).substr(kSealPrefix.size()), raw)) throw Error("bad encoding");
    v = platform::unprotect(raw);
  } catch (const std::exception& e) {
    v.clear();
    logf("settings: the saved {} could not be unsealed and was dropped ({})", what, e.what());
  }
}

ojson identJSON(const Ident& id, bool sealSecrets) {
  ojson o = ojson::object();
  o["token"] = sealSecrets ? seal(id.Token) : id.Token;
  o["id"] = id.ID;
  o["code"] = id.Code;
  o["name"] = id.Name;
  o["farm"] = id.Farm;
  o["for"] = id.For;
  if (!id.Discord.empty()) o["discord"] = id.Discord;
  return o;
}

ojson identsJSON(const std::map<std::string, Ident>& m, bool sealSecrets) {
  ojson o = ojson::object();
  for (const auto& [k, v] : m) o[k] = identJSON(v, sealSecrets);  // std::map: sorted keys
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

void clampConfig(Config& c) {
  if (c.Minutes < 5) c.Minutes = 5;
  if (c.VideoMaxMB < 1) c.VideoMaxMB = 300;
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
  if (ec) throw Error("save settings: " + ec.message());
  // The folder holds the key file of the sealed secrets too: owner only.
  fs::permissions(dir, fs::perms::owner_all, ec);
  writeFileAtomic(dir / "config.json", text, fs::perms::owner_read | fs::perms::owner_write);
}
}  // namespace

Config defaultConfig() {
  Config c;
  c.Feeds = {std::string(kDefaultFeed)};
  c.HubURL = std::string(kDefaultHubURL);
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

std::string configJSON(const Config& c, bool sealSecrets) {
  auto secret = [&](const std::string& v) { return sealSecrets ? seal(v) : v; };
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
  o["aiKey"] = secret(c.AIKey);
  o["aiModel"] = c.AIModel;
  o["videoOn"] = c.VideoOn;
  o["videoMaxMB"] = c.VideoMaxMB;
  o["hubURL"] = c.HubURL;
  o["hubToken"] = secret(c.HubToken);
  o["hubID"] = c.HubID;
  o["hubCode"] = c.HubCode;
  o["hubFor"] = c.HubFor;
  o["hubName"] = c.HubName;
  if (!c.HubDiscord.empty()) o["hubDiscord"] = c.HubDiscord;
  if (!c.HubAccounts.empty()) o["hubAccounts"] = identsJSON(c.HubAccounts, sealSecrets);
  if (c.AllowServerSigned) o["allowServerSigned"] = true;
  if (c.NoSelfUpdate) o["noSelfUpdate"] = true;
  o["voiceCalls"] = c.VoiceCalls;
  o["noImportPictures"] = c.NoImport;
  o["playerName"] = c.PlayerName;
  o["farmName"] = c.FarmName;
  o["shareStats"] = c.ShareStats;
  if (!c.ServerKey.empty()) o["serverKey"] = secret(c.ServerKey);
  if (!c.ServerStatsCode.empty()) o["serverStatsCode"] = c.ServerStatsCode;
  if (!c.ServerExe.empty()) o["serverExe"] = c.ServerExe;
  if (!c.Ids.empty()) o["ids"] = identsJSON(c.Ids, sealSecrets);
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

bool decodeConfigJSON(std::string_view text, Config& c, std::string* err) {
  std::string perr;
  json o = parseJSONPrefix(text, &perr);
  if (err) *err = perr;
  if (!o.is_object()) {
    if (err && perr.empty()) *err = "settings file is not a JSON object";
    return false;
  }
  readJSON(o, "place", c.Place);
  readJSON(o, "worldShortcut", c.WorldShortcut);
  readJSON(o, "lat", c.Lat);
  readJSON(o, "lon", c.Lon);
  readJSON(o, "minutes", c.Minutes);
  readJSON(o, "weather", c.Weather);
  readJSON(o, "alerts", c.Alerts);
  readJSON(o, "radar", c.Radar);
  readJSON(o, "radarLoop", c.RadarLoop);
  readJSON(o, "radarSite", c.RadarSite);
  readJSON(o, "news", c.News);
  readJSON(o, "feeds", c.Feeds);
  readJSON(o, "gameFolder", c.GameFolder);
  readJSON(o, "modsFolder", c.ModsFolder);
  readJSON(o, "autoStart", c.AutoStart);
  readJSON(o, "openWithGame", c.OpenWithGame);
  readJSON(o, "closeWithGame", c.CloseWithGame);
  readJSON(o, "noIdleClose", c.NoIdleClose);
  readJSON(o, "noCrashOffer", c.NoCrashOffer);
  readJSON(o, "gameExe", c.GameExe);
  readJSON(o, "aiOn", c.AIOn);
  readJSON(o, "aiProvider", c.AIProvider);
  readJSON(o, "aiKey", c.AIKey);
  readJSON(o, "aiModel", c.AIModel);
  readJSON(o, "videoOn", c.VideoOn);
  readJSON(o, "videoMaxMB", c.VideoMaxMB);
  readJSON(o, "hubURL", c.HubURL);
  readJSON(o, "hubToken", c.HubToken);
  readJSON(o, "hubID", c.HubID);
  readJSON(o, "hubCode", c.HubCode);
  readJSON(o, "hubFor", c.HubFor);
  readJSON(o, "hubName", c.HubName);
  readJSON(o, "hubDiscord", c.HubDiscord);
  readIdents(o, "hubAccounts", c.HubAccounts);
  readJSON(o, "allowServerSigned", c.AllowServerSigned);
  readJSON(o, "noSelfUpdate", c.NoSelfUpdate);
  readJSON(o, "voiceCalls", c.VoiceCalls);
  readJSON(o, "noImportPictures", c.NoImport);
  readJSON(o, "playerName", c.PlayerName);
  readJSON(o, "farmName", c.FarmName);
  readJSON(o, "shareStats", c.ShareStats);
  readJSON(o, "serverKey", c.ServerKey);
  readJSON(o, "serverStatsCode", c.ServerStatsCode);
  readJSON(o, "serverExe", c.ServerExe);
  readIdents(o, "ids", c.Ids);
  readJSON(o, "beamOff", c.BeamOff);
  readJSON(o, "beamPort", c.BeamPort);
  readJSON(o, "beamFolder", c.BeamFolder);
  readJSON(o, "webOff", c.WebOff);
  readJSON(o, "look", c.Look);
  return perr.empty();
}

void openSecrets(Config& c) {
  openSecret(c.AIKey, "aiKey");
  openSecret(c.HubToken, "hubToken");
  openSecret(c.ServerKey, "serverKey");
  for (auto& [k, id] : c.HubAccounts) openSecret(id.Token, "token of hubAccounts " + goQuote(k));
  for (auto& [k, id] : c.Ids) openSecret(id.Token, "token of ids " + goQuote(k));
}

Config loadConfig() {
  Config c = defaultConfig();
  fs::path dir = configDir();
  auto text = readFile(dir / "config.json");
  if (!text) text = readFile(dir.parent_path() / "QuorlVorn" / "config.json");
  if (text) {
    // A broken file is no reason to stop: whatever was readable is used.
    decodeConfigJSON(*text, c);
    openSecrets(c);
  }
  clampConfig(c);
  return c;
}

void saveConfig(const Config& c) {
  std::scoped_lock l(saveMu());
  writeConfigFile(c);
}

void saveCurrentConfig() {
  std::scoped_lock l(saveMu());
  writeConfigFile(c0());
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
}  // namespace ov::shell
