// The settings record, its file config.json, and the folder helpers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
namespace ov::shell {
namespace fs = std::filesystem;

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
Config loadConfig();
// Throws ov::Error on failure. Saves are serialised; the newest call wins.
void saveConfig(const Config& c);
// The JSON text of config.json (key order and omissions of the file; secrets as given).
std::string configJSON(const Config& c, bool sealSecrets);
// Decodes a config.json text over `into` (tolerant per field); false when not JSON.
bool decodeConfigJSON(std::string_view text, Config& into, std::string* err = nullptr);

Config publicCfg(const Config& c);
std::string maskKey(std::string_view key);

fs::path modDataFolder(const fs::path& gameFolder);
fs::path vornFolder(const fs::path& gameFolder);
void migrateModFolder(const fs::path& gameFolder);

std::string envOr(const char* name, std::string_view def);
}  // namespace ov::shell
