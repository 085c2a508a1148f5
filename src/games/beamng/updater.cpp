/*
 * Keeps the installed BeamNG phone mod up to date, one pass per beamUpdateTick call. A pass first
 * tries to put in a zip that is already staged; otherwise, when a check is due, it fetches the
 * release info, downloads into a .part file, checks it, stages it beside ready.json and hands it
 * to applyBeamUpdate. That function swaps the zip in only while the game is known not to run, so a
 * staged zip can wait over many passes. Progress is kept in one BeamUpd, whose mutex is taken for
 * short updates and never during downloads or file moves.
 */
#include "games/beamng/updater.h"

#include <ctime>
#include <mutex>
#include <random>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/crypto.h"
#include "base/sync.h"
#include "base/text.h"
#include "base/zip.h"
#include "games/beamng/api.h"
#include "games/beamng/services.h"
#include "hub/hub_request.h"
#include "shell/idle.h"
#include "shell/state.h"
#include "updates/download.h"
#include "updates/mod_updater.h"
namespace ov::beamng {
namespace {
using namespace std::chrono_literals;
using updates::ReadyInfo;
constexpr std::string_view kBeamTag = "OV-PHONE-BEAMNG-RELEASE v1";
constexpr std::string_view kBackupPrefix = "OV_Phone_BeamNG_v";
const std::string kReadyFile = "ready.json";

// All fields but the hooks are read and written under the mutex. A default nextCheck makes the
// next pass due at once, and busy keeps a second pass from starting while one runs.
struct BeamUpd {
  ChangedMutex mu;  // its changes count for the status replies
  std::string state = "idle", installed, latest, error;
  std::chrono::steady_clock::time_point nextCheck{};
  bool busy = false;
  BeamUpdateHooks hooks;
};
BeamUpd& upd() {
  static BeamUpd u;
  return u;
}

// Hooks are set only by tests before a pass runs; a copy is read without the lock.
const BeamUpdateHooks& hooks() { return upd().hooks; }

std::chrono::steady_clock::time_point monoNow() {
  return hooks().now ? hooks().now() : std::chrono::steady_clock::now();
}
double randomUnit() {
  if (hooks().random) return hooks().random();
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return std::uniform_real_distribution<double>(0, 1)(gen);
}
bool takeHold() { return hooks().hold ? hooks().hold() : shell::idleHold(); }
void giveHold() {
  if (hooks().release) hooks().release();
  else shell::idleRelease();
}
// Create it only after takeHold returned true; it then gives the hold back on every way out of the
// scope.
struct HoldGuard {
  ~HoldGuard() { giveHold(); }
};

std::string cutError(std::string_view e) { return charCount(e) > 200 ? clip(e, 200) : std::string(e); }

void setState(std::string_view state) {
  std::scoped_lock l(upd().mu);
  upd().state = state;
}
void setStateError(std::string_view state, std::string_view error) {
  std::scoped_lock l(upd().mu);
  upd().state = state;
  upd().error = cutError(error);
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);  // gone already is fine; a link is removed as a link
}

bool regularFile(const fs::path& p) {
  std::error_code ec;
  // The link itself is examined, so a symbolic link does not count as a staged zip.
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

std::string swapTime() {
  auto t = hooks().wall ? hooks().wall() : std::chrono::system_clock::now();
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  return buf;
}

// The staged zip matches the verified release recorded beside it.
bool stagedIsVerified(const fs::path& staged, const ReadyInfo& info) {
  try {
    updates::FileDigest d = updates::fileSHA256(staged);
    return d.bytes == info.size && d.sha256 == toLowerASCII(info.sha256);
  } catch (const Error&) {
    return false;
  }
}

// The staged release's version when it waits to go in over `installed`; "" otherwise.
// A staged zip without its verified record, or one whose version differs from it, is
// deleted (only the updater's own checked downloads are ever swapped in).
std::string stagedWaiting(const fs::path& dir, const std::string& installed) {
  const fs::path staged = dir / kBeamModZip, ready = dir / kReadyFile;
  if (!regularFile(staged)) return "";
  auto info = ReadyInfo::load(ready);
  std::string v;
  try {
    v = beamZipVersion(staged);
  } catch (const Error&) {
  }
  // All three must agree: a record exists, the zip names a version, and both versions are equal.
  // The hash is not checked here but in applyBeamUpdate, right before the swap.
  if (!info || v.empty() || v != info->version) {
    removeQuietly(staged);
    removeQuietly(ready);
    return "";
  }
  // A staged zip that is not newer than the installed one is left on disk but not offered; a later
  // download replaces it through its rename.
  return updates::compareVersions(v, installed) > 0 ? v : "";
}
}  // namespace

BeamMod findBeamMod(const fs::path& userFolder) {
  BeamMod m;
  if (userFolder.empty()) return m;
  const fs::path mods = userFolder / "mods";
  // The first zip found wins: mods before mods/repo, and either before an unpacked folder.
  for (const fs::path& zip : {mods / kBeamModZip, mods / "repo" / kBeamModZip}) {
    std::error_code ec;
    if (!fs::is_regular_file(zip, ec)) continue;
    m.kind = "zip";
    m.path = zip;
    // A zip whose version cannot be read still counts as installed, with its version left as it
    // was.
    try {
      m.version = beamZipVersion(zip);
    } catch (const Error&) {
    }
    return m;
  }
  for (const char* name : {"ov_phone_beamng", "OV_Phone_BeamNG"}) {
    std::error_code ec;
    if (fs::is_directory(mods / "unpacked" / name, ec)) {
      m.kind = "folder";
      return m;
    }
  }
  return m;
}

std::string beamZipVersion(const fs::path& zipPath) {
  zip::Reader z(zipPath);
  const zip::Entry* e = z.find(kBeamVersionEntry, true);
  if (!e) throw Error("not an OV Phone for BeamNG zip");
  std::string text = z.read(*e, 4096);
  // With exceptions switched off, broken JSON yields a value that is not an object and ends in the
  // same error as a missing version.
  auto j = nlohmann::json::parse(text, nullptr, false);
  // The order matters: the text is fetched only once the value is known to be a string, since get
  // would otherwise throw a JSON exception instead of Error.
  if (!j.is_object() || !j.contains("version") || !j["version"].is_string() || j["version"].get<std::string>().empty())
    throw Error("no version in the zip");
  return j["version"].get<std::string>();
}

fs::path beamUpdateDir() { return shell::configDir() / "beamupdate"; }

std::string beamReleaseMessage(std::string_view version, std::string_view sha256, int64_t size) {
  return updates::signedMessage(kBeamTag, version, sha256, size);
}

bool verifySig(std::string_view key, std::string_view text, std::string_view sigText) {
  std::string sig;
  // An Ed25519 signature has 64 bytes and a public key 32; other lengths are turned away before
  // the check.
  if (!base64Decode(sigText, sig) || sig.size() != 64 || key.size() != 32) return false;
  return ed25519Verify(key, text, sig);
}

updates::ModRelease fetchBeamRelease(const shell::Config& settings) {
  const std::string hub = hub::hubURL(settings);
  if (hub.empty()) throw Error("no server");
  updates::ModRelease r = updates::decodeModRelease(updates::hubGetJSON(hub, "/api/beam/latest"));
  if (r.version.empty() || r.sha256.size() != 64 || r.size < 1 || r.size > kBeamReleaseMax)
    throw Error("the server's release info is incomplete");
  const std::string text = beamReleaseMessage(r.version, r.sha256, r.size);
  // The pinned check comes first, and the hub's own key is looked up only when it fails. One match
  // is enough.
  if (updates::verifyPinned(text, r.sig)) return r;
  if (!verifySig(updates::hubSigningKey(settings), text, r.sig))
    throw Error("the update's signature does not match - not installed");
  return r;
}

void pruneBeamBackups(const fs::path& folder) { updates::pruneBackups(folder, 2, kBackupPrefix); }

void applyBeamUpdate(const fs::path& staged, const fs::path& installed, const std::string& installedVersion,
                     const std::string& newVersion) {
  auto [known, running] = beamRunning();
  // Not knowing whether the game runs is treated like running.
  if (!known || running) {
    setState("ready");  // the staged zip stays; a later pass tries again
    return;
  }
  const fs::path dir = staged.parent_path();
  auto info = ReadyInfo::load(dir / kReadyFile);
  // The zip may have been staged long before this pass, so its size and hash are compared again
  // right before the swap.
  if (!info || !stagedIsVerified(staged, *info)) {
    removeQuietly(staged);
    removeQuietly(dir / kReadyFile);
    std::scoped_lock l(upd().mu);
    upd().state = "error";
    upd().error = "the downloaded update changed on disk - download it again";
    // Without this, the new download would wait for the rest of the check interval.
    upd().nextCheck = {};  // fetch it again at the next pass
    return;
  }
  const fs::path backupDir = dir / "backup";
  std::error_code ec;
  fs::create_directories(backupDir, ec);
  // The state stays "ready" on this and the later failures because the staged zip and its record
  // are still there for another try.
  if (ec) return setStateError("ready", "create " + backupDir.string() + ": " + ec.message());
  const std::string stem = std::string(kBackupPrefix) +
                           updates::safeVersion(installedVersion.empty() ? "unknown" : installedVersion) + "_" +
                           swapTime();
  fs::path backup = backupDir / (stem + ".zip");
  // Two swaps within the same second would share a name, so the second gets "_2". Looking at the
  // link itself makes a dangling link count as taken too.
  for (int n = 2; fs::exists(fs::symlink_status(backup, ec)); n++)
    backup = backupDir / (stem + "_" + std::to_string(n) + ".zip");
  try {
    // The old zip is moved away before the new one goes in, so a failure here leaves the
    // installation as it was.
    updates::moveFile(installed, backup);
  } catch (const Error& e) {
    return setStateError("ready", e.what());
  }
  try {
    updates::moveFile(staged, installed);
  } catch (const Error& e) {
    try {
      // Puts the old zip back when the new one could not be moved. The error reported is the one
      // from the first failure, not from this step.
      updates::moveFile(backup, installed);
    } catch (const Error&) {
    }
    return setStateError("ready", e.what());
  }
  // The record goes only after both moves succeeded; stagedWaiting deletes a staged zip that has
  // none.
  removeQuietly(dir / kReadyFile);
  pruneBeamBackups(backupDir);
  {
    std::scoped_lock l(upd().mu);
    upd().state = "applied";
    upd().installed = newVersion;
    upd().error = "";
  }
  shell::logf("Ostrevane for BeamNG {} installed", newVersion);
}

void beamUpdateTick(const shell::Config& settings) {
  auto dirs = beamDirs(settings);
  // Only the first user folder is looked after.
  const BeamMod mod = findBeamMod(dirs.empty() ? fs::path() : dirs.front());
  bool due = false;
  {
    std::scoped_lock l(upd().mu);
    auto& u = upd();
    u.installed = mod.version;
    // The installed version is refreshed even when another pass is running; everything after this
    // belongs to that pass.
    if (u.busy) return;
    if (mod.kind == "none") {
      u.state = "notfound";
      return;
    }
    if (mod.kind == "folder") {
      u.state = "developer";
      return;
    }
    due = monoNow() >= u.nextCheck;
    // Set under the same lock as the check above, so two callers cannot both get through.
    u.busy = true;
  }
  // Clears busy on every return below. Its destructor takes the mutex, so no return may happen
  // while this function still holds it.
  struct BusyGuard {
    ~BusyGuard() {
      std::scoped_lock l(upd().mu);
      upd().busy = false;
    }
  } busy;

  const fs::path dir = beamUpdateDir(), staged = dir / kBeamModZip;
  // Comes before the due check and needs no server, so a waiting zip is tried at every pass.
  if (std::string v = stagedWaiting(dir, mod.version); !v.empty()) {
    if (!takeHold()) return;
    HoldGuard hold;
    applyBeamUpdate(staged, mod.path, mod.version, v);
    return;
  }
  const std::string hub = hub::hubURL(settings);
  if (!due || hub.empty()) return;
  {
    std::scoped_lock l(upd().mu);
    // Set before the request, so a failed check waits as well. The random part adds up to 10
    // minutes: 0.5 gives 35 minutes in all.
    upd().nextCheck = monoNow() + 30min + std::chrono::milliseconds(int64_t(randomUnit() * 600000));
    upd().state = "checking";
  }
  updates::ModRelease rel;
  try {
    rel = fetchBeamRelease(settings);
  } catch (const std::exception& e) {
    return setStateError("error", e.what());
  }
  {
    std::scoped_lock l(upd().mu);
    upd().latest = rel.version;
    upd().error = "";
  }
  if (updates::compareVersions(rel.version, mod.version) <= 0) return setState("uptodate");
  std::string url;
  try {
    url = updates::absURL(hub, rel.url);
  } catch (const Error& e) {
    return setStateError("error", e.what());
  }
  if (!takeHold()) return;
  // Declared after the busy guard, so the hold is given back before busy is cleared.
  HoldGuard hold;
  setState("downloading");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return setStateError("error", "create " + dir.string() + ": " + ec.message());
  const fs::path part = dir / (std::string(kBeamModZip) + ".part");
  updates::PartResult got = updates::fetchPart(url, part, rel.size, {}, hooks().fetch);
  if (!got) return setStateError("error", got.errorText());
  if (got.held < rel.size)  // the server ended early: the partial file is resumed next time
    return setStateError("error", "download stopped at " + std::to_string(got.held) + " of " +
                                      std::to_string(rel.size) + " bytes");
  bool matches = false;
  try {
    updates::FileDigest d = updates::fileSHA256(part);
    // The version inside the zip must equal the announced one as well. A zip that cannot be read
    // throws and leaves matches false.
    matches = d.bytes == rel.size && d.sha256 == toLowerASCII(rel.sha256) && beamZipVersion(part) == rel.version;
  } catch (const Error&) {
  }
  if (!matches) {
    // The whole file is dropped so that the next try does not resume from wrong bytes.
    removeQuietly(part);
    return setStateError("error", "the download didn't match the release - not installed");
  }
  try {
    // The record is written before the rename because a staged zip without one is deleted at the
    // next pass, whereas a record without a zip is ignored.
    updates::writeJSONFile(dir / kReadyFile, ReadyInfo{rel.version, toLowerASCII(rel.sha256), rel.size, ""}.toJSON());
  } catch (const Error& e) {
    return setStateError("error", e.what());
  }
  fs::rename(part, staged, ec);
  if (ec) {
    removeQuietly(dir / kReadyFile);
    return setStateError("error", "rename " + part.string() + ": " + ec.message());
  }
  shell::logf("Ostrevane for BeamNG {} downloaded - it goes in when BeamNG is closed", rel.version);
  // Tried at once; if the game is running, the state becomes "ready" and later passes take over.
  applyBeamUpdate(staged, mod.path, mod.version, rel.version);
}

nlohmann::json beamUpdateState() {
  std::scoped_lock l(upd().mu);
  auto& u = upd();
  return {{"state", u.state}, {"installed", u.installed}, {"latest", u.latest}, {"error", u.error}};
}

void setBeamUpdateHooks(BeamUpdateHooks h) { upd().hooks = std::move(h); }

// Returns the state to its starting values but leaves the hooks in place.
void resetBeamUpdate() {
  std::scoped_lock l(upd().mu);
  auto& u = upd();
  u.state = "idle";
  u.installed = u.latest = u.error = "";
  u.nextCheck = {};
  u.busy = false;
}
}  // namespace ov::beamng
