/*
 * Reads mod zips and folders into title-sorted listings, finds a mod's version, and moves mods
 * between folders. A listing starts in readFolder, which passes each entry to readListedMod and,
 * when that gives nothing for a zip or folder, asks whyNotLoaded for the reason. listModsFolder
 * keeps one finished listing in a mutex-guarded cache and hands it out until the path, the
 * folder's write time or the age no longer fits. moveMod checks the name, the running game, the
 * source and the target in that order, then moves without replacing and calls listModsForget so
 * the next listing is read afresh.
 */
#include "mods/set_aside.h"
#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include "base/files.h"
#include "base/text.h"
#include "base/zip.h"
#include "bridge/services.h"
#include "mods/doctor.h"
#include "mods/log_helpers.h"
#include "mods/mod_files.h"
namespace ov::mods {

std::function<bool()> setAsideGameRunning = [] { return bridge::gameRunningNow(); };

// Decodes in one pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". An entity outside the table stays as written.
std::string xmlUnescape(std::string_view s) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      bool hit = false;
      for (const auto& [ent, ch] : kEntities) {
        if (s.substr(i).starts_with(ent)) {
          out += ch;
          i += ent.size();
          hit = true;
          break;
        }
      }
      if (hit) continue;
    }
    out += s[i++];
  }
  return out;
}

// When there is a CDATA section, the first one is the whole result and text around it is dropped:
// "x<![CDATA[ Plough ]]>y" gives "Plough".
std::string mdText(std::string_view s) {
  static const RE2 cdata(R"((?s)<!\[CDATA\[(.*?)\]\]>)");
  std::string inner;
  re2::StringPiece in(s.data(), s.size());
  if (RE2::PartialMatch(in, cdata, &inner)) return trimSpace(xmlUnescape(inner));
  return trimSpace(xmlUnescape(s));
}

BadErr errBad(std::string msg) { return BadErr(std::move(msg)); }

// False flags and empty servers, noLoad and why are left out, so a reader must take a missing key
// as false or empty. Keys come out in the order they are set here.
nlohmann::ordered_json listedMod::toJSON() const {
  nlohmann::ordered_json j;
  j["name"] = Name;
  j["title"] = Title;
  j["version"] = Version;
  j["author"] = Author;
  if (Map) j["map"] = true;
  if (Ostrevane) j["ostrevane"] = true;
  if (Folder) j["folder"] = true;
  j["size"] = Size;
  if (!Servers.empty()) j["servers"] = Servers;
  if (!NoLoad.empty()) j["noLoad"] = NoLoad;
  j["file"] = File;
  if (!Why.empty()) j["why"] = Why;
  return j;
}

namespace {
constexpr size_t kListedDescCap = 524288;
// Applies to the loadable mods and to the refused entries separately, so a listing can hold up to
// twice this many.
constexpr size_t kMaxListed = 3000;
// The age limit matters because a folder's write time needn't change when a file deeper inside it,
// or a zip's content, is rewritten in place; such edits show up once the listing expires.
constexpr auto kListingLife = std::chrono::seconds(600);

std::string firstGroup(std::string_view text, const RE2& re) {
  std::string g;
  re2::StringPiece in(text.data(), text.size());
  return RE2::PartialMatch(in, re, &g) ? g : std::string();
}

// Folds each title once, then sorts pairs of folded title and old index. The index breaks ties, so
// mods with equal titles keep the byte order of their file names.
void sortByTitle(std::vector<listedMod>& v) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) keys.emplace_back(foldCase(v[i].Title), i);
  std::sort(keys.begin(), keys.end());
  std::vector<listedMod> out;
  out.reserve(v.size());
  for (auto& k : keys) out.push_back(std::move(v[k.second]));
  v = std::move(out);
}

// One listing for one path; asking for another folder replaces it. All fields are read and written
// under mu, and a zero filled time means there is nothing to serve.
struct ListingCache {
  std::mutex mu;
  std::string path;
  std::chrono::steady_clock::time_point filled{};
  fs::file_time_type mtime{};
  std::shared_ptr<const ModListing> list;
  int reads = 0;
};
ListingCache& listingCache() {
  static ListingCache c;
  return c;
}
}  // namespace

// Gives nothing for an entry that can't be listed as a mod: a file without ".zip", a name with a
// dot, or a modDesc.xml that can't be read. It doesn't throw for an unreadable mod, so one broken
// zip can't end the whole listing.
std::optional<listedMod> readListedMod(const fs::path& dir, const std::string& entry, bool folder) {
  std::string name = entry;
  if (!folder) {
    if (name.size() < 4 || toLowerASCII(name.substr(name.size() - 4)) != ".zip") return std::nullopt;
    name.resize(name.size() - 4);
  }
  // The extension is already off here, so "Plough.zip" passes as "Plough", while "Plough_1.2.zip"
  // still holds a dot and ".zip" alone is empty; both are turned down.
  if (name.empty() || name.find('.') != std::string::npos) return std::nullopt;
  std::string desc;
  try {
    modFS m;
    if (!folder)
      m.zr = std::make_unique<zip::Reader>(dir / entry);  // its own, by the name as written (".ZIP" too)
    else
      m = openMod(dir, name);
    // A failed read must still close the opened mod, hence the inner try; the outer one catches a
    // failure to open.
    try {
      desc = m.read("modDesc.xml", kListedDescCap);
    } catch (...) {
      m.Close();
      return std::nullopt;
    }
    m.Close();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  static const RE2 titleEn(R"((?s)<title>\s*<en>(.*?)</en>)");
  static const RE2 titlePlain(R"((?s)<title>([^<]+)</title>)");
  static const RE2 version(R"((?s)<version>\s*([^<]*?)\s*</version>)");
  static const RE2 author(R"((?s)<author>\s*([^<]*?)\s*</author>)");
  static const RE2 map(R"(<maps>|<map\s)");
  listedMod m;
  m.Name = name;
  m.File = entry;
  m.Folder = folder;
  m.Ostrevane = foldCase(name).starts_with("qm25_ostrevane");
  re2::StringPiece in(desc.data(), desc.size());
  std::string g;
  if (RE2::PartialMatch(in, titleEn, &g))
    m.Title = mdText(g);
  else if (RE2::PartialMatch(in, titlePlain, &g))
    m.Title = mdText(g);
  // Also covers a title element that is there but blank after trimming.
  if (m.Title.empty()) m.Title = name;
  m.Version = mdText(firstGroup(desc, version));
  m.Author = mdText(firstGroup(desc, author));
  m.Map = RE2::PartialMatch(in, map);
  m.NoLoad = mdDescError(desc);
  // A folder keeps the default Size, since adding up its files would mean walking the whole tree.
  if (!folder) {
    std::error_code ec;
    auto size = fs::file_size(dir / entry, ec);
    if (!ec) m.Size = static_cast<int64_t>(size);
  }
  return m;
}

namespace {
// Why the game doesn't load a zip or folder that isn't a readable mod: the doctor's finding
// on its files, else on its name.
std::string whyNotLoaded(const fs::path& dir, const std::string& entry, bool folder) {
  mdMod m;
  m.File = entry;
  // Relies on the caller having checked that a non-folder entry ends in ".zip" and is longer than
  // that; a shorter name would make the length wrap around.
  m.Name = folder ? entry : entry.substr(0, entry.size() - 4);
  std::vector<mdIssue> found = folder ? mdCheckFolder(dir / entry, m) : mdCheckZip(dir / entry, m);
  if (found.empty())
    if (auto n = mdCheckName(m)) found.push_back(std::move(*n));
  if (found.empty()) return "Its modDesc.xml can't be read.";
  const mdIssue& i = found.front();
  return i.Title + ": " + i.What + (i.Fix.empty() ? "" : " " + i.Fix);
}

// Throws filesystem_error when dir can't be read; both callers catch it. The cap cuts after the
// byte-order sort, so a full listing holds the first names, not the first titles.
ModListing readFolder(const fs::path& dir, size_t cap) {
  std::vector<std::pair<std::string, bool>> entries;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::error_code ec;
    entries.emplace_back(e.path().filename().string(), e.is_directory(ec));
  }
  // the folder reading gives names in byte order
  std::sort(entries.begin(), entries.end());
  ModListing out;
  for (const auto& [name, folder] : entries) {
    if (out.mods.size() >= cap) break;
    if (auto m = readListedMod(dir, name, folder)) {
      out.mods.push_back(std::move(*m));
      continue;
    }
    // a zip or folder the game meets but doesn't load; hidden entries and other files are no mods
    const bool zip = !folder && name.size() > 4 && toLowerASCII(name.substr(name.size() - 4)) == ".zip";
    // A full notLoaded skips the entry but doesn't stop the loop, so loadable mods further on are
    // still found.
    if ((!folder && !zip) || name.starts_with(".") || out.notLoaded.size() >= cap) continue;
    listedMod n;
    n.Name = folder ? name : name.substr(0, name.size() - 4);
    n.File = name;
    n.Folder = folder;
    if (zip) {
      std::error_code ec;
      auto size = fs::file_size(dir / name, ec);
      if (!ec) n.Size = static_cast<int64_t>(size);
    }
    n.Why = whyNotLoaded(dir, name, folder);
    out.notLoaded.push_back(std::move(n));
  }
  return out;
}
}  // namespace

std::shared_ptr<const ModListing> listModsFolder(const fs::path& modsDir) {
  std::error_code ec;
  auto st = fs::status(modsDir, ec);
  if (ec || !fs::is_directory(st)) throw Error("read " + modsDir.string() + ": " + (ec ? ec.message() : "not a folder"));
  // Taken before the folder is read: a change during the reading leaves an older time in the
  // cache, and the next call reads again.
  auto mtime = fs::last_write_time(modsDir, ec);
  if (ec) throw Error("read " + modsDir.string() + ": " + ec.message());
  auto& c = listingCache();
  const auto now = std::chrono::steady_clock::now();
  {
    // The lock is let go before the slow reading. Two callers may then both read the folder, and
    // the later one to finish fills the cache.
    std::scoped_lock l(c.mu);
    if (c.list && c.path == modsDir.string() && c.mtime == mtime && c.filled != std::chrono::steady_clock::time_point{} &&
        now - c.filled < kListingLife)
      return c.list;
  }
  ModListing v;
  try {
    v = readFolder(modsDir, kMaxListed);
  } catch (const fs::filesystem_error& e) {
    throw Error("read " + modsDir.string() + ": " + e.code().message());
  }
  sortByTitle(v.mods);
  // The listing is const and shared, so a caller can go on using it after the cache has moved to a
  // newer one.
  auto list = std::make_shared<const ModListing>(std::move(v));
  std::scoped_lock l(c.mu);
  ++c.reads;
  c.path = modsDir.string();
  c.filled = now;
  c.mtime = mtime;
  c.list = list;
  return list;
}

ModList listMods(const fs::path& modsDir) {
  auto listing = listModsFolder(modsDir);
  // Points at the vector inside the listing while sharing ownership of the whole, so nothing is
  // copied and the listing lives as long as the result.
  return ModList(listing, &listing->mods);
}

int listModsReads() {
  std::scoped_lock l(listingCache().mu);
  return listingCache().reads;
}

// Clearing the time is enough to force a reread. It covers a move so soon after a reading that the
// folder's write time looks the same.
void listModsForget() {
  std::scoped_lock l(listingCache().mu);
  listingCache().filled = {};
}

fs::path removedDir(const fs::path& gameFolder) { return gameFolder / "mods_removed"; }

// Read anew on each call, with no cache and no practical cap. A folder that is missing or can't be
// read counts as empty.
ModListing modsRemovedListing(const fs::path& gameFolder) {
  ModListing v;
  try {
    v = readFolder(removedDir(gameFolder), SIZE_MAX);
  } catch (const fs::filesystem_error&) {
    return {};
  }
  sortByTitle(v.mods);
  return v;
}

std::vector<listedMod> modsRemovedList(const fs::path& gameFolder) { return modsRemovedListing(gameFolder).mods; }

// The zip wins when both a zip and a folder have this name.
std::optional<fs::path> modPathIn(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path zip = dir / (name + ".zip");
  auto zs = fs::status(zip, ec);
  if (!ec && fs::exists(zs) && !fs::is_directory(zs)) return zip;
  fs::path folder = dir / name;
  if (fs::is_directory(folder, ec)) return folder;
  return std::nullopt;
}

namespace {
// The entry of one file name in dir: a zip (any case of ".zip") that is a file, or a folder.
std::optional<fs::path> modEntryIn(const fs::path& dir, const std::string& file) {
  std::error_code ec;
  const fs::path p = dir / file;
  // Doesn't follow links, so a symbolic link is neither a regular file nor a folder here and gives
  // nothing.
  const auto st = fs::symlink_status(p, ec);
  const bool zip = file.size() > 4 && toLowerASCII(file.substr(file.size() - 4)) == ".zip";
  if (ec || !(zip ? fs::is_regular_file(st) : fs::is_directory(st))) return std::nullopt;
  return p;
}
}  // namespace

// With an empty file the mod is looked up by name; otherwise exactly that entry is moved, which is
// how a refused mod with dots in its name can be reached. Every refusal made here is an errBad
// with text for the user.
void moveMod(const fs::path& fromDir, const fs::path& toDir, const std::string& name, const std::string& file) {
  static const RE2 rule(R"(^[A-Za-z0-9_][A-Za-z0-9_\- ()']{0,120}$)");
  // a file name may hold the dots of a version the game refuses, never a path
  static const RE2 fileRule(R"(^[A-Za-z0-9_][A-Za-z0-9_\- ()'.]{0,124}$)");
  const std::string& given = file.empty() ? name : file;
  // Must come before any path is built from the name. The plain rule allows 1 + 120 = 121
  // characters and the file rule 1 + 124 = 125, which leaves room for ".zip".
  if (!RE2::FullMatch(given, file.empty() ? rule : fileRule) || given.find("..") != std::string::npos)
    throw errBad("that isn't a mod name");
  if (setAsideGameRunning()) throw errBad("close Farming Simulator 25 first");
  auto from = file.empty() ? modPathIn(fromDir, name) : modEntryIn(fromDir, file);
  if (!from) throw errBad("that mod isn't there any more");
  std::error_code ec;
  fs::create_directories(toDir, ec);
  if (ec || !fs::is_directory(toDir)) throw errBad("the folder couldn't be made");
  fs::path target = toDir / from->filename();
  // Looks at the entry itself, so a link whose target is gone still counts as taken.
  if (fs::exists(fs::symlink_status(target, ec))) throw errBad("a mod with that name is already there");
  try {
    // never replaces: a mod that appeared at the target meanwhile stays as it is
    moveNoReplace(*from, target);
  } catch (const Error& e) {
    // Depends on the wording of moveNoReplace's error; if that text changes, a taken name is
    // reported as a failed move.
    if (std::string_view(e.what()).ends_with("file exists")) throw errBad("a mod with that name is already there");
    throw errBad("it couldn't be moved (is it open somewhere?)");
  }
  listModsForget();
}

std::string modDescVersion(std::string_view text) {
  static const RE2 re(R"((?s)<version>\s*([^<]{1,40}?)\s*</version>)");
  return firstGroup(text, re);
}

// Returns the entry's file name and its version. Here the folder comes first, unlike in modPathIn,
// but it counts only if its modDesc.xml can be read. Two empty strings mean neither form could be
// opened; a file name with an empty version means the zip opened but gave no version.
std::pair<std::string, std::string> modVersionIn(const fs::path& modsDir, std::string_view mod) {
  constexpr size_t kDescCap = 1048576;
  const std::string name(mod);
  if (auto r = readRegularFile(modsDir / name / "modDesc.xml", 4 * kDescCap); r.outcome == ReadOutcome::ok)
    return {name, modDescVersion(r.data)};
  std::optional<zip::Reader> z;
  try {
    z.emplace(modsDir / (name + ".zip"));
  } catch (const std::exception&) {
    return {"", ""};
  }
  std::string version;
  for (const auto& e : z->entries()) {
    // An entry listed as larger than the cap is passed over without being unpacked.
    if (e.name != "modDesc.xml" || e.size > kDescCap) continue;
    try {
      version = modDescVersion(z->read(e, kDescCap));
    } catch (const std::exception&) {
      // an entry that can't be read ends the walk with no version
    }
    break;
  }
  return {name + ".zip", version};
}
}  // namespace ov::mods
