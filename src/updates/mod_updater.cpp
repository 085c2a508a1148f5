/*
 * Keeps one status record for the installed mod and moves a new release through check, download
 * and swap. A ticker pass runs every 20 s: it first tries to put in a download that is already
 * waiting, then asks the Hub if a check is due. A check stores the release in current_, and
 * startDownload works from that on a detached thread that ends by trying the swap itself. The
 * stages hand over through files in the update folder: a .part file with download.json while
 * loading, then the zip with ready.json once verified. The record and the flags are guarded by
 * mu_, while disk and network work mostly runs outside it.
 */
#include "updates/mod_updater.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <random>

#include "base/files.h"
#include "base/sync.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "shell/idle.h"
#include "shell/state.h"
#include "updates/services.h"

namespace ov::updates {
namespace {
using namespace std::chrono_literals;
using SysClock = std::chrono::system_clock;

const std::string kZip = std::string(kModName) + ".zip";
// A partial file has its own name, so readReady, which looks for kZip, cannot take it for a
// finished download.
const std::string kPart = kZip + ".part";
const std::string kBackupPrefix = std::string(kModName) + "_v";

// Uses localtime_r because the download thread and the ticker can both get here at once. The
// longest format passed in gives 19 characters, well inside the 64 bytes.
std::string localTime(SysClock::time_point t, const char* fmt) {
  std::time_t tt = SysClock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

std::string cutChars(std::string_view s, size_t limit) {
  // over `limit` characters: the first limit-1 and "…"
  return charCount(s) > limit ? clip(s, limit) : std::string(s);
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);  // a file that is already gone is fine
}

}  // namespace

std::string updErrorText(std::string_view e) { return cutChars(e, 240); }

// An unknown size or date (0) is left out of the element, while done and progress are written even
// at 0. The notes go in a child element as text, since they may be long.
XmlElem updXML(const UpdStatus& s) {
  XmlElem e("modUpdate");
  e.attr("time", s.time).attr("state", s.state).attr("installed", s.installed).attr("kind", s.kind);
  e.attrOpt("latest", s.latest);
  if (s.size != 0) e.attr("size", s.size);
  if (s.date != 0) e.attr("date", s.date);
  e.attr("done", s.done).attr("progress", s.progress);
  e.attrOpt("error", s.error).attrOpt("checked", s.checked).attrOpt("applied", s.applied).attrOpt("mods", s.mods);
  if (!s.notes.empty()) {
    XmlElem n("notes");
    n.text = s.notes;
    e.add(std::move(n));
  }
  return e;
}

// A function-local static is built on first use, thread-safely, so no start-up order matters.
std::mutex& applyMutex() {
  static std::mutex m;
  return m;
}

// Compares only the size on disk with the record, which is cheap enough for every pass. The digest
// is computed again in applyUpdate, just before the swap.
std::optional<ReadyInfo> readReady(const fs::path& folder) {
  auto r = ReadyInfo::load(folder / "ready.json");
  if (!r || r->version.empty()) return std::nullopt;
  struct stat st{};
  if (::stat((folder / kZip).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || int64_t(st.st_size) != r->size)
    return std::nullopt;
  return r;
}

// Tries up to six times, then verifies and renames. Running out of tries leaves the partial file
// and download.json for a later resume; a failed check deletes the partial file, so the next
// download begins from nothing. Each failure is thrown.
void downloadRelease(const std::string& address, const fs::path& folder, const std::function<void(int64_t)>& progress,
                     const std::function<void()>& verifying, const ModRelease& rel, const DownloadHooks& hooks) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw Error("create " + folder.string() + ": " + ec.message());
  const fs::path part = folder / kPart, info = folder / "download.json";
  if (auto old = ReadyInfo::load(info); old && (old->sha256 != rel.sha256 || old->size != rel.size))
    removeQuietly(part);  // it belongs to another release
  // Written before the first byte is fetched, so an interrupted run leaves a record of which
  // release the partial file belongs to.
  writeJSONFile(info, ReadyInfo{rel.version, rel.sha256, rel.size, address}.toJSON());

  std::exception_ptr last;
  for (int i = 0; i < 6; i++) {
    if (i > 0) {
      // The pause grows with the square of the try: 10, 40, 90, 160 and 250 s, or 550 s in all.
      std::chrono::seconds pause(10 * i * i);
      try {
        // Rethrown only to learn its type: a wait named by the server replaces the computed pause.
        // From the second try on, last has been set by the try before.
        std::rethrow_exception(last);
      } catch (const RetryAfterError& e) {
        pause = e.wait;
      } catch (...) {
      }
      // A wait over 30 minutes ends the loop with last still set, so the caller gets the server's
      // error instead of a sleeping thread.
      if (pause > 1800s) break;
      if (hooks.sleep) hooks.sleep(pause);
      else std::this_thread::sleep_for(pause);
    }
    PartResult r = fetchPart(address, part, rel.size, progress, hooks.fetch);
    if (r && r.held == rel.size) {
      last = nullptr;
      break;
    }
    // A try can end short without an error; the byte counts then become the message, as in
    // "download stopped at 500 of 2000 bytes".
    last = r.error ? r.error
                   : std::make_exception_ptr(Error("download stopped at " + std::to_string(r.held) + " of " +
                                                   std::to_string(rel.size) + " bytes"));
  }
  if (last) std::rethrow_exception(last);

  if (verifying) verifying();
  // The digest covers the whole file from disk, including bytes kept from earlier tries or an
  // earlier run.
  FileDigest d = fileSHA256(part);
  if (d.bytes != rel.size || d.sha256 != toLowerASCII(rel.sha256)) {
    removeQuietly(part);
    throw Error("the downloaded file is damaged (checksum mismatch) - try again");
  }
  std::string zv;
  try {
    zv = zipVersion(part);
  } catch (const Error& e) {
    removeQuietly(part);
    throw Error(std::string("not a valid mod zip: ") + e.what());
  }
  // Compared as text, so "1.1" and "1.1.0" count as different here, unlike in compareVersions.
  if (zv != rel.version) {
    removeQuietly(part);
    throw Error("not a valid mod zip: the zip says version " + zv + ", the server said " + rel.version);
  }
  removeQuietly(folder / kZip);
  fs::rename(part, folder / kZip, ec);
  if (ec) throw Error("rename " + part.string() + ": " + ec.message());
  removeQuietly(info);
  // Written last, when the zip already has its final name. Stopping before this line leaves no new
  // ready.json that promises a zip which is not there.
  writeJSONFile(folder / "ready.json", ReadyInfo{rel.version, toLowerASCII(rel.sha256), rel.size, ""}.toJSON());
}

// With three matches and keep = 2, the oldest is deleted; keep = 0 deletes all matches. A folder
// that cannot be opened sets ec and the loop does not run.
void pruneBackups(const fs::path& folder, size_t keep, std::string_view prefix) {
  if (prefix.empty()) prefix = kBackupPrefix;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // Looks at the entry itself, not at what a link points to. Folders are passed over even when
    // their names match.
    auto st = it->symlink_status(e2);
    if (e2 || fs::is_directory(st) || !it->path().filename().string().starts_with(prefix)) continue;
    auto t = fs::last_write_time(it->path(), e2);
    // An entry without a readable time is neither counted nor deleted.
    if (e2) continue;
    found.emplace_back(t, it->path());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = keep; i < found.size(); i++) removeQuietly(found[i].second);  // errors ignored
}

// An empty state means no download waits. "ready" keeps the download for a later try, with the
// reason in error if something failed, and "notfound" and "developer" keep it too. "uptodate" and
// a digest mismatch delete it. The caller must not hold applyMutex(), which is taken here for the
// whole swap.
ApplyResult applyUpdate(const fs::path& mods, const std::function<bool()>& gameRunning, SysClock::time_point now,
                        const MoveFn& moveFn) {
  const MoveFn move = moveFn ? moveFn : MoveFn([](const fs::path& a, const fs::path& b) { moveFile(a, b); });
  std::scoped_lock swap(applyMutex());
  const fs::path folder = updateFolder(mods);
  auto ready = readReady(folder);
  if (!ready) return {};
  Installed in = findInstalled(mods);
  if (in.kind == "none") return {"notfound", ""};
  if (in.kind == "folder") return {"developer", ""};
  const fs::path readyZip = folder / kZip;
  // Happens when the mod was updated by other means: with 1.1 waiting and 1.1 installed, the
  // download has no more use.
  if (compareVersions(ready->version, in.version) <= 0) {
    removeQuietly(readyZip);
    removeQuietly(folder / "ready.json");
    return {"uptodate", ""};
  }
  // Asked before the digest is computed, so passes during a long game session do not read the
  // whole zip each time.
  if (gameRunning()) return {"ready", ""};
  // read again right before the swap: the file must still be the verified one
  bool same = false;
  try {
    // A file that cannot be read leaves same false and is treated like a changed one.
    FileDigest d = fileSHA256(readyZip);
    same = d.bytes == ready->size && d.sha256 == toLowerASCII(ready->sha256);
  } catch (const Error&) {
  }
  if (!same) {
    removeQuietly(readyZip);
    removeQuietly(folder / "ready.json");
    return {"error", "the downloaded update changed on disk - download it again"};
  }
  const fs::path backupDir = folder / "backup";
  std::error_code ec;
  fs::create_directories(backupDir, ec);
  if (ec) return {"ready", "create " + backupDir.string() + ": " + ec.message()};
  // Version 1.0 swapped on 2 January 2026 at 03:04:05 gives
  // QM25_Ostrevane_Mod_v1.0_20260102_030405. The name begins with kBackupPrefix, which is how
  // pruneBackups finds it.
  const std::string stem = kBackupPrefix + safeVersion(in.version.empty() ? "unknown" : in.version) + "_" +
                           localTime(now, "%Y%m%d_%H%M%S");
  fs::path backup = backupDir / (stem + ".zip");
  // Two swaps within one second would share a name; the second gets "_2", so no earlier backup is
  // overwritten.
  for (int n = 2; fs::exists(backup); n++) backup = backupDir / (stem + "_" + std::to_string(n) + ".zip");
  try {
    // Until this move succeeds nothing in the mods folder has changed, so a failure just leaves
    // the download waiting.
    move(in.path, backup);
  } catch (const Error& e) {
    return {"ready", std::string("could not move the old mod aside (is the game still running?): ") + e.what()};
  }
  try {
    // Between the two moves the mods folder holds no mod zip. If this one fails, the old zip is
    // moved back from the backup; if that fails too, the result is marked stranded.
    move(readyZip, in.path);
  } catch (const Error& e) {
    try {
      move(backup, in.path);
    } catch (const Error&) {
      return {"error",
              "update failed and the old mod could not be put back - it is in " + backup.string() + ": " + e.what(),
              true};
    }
    return {"ready", std::string("could not put the new mod in place: ") + e.what()};
  }
  removeQuietly(folder / "ready.json");
  pruneBackups(backupDir, 2);
  return {"applied", ""};
}

// ---- the updater ----

ModUpdater::ModUpdater(Hooks h) : hooks_(std::move(h)) {}

// The detached download thread uses this object, so it must end before the members go.
ModUpdater::~ModUpdater() { waitDownload(); }

// Spacing runs on the steady clock, which a change of the system time does not move; stamps in the
// record use the wall clock.
UpdClock::time_point ModUpdater::now() const { return hooks_.now ? hooks_.now() : UpdClock::now(); }

double ModUpdater::rnd() {
  if (hooks_.random) return hooks_.random();
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return std::uniform_real_distribution<double>(0, 1)(gen);
}

// Truncates to whole seconds from 0 to upTo - 1: 0.5 with 600 gives 300.
std::chrono::seconds ModUpdater::rndSecs(int upTo) { return std::chrono::seconds(int64_t(rnd() * upTo)); }

void ModUpdater::writeLocked() {
  st_.time = localTime(SysClock::now(), "%Y-%m-%d %H:%M:%S");
  if (exchange_.empty()) return;  // no exchange folder known yet: the record lives in memory
  try {
    std::error_code ec;
    fs::create_directories(exchange_, ec);
    bridge::writeXMLFile(exchange_ / "modupdate.xml", updXML(st_));
  } catch (const Error&) {
    // the mod also reads the status from the bus replies; the next change writes again
  }
}

void ModUpdater::setErrorLocked(std::string_view state, std::string_view err) {
  st_.state = std::string(state);
  st_.error = updErrorText(err);
}

void ModUpdater::setExchange(const fs::path& v) {
  std::scoped_lock l(mu_);
  exchange_ = v;
}

void ModUpdater::scheduleFirstCheck() {
  std::scoped_lock l(mu_);
  nextCheck_ = now() + 120s + rndSecs(600);
}

// Reads the disk before taking mu_, so status() does not wait for it. The caller must not hold
// mu_.
Installed ModUpdater::refreshLocal(const std::string& game) {
  const std::string mods = modsFolder(game);
  Installed in = findInstalled(mods);
  auto ready = readReady(updateFolder(mods));
  std::scoped_lock l(mu_);
  st_.installed = in.version;
  st_.kind = in.kind;
  st_.mods = mods;
  if (!stranded_.empty() && in.kind == "zip") stranded_.clear();  // the mod is back
  // A waiting download sets the state only when no swap is stranded and no download runs. Over an
  // installed zip it must also be newer: 1.1 waiting over 1.0 shows "ready", over 1.1 it does not.
  if (stranded_.empty() && !downloading_ && ready &&
      (in.kind != "zip" || compareVersions(ready->version, in.version) > 0)) {
    st_.state = "ready";
    st_.latest = ready->version;
    st_.progress = 1;
  }
  writeLocked();
  return in;
}

// Takes mu_ twice, once to decide and mark "checking" and once to store the result, with the
// request between them unlocked. A check that is refused returns silently and leaves the state as
// refreshLocal left it.
void ModUpdater::checkUpdate(const std::string& game, bool manual, const shell::Config& settings) {
  const std::string hub = hub::hubURL(settings);
  refreshLocal(game);
  {
    std::scoped_lock l(mu_);
    if (downloading_ || st_.state == "ready" || !stranded_.empty()) return;
    // Comes before lastCheck_ is stamped, so a check right after a server is set is not held back
    // for 120 s.
    if (hub.empty()) {
      setErrorLocked("nohub", "no Ostrevane Hub server set in Ostrevane Vorn");
      writeLocked();
      return;
    }
    const auto t = now();
    if (busyUntil_ && t < *busyUntil_) return;
    if (manual && lastCheck_ && t - *lastCheck_ < 120s) return;
    // Stamped before the request goes out, so a second manual check meanwhile returns at the line
    // above.
    lastCheck_ = t;
    setErrorLocked("checking", "");
    writeLocked();
  }
  std::optional<Verified> got;
  std::exception_ptr err;
  try {
    got = fetchRelease(settings);
  } catch (...) {
    err = std::current_exception();
  }
  std::scoped_lock l(mu_);
  const auto t = now();
  st_.checked = localTime(SysClock::now(), "%Y-%m-%d %H:%M");
  // Set after failures too, so the 20 s passes do not ask a failing server each time.
  nextCheck_ = t + 1800s + rndSecs(600);
  if (err) {
    try {
      std::rethrow_exception(err);
    } catch (const RetryAfterError& e) {
      busyUntil_ = t + e.wait;
      // For a wait of 3600 s the regular time, 1800 to 2399 s ahead, comes too early and moves to
      // 3600 to 3899 s ahead.
      if (nextCheck_ < *busyUntil_) nextCheck_ = *busyUntil_ + rndSecs(300);
      setErrorLocked("error", e.what());
    } catch (const NoReleaseError&) {
      setErrorLocked("uptodate", "");
    } catch (const std::exception& e) {
      setErrorLocked("error", e.what());
    }
  } else {
    const ModRelease& r = got->release;
    current_ = r;
    st_.latest = r.version;
    st_.size = r.size;
    st_.date = r.date;
    st_.notes = cutChars(r.notes, 4000);
    st_.error.clear();
    // The order matters: without a mod there is no version to compare, and an unzipped folder that
    // is already current reads "uptodate", not "developer".
    if (st_.kind == "none") st_.state = "notfound";
    else if (compareVersions(r.version, st_.installed) <= 0) st_.state = "uptodate";
    else if (st_.kind == "folder") st_.state = "developer";
    else st_.state = "available";
  }
  writeLocked();
}

// Needs a successful checkUpdate first, since that fills current_. The lock is taken after
// refreshLocal, which locks the same non-recursive mutex.
void ModUpdater::startDownload(const std::string& game, const shell::Config& settings) {
  Installed in = refreshLocal(game);
  const std::string mods = modsFolder(game);
  std::unique_lock l(mu_);
  if (downloading_ || st_.state == "ready") return;
  if (in.kind == "folder") throw Error("developer install (an unzipped mod folder): update it by hand");
  if (in.kind == "none") throw Error(kZip + " is not in your mods folder");
  if (!current_ || compareVersions(current_->version, in.version) <= 0)
    throw Error("there is no newer version to download - check for updates first");
  const std::string address = absURL(hub::hubURL(settings), current_->url);
  // Taken after the refusals above, so none of them leaves a hold behind. The thread gives it back
  // at its end.
  bool held = hooks_.hold ? hooks_.hold() : shell::idleHold();
  if (!held) throw Error("Ostrevane Vorn is closing");
  downloading_ = true;
  st_.state = "downloading";
  st_.done = 0;
  st_.progress = 0;
  st_.error.clear();
  writeLocked();
  // Copied under the lock, because the thread reads it without mu_ while a check still under way
  // may replace current_.
  ModRelease rel = *current_;
  tasks_++;
  std::thread([this, address, rel, mods, game] {
    std::string failure;
    try {
      downloadRelease(
          address, updateFolder(mods),
          [&](int64_t n) {
            std::scoped_lock l(mu_);
            st_.done = n;
            // The divisor is at least 1, so a size of 0 does not divide by zero; 500 of 2000 bytes
            // gives 0.25.
            st_.progress = double(n) / double(rel.size > 0 ? rel.size : 1);
            writeLocked();
          },
          [&] {
            std::scoped_lock l(mu_);
            st_.state = "verifying";
            writeLocked();
          },
          rel, hooks_.download);
    } catch (const std::exception& e) {
      failure = e.what();
      // An empty string stands for success below, so a failure without text needs one.
      if (failure.empty()) failure = "download failed";
    }
    {
      std::scoped_lock l(mu_);
      // Must be cleared before tryApply below, which returns at once while it is set.
      downloading_ = false;
      if (!failure.empty()) {
        // Back to "available", so the download can be started again without a new check.
        setErrorLocked("available", failure);
      } else {
        st_.state = "ready";
        st_.progress = 1;
        st_.error.clear();
      }
      writeLocked();
    }
    if (!failure.empty()) shell::logf("mod update download failed: {}", oneLine(failure));
    else shell::logf("mod update {} downloaded - it goes in when Farming Simulator is closed", oneLine(rel.version));
    if (failure.empty()) {
      try {
        // Goes straight to the swap if the game is closed. An exception leaving a thread would end
        // the process, so it is logged here.
        tryApply(game);
      } catch (const std::exception& e) {
        shell::logf("mod update: {}", oneLine(e.what()));
      }
    }
    if (hooks_.release) hooks_.release();
    else shell::idleRelease();
    // The last use of this object: once tasks_ is 0 the destructor may go on. Notifying under the
    // lock keeps a waiter from destroying the condition variable during the call.
    std::scoped_lock l(mu_);
    tasks_--;
    tasksDone_.notify_all();
  }).detach();
}

void ModUpdater::tryApply(const std::string& game) {
  const std::string mods = modsFolder(game);
  {
    std::scoped_lock l(mu_);
    if (downloading_) return;
  }
  bool held = hooks_.hold ? hooks_.hold() : shell::idleHold();
  if (!held) return;
  ApplyResult r;
  try {
    r = applyUpdate(mods, hooks_.gameRunning ? hooks_.gameRunning : std::function<bool()>(gameRunning),
                    std::chrono::system_clock::now(), hooks_.move);
  } catch (...) {
    if (hooks_.release) hooks_.release();
    else shell::idleRelease();
    throw;
  }
  if (hooks_.release) hooks_.release();
  else shell::idleRelease();
  // With nothing waiting the record is left alone, so a state such as "available" survives the
  // passes.
  if (r.state.empty()) return;
  Installed in = findInstalled(mods);
  std::string logLine;
  {
    std::scoped_lock l(mu_);
    const std::string prev = st_.state;
    st_.installed = in.version;
    st_.kind = in.kind;
    if (r.stranded) stranded_ = updErrorText(r.error);
    else if (r.state == "applied" || in.kind == "zip") stranded_.clear();
    if (!stranded_.empty()) {
      // the old mod sits only in the backup folder: that stays in view until it is back
      st_.state = "error";
      st_.error = stranded_;
    } else {
      setErrorLocked(r.state, r.error);
    }
    if (st_.state == "applied") {
      st_.applied = in.version;
      logLine = "Ostrevane " + in.version + " installed (the old one is in " + (updateFolder(mods) / "backup").string() + ")";
    }
    // Passes that find the same "ready" again do not rewrite the file every 20 s.
    if (st_.state != prev || !st_.error.empty()) writeLocked();
  }
  if (!logLine.empty()) shell::logf("{}", oneLine(logLine));
}

void ModUpdater::pass() {
  Env env = currentEnv();
  if (!env.ok || env.game.empty()) return;
  bool due;
  {
    std::scoped_lock l(mu_);
    exchange_ = shell::vornFolder(env.game);
    due = now() >= nextCheck_;
  }
  // mu_ is free again here, as tryApply and checkUpdate lock it themselves. The swap goes first,
  // so the check sees the version it put in.
  tryApply(env.game);
  if (due) checkUpdate(env.game, false, env.settings);
}

std::vector<bridge::Field> ModUpdater::updFields() {
  UpdStatus s = status();
  char prog[32];
  std::snprintf(prog, sizeof prog, "%.3f", std::clamp(s.progress, 0.0, 1.0));
  return {{"state", s.state},     {"installed", s.installed},         {"kind", s.kind},
          {"latest", s.latest},   {"size", std::to_string(s.size)},   {"date", std::to_string(s.date)},
          {"progress", prog},     {"error", s.error},                 {"checked", s.checked},
          {"notes", s.notes},     {"applied", s.applied}};
}

UpdStatus ModUpdater::status() {
  std::scoped_lock l(mu_);
  return st_;
}

bool ModUpdater::downloading() {
  std::scoped_lock l(mu_);
  return downloading_;
}

bool ModUpdater::busy() {
  std::scoped_lock l(mu_);
  return downloading_ || st_.state == "downloading" || st_.state == "verifying";
}

// Waits on tasks_, not downloading_: the thread still swaps and gives back its hold after
// downloading_ is cleared.
void ModUpdater::waitDownload() {
  std::unique_lock l(mu_);
  tasksDone_.wait(l, [&] { return tasks_ == 0; });
}

ModUpdater& modUpdater() {
  static ModUpdater* u = new ModUpdater();  // never destroyed: its loop runs for the life of the process
  return *u;
}

void startUpdater() {
  // A pass may wait on the Hub: on a lane of the ticker, its first 8 s after start.
  sharedTicker().every(
      "mod updates", 20s,
      [first = true, lastErr = std::string()]() mutable {
        ModUpdater& u = modUpdater();
        // True on the first run only. Without it nextCheck_ would still be the clock's epoch and
        // the first pass would check at once.
        if (std::exchange(first, false)) u.scheduleFirstCheck();
        try {
          u.pass();
          lastErr.clear();
        } catch (const std::exception& e) {
          // a failing pass is logged once per distinct message; the loop goes on
          if (e.what() != lastErr) shell::logf("mod update: {}", oneLine(e.what()));
          // A pass that succeeds empties lastErr, so the same message is logged again if it
          // returns later.
          lastErr = e.what();
        }
      },
      8s, Ticker::Runs::onLane);
}

bool modUpdaterBusy() { return modUpdater().busy(); }
}  // namespace ov::updates
