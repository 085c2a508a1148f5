// The settings record, its file config.json, and the folder helpers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
namespace ov::shell {
namespace fs = std::filesystem;

// The family's Hub server, the settings' default Hub address.
inline constexpr std::string_view kDefaultHubURL = "https://hub.ostrevane.net";
// What every server key of the family's Hub begins with, the settings' default prefix.
inline constexpr std::string_view kDefaultServerKeyPrefix = "ovsk";
// The one news feed of a fresh install.
inline constexpr std::string_view kDefaultFeed = "https://www.usda.gov/rss/latest-releases.xml";
// Marks a secret in config.json that is sealed for the current user (platform::protect).
inline constexpr std::string_view kSealPrefix = "ovs1:";

// A Hub identity (token, id, code, name, farm, the Hub that issued it, Discord name).
struct Ident {
  std::string Token, ID, Code, Name, Farm, For, Discord;
  bool operator==(const Ident&) const = default;
};

struct Config {
  bool comparePosts = false;  // never saved
  std::string Place = "Erick, OK";
  bool WorldShortcut = false;
  double Lat = 35.2148;
  double Lon = -99.8665;
  int64_t Minutes = 10;
  bool Weather = true;
  bool Alerts = true;
  bool Radar = true;
  bool RadarLoop = true;
  std::string RadarSite;
  bool News = true;
  std::vector<std::string> Feeds;  // default set in defaultConfig()
  std::string GameFolder;
  std::string ModsFolder;
  bool AutoStart = false;
  bool OpenWithGame = false;
  bool CloseWithGame = false;
  bool NoIdleClose = false;
  bool NoCrashOffer = false;
  std::string GameExe;
  bool AIOn = false;
  std::string AIProvider = "anthropic";
  std::string AIKey;
  std::string AIModel;
  bool VideoOn = true;
  int64_t VideoMaxMB = 300;
  std::string HubURL;  // default set in defaultConfig()
  std::string HubToken;
  std::string HubID;
  std::string HubCode;
  std::string HubFor;
  std::string HubName;
  std::string HubDiscord;
  std::map<std::string, Ident> HubAccounts;
  bool AllowServerSigned = false;
  bool NoSelfUpdate = false;
  bool VoiceCalls = true;
  bool NoImport = false;
  std::string PlayerName;
  std::string FarmName;
  bool ShareStats = true;
  std::string ServerKey;
  std::string ServerStatsCode;
  std::string ServerExe;
  std::string ServerKeyPrefix;  // default set in defaultConfig(); 1-16 letters, digits or '-'
  std::map<std::string, Ident> Ids;
  bool BeamOff = false;
  int64_t BeamPort = 0;
  std::string BeamFolder;
  bool WebOff = false;
  std::string Look;
  std::string ClientGame;   // never saved
  std::string ClientLevel;  // never saved
  // Sealed secrets of the file that did not open here (the key file briefly unreadable):
  // by key ("aiKey", "hubToken", "serverKey", "hubAccounts/<hub>", "ids/<player>"). While
  // the field stays empty (and its identity keeps the Hub it was issued for), saves write
  // the sealed text back as it was, so the next start can still open it.
  struct UnopenedSecret {
    std::string sealed;  // the value as it stands in the file
    std::string forHub;  // the identity's issuing Hub at load time ("" for keys)
  };
  std::map<std::string, UnopenedSecret> Unopened;
};

// The record with every default of the settings table.
Config defaultConfig();
// Every field false, zero or empty (what the settings route decodes into).
Config emptyConfig();

fs::path configDir();
// Defaults, then config.json (or the predecessor's), tolerant of damage. A sealed
// secret that cannot be opened gives a warning line: into *warnings when given (start-up
// logs them after its first line), else logged at once — then never call it with the
// state lock held.
Config loadConfig(std::vector<std::string>* warnings = nullptr);
// The one writer of config.json: saves the shared settings as they are when the save
// lock is held, so a change stored in state().cfg before the call is always in the file
// afterwards, whatever order racing saves run in (0600 in a 0700 folder, replaced
// whole). Throws ov::Error on failure. Lock order: save lock, then the state lock;
// never call with the state lock held.
void saveCurrentConfig();
// A change of the settings that is in force only once config.json holds it. With the
// save lock held throughout, make(cur) makes the new record from the settings in force
// (the state lock held); that record is written, then made again from the settings in
// force by then, and put in force (what others changed meanwhile stays: they save after
// this). Returns the record put in force, with the one it replaced in *was; nullopt when
// make gave none either time (nothing in force changed by this call; when the second
// refused, the record in force is written back first, so the file never holds what is
// not in force). Throws ov::Error when the file cannot be written: the settings in force
// stay as they were. Never call with the state lock held.
std::optional<Config> saveConfigChange(const std::function<std::optional<Config>(const Config& cur)>& make,
                                       Config* was = nullptr);
// The JSON text of config.json (key order and omissions of the file; secrets as given).
std::string configJSON(const Config& c, bool sealSecrets);
// Decodes a config.json text over `into`; false when not JSON. Tolerant (the file): a
// field of the wrong type keeps its value and a text cut short still gives every value
// that was complete before the cut. Strict (a settings body): a known field of the wrong
// type fails the decode with a text naming the field. Secrets are taken as written.
enum class Decode { Tolerant, Strict };
bool decodeConfigJSON(std::string_view text, Config& into, std::string* err = nullptr,
                      Decode mode = Decode::Tolerant);
// Unseals the secrets of a decoded file in place: a sealed value that opens is used,
// a plain value (older files) is kept as is, a sealed value that fails is emptied and
// kept in c.Unopened. Returns one warning per failed value (by key name, never value).
std::vector<std::string> openSecrets(Config& c);

Config publicCfg(const Config& c);
std::string maskKey(std::string_view key);

// The main mod's settings folder of a game folder; the first call for a folder that
// is not the BeamNG fallback ("beamng-data" in configDir) migrates the old name once.
fs::path modDataFolder(const fs::path& gameFolder);
fs::path vornFolder(const fs::path& gameFolder);
// Keeps dir, a folder of this program inside a folder others write (the exchange folder's
// inbox and outbox, the thumbs, the picture caches), a real folder: a link or file at
// its name is removed (never what it points to), a folder made and a line logged. With
// make false a missing folder stays missing. True when a real folder is there now.
bool keepRealFolder(const fs::path& dir, bool make = true);
void migrateModFolder(const fs::path& gameFolder);

std::string envOr(const char* name, std::string_view def);
}  // namespace ov::shell
