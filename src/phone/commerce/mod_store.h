// The signed mod store: the Hub's catalog with its pictures, and the install of a mod
// zip into the mods folder only after its signature, size, SHA-256 and zip checks,
// remembered in a manifest so the store never replaces a copy the user put there.
// The phone-skin add-on installer uses the same checks and manifest.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include "base/json.h"
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::phone::commerce {
namespace fs = std::filesystem;

// ^[a-z0-9]{10}$
bool isModStoreID(std::string_view s);

// A download record of the Hub: a zip with its version, size, SHA-256, address and signature.
struct MsRecord {
  std::string name, version, sha256, url, sig;
  int64_t size = 0;
};
MsRecord msRecordOf(const json& answer);
// 1 byte to 2 GiB and a 64-character hash.
bool msSizeAndHashOK(const MsRecord& r);
// The zip name form, not the main mod, with msSizeAndHashOK.
bool msRecordOK(const MsRecord& r);

// The five-line text the Hub signs for a store zip.
std::string modStoreMessage(std::string_view name, std::string_view version, std::string_view sha256, int64_t size);
// Throws unless a built-in key or the Hub's allowed key signed the record.
void verifyModStore(const MsRecord& r, const shell::Config& settings);

struct MsInstalled {
  std::string id, version, sha256;
  int64_t time = 0;
};
fs::path msManifestPath(const fs::path& mods);
// Lower-cased zip name to entry; a missing or damaged file is an empty map.
std::map<std::string, MsInstalled> msManifest(const fs::path& mods);
// Throws the refusal when something of that name is in the mods folder that the store
// did not put there for this id.
void msMayWrite(const fs::path& mods, const std::string& zip, const std::string& id);
void msRemember(const fs::path& mods, const std::string& zip, const std::string& id, const std::string& version,
                const std::string& sha256);

// Holds a zip name for one download; a second claim of the same name (any case) throws
// "that mod is already downloading" until this one ends.
class MsZipClaim {
 public:
  explicit MsZipClaim(const std::string& zip);
  ~MsZipClaim();
  MsZipClaim(const MsZipClaim&) = delete;
  MsZipClaim& operator=(const MsZipClaim&) = delete;

 private:
  std::string key_;
};

// Downloads the record's zip into the staging file (tries, pausing k*k*10 s before try
// k), checks size, SHA-256 and zip, moves an old copy into the backups and the new zip
// into the mods folder (never over a name taken meanwhile), and remembers it.
void msFetchAndPlace(const shell::Config& acting, const fs::path& mods, const MsRecord& r, const std::string& id,
                     int tries);
// The pause between tries; tests make it instant.
std::function<void(std::chrono::seconds)>& msPause();

// The catalog's picture: "modstore/<file>" relative to the exchange folder, or "".
std::string msPicture(const fs::path& exchange, const std::string& id, const std::string& which,
                      const shell::Config& acting);
std::vector<bridge::Field> msListingFields(const std::string& prefix, const json& listing);

// modStoreCatalog and modStoreDownload for the acting player's configuration.
void modStoreKind(const fs::path& G, bridge::Response& reply, const shell::Config& acting, const std::string& as,
                  const bridge::Request& req);
}  // namespace ov::phone::commerce
