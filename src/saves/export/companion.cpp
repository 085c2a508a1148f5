/*
 * Answers export requests left as XML files under the user's modSettings folder and builds the map
 * copies they ask for. A ticker runs a pass each second: the memo supplies the install folder,
 * then step() writes a heartbeat, checks unanswered requests in name order and starts at most one
 * build on a thread of its own. The file in the status folder is the answer, and its presence
 * keeps a request from being taken twice. The ticker, the build thread and status callers share
 * the busy flag and the last note under mu_.
 */
#include "saves/export/companion.h"

#include <time.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/sync.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "bridge/launch.h"
#include "bridge/proton_path.h"
#include "saves/export/snapshot.h"
#include "saves/export/xml_tree.h"
#include "saves/services.h"
#include "shell/state.h"
#include "updates/mods_folder.h"

namespace ov::saves {
namespace {
constexpr std::string_view kProfileOnly = "Export request must select a savegame in this FS25 profile.";
constexpr std::string_view kNoInstall =
    "Ostrevane Vorn couldn't find the Farming Simulator 25 install folder. Set the game path in Ostrevane Vorn > "
    "Settings and try again.";
constexpr std::string_view kInterrupted =
    "The previous export was interrupted. Check the output folder before starting a new export.";

// The length test refuses a bare "savegame", whose empty rest would pass all_of. "savegame12"
// passes, "savegame1a" does not.
bool savegameName(const std::string& n) {
  if (n.size() <= 8 || !n.starts_with("savegame")) return false;
  return std::all_of(n.begin() + 8, n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Local time as 14 digits, each part padded with zeros; tm_mon counts from 0, so July is 6 there
// and 07 here.
std::string stamp14(std::chrono::system_clock::time_point t) {
  time_t secs = std::chrono::system_clock::to_time_t(t);
  struct tm lt {};
  localtime_r(&secs, &lt);
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                     lt.tm_min, lt.tm_sec);
}

// Entries of dir named *.xml, full paths in ascending byte order.
std::vector<fs::path> xmlFiles(const fs::path& dir) {
  std::vector<fs::path> v;
  std::error_code ec;
  // A missing or unreadable folder gives an empty list, not an exception, so callers need no check
  // of their own.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".xml") v.push_back(it->path());
  // Directory order is unspecified; sorting makes the choice of the next request repeatable. It
  // goes by bytes, so "10.xml" comes before "9.xml".
  std::sort(v.begin(), v.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return v;
}

void writeStatusQuietly(const fs::path& c, const std::string& id, const std::string& state, const std::string& msg) {
  try {
    meWriteStatus(c, id, state, msg);
  } catch (const std::exception&) {
    // The request stays without an answer and is taken again later.
  }
}
}  // namespace

void meWriteStatus(const fs::path& c, const std::string& id, const std::string& state, const std::string& message) {
  xnode s;
  s.Tag = "status";
  s.Attrs = {{"id", id}, {"state", state}, {"message", message}};
  // Written aside and renamed, so a reader sees the old answer or the new one, never half a file.
  // The .tmp ending also keeps a leftover out of xmlFiles.
  const fs::path tmp = c / "status" / (id + ".tmp");
  writeXTree(s, tmp);
  std::error_code ec;
  fs::rename(tmp, c / "status" / (id + ".xml"), ec);
  if (ec) throw Error(fmt::format("rename {}: {}", tmp.string(), ec.message()));
}

meRequest checkRequest(std::string_view bytes, const std::string& id, const fs::path& user, bool haveInstall) {
  meRequest r;
  xnode root;
  try {
    root = parseXML(bytes);
  } catch (const Error&) {
    return r;  // skip: read again next pass
  }
  // From here on an early return is a refusal and needs only its message.
  r.kind = meRequest::refuse;
  // The id inside must equal the file's name, because the answer is filed under that name.
  if (root.Tag != "exportRequest" || !root.attr("id") || root.attr("id")->Value != id) {
    r.message = kInvalidRequest;
    return r;
  }
  // The mod writes the game's (Windows) view of the path; map it into this system,
  // then compare canonical paths, so neither ".." nor a link leads out of the profile.
  const std::string mapped = bridge::protonPath(attrText(root, "savegameDirectory"), user.string());
  fs::path save = mapped.empty() ? fs::path() : absClean(mapped);
  // The save must sit directly in the user folder: user/savegame3 passes, user/backup/savegame3
  // does not.
  if (save.empty() || !bridge::samePath(save.parent_path().string(), absClean(user).string()) ||
      !savegameName(save.filename().string())) {
    r.message = kProfileOnly;
    return r;
  }
  // Tested after the path, so a request for a wrong folder hears about that first, even with no
  // install found.
  if (!haveInstall) {
    r.message = kNoInstall;
    return r;
  }
  r.kind = meRequest::accept;
  r.save = save;
  r.title = trimSpace(attrText(root, "mapTitle"));
  if (r.title.empty()) r.title = "Map";
  return r;
}

meCompanion::meCompanion()
    : build([](const fs::path& s, const fs::path& i, const fs::path& m, const fs::path& o, const std::string& n,
               const std::string& t) { return exportMap(s, i, m, o, n, t); }),
      modsFolderOf([](const std::string& user) { return updates::modsFolder(user); }) {}

meCompanion::~meCompanion() {
  // Destroying a joinable std::thread ends the program, so destruction waits for a running build.
  if (task_.joinable()) task_.join();
}

void meCompanion::note(const std::string& text) {
  {
    std::lock_guard lock(mu_);
    last_ = text;
  }
  shell::logf("map export: {}", text);
}

nlohmann::json meCompanion::status() {
  std::lock_guard lock(mu_);
  return {{"busy", busy_}, {"last", last_}, {"version", std::string(kCompanionVersion)}};
}

bool meCompanion::busy() {
  std::lock_guard lock(mu_);
  return busy_;
}

// An empty install does not stop the pass: the heartbeat is still written, and valid requests are
// refused with the reason.
void meCompanion::step(const fs::path& user, const std::string& install, std::chrono::system_clock::time_point now) {
  const fs::path c = user / "modSettings" / "OstrevaneMapExporter";
  if (!dirExists(c)) return;
  bool first;
  {
    std::lock_guard lock(mu_);
    // True only for the first pass over this user folder. Later passes must not repeat the sweep,
    // since a "working" status may then belong to the build this program is running.
    first = cleaned_.insert(user.string()).second;
  }
  // A "working" status met now was left by a run of the program that did not finish.
  if (first)
    for (const auto& f : xmlFiles(c / "status")) {
      const std::string id = f.stem().string();
      try {
        xnode s = readXMLFile(f);
        if (attrText(s, "state") == "working" && validExportId(id))
          writeStatusQuietly(c, id, "failed", std::string(kInterrupted));
      } catch (const Error&) {
      }
    }
  // The heartbeat comes before the busy test, so it keeps moving during a long build.
  xnode beat;
  beat.Tag = "companion";
  beat.Attrs = {{"state", "ready"}, {"version", std::string(kCompanionVersion)}, {"heartbeat", stamp14(now)}};
  try {
    writeXTree(beat, c / "companion.vorn.tmp");
    std::error_code ec;
    fs::rename(c / "companion.vorn.tmp", c / "companion.xml", ec);
  } catch (const Error&) {
    // The old heartbeat stays; tried again next pass.
  }
  // One build at a time: further requests stay on disk unanswered and are found again by a later
  // pass.
  if (busy()) return;
  for (const auto& f : xmlFiles(c / "requests")) {
    const std::string id = f.stem().string();
    // A status in any state counts as an answer, "failed" included. The id is checked first
    // because it becomes part of file names.
    if (!validExportId(id) || fileExists(c / "status" / (id + ".xml"))) continue;
    RegularRead got = readRegularFile(f, kMaxRequestFile);
    // No answer is written for a failed read, so the next pass tries the file again.
    if (got.outcome == ReadOutcome::failed) continue;
    std::error_code ec;
    // meWriteStatus does not make this folder, so it must exist before the first answer below.
    fs::create_directories(c / "status", ec);
    fs::permissions(c / "status", fs::perms(0755), ec);
    if (got.outcome != ReadOutcome::ok) {
      writeStatusQuietly(c, id, "failed", std::string(kInvalidRequest));
      continue;
    }
    meRequest r = checkRequest(got.data, id, user, !install.empty());
    if (r.kind == meRequest::skip) continue;
    if (r.kind == meRequest::refuse) {
      writeStatusQuietly(c, id, "failed", r.message);
      continue;
    }
    // Written before the thread starts, or it could overwrite the build's final status. After a
    // crash it is also what the first pass looks for.
    writeStatusQuietly(c, id, "working", "Building a test map copy...");
    {
      std::lock_guard lock(mu_);
      // Set before the thread exists, so the clearing at the end of runBuild can't come first and
      // be undone.
      busy_ = true;
    }
    note("building " + id);
    if (task_.joinable()) task_.join();  // the last build has cleared busy; its thread is done
    task_ = std::thread(&meCompanion::runBuild, this, c, user, install, id, r.save, r.title);
    break;
  }
}

void meCompanion::runBuild(fs::path c, fs::path user, std::string install, std::string id, fs::path save,
                           std::string title) {
  // The first text goes to the log and the second into the status; they differ only for unexpected
  // faults.
  auto failed = [&](const std::string& why, const std::string& message) {
    writeStatusQuietly(c, id, "failed", message);
    note(id + " failed: " + why);
  };
  try {
    std::this_thread::sleep_for(wait);
    meResult res = build(save, install, modsFolderOf(user.string()), user / "OstrevaneMapExports",
                         "FS25_Ostrevane_" + id, "Ostrevane " + title);
    writeStatusQuietly(c, id, "candidate", "Test map created. In-game validation is required. " + res.Zip);
    note("made " + res.Zip);
  } catch (const Error& e) {
    failed(e.what(), e.what());
  } catch (const fs::filesystem_error& e) {
    failed(e.what(), e.what());
  } catch (const std::exception& e) {
    // filesystem_error is a std::exception too, so its handler has to stand before this one to
    // keep its message without the prefix.
    failed(e.what(), std::string("The exporter stopped: ") + e.what());
  } catch (...) {
    // An exception that leaves a std::thread ends the whole program, so this catches what is no
    // std::exception as well.
    failed("unknown fault", "The exporter stopped: unknown fault");
  }
  // Cleared last, after the final status: a pass that sees busy false can then join the thread
  // almost at once.
  std::lock_guard lock(mu_);
  busy_ = false;
}

meCompanion& companion() {
  static meCompanion* one = new meCompanion;  // never destroyed: its loop runs until exit
  return *one;
}

// Tries the configured program, then Steam libraries, Epic entries and the other known folders;
// the first that holds data/maps wins. Returns an empty string when none does.
std::string fs25InstallDir(const shell::Config& cfg, const bridge::LaunchEnv& env) {
  auto install = [](const fs::path& f) { return dirExists(f / "data" / "maps"); };
  // A path pasted with quotes works: "/games/fs25/game.exe" in quotes gives /games/fs25. If that
  // is no install, the search goes on.
  std::string exe = trimSpace(cfg.GameExe);
  while (!exe.empty() && exe.front() == '"') exe.erase(exe.begin());
  while (!exe.empty() && exe.back() == '"') exe.pop_back();
  if (!exe.empty()) {
    fs::path dir = fs::path(exe).parent_path();
    if (install(dir)) return dir.string();
  }
  for (const auto& root : env.steamFolders) {
    if (root.empty()) continue;
    for (const auto& lib : bridge::steamLibraries(root, env.readFile)) {
      fs::path f = fs::path(lib) / "steamapps" / "common" / "Farming Simulator 25";
      if (install(f)) return f.string();
    }
  }
  for (const auto& m : bridge::epicItems(env)) {
    const std::string& loc = m.InstallLocation;
    if ((bridge::isFS25Name(m.DisplayName) || bridge::isFS25Name(loc)) && !loc.empty() && install(loc)) return loc;
  }
  for (const auto& dir : env.installFolders)
    if (!dir.empty() && install(dir)) return dir;
  return "";
}

void meInstallMemo::pass(const fs::path& user, const std::function<std::string()>& lookup,
                         std::chrono::steady_clock::time_point now,
                         const std::function<void(const std::string& install)>& step) {
  // Only a pass that finds the companion folder can use the install folder, so
  // without it the lookup (which reads the launchers' files) waits too. A folder made
  // after this check waits for the next pass, which looks up first.
  if (companion.empty() || user.native() != companionOf.native()) {
    companionOf = user;
    companion = user / "modSettings" / "OstrevaneMapExporter";
  }
  if (!dirExists(companion)) return;
  // A found folder is kept for 60 seconds, while an empty result is looked up again each pass, so
  // a corrected setting takes effect at the next one.
  if (install.empty() || now - lookedUp > std::chrono::seconds(60)) {
    install = lookup();
    lookedUp = now;
  }
  step(install);
}

void mapExportLoop() {
  // Only waits between passes: it shares the ticker's thread with the watches.
  // The user folder as a path, made again only when the game folder changes.
  struct Pass {
    meInstallMemo memo;
    std::string game;
    fs::path user;
  };
  // The state sits behind a shared_ptr so that it lasts from pass to pass and copies of the
  // callback share it.
  sharedTicker().every("map export", std::chrono::seconds(1), [pass = std::make_shared<Pass>()] {
    bool found;
    {
      auto& st = shell::state();
      ReadOnlyScope quiet;  // reads only: nothing the status shows changes
      // Held just to copy the game folder and its flag; the file work of the pass runs after it is
      // released.
      std::lock_guard lock(st.mu);
      if (st.game != pass->game) {
        pass->game = st.game;
        pass->user = pass->game;
      }
      found = st.gameOK;
    }
    const std::string& user = pass->game;
    auto* memo = &pass->memo;
    if (found) {
      // The settings are only needed for a lookup, which most passes skip.
      auto lookup = [] {
        bridge::LaunchEnv env = bridge::systemLaunchEnv();
        env.fileTest = [](const fs::path& p) { return fileExists(p); };
        env.readFile = [](const fs::path& p) { return readFile(p); };
        return fs25InstallDir(shell::c0(), env);
      };
      // The memo's age uses the steady clock, which clock changes don't affect; the heartbeat
      // needs the time of day.
      memo->pass(pass->user, lookup, std::chrono::steady_clock::now(),
                 [&](const std::string& install) { companion().step(user, install, std::chrono::system_clock::now()); });
    }
  });
}

nlohmann::json mapExportStatus() { return companion().status(); }
bool mapExportBusy() { return companion().busy(); }
}  // namespace ov::saves
