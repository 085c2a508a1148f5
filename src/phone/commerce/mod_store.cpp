/*
 * Answers the phone's two store requests: listing the catalog with its pictures, and installing
 * one zip into the mods folder. An install runs in a fixed order: catalog gate, download record,
 * signature, claim on the zip name, check against the manifest, then fetch, hash, zip check,
 * backup, move and manifest entry. A step that fails before the manifest entry throws, and no zip
 * in the mods folder is touched until the staged file has passed its checks. The manifest and the
 * set of claimed names are shared between threads, each behind its own mutex.
 */
#include "phone/commerce/mod_store.h"
#include <sys/stat.h>
#include <algorithm>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include "base/base64.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/image.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "phone/commerce/commerce_read.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "updates/download.h"
#include "updates/mods_folder.h"
#include "updates/release.h"
namespace ov::phone::commerce {
using bridge::fB;
using bridge::fI;
using bridge::Field;
namespace {
// One more than a signed 32-bit integer can hold, so sizes stay int64_t throughout. The bound
// itself is still accepted.
constexpr int64_t kMsMaxSize = 2147483648LL;
constexpr size_t kMsListings = 50, kMsShots = 8, kMsPictureCap = 8388608;
// First line of the signed text. Changing it makes the signatures already given out stop matching.
constexpr std::string_view kMsTag = "OV-OSTREVANE-MODSTORE v1";

// Guards the read, change and write of the manifest file as one unit.
std::mutex& msManifestMu() {
  static std::mutex m;
  return m;
}

// lstat does not follow links, so a link whose target is gone still counts as a taken name. Any
// lstat failure counts as absent.
bool msEntryExists(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

// The error code is dropped so that a failed cleanup can't replace the error the caller is about
// to throw.
void msRemoveQuiet(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// A stem of 1 to 64 characters plus a lower-case ".zip". The stem can't hold a dot or a slash, so
// a path built as mods / name stays directly inside that folder.
bool isMsZipName(std::string_view s) {
  if (s.size() < 5 || s.size() > 68 || s.substr(s.size() - 4) != ".zip") return false;
  for (char c : s.substr(0, s.size() - 4))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-')) return false;
  return true;
}

// Local time to the second, such as "20250101-120000". Two calls in one second give the same text,
// which is why msBackUp numbers its names.
std::string msStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// The old zip into the backups under a name of its own: a name taken in the same
// second gets "_2", "_3", ...
void msBackUp(const fs::path& target, const fs::path& backups, const std::string& stem) {
  std::error_code ec;
  fs::create_directories(backups, ec);
  const std::string base = stem + "_" + msStamp();
  for (int k = 1; k <= 100; ++k) {
    fs::path to = backups / (base + (k == 1 ? std::string() : "_" + std::to_string(k)) + ".zip");
    if (msEntryExists(to)) continue;
    try {
      moveNoReplaceAnyDrive(target, to);
      return;
    } catch (const Error&) {
      // Only a name lost to someone else is worth another number. Any other failure would repeat
      // for each name, so it ends the loop.
      if (msEntryExists(to) && msEntryExists(target)) continue;  // taken meanwhile
      break;
    }
  }
  // Throwing here keeps msFetchAndPlace from going on to move the new zip in.
  throw Error("close Farming Simulator to update this mod (its old zip is in use)");
}

json msManifestJSON(const std::map<std::string, MsInstalled>& m) {
  json out = json::object();
  for (const auto& [k, e] : m) out[k] = {{"id", e.id}, {"version", e.version}, {"sha256", e.sha256}, {"time", e.time}};
  return out;
}

// An enabled store is open for every id. Otherwise the first listing with this id decides, and it
// needs both flags: community without avail stays closed, as does an id that isn't listed.
bool msStoreOpenFor(const json& catalog, const std::string& id) {
  if (jBool(catalog, "enabled")) return true;
  for (const auto& l : jList(catalog, "listings"))
    if (jText(l, "id") == id) return jBool(l, "community") && jBool(l, "avail");
  return false;
}

std::string modStoreDownload(const fs::path& G, const std::string& id, const shell::Config& acting) {
  if (!isModStoreID(id)) throw Error("bad mod id");
  if (G.empty()) throw Error("the game folder isn't known yet");
  json catalog;
  hub::hubDo(acting, "GET", "/api/modstore/catalog", hub::NoBody{}, &catalog);
  if (!msStoreOpenFor(catalog, id)) throw Error("the mod store is coming soon");
  json answer;
  hub::hubDo(acting, "GET", "/api/modstore/download?id=" + http::queryEscape(id), hub::NoBody{}, &answer);
  MsRecord r = msRecordOf(answer);
  // Must come before the name is used in a path or as a claim.
  if (!msRecordOK(r)) throw Error("the server sent a bad download");
  verifyModStore(r, acting);
  // A named object, so the claim lasts from the manifest check to the manifest entry. An unnamed
  // temporary would give the name up at the semicolon.
  MsZipClaim claim(r.name);
  const fs::path mods = updates::modsFolder(G.string());
  // Asked before the download, so a refusal costs no transfer.
  msMayWrite(mods, r.name, id);
  // Four tries pause 10, 40 and 90 seconds between them, up to 140 seconds in all, and the claim
  // is held meanwhile.
  msFetchAndPlace(acting, mods, r, id, 4);
  shell::logf("mod store: put {} {} into the mods folder", r.name, r.version);
  return r.name;
}

void modStoreCatalog(const fs::path& G, bridge::Response& reply, const shell::Config& acting, bool host) {
  json answer;
  hub::hubDo(acting, "GET", "/api/modstore/catalog", hub::NoBody{}, &answer);
  reply.Fields.push_back(fB("enabled", jBool(answer, "enabled")));
  reply.Fields.push_back(fB("allowMoney", jBool(answer, "allowMoney")));
  // Pictures are written to the exchange folder, so they need the host player and a known game
  // folder.
  const bool pictures = host && !G.empty();
  const fs::path exchange = pictures ? shell::vornFolder(G) : fs::path();
  size_t n = 0;
  for (const auto& l : jList(answer, "listings")) {
    if (n >= kMsListings) break;
    std::string id = jText(l, "id");
    if (!isModStoreID(id)) continue;
    // The index moves on only for a listing with a valid id, so the prefixes m0_, m1_ and so on
    // have no gaps and a bad listing doesn't use up one of the 50 places.
    std::string p = "m" + std::to_string(n++) + "_";
    appendFields(reply, msListingFields(p, l));
    if (!pictures) continue;
    if (jBool(l, "icon")) reply.add(p + "icon", msPicture(exchange, id, "icon", acting));
    // The hub's count is bounded before it drives requests: 12 becomes 8 and -3 becomes 0.
    int64_t shots = std::clamp<int64_t>(jInt(l, "shots"), 0, kMsShots);
    for (int64_t j = 1; j <= shots; ++j) {
      std::string which = "shot" + std::to_string(j);
      reply.add(p + which, msPicture(exchange, id, which, acting));
    }
  }
  reply.Fields.push_back(fI("n", int64_t(n)));
}
}  // namespace

// With no underscore or slash in an id, msPicture can put it unchanged into file names and tell
// where it ends.
bool isModStoreID(std::string_view s) {
  if (s.size() != 10) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// The braces fill the members in the order MsRecord declares them. Reordering its strings would
// mix them up without a compile error.
MsRecord msRecordOf(const json& a) {
  return MsRecord{jText(a, "name"), jText(a, "version"), jText(a, "sha256"),
                  jText(a, "url"),  jText(a, "sig"),     jInt(a, "size")};
}

// Only the length of the hash is tested here. A text that isn't the file's digest fails later, in
// msFetchAndPlace.
bool msSizeAndHashOK(const MsRecord& r) { return r.size >= 1 && r.size <= kMsMaxSize && r.sha256.size() == 64; }

// The main mod's name is compared in lower case, because some file systems treat names that differ
// only in case as one file.
bool msRecordOK(const MsRecord& r) {
  return isMsZipName(r.name) && toLowerASCII(r.name) != toLowerASCII(std::string(updates::kModName) + ".zip") &&
         msSizeAndHashOK(r);
}

// The text must match what was signed byte for byte, including the last newline. Only the hash is
// lower-cased, so either case of it verifies. The address isn't part of the text: the bytes it
// yields are tied to the signature by size and hash.
std::string modStoreMessage(std::string_view name, std::string_view version, std::string_view sha256, int64_t size) {
  std::string m(kMsTag);
  m += "\nname=";
  m += name;
  m += "\nversion=";
  m += version;
  m += "\nsha256=" + toLowerASCII(sha256);
  m += "\nsize=" + std::to_string(size) + "\n";
  return m;
}

void verifyModStore(const MsRecord& r, const shell::Config& settings) {
  const std::string text = modStoreMessage(r.name, r.version, r.sha256, r.size);
  // A record signed by a built-in key is done here, without looking up the hub's key.
  if (updates::verifyPinned(text, r.sig)) return;
  if (r.sig.empty()) throw Error("the server sent an unsigned mod - not installed");
  const std::string key = updates::hubSigningKey(settings);
  std::string raw;
  // An Ed25519 signature is 64 bytes, 88 characters in padded base64. The limit of 128 turns away
  // a huge text before it is decoded.
  if (r.sig.size() <= 128 && base64Decode(r.sig, raw) && raw.size() == 64 && ed25519Verify(key, text, raw)) return;
  throw Error("the mod's signature does not match - not installed");
}

fs::path msManifestPath(const fs::path& mods) { return updates::updateFolder(mods) / "modstore" / "installed.json"; }

// Takes no lock itself: msMayWrite and msRemember call it while holding msManifestMu, and
// std::mutex can't be locked twice by one thread. With an empty result, zips the store once placed
// count as the user's own and msMayWrite refuses to replace them.
std::map<std::string, MsInstalled> msManifest(const fs::path& mods) {
  std::map<std::string, MsInstalled> out;
  auto text = readRegularPrefix(msManifestPath(mods), 16 << 20);
  if (!text) return out;
  json j = parseJSON(*text);
  if (!j.is_object()) return out;
  for (const auto& [k, v] : j.items()) {
    if (!v.is_object()) continue;
    out[k] = MsInstalled{jText(v, "id"), jText(v, "version"), jText(v, "sha256"), jInt(v, "time")};
  }
  return out;
}

// A free name passes at once. A taken one passes only if the manifest lists it under this same id,
// so an entry of another mod refuses too.
void msMayWrite(const fs::path& mods, const std::string& zip, const std::string& id) {
  if (!msEntryExists(mods / zip)) return;
  {
    std::scoped_lock l(msManifestMu());
    auto m = msManifest(mods);
    auto it = m.find(toLowerASCII(zip));
    if (it != m.end() && it->second.id == id) return;
  }
  throw Error("You already have " + zip +
              " in your mods folder (not from the store). Remove that copy to install it from here - it wasn't "
              "installed by the mod store, so it was left alone.");
}

void msRemember(const fs::path& mods, const std::string& zip, const std::string& id, const std::string& version,
                const std::string& sha256) {
  // Held from the read to the write. Otherwise two installs ending together could each write a map
  // without the other's entry.
  std::scoped_lock l(msManifestMu());
  auto m = msManifest(mods);
  m[toLowerASCII(zip)] = MsInstalled{id, version, toLowerASCII(sha256), int64_t(std::time(nullptr))};
  // The zip is already in place by now, so a failed write is logged and the install still counts.
  // Without an entry, a later install of this mod would be refused by msMayWrite.
  try {
    std::error_code ec;
    fs::create_directories(msManifestPath(mods).parent_path(), ec);
    updates::writeJSONFile(msManifestPath(mods), msManifestJSON(m));
  } catch (const std::exception& e) {
    shell::logf("mod store: couldn't save the list of installed mods: {}", e.what());
  }
}

namespace {
std::mutex& msClaimMu() {
  static std::mutex m;
  return m;
}
std::set<std::string>& msClaimed() {
  static std::set<std::string> s;
  return s;
}
}  // namespace

// If the insert finds the name taken, the constructor throws and the destructor never runs for
// this object, so the first holder's claim stays in the set.
MsZipClaim::MsZipClaim(const std::string& zip) : key_(toLowerASCII(zip)) {
  std::scoped_lock l(msClaimMu());
  if (!msClaimed().insert(key_).second) throw Error("that mod is already downloading");
}
MsZipClaim::~MsZipClaim() {
  std::scoped_lock l(msClaimMu());
  msClaimed().erase(key_);
}

// The function is not behind a lock, so replace it only while no download is running.
std::function<void(std::chrono::seconds)>& msPause() {
  static std::function<void(std::chrono::seconds)> f = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
  return f;
}

void msFetchAndPlace(const shell::Config& acting, const fs::path& mods, const MsRecord& r, const std::string& id,
                     int tries) {
  const std::string address = updates::absURL(hub::hubURL(acting), r.url);
  const fs::path work = updates::updateFolder(mods);
  const fs::path staging = work / "modstore" / (r.name + ".part");
  fs::create_directories(staging.parent_path());
  fs::create_directories(mods);
  std::string lastErr;
  bool held = false;
  for (int k = 0; k < tries && !held; ++k) {
    if (k > 0) msPause()(std::chrono::seconds(k * k * 10));
    // Tries share one staging file, so bytes already there can be continued instead of fetched
    // again. It isn't removed here when the tries run out.
    auto res = updates::fetchPart(address, staging, r.size);
    if (!res)
      lastErr = res.errorText();
    else if (res.held != r.size)
      lastErr = "download stopped at " + std::to_string(res.held) + " of " + std::to_string(r.size) + " bytes";
    else
      held = true;
  }
  // Carries the last try's reason only. tries must be at least 1, or this throws with an empty
  // text.
  if (!held) throw Error(lastErr);
  auto digest = updates::fileSHA256(staging);
  if (digest.bytes != r.size || digest.sha256 != toLowerASCII(r.sha256)) {
    // Removed so that the next install doesn't build on the damaged bytes.
    msRemoveQuiet(staging);
    throw Error("the downloaded file is damaged (checksum mismatch) - try again");
  }
  // Called only for its checks: it throws on a zip it can't accept, for example one without
  // modDesc.xml at the top.
  try {
    (void)updates::zipVersion(staging);
  } catch (const Error& e) {
    msRemoveQuiet(staging);
    throw Error(std::string("not a valid mod zip: ") + e.what());
  }
  const fs::path target = mods / r.name;
  if (msEntryExists(target)) msBackUp(target, work / "backup" / "modstore", r.name.substr(0, r.name.size() - 4));
  // Does not overwrite: a file that appeared under this name after the backup makes the move fail.
  moveNoReplaceAnyDrive(staging, target);
  msRemember(mods, r.name, id, r.version, r.sha256);
}

// The files on disk are the cache, with the picture's size in the name, as in
// "mod0000001_icon_64x64.png". A match is returned without asking the hub. Every failure gives "",
// so one bad picture doesn't stop the catalog.
std::string msPicture(const fs::path& exchange, const std::string& id, const std::string& which,
                      const shell::Config& acting) {
  const fs::path dir = exchange / "modstore";
  const std::string head = id + "_" + which + "_";
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() <= head.size() + 4 || name.compare(0, head.size(), head) != 0) continue;
    // For "mod0000001_icon_64x64.png" the head is 16 of 25 characters and the ending 4, which
    // leaves "64x64". The length test above keeps this subtraction from wrapping.
    std::string_view size = std::string_view(name).substr(head.size(), name.size() - head.size() - 4);
    if (name.substr(name.size() - 4) != ".png" || size.find('x') == std::string_view::npos) continue;
    found.push_back(name);
  }
  // Directory order is unspecified, so the smallest name makes the choice repeatable. The order is
  // by text: "128x128" comes before "64x64".
  if (!found.empty()) return "modstore/" + *std::min_element(found.begin(), found.end());
  try {
    http::FetchOptions o;
    o.timeout = std::chrono::seconds(30);
    // One byte over the cap, so that a body of exactly the cap can be told from a longer one.
    o.maxBody = kMsPictureCap + 1;
    auto res = http::fetch(hub::hubURL(acting) + "/api/modstore/pic?id=" + http::queryEscape(id) +
                               "&f=" + http::queryEscape(which),
                           o);
    if (res.status != 200 || res.body.size() > kMsPictureCap) return "";
    Picture pic = decodePicture(res.body);
    fs::create_directories(dir, ec);
    std::string name = head + std::to_string(pic.width) + "x" + std::to_string(pic.height) + ".png";
    shell::writePNG(dir / name, pic);
    return "modstore/" + name;
  } catch (const std::exception&) {
    return "";
  }
}

std::vector<Field> msListingFields(const std::string& p, const json& l) {
  std::string roles;
  for (const auto& r : jTexts(l, "roles")) roles += (roles.empty() ? "" : ", ") + r;
  return {{p + "id", jText(l, "id")},
          {p + "title", clip(jText(l, "title"), 60)},
          {p + "author", clip(jText(l, "author"), 40)},
          {p + "version", clip(jText(l, "version"), 32)},
          {p + "desc", clip(jText(l, "desc"), 2000)},
          fI(p + "price", jInt(l, "price")),
          {p + "roles", clip(roles, 200)},
          fI(p + "size", jInt(l, "size")),
          fB(p + "owned", jBool(l, "owned")),
          fI(p + "shots", std::min<int64_t>(jInt(l, "shots"), kMsShots)),
          {p + "kind", clip(jText(l, "kind"), 8)},
          fB(p + "community", jBool(l, "community")),
          fB(p + "avail", jBool(l, "avail")),
          {p + "requires", clip(jText(l, "requires"), 600)},
          {p + "credits", clip(jText(l, "credits"), 800)},
          {p + "creator", clip(jText(l, "creator"), 24)}};
}

void modStoreKind(const fs::path& G, bridge::Response& reply, const shell::Config& acting, const std::string& as,
                  const bridge::Request& req) {
  const bool host = hub::isHostKey(as);
  if (req.Kind == "modStoreCatalog") {
    modStoreCatalog(G, reply, acting, host);
    return;
  }
  // The request works on this computer's mods folder, so only the host may start it. Any kind
  // other than modStoreCatalog ends up here, so callers must pass just the two store kinds.
  if (!host) throw Error("mods are downloaded by your own Ostrevane Vorn");
  reply.add("file", modStoreDownload(G, req.get("id"), acting));
}
}  // namespace ov::phone::commerce
