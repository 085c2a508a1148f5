// Signed release records and the release-key policy. A record names a version and the
// exact size and SHA-256 of a file, signed with Ed25519 over a four-line message. The
// key is a built-in (pinned) key, or the Hub's own key trusted on first use and
// remembered per Hub in release_trust.json.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/error.h"
#include "shell/config.h"
namespace ov::updates {
namespace fs = std::filesystem;

// The main mod's record (the BeamNG mod uses the same one).
struct ModRelease {
  std::string version;
  int64_t size = 0;
  std::string sha256, notes;
  int64_t date = 0;
  std::string url, sig, keyId;
};
// The program's own record.
struct VornRelease {
  std::string version;
  int64_t size = 0;
  std::string sha256, url, sig, keyId;
};
// Members matched by name without regard to case; a member of the wrong type, or a
// value that is not an object, throws ov::Error.
ModRelease decodeModRelease(const nlohmann::json& j);
VornRelease decodeVornRelease(const nlohmann::json& j);

// The Hub has no release (HTTP 404): "the server has no mod release yet".
struct NoReleaseError : Error {
  NoReleaseError() : Error("the server has no mod release yet") {}
};
// "this update is signed by the server itself, ..." (the Hub key is not allowed).
struct ServerSignedError : Error {
  ServerSignedError();
};

inline constexpr std::string_view kReleaseTag = "OV-OSTREVANE-RELEASE v1";
inline constexpr std::string_view kVornTag = "OV-OSTREVANE-VORN v1";
// tag, "version=", "sha256=" (lower case), "size=", each line ended by "\n".
std::string signedMessage(std::string_view tag, std::string_view version, std::string_view sha256, int64_t size);
std::string releaseMessage(std::string_view version, std::string_view sha256, int64_t size);
std::string vornMessage(std::string_view version, std::string_view sha256, int64_t size);

// First 8 bytes of the key's SHA-256 as 16 lower-case hexadecimal digits.
std::string keyID(std::string_view key);
// The built-in keys (trimmed, decoded, 32 bytes each; others skipped), in order.
std::vector<std::string> pinnedKeys();
// Replaces the built-in key texts (tests); nullopt restores the build's list.
void setPinnedKeyTexts(std::optional<std::vector<std::string>> texts);
// Whether the address is the official Hub (scheme and host compared without case).
bool isOfficialHub(std::string_view hub);
// Replaces the test (tests); an empty function restores the built-in comparison.
void setOfficialHubTest(std::function<bool(std::string_view)> f);
bool serverSignedOK(const shell::Config& settings);

// Throws "the update has no valid signature" or "the update's signature does not match - not installed".
void verifyMessage(std::string_view key, std::string_view message, std::string_view sigText);
void verifyRelease(std::string_view key, std::string_view version, std::string_view sha256, int64_t size,
                   std::string_view sigText);
// The first pinned key under which the signature verifies.
std::optional<std::string> verifyPinned(std::string_view message, std::string_view sigText);

// The Hub's key when the policy allows it (key bytes). Throws.
std::string hubSigningKey(const shell::Config& settings);
// Trust on first use under the trust mutex; fetch answers the key text or throws.
std::string trustedKey(const std::string& hub, const std::function<std::string()>& fetch);
void resetTrust(const std::string& hub);

struct TrustEntry {
  std::string key, keyId;
  int64_t since = 0;
};
using TrustTable = std::map<std::string, TrustEntry>;
fs::path trustFile();
// An unreadable file is an empty table; one that does not decode throws the damage error.
TrustTable loadTrustErr();
void saveTrust(const TrustTable& t);
// The table from a file's text (the fuzzed parser). Throws the damage error.
TrustTable parseTrust(std::string_view text);

// GET of hub + path with Accept: application/json, 30 s for the whole exchange, at most
// 1 MiB of the body decoded. No usable answer throws the Hub client's HubNoReply, 404
// NoReleaseError, 429/503 RetryAfterError, others "HTTP %d".
nlohmann::json hubGetJSON(const std::string& hub, std::string_view path);

struct Verified {
  ModRelease release;
  std::string key;
};
// The main mod's record from the Hub, complete and verified. Throws.
Verified fetchRelease(const shell::Config& settings);
// Completeness of a record: version set, 64-character digest, 1 ≤ size ≤ 2 GiB.
bool releaseComplete(std::string_view version, std::string_view sha256, int64_t size);

// The reference resolved below the Hub address; only http and https ("bad download address").
std::string absURL(const std::string& hub, const std::string& ref);
}  // namespace ov::updates
