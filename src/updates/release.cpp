/*
 * Fetches release records from a Hub and decides whether their signatures can be accepted. A
 * record is decoded, checked for completeness and turned into a fixed text message; the pinned
 * keys are tried on it first, and the Hub's own key comes into play only if none matches and the
 * settings or the build's policy permit it. That Hub key is remembered on first use in a trust
 * file, and a later change is refused until the trust is reset. One mutex guards the trust file
 * across load, fetch and save; another guards the replaceable key list and official-Hub test.
 */
#include "updates/release.h"

#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/crypto.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "shell/state.h"
#include "updates/download.h"

#ifndef OV_OFFICIAL_HUB
// The build can define this and the two key macros below itself; these values are the fallback.
#define OV_OFFICIAL_HUB "https://hub.ostrevane.net"
#endif
#ifndef OV_PINNED_KEYS
#define OV_PINNED_KEYS ""
#endif
#ifndef OV_PINNED_KEY_EXTRA
#define OV_PINNED_KEY_EXTRA ""
#endif

namespace ov::updates {
namespace {
std::mutex gTrustMu;  // the trust file, from its load through the key fetch to the save

std::mutex gPolicyMu;  // the test replacements below
std::optional<std::vector<std::string>> gPinnedOverride;
std::function<bool(std::string_view)> gOfficialOverride;

const char* const kDamaged =
    "release_trust.json is damaged - updates are refused until you press \"Reset update trust\" in Ostrevane Vorn";

std::vector<std::string> builtInKeyTexts() {
  std::vector<std::string> out;
  std::string_view list = OV_PINNED_KEYS;
  // The bound includes the end so the last part is handled too, and empty parts are dropped:
  // "a,,b" gives "a" and "b".
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    if (comma > start) out.emplace_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  if (std::string_view extra = OV_PINNED_KEY_EXTRA; !extra.empty()) out.emplace_back(extra);
  return out;
}

// A JSON member matched by name without regard to case (an exact match first).
const nlohmann::json* member(const nlohmann::json& j, std::string_view name) {
  auto it = j.find(std::string(name));
  if (it != j.end()) return &*it;
  for (auto i = j.begin(); i != j.end(); ++i)
    if (toLowerASCII(i.key()) == toLowerASCII(name)) return &*i;
  return nullptr;
}

// A missing or null member leaves `out` as it was, so the caller's default stands; a value of
// another type throws.
void text(const nlohmann::json& j, std::string_view name, std::string& out, std::string_view what) {
  const nlohmann::json* m = member(j, name);
  if (!m || m->is_null()) return;
  if (!m->is_string()) throw Error(std::string(what) + ": \"" + std::string(name) + "\" is not a text");
  out = m->get<std::string>();
}
void integer(const nlohmann::json& j, std::string_view name, int64_t& out, std::string_view what) {
  const nlohmann::json* m = member(j, name);
  if (!m || m->is_null()) return;
  if (m->is_number_integer()) {
    out = m->get<int64_t>();
    return;
  }
  if (m->is_number_unsigned() && m->get<uint64_t>() <= uint64_t(INT64_MAX)) {
    out = int64_t(m->get<uint64_t>());
    return;
  }
  throw Error(std::string(what) + ": \"" + std::string(name) + "\" is not a whole number");
}
void needObject(const nlohmann::json& j, std::string_view what) {
  if (!j.is_object()) throw Error(std::string(what) + ": not a JSON object");
}

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Returns the key as the base64 text the Hub sent. trustedKey decodes it, checks its length and
// stores it in this form.
std::string hubKeyFetch(const std::string& hub) {
  nlohmann::json j = hubGetJSON(hub, "/api/mod/pubkey");
  needObject(j, "release key");
  std::string alg, key;
  text(j, "alg", alg, "release key");
  text(j, "key", key, "release key");
  if (alg != "ed25519") throw Error("unknown release key type");
  return key;
}
}  // namespace

ServerSignedError::ServerSignedError()
    : Error("this update is signed by the server itself, not with the mod's release key - not installed. Only if your "
            "server owner asked you to: turn on \"Accept mod updates signed by this server\" in Ostrevane Vorn") {}

// Missing fields pass here and keep their defaults; fetchRelease rejects an incomplete record
// afterwards through releaseComplete.
ModRelease decodeModRelease(const nlohmann::json& j) {
  constexpr std::string_view w = "release info";
  needObject(j, w);
  ModRelease r;
  text(j, "version", r.version, w);
  integer(j, "size", r.size, w);
  text(j, "sha256", r.sha256, w);
  text(j, "notes", r.notes, w);
  integer(j, "date", r.date, w);
  text(j, "url", r.url, w);
  text(j, "sig", r.sig, w);
  text(j, "keyId", r.keyId, w);
  return r;
}

VornRelease decodeVornRelease(const nlohmann::json& j) {
  constexpr std::string_view w = "release info";
  needObject(j, w);
  VornRelease r;
  text(j, "version", r.version, w);
  integer(j, "size", r.size, w);
  text(j, "sha256", r.sha256, w);
  text(j, "url", r.url, w);
  text(j, "sig", r.sig, w);
  text(j, "keyId", r.keyId, w);
  return r;
}

// Signer and verifier must build exactly the same bytes, so line order, names and the final
// newline are fixed. The digest is lowered first, so upper-case hex in a record gives the same
// message. Version "1.4.0" with size 10 yields the tag line, "version=1.4.0", the sha256 line and
// "size=10", each ended by a newline. The leading tag is what distinguishes the mod's message from
// Vorn's.
std::string signedMessage(std::string_view tag, std::string_view version, std::string_view sha256, int64_t size) {
  std::string m;
  m.append(tag).append("\nversion=").append(version).append("\nsha256=").append(toLowerASCII(sha256));
  m.append("\nsize=").append(std::to_string(size)).append("\n");
  return m;
}
std::string releaseMessage(std::string_view version, std::string_view sha256, int64_t size) {
  return signedMessage(kReleaseTag, version, sha256, size);
}
std::string vornMessage(std::string_view version, std::string_view sha256, int64_t size) {
  return signedMessage(kVornTag, version, sha256, size);
}

// The first 8 bytes of the hash give 16 hex digits: a short name for messages and the trust file.
// Verification uses the whole key.
std::string keyID(std::string_view key) { return hexLower(sha256(key).substr(0, 8)); }

std::vector<std::string> pinnedKeys() {
  std::vector<std::string> texts;
  {
    std::scoped_lock l(gPolicyMu);
    // A replacement takes the place of the built-in list entirely, even when it is empty; nullopt
    // brings the built-in one back.
    texts = gPinnedOverride ? *gPinnedOverride : builtInKeyTexts();
  }
  std::vector<std::string> out;
  for (const auto& t : texts) {
    std::string raw;
    // Texts that do not decode to the 32 bytes of an Ed25519 public key are left out, so callers
    // get raw keys of the right length.
    if (base64Decode(trimSpace(t), raw) && raw.size() == 32) out.push_back(raw);
  }
  return out;
}

void setPinnedKeyTexts(std::optional<std::vector<std::string>> texts) {
  std::scoped_lock l(gPolicyMu);
  gPinnedOverride = std::move(texts);
}

bool isOfficialHub(std::string_view hub) {
  std::function<bool(std::string_view)> f;
  {
    std::scoped_lock l(gPolicyMu);
    // The function is copied under the lock and called after its release, so it may itself call
    // code that takes gPolicyMu.
    f = gOfficialOverride;
  }
  if (f) return f(hub);
  return hub::normHub(hub) == hub::normHub(OV_OFFICIAL_HUB);
}

void setOfficialHubTest(std::function<bool(std::string_view)> f) {
  std::scoped_lock l(gPolicyMu);
  gOfficialOverride = std::move(f);
}

// Either the user has allowed it, or there is no usable pinned key and the configured Hub is the
// official one. With at least one pinned key, the setting alone decides.
bool serverSignedOK(const shell::Config& settings) {
  if (settings.AllowServerSigned) return true;
  return pinnedKeys().empty() && isOfficialHub(hub::hubURL(settings));
}

void verifyMessage(std::string_view key, std::string_view message, std::string_view sigText) {
  std::string sig;
  // Lengths are checked before the key and signature reach ed25519Verify: 64 bytes for the
  // signature, 32 for the key.
  if (!base64Decode(sigText, sig) || sig.size() != 64 || key.size() != 32)
    throw Error("the update has no valid signature");
  if (!ed25519Verify(key, message, sig)) throw Error("the update's signature does not match - not installed");
}

void verifyRelease(std::string_view key, std::string_view version, std::string_view sha256, int64_t size,
                   std::string_view sigText) {
  verifyMessage(key, releaseMessage(version, sha256, size), sigText);
}

// Returns the key that matched. A malformed signature and one that matches no pinned key both give
// nullopt instead of an exception, which lets fetchRelease go on to the Hub's key.
std::optional<std::string> verifyPinned(std::string_view message, std::string_view sigText) {
  std::string sig;
  if (!base64Decode(sigText, sig) || sig.size() != 64) return std::nullopt;
  for (const auto& k : pinnedKeys())
    if (ed25519Verify(k, message, sig)) return k;
  return std::nullopt;
}

std::string hubSigningKey(const shell::Config& settings) {
  const std::string hub = hub::hubURL(settings);
  // Permission is settled before trustedKey runs, so a refusal neither contacts the Hub for its
  // key nor touches the trust file.
  if (!serverSignedOK(settings)) throw ServerSignedError();
  return trustedKey(hub, [&] { return hubKeyFetch(hub); });
}

// The lock is held during the fetch as well, so two callers cannot both find the Hub unknown and
// each store a key. `fetch` must therefore not call trustedKey or resetTrust: the mutex is not
// recursive.
std::string trustedKey(const std::string& hub, const std::function<std::string()>& fetch) {
  std::scoped_lock l(gTrustMu);
  TrustTable table = loadTrustErr();
  auto stored = table.find(hub);
  std::string fetched;
  try {
    fetched = fetch();
  } catch (const Error&) {
    // With nothing remembered there is no key to fall back on, so the fetch error goes to the
    // caller unchanged.
    if (stored == table.end()) throw;
    // the Hub is down, busy or lacks the key route: the remembered key still checks releases
    std::string raw;
    if (!base64Decode(stored->second.key, raw)) throw Error("illegal base64 data in the remembered release key");
    return raw;
  }
  std::string raw;
  if (!base64Decode(fetched, raw) || raw.size() != 32) throw Error("the server sent a broken release key");
  if (stored != table.end()) {
    // The remembered entry is left as it is, so each later call that fetches a different key is
    // refused too, until resetTrust removes the entry.
    if (stored->second.key != fetched)
      throw Error("the server's update signing key changed (was " + stored->second.keyId + ", now " + keyID(raw) +
                  ") - updates are refused. If the server owner announced a new key, press \"Reset update trust\" "
                  "in Ostrevane Vorn");
    return raw;
  }
  // A key learnt in clear could be planted by anyone on the way; this PC itself is fine.
  if (!secureOrLoopback(hub))
    throw Error("the server's update signing key can only be learnt over https - updates are refused");
  // The text is stored as sent, because the comparison above is made on that text at the next
  // call.
  table[hub] = TrustEntry{fetched, keyID(raw), unixNow()};
  saveTrust(table);
  shell::logf("remembered the update signing key {} of {}", keyID(raw), oneLine(hub));
  return raw;
}

// Forgets one Hub, so the next trustedKey call for it learns the key anew. If the file is damaged,
// the entries of the other Hubs go as well, since the table starts empty.
void resetTrust(const std::string& hub) {
  std::scoped_lock l(gTrustMu);
  TrustTable table;
  try {
    table = loadTrustErr();
  } catch (const Error&) {
    // a damaged file is replaced by what remains: an empty table
  }
  table.erase(hub);
  saveTrust(table);
}

fs::path trustFile() { return shell::configDir() / "release_trust.json"; }

TrustTable parseTrust(std::string_view body) {
  nlohmann::json j = parseJSON(body);
  if (j.is_discarded()) throw Error(kDamaged);
  TrustTable t;
  // A JSON null counts as an empty table, not as damage.
  if (j.is_null()) return t;
  if (!j.is_object()) throw Error(kDamaged);
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it->is_null()) {
      // A null entry still counts as a remembered Hub, with default fields, so trustedKey compares
      // against it instead of learning a new key.
      t[it.key()] = {};
      continue;
    }
    if (!it->is_object()) throw Error(kDamaged);
    TrustEntry e;
    try {
      text(*it, "key", e.key, "trust");
      text(*it, "keyId", e.keyId, "trust");
      integer(*it, "since", e.since, "trust");
    } catch (const Error&) {
      // Field errors are replaced by the common message because that one tells the user how to get
      // out of this state.
      throw Error(kDamaged);
    }
    t[it.key()] = e;
  }
  return t;
}

TrustTable loadTrustErr() {
  auto body = readRegularPrefix(trustFile(), 16 << 20);
  // Without a file nothing is remembered yet, which is the normal first run. A file that does not
  // parse throws instead, so damage is not mistaken for a first run.
  if (!body) return {};
  return parseTrust(*body);
}

void saveTrust(const TrustTable& t) {
  std::error_code ec;
  fs::create_directories(shell::configDir(), ec);  // its error shows in the write below
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const auto& [hub, e] : t) o[hub] = nlohmann::ordered_json{{"key", e.key}, {"keyId", e.keyId}, {"since", e.since}};
  // Readable and writable by the owner alone.
  writeJSONFile(trustFile(), o, fs::perms(0600));
}

nlohmann::json hubGetJSON(const std::string& hub, std::string_view path) {
  http::FetchOptions o;
  o.headers = {{"Accept", "application/json"}};
  o.timeout = std::chrono::seconds(30);
  o.maxBody = 1048576;  // the rest is not read: a longer record does not decode
  o.allowRedirect = [](std::string_view from, std::string_view to) {
    // A redirect may not leave https: https to http is refused, while http to https and http to
    // http are followed.
    return !(toLowerASCII(from.substr(0, 6)) == "https:" && toLowerASCII(to.substr(0, 6)) != "https:");
  };
  http::FetchResult r;
  try {
    r = http::fetch(hub + std::string(path), o);
  } catch (const http::FetchError& e) {
    hub::throwHubNoReply(hub, e);
  }
  if (r.status == 200) {
    std::string err;
    nlohmann::json j = parseJSON(r.body, &err);
    if (j.is_discarded()) throw Error("the server's answer is not JSON: " + err);
    return j;
  }
  // A type of its own lets callers tell "nothing published" from a failure.
  if (r.status == 404) throw NoReleaseError();
  // Both codes mean "later": the exception carries the wait worked out from the reply headers,
  // with 15 minutes handed in as the second argument.
  if (r.status == 429 || r.status == 503)
    throw RetryAfterError(retryAfter(r.headers, std::chrono::minutes(15)),
                          "the server is busy (HTTP " + std::to_string(r.status) + ") - trying again later");
  throw Error("HTTP " + std::to_string(r.status));
}

bool releaseComplete(std::string_view version, std::string_view sha256, int64_t size) {
  // Checks presence and range, not meaning: a digest of 64 characters and a size from 1 byte to 2
  // GiB, both included.
  return !version.empty() && sha256.size() == 64 && size >= 1 && size <= 2147483648LL;
}

Verified fetchRelease(const shell::Config& settings) {
  Verified v;
  v.release = decodeModRelease(hubGetJSON(hub::hubURL(settings), "/api/mod/latest"));
  const ModRelease& r = v.release;
  if (!releaseComplete(r.version, r.sha256, r.size)) throw Error("the server's release info is incomplete");
  // A pinned key settles it without asking the Hub for its key, so the trust file is not read on
  // this path.
  if (auto k = verifyPinned(releaseMessage(r.version, r.sha256, r.size), r.sig)) {
    v.key = *k;
    return v;
  }
  // Throws ServerSignedError when such signatures are not permitted. Otherwise the Hub's key must
  // still verify the same message, and `v` is returned only after that.
  v.key = hubSigningKey(settings);
  verifyRelease(v.key, r.version, r.sha256, r.size, r.sig);
  return v;
}

std::string absURL(const std::string& hub, const std::string& ref) {
  // The added slash makes the last part of the Hub's path count as a folder: under a Hub at "/x",
  // the reference "a.zip" resolves to "/x/a.zip", not "/a.zip".
  std::string resolved = http::resolveURL(hub + "/", ref);
  std::string scheme = toLowerASCII(resolved.substr(0, resolved.find(':')));
  // A reference can be absolute and bring its own scheme, so the check is made on the resolved
  // address. A result without a colon fails here too.
  if (scheme != "http" && scheme != "https") throw Error("bad download address");
  return resolved;
}
}  // namespace ov::updates
