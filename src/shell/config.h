// The settings record, its file config.json, and the folder helpers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>
namespace ov::shell {
namespace fs = std::filesystem;

// The family's Hub server, the settings' default Hub address.
inline constexpr std::string_view kDefaultHubURL = "https://hub.ostrevane.net";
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
  std::map<std::string, Ident> Ids;
  bool BeamOff = false;
  int64_t BeamPort = 0;
  std::string BeamFolder;
  bool WebOff = false;
  std::string Look;
  std::string ClientGame;   // never saved
  std::string ClientLevel;  // never saved
};

// The record with every default of the settings table.
Config defaultConfig();
// Every field false, zero or empty (what the settings route decodes into).
Config emptyConfig();

fs::path configDir();
// Defaults, then config.json (or the predecessor's), tolerant of damage. Logs a
// sealed secret that cannot be opened, so never call it with the state lock held.
Config loadConfig();
// Writes exactly c to config.json (0600 in a 0700 folder, replaced whole). Throws
// ov::Error on failure. Saves are serialised by a lock of their own, so two saves
// never mix; of two racing saves of older copies, the one that runs last wins.
void saveConfig(const Config& c);
// Saves the shared settings as they are when the save lock is held, so a change
// stored in state().cfg before the call is always in the file afterwards, whatever
// order racing saves run in. The call to use after changing state().cfg.
// Lock order: save lock, then the state lock; never call with the state lock held.
void saveCurrentConfig();
// The JSON text of config.json (key order and omissions of the file; secrets as given).
std::string configJSON(const Config& c, bool sealSecrets);
// Decodes a config.json text over `into` (tolerant per field); false when not JSON.
// A text cut short still gives every value that was complete before the cut.
// Secrets are taken as written (see openSecrets).
bool decodeConfigJSON(std::string_view text, Config& into, std::string* err = nullptr);
// Unseals the secrets of a decoded file in place: a sealed value that opens is used,
// a plain value (older files) is kept as is, a sealed value that fails is dropped
// (logged by key name, never by value).
void openSecrets(Config& c);

Config publicCfg(const Config& c);
std::string maskKey(std::string_view key);

// The main mod's settings folder of a game folder; the first call for a folder that
// is not the BeamNG fallback ("beamng-data" in configDir) migrates the old name once.
fs::path modDataFolder(const fs::path& gameFolder);
fs::path vornFolder(const fs::path& gameFolder);
void migrateModFolder(const fs::path& gameFolder);

std::string envOr(const char* name, std::string_view def);
}  // namespace ov::shell
