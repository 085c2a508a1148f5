// The doctor's scan: every zip and folder of the mods folder checked on its own, then
// the checks across mods, the log's digests and the last save, then statuses and order.
#include <algorithm>
#include <chrono>
#include <set>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/regex.h"
#include "base/text.h"
#include "base/zip.h"
#include "mods/doctor.h"
#include "mods/log_helpers.h"
#include "mods/mod_files.h"
#include "mods/mod_list.h"
#include "mods/set_aside.h"
#include "platform/platform.h"
#include "updates/mods_folder.h"
#include "shell/no_game_folder.h"
namespace ov::mods {
namespace {
// Passed as the size limit to both reads of modDesc.xml, the one from a zip and the one from a
// folder: 2 << 20 is 2,097,152 bytes, or 2 MiB.
constexpr size_t kDescCap = 2 << 20;

// The name pattern accepts "FS25_Plow" or a single letter, but not "", "2Fast" or "My Plow". The
// copy number pattern matches only at the end and takes the blanks before the bracket with it, so
// "FS25_Plow (2)" loses " (2)".
OV_RE(mdNamePattern, R"(^[A-Za-z][A-Za-z0-9_]*$)")
OV_RE(mdCopyNumber, R"(\s*\(\d+\)$)")
OV_RE(mdProfileUser, R"re((?i)[a-z]:[/\\]users[/\\][^/\\]+)re")

mdIssue mdFinding(std::string sev, std::string mod, std::string title, std::string what, std::string fix = "") {
  // The braces fill mdIssue by position, so this order has to follow the order of its fields.
  // Lines and Count start empty and 0; of the findings below, only those made from the log's
  // digests set them.
  return {std::move(sev), std::move(mod), std::move(title), std::move(what), std::move(fix), {}, 0};
}

bool mdValidName(const std::string& name) { return RE2::FullMatch(name, mdNamePattern()); }

// A title of nothing but blanks counts as none, yet a title that is used comes back untrimmed.
std::string mdOrName(const std::string& title, const std::string& name) {
  return trimSpace(title).empty() ? name : title;
}

// The key a finding's mod counts under: a trailing ".zip" (exactly) removed, lower-cased.
std::string mdIssueKey(std::string s) {
  // "FS25_Plow.zip" and "FS25_Plow" both become "fs25_plow", so a finding on the file and one on
  // the bare name meet. "X.ZIP" keeps its ending and becomes "x.zip", which the status step at the
  // end of mdScan has to allow for.
  if (s.ends_with(".zip")) s.resize(s.size() - 4);
  return toLowerASCII(s);
}

// Windows profile folders and this PC's home folder shown as "...".
std::string mdHideUser(std::string s) {
  // Either slash and any letter case match: "C:\Users\bob\mods" becomes "...\mods".
  RE2::GlobalReplace(&s, mdProfileUser(), "...");
  std::error_code ec;
  const std::string home = platform::knownFolder(platform::Folder::Home).string();
  // A home of "" or "/" is skipped, since replacing it would tear up the whole path. The search
  // resumes at + 3, just behind the inserted dots, so it moves forward on each turn and ends.
  if (home.size() > 1)
    for (size_t at = s.find(home); at != std::string::npos; at = s.find(home, at + 3)) s.replace(at, home.size(), "...");
  return s;
}

// Any other text ranks 2, which puts "info" findings and "ok" mods last. That is why one function
// can sort both lists.
int mdRank(const std::string& sev) { return sev == "bad" ? 0 : sev == "warn" ? 1 : 2; }

// The 5 matches the top(5) calls in mdScan: the sentence appears only when some messages were left
// out. It starts with a blank because it is added straight after a finished sentence.
std::string mdMore(int distinct) {
  return distinct > 5 ? fmt::format(" {} different messages, the most common are below.", distinct) : "";
}
}  // namespace

// The desc number and the deps list stay out of the JSON; mdScan uses them for its own checks.
nlohmann::ordered_json mdMod::toJSON() const {
  return {{"file", File},     {"name", Name},     {"title", Title},         {"version", Version},
          {"author", Author}, {"kind", Kind},     {"size", Size},           {"errors", Errors},
          {"warnings", Warnings}, {"status", Status}, {"inSave", InSave}};
}

nlohmann::ordered_json mdIssue::toJSON() const {
  nlohmann::ordered_json j;
  j["sev"] = Sev;
  // The finding for errors without a named mod has an empty Mod, so a reader of this JSON must
  // take "mod" as optional, like "fix", "lines" and "count".
  if (!Mod.empty()) j["mod"] = Mod;
  j["title"] = Title;
  j["what"] = What;
  if (!Fix.empty()) j["fix"] = Fix;
  if (!Lines.empty()) j["lines"] = Lines;
  if (Count) j["count"] = Count;
  return j;
}

// refs isn't written here. mdScan turns it into "Needs another mod" findings instead.
nlohmann::ordered_json mdLogInfo::toJSON() const {
  return {{"found", Found}, {"at", At}, {"errors", Errors}, {"warnings", Warnings}, {"gameErrors", GameError}};
}

nlohmann::ordered_json mdSave::toJSON() const {
  nlohmann::ordered_json j;
  j["found"] = Found;
  // Slot and Name are left out when empty, while "found", "at" and "mods" are there even when no
  // save was found.
  if (!Slot.empty()) j["slot"] = Slot;
  if (!Name.empty()) j["name"] = Name;
  j["at"] = At;
  j["mods"] = Mods;
  return j;
}

nlohmann::ordered_json mdReport::toJSON() const {
  nlohmann::ordered_json j;
  j["ok"] = OK;
  if (!Error.empty()) j["error"] = Error;
  j["at"] = At;
  j["modsDir"] = ModsDir;
  j["modCount"] = ModCount;
  j["totalSize"] = TotalSize;
  j["log"] = Log.toJSON();
  j["save"] = Save.toJSON();
  // Set to an array first, because a json value that nothing was pushed to would be written as
  // null instead of [].
  j["issues"] = nlohmann::ordered_json::array();
  for (const auto& i : Issues) j["issues"].push_back(i.toJSON());
  j["mods"] = nlohmann::ordered_json::array();
  for (const auto& m : Mods) j["mods"].push_back(m.toJSON());
  j["bad"] = Bad;
  j["warn"] = Warn;
  // null means the scan stopped before it came to the mods set aside; an empty array means it
  // looked and listed none.
  if (Removed) {
    j["removed"] = nlohmann::ordered_json::array();
    for (const auto& m : *Removed) j["removed"].push_back(m.toJSON());
  } else {
    j["removed"] = nullptr;
  }
  j["running"] = Running;
  return j;
}

// Gives at most one finding, as the first case that fits returns. An empty result means
// modDesc.xml was found at the top and parsed, with its fields now in m. The caller must set
// m.File before, since the findings are filed under it.
std::vector<mdIssue> mdCheckZip(const fs::path& path, mdMod& m) {
  const std::string& f = m.File;
  std::unique_ptr<zip::Reader> zr;
  try {
    zr = std::make_unique<zip::Reader>(path);
  } catch (const std::exception&) {
    return {mdFinding("bad", f, "Broken zip", "This zip can't be opened. Usually the download didn't finish or the file got damaged.",
                  "Download it again from where you got it and replace this file.")};
  }
  int files = 0, zips = 0;
  const zip::Entry* top = nullptr;
  std::vector<std::string> folders;
  for (const auto& e : zr->entries()) {
    // Folder entries are left out of the count, otherwise they would lower the share of zips
    // tested below.
    if (e.dir || e.name.ends_with("/")) continue;
    files++;
    const std::string low = toLowerASCII(e.name);
    if (low.ends_with(".zip")) zips++;
    if (low == "moddesc.xml") top = &e;
    // Exactly one slash means one folder down: "FS25_Deep/modDesc.xml" counts, "a/b/modDesc.xml"
    // doesn't.
    if (low.ends_with("/moddesc.xml") && std::count(low.begin(), low.end(), '/') == 1)
      folders.push_back(e.name.substr(0, e.name.find('/')));
  }
  if (top) {
    std::string desc;
    // Opening the zip can succeed and this read still fail, for example when the content doesn't
    // match its checksum, so it has its own catch and its own text.
    try {
      desc = zr->read(*top, kDescCap);
    } catch (const std::exception&) {
      return {mdFinding("bad", f, "Broken zip", "modDesc.xml inside this zip can't be read.", "Download it again.")};
    }
    // mdParseDesc returns an empty string on success and otherwise the reason, which is cut to 120
    // characters for the message.
    if (auto err = mdParseDesc(desc, m); !err.empty())
      return {mdFinding("bad", f, "Broken modDesc.xml",
                    "The game can't read this mod's modDesc.xml (" + mdClean(err, 120) + ").",
                    "Download it again or ask its maker for a fixed version.")};
    return {};
  }
  // A pack is a zip where at least half of the files are zips. With 3 of 4, 6 >= 4 holds; with 1
  // of 4, 2 >= 4 doesn't and the checks go on. The test for zips > 0 keeps an empty archive out,
  // as 0 >= 0 would hold.
  if (zips > 0 && zips * 2 >= files)
    return {mdFinding("bad", f, "Mod pack (zips inside a zip)",
                  fmt::format("This zip holds {} other zips. The game can't load mods from inside it.", zips),
                  "Unzip it and put the zips that are inside into your mods folder. Then remove this one.")};
  if (!folders.empty())
    return {mdFinding("bad", f, "Extra folder inside the zip",
                  "The mod is in a folder inside the zip (\"" + mdClean(folders[0], 60) + "\"), so the game can't find it.",
                  "Unzip it, then zip the files inside that folder again (modDesc.xml must be at the top), or put that folder in mods.")};
  return {mdFinding("bad", f, "Not a mod", "This zip has no modDesc.xml, so the game ignores it.",
                "If it's a mod, download it again. If not, it doesn't belong in the mods folder.")};
}

std::optional<mdIssue> mdCheckName(const mdMod& m) {
  if (mdValidName(m.Name)) return std::nullopt;
  std::string base = m.Name;
  // "FS25_Plow (2)" gives the valid base "FS25_Plow" and the advice about a second copy. "My Plow
  // (2)" gives "My Plow", which is still not a valid name, so the general advice is used.
  RE2::Replace(&base, mdCopyNumber(), "");
  base = trimSpace(base);
  std::string fix = base != m.Name && mdValidName(base)
                        ? "This looks like a second copy (\"" + base + "\"). Take it out if you already have " + base +
                              ", or rename it to " + base + "."
                        : "Rename it to letters, numbers and _ only.";
  return mdFinding("bad", m.File, "The game won't load this name",
                   "Mod names can only have letters, numbers and _ (no spaces, dashes, dots or brackets), and start with a letter.",
                   fix);
}

// The folder counterpart of mdCheckZip, with the same contract: m.File is set before the call, at
// most one finding comes back, and none means modDesc.xml was parsed into m.
std::vector<mdIssue> mdCheckFolder(const fs::path& dir, mdMod& m) {
  const std::string& f = m.File;
  std::optional<std::string> desc;
  // A read that throws isn't reported by itself. desc stays unset and the search below looks for a
  // reason why the folder isn't a mod.
  try {
    modFS fsys;
    fsys.dir = dir.string();
    desc = fsys.read("modDesc.xml", kDescCap);
  } catch (const std::exception&) {
  }
  if (desc) {
    if (auto err = mdParseDesc(*desc, m); !err.empty())
      return {mdFinding("bad", f, "Broken modDesc.xml",
                    "The game can't read this mod's modDesc.xml (" + mdClean(err, 120) + ").",
                    "Fix the file or get the mod again.")};
    return {};
  }
  int zips = 0;
  std::vector<std::string> subs;
  std::error_code ec;
  // The error_code forms keep a folder that can't be listed from throwing. The loop just ends, and
  // the findings rest on what was seen until then.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (toLowerASCII(n).ends_with(".zip")) zips++;
    std::error_code e2;
    // symlink_status looks at the link itself, so a linked subfolder isn't taken for a folder
    // here.
    if (it->symlink_status(e2).type() == fs::file_type::directory && fs::exists(fs::symlink_status(it->path() / "modDesc.xml", e2)))
      subs.push_back(n);
  }
  // One zip is enough here, unlike the share of half that mdCheckZip asks for.
  if (zips > 0)
    return {mdFinding("bad", f, "Mods inside a folder",
                  fmt::format("This folder holds {} zips. The game only looks at the top of the mods folder.", zips),
                  "Move those zips straight into the mods folder.")};
  if (!subs.empty()) {
    // A directory is listed in no fixed order; sorting makes the folder named in the finding the
    // same on each scan.
    std::sort(subs.begin(), subs.end());
    return {mdFinding("bad", f, "Extra folder level",
                  "The mod is one folder deeper (\"" + mdClean(subs[0], 60) + "\"), so the game can't find it.",
                  "Move that inner folder into the mods folder.")};
  }
  // Only a warning, while a zip without modDesc.xml is "bad".
  return {mdFinding("warn", f, "Not a mod", "This folder has no modDesc.xml, so the game ignores it.",
                "It doesn't belong in the mods folder.")};
}

// The order of the steps matters. The entries fill r.Mods first, the checks across mods build maps
// of indexes into it, and the log and save steps use those maps. So r.Mods must not grow or be
// sorted in between. Statuses are set once the findings are complete, and sorting comes last.
mdReport mdScan(const std::string& game) {
  mdReport r;
  r.At = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (game.empty()) {
    r.Error = shell::kNoGameFolderHelp;
    r.LogTab = lrNoGame();
    return r;
  }
  const fs::path mods = updates::modsFolder(game);
  // Only the shown path is masked; the files are read through the unmasked one.
  r.ModsDir = mdHideUser(mods.string());
  std::vector<std::pair<std::string, fs::file_type>> entries;
  {
    std::error_code ec;
    fs::directory_iterator it(mods, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      // An entry whose type can't be read, such as a dangling link, has its own error code, so it
      // doesn't end the listing.
      std::error_code e2;
      entries.emplace_back(it->path().filename().string(), it->status(e2).type());
    }
    // Checked after the loop, so it catches a folder that won't open as well as a listing that
    // breaks off halfway. A partial list is never scanned.
    if (ec) {
      r.Error = "The mods folder can't be read (" + mdHideUser(mdShort(ec.message())) + ").";
      // the log tab still explains the log, with no mods to name from the folder
      mdLogInfo unused;
      r.LogTab = mdReadGameLog(fs::path(game) / "log.txt", unused, {}).tab;
      return r;
    }
  }
  r.OK = true;
  // Gives a fixed order by name, with "FS25_Plow" ahead of "FS25_Plow.zip". The checks across mods
  // depend on it for which entry they name first and which one counts as the last.
  std::sort(entries.begin(), entries.end());

  // each entry on its own
  for (const auto& [name, type] : entries) {
    if (name.starts_with(".")) continue;
    const std::string low = toLowerASCII(name);
    mdMod m;
    m.File = name;
    m.Status = "ok";
    std::vector<mdIssue> found;
    if (type == fs::file_type::directory) {
      m.Name = name;
      m.Kind = "folder";
      found = mdCheckFolder(mods / name, m);
      m.Size = mdDirSize(mods / name);
    } else if (low.ends_with(".zip")) {
      // Cuts the four characters of the ending from the name as written, so "X.ZIP" gives "X" with
      // its letter case kept.
      m.Name = name.substr(0, name.size() - 4);
      m.Kind = "zip";
      found = mdCheckZip(mods / name, m);
      std::error_code e2;
      auto n = fs::file_size(mods / name, e2);
      // On an error file_size returns the largest value of its type, so the error code is checked
      // before the number is used.
      m.Size = e2 ? 0 : int64_t(n);
    } else {
      // The last dot decides: "mod.tar.gz" is handled as ".gz" and "mod.RAR" as ".rar". Such files
      // can get a finding but never a row in r.Mods, so they don't count in ModCount.
      const std::string ext = low.rfind('.') == std::string::npos ? "" : low.substr(low.rfind('.'));
      if (ext == ".7z" || ext == ".gz" || ext == ".rar" || ext == ".tar")
        r.Issues.push_back(mdFinding("bad", name, "The game can't open " + ext + " files", "Mods have to be .zip files (or folders).",
                                 "Unpack it and put the .zip (or the mod folder) that's inside in mods."));
      else if (ext == ".tmp" || ext == ".part" || ext == ".partial" || ext == ".crdownload")
        r.Issues.push_back(mdFinding("warn", name, "Unfinished download", "This file is a download that never finished.",
                                 "Download the mod again."));
      continue;
    }
    // Added to what the content check found, so one entry can carry several findings.
    if (auto n = mdCheckName(m)) found.push_back(std::move(*n));
    // A desc of 0 stands for a missing or unreadable number and gets no finding. 89 is reported,
    // 90 is not.
    if (m.desc >= 1 && m.desc <= 89)
      found.push_back(mdFinding("bad", name, "Made for an older game",
                            fmt::format("This mod is for an older Farming Simulator (descVersion {}). FS25 won't load it.", m.desc),
                            "Look for the FS25 version of it."));
    // The size is added before the move on the next line, after which m must not be read.
    r.TotalSize += m.Size;
    r.Mods.push_back(std::move(m));
    for (auto& i : found) r.Issues.push_back(std::move(i));
  }
  r.ModCount = int(r.Mods.size());

  // across mods
  std::map<std::string, std::vector<size_t>> byName;   // lower-cased name → mods in listing order
  std::map<std::string, std::string> loaded;           // lower-cased name → name (the last one listed)
  std::map<std::string, size_t> lastOf;
  // For a name listed twice the last entry wins. With "FS25_Plow" and then "FS25_Plow.zip", lastOf
  // points to the zip, so log counts and the save mark go to the zip alone.
  for (size_t i = 0; i < r.Mods.size(); ++i) {
    const std::string low = toLowerASCII(r.Mods[i].Name);
    byName[low].push_back(i);
    loaded[low] = r.Mods[i].Name;
    lastOf[low] = i;
  }
  for (const auto& [low, idx] : byName)
    if (idx.size() >= 2)
      r.Issues.push_back(mdFinding("warn", r.Mods[idx[0]].Name, "Installed twice",
                               "\"" + r.Mods[idx[0]].File + "\" and \"" + r.Mods[idx[1]].File +
                                   "\" are the same mod. The game only uses one of them, so changes may not show up.",
                               "Keep one (usually the zip) and move the other out of the mods folder."));
  std::map<std::string, std::vector<size_t>> byTitle;
  for (size_t i = 0; i < r.Mods.size(); ++i)
    if (!r.Mods[i].Title.empty()) byTitle[toLowerASCII(r.Mods[i].Title) + "|" + toLowerASCII(r.Mods[i].Author)].push_back(i);
  // Mods are grouped by title and author. Names the game refuses are dropped, and so are repeats
  // of one name, which "Installed twice" already covers. Only two or more different valid names
  // make a finding.
  for (const auto& [key, idx] : byTitle) {
    std::vector<size_t> keep;
    std::set<std::string> seen;
    for (size_t i : idx)
      if (mdValidName(r.Mods[i].Name) && seen.insert(toLowerASCII(r.Mods[i].Name)).second) keep.push_back(i);
    if (keep.size() < 2) continue;
    std::string files;
    for (size_t i : keep) files += (files.empty() ? "" : ", ") + r.Mods[i].File;
    r.Issues.push_back(mdFinding("warn", r.Mods[keep[0]].Name, "Same mod, different file names",
                             "These look like the same mod: " + files +
                                 ". Both load, which can cause errors or doubles in the shop.",
                             "Keep the newest one only."));
  }
  // Letter case doesn't matter: a dependency "fs25_new" is met by "FS25_New.zip".
  for (const auto& m : r.Mods)
    for (const auto& d : m.deps)
      if (!loaded.count(toLowerASCII(d)))
        r.Issues.push_back(mdFinding("bad", m.File, "Needs another mod",
                                 "\"" + mdOrName(m.Title, m.Name) + "\" needs \"" + d +
                                     "\", which isn't in your mods folder. The game won't load it without that.",
                                 "Get " + d + " and put it in your mods folder."));

  // the log of the last run
  mdLogRead logRead = mdReadGameLog(fs::path(game) / "log.txt", r.Log, loaded);
  // A reference into logRead, which therefore has to live as long as named below. The next line
  // moves only its tab away and leaves the digests in place.
  const auto& digests = logRead.digests;
  r.LogTab = std::move(logRead.tab);
  std::vector<std::pair<std::string, const mdLogMod*>> named;
  for (const auto& [name, d] : digests)
    if (!name.empty()) named.emplace_back(name, &d);
  // Most errors first, then most warnings; mods equal in both keep the order of the digests.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    return a.second->errors != b.second->errors ? a.second->errors > b.second->errors : a.second->warnings > b.second->warnings;
  });
  // A mod that the log names but the folder lacks, or one without a title, is shown by its name.
  auto titleOf = [&](const std::string& name) {
    auto it = lastOf.find(toLowerASCII(name));
    if (it != lastOf.end() && !trimSpace(r.Mods[it->second].Title).empty()) return r.Mods[it->second].Title;
    return name;
  };
  for (const auto& [name, d] : named) {
    // The counts go to the row even when they are too few for a finding, such as a single warning.
    if (auto it = lastOf.find(toLowerASCII(name)); it != lastOf.end()) {
      r.Mods[it->second].Errors = d->errors;
      r.Mods[it->second].Warnings = d->warnings;
    }
    auto [lines, distinct] = d->top(5);
    // Errors take precedence: a mod with 1 error and 9 warnings gets just the error finding.
    // Without errors it takes 5 warnings to be mentioned, as "info".
    if (d->errors > 0) {
      mdIssue i = mdFinding("bad", name, d->errors == 1 ? "1 error in the log" : fmt::format("{} errors in the log", d->errors),
                        "\"" + titleOf(name) + "\" caused errors last time you played." + mdMore(distinct),
                        "Check for an update of this mod. If it breaks things, take it out and test without it.");
      i.Lines = lines;
      i.Count = d->errors;
      r.Issues.push_back(std::move(i));
    } else if (d->warnings >= 5) {
      mdIssue i = mdFinding("info", name, fmt::format("{} warnings in the log", d->warnings),
                        "\"" + titleOf(name) + "\" writes warnings. Usually harmless, but they can slow loading." + mdMore(distinct));
      i.Lines = lines;
      i.Count = d->warnings;
      r.Issues.push_back(std::move(i));
    }
  }
  // The digest under the empty name holds the errors no mod was named for. It becomes an "info"
  // finding with no mod, so it changes no status.
  if (auto it = digests.find(""); it != digests.end() && it->second.errors > 0) {
    auto [lines, distinct] = it->second.top(5);
    const int n = it->second.errors;
    mdIssue i = mdFinding("info", "",
                      n == 1 ? "1 error the game doesn't name a mod for" : fmt::format("{} errors the game doesn't name a mod for", n),
                      "The log doesn't say which mod these come from. Lines like \"is not available anymore\" usually mean a mod made "
                      "for an older game version." + mdMore(distinct),
                      "If something is broken, take out mods you added most recently and test again.");
    i.Lines = lines;
    i.Count = n;
    r.Issues.push_back(std::move(i));
  }
  // refs maps the mod whose files are used to one mod that uses them, so a missing mod is reported
  // once.
  for (const auto& [used, by] : r.Log.refs)
    if (!loaded.count(toLowerASCII(used)))
      r.Issues.push_back(mdFinding("bad", by, "Needs another mod",
                               "\"" + titleOf(by) + "\" uses files from \"" + used +
                                   "\", which isn't in your mods folder, so parts of it are missing.",
                               "Get " + used + " (often a wheel or part pack from the same maker) and put it in your mods folder."));

  // the last save
  mdSaveRead save = mdLastSave(game);
  r.Save = save.save;
  for (const auto& sm : save.career) {
    if (auto it = lastOf.find(toLowerASCII(sm.modName)); it != lastOf.end()) {
      mdMod& m = r.Mods[it->second];
      m.InSave = true;
      // Both versions must be known, so a save entry without a version is no finding.
      if (!sm.version.empty() && !m.Version.empty() && sm.version != m.Version)
        r.Issues.push_back(mdFinding("info", sm.modName, "Different version than the save",
                                 "\"" + mdOrName(sm.title, sm.modName) + "\" was " + mdClean(sm.version, 20) +
                                     " in your save, now it's " + m.Version + ". Usually fine after updates."));
    } else if (toLowerASCII(sm.required) == "true") {
      const std::string t = mdClean(sm.title, 60);
      r.Issues.push_back(mdFinding("bad", sm.modName, "Your save needs a missing mod",
                               "\"" + (t.empty() ? sm.modName : t) + "\" is used by " +
                                   (r.Save.Name.empty() ? r.Save.Slot : r.Save.Name) +
                                   " but isn't in your mods folder. Things from it will be gone from the map.",
                               "Put " + sm.modName + " back in your mods folder before you load and save."));
    }
  }

  // statuses and counts
  std::map<std::string, std::string> worst;
  // Keeps the worst severity for each key. A later "warn" doesn't replace "bad", and "info" is
  // left out, so it lowers no status.
  for (const auto& i : r.Issues) {
    if (i.Sev == "bad") {
      r.Bad++;
      worst[mdIssueKey(i.Mod)] = "bad";
    } else if (i.Sev == "warn") {
      r.Warn++;
      auto& w = worst[mdIssueKey(i.Mod)];
      if (w != "bad") w = "warn";
    }
  }
  for (auto& m : r.Mods) {
    // Two lookups are needed. The one by name finds what was filed under the bare name, which a
    // folder and a zip can share. For "X.ZIP" the findings on the file are filed under "x.zip",
    // which only the lookup by file reaches.
    if (auto it = worst.find(toLowerASCII(m.Name)); it != worst.end()) m.Status = it->second;
    if (auto it = worst.find(mdIssueKey(m.File)); it != worst.end() && it->second == "bad") m.Status = "bad";
  }

  // the mods set aside
  r.Removed.emplace();
  std::map<std::string, const listedMod*> listed;
  const auto aside = modsRemovedList(game);
  // listed holds pointers into aside, so aside must stay alive and unchanged while the rows are
  // built.
  for (const auto& lm : aside) listed[toLowerASCII(lm.Name)] = &lm;
  {
    std::vector<std::pair<std::string, bool>> rows;
    std::error_code ec;
    for (fs::directory_iterator it(removedDir(game), ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      rows.emplace_back(it->path().filename().string(), it->is_directory(e2));
    }
    std::sort(rows.begin(), rows.end());
    for (const auto& [name, folder] : rows) {
      mdMod m;
      m.File = name;
      if (folder) {
        m.Name = name;
        m.Kind = "folder";
      } else if (toLowerASCII(name).ends_with(".zip")) {
        m.Name = name.substr(0, name.size() - 4);
        m.Kind = "zip";
      } else {
        continue;
      }
      // The files set aside aren't opened: title and version come from the list, and size and
      // status keep their defaults.
      if (auto it = listed.find(toLowerASCII(m.Name)); it != listed.end()) {
        m.Title = it->second->Title;
        m.Version = it->second->Version;
      }
      r.Removed->push_back(std::move(m));
    }
  }
  // The hook may be unset, and calling an empty std::function would throw.
  r.Running = setAsideGameRunning ? setAsideGameRunning() : false;

  // Stable, so findings of one severity keep the order in which the steps above added them.
  std::stable_sort(r.Issues.begin(), r.Issues.end(), [](const mdIssue& a, const mdIssue& b) { return mdRank(a.Sev) < mdRank(b.Sev); });
  // From here on the indexes in byName and lastOf no longer fit r.Mods, so nothing may use them
  // after this sort.
  std::stable_sort(r.Mods.begin(), r.Mods.end(), [](const mdMod& a, const mdMod& b) {
    const int ra = mdRank(a.Status), rb = mdRank(b.Status);
    if (ra != rb) return ra < rb;
    return toLowerASCII(a.File) < toLowerASCII(b.File);
  });
  return r;
}
}  // namespace ov::mods
